// The wires between ports, and the wire being drawn. Each wire is a dark under-stroke, its
// output port's colour with a glow, and a wide invisible line that takes the pointer: hovering it
// thickens the wire, clicking it removes the wire.
import { useState } from 'react';
import type { CanvasView, CardRecord, WireRecord } from '../document/types.ts';
import { wireEnds, wirePath, type Point } from '../geometry/wires.ts';

export interface GhostWire {
  color: string;
  from: Point;
  to: Point;
}

export interface WiresLayerProps {
  wires: readonly WireRecord[];
  cards: readonly CardRecord[];
  view: CanvasView;
  ghost: GhostWire | null;
  onRemove(id: string): void;
}

// Large enough for any board: a filter region sized to a straight wire's box would be empty.
const glowRegion = { x: -1e5, y: -1e5, width: 2e5, height: 2e5 };

export function WiresLayer({ wires, cards, view, ghost, onRemove }: WiresLayerProps) {
  const [hovered, setHovered] = useState<string | null>(null);
  return (
    <svg className="wires-layer">
      <defs>
        <filter id="wire-glow" filterUnits="userSpaceOnUse" {...glowRegion}>
          <feGaussianBlur stdDeviation="2" result="blur" />
          <feMerge>
            <feMergeNode in="blur" />
            <feMergeNode in="SourceGraphic" />
          </feMerge>
        </filter>
      </defs>
      {wires.map((wire) => {
        const ends = wireEnds(wire, cards, view);
        if (!ends) return null;
        const d = wirePath(ends.from, ends.to);
        return (
          <g key={wire.id} data-wire-id={wire.id}>
            <path d={d} className="wire-shadow" />
            <path
              d={d}
              className="wire-line"
              stroke={ends.color}
              strokeWidth={hovered === wire.id ? 3.5 : 2}
              filter="url(#wire-glow)"
            />
            <path
              d={d}
              className="wire-hit"
              onPointerEnter={() => setHovered(wire.id)}
              onPointerLeave={() => setHovered(null)}
              onClick={() => onRemove(wire.id)}
            />
          </g>
        );
      })}
      {ghost && <path d={wirePath(ghost.from, ghost.to)} className="wire-ghost" stroke={ghost.color} />}
    </svg>
  );
}
