// The wires between ports, and the wire being drawn. Each wire is a dark under-stroke, its
// output port's colour with a glow, and a wide invisible line that takes the pointer: hovering it
// thickens the wire, clicking it removes the wire.
//
// The wires are drawn in three passes, so the glow is one filter over all coloured lines, bounded
// by their box: a filter for each wire has every repaint of a piece of the board blur each wire
// over it again. The hovered wire is drawn once more on top, so hovering repaints just that wire.
import { memo, useMemo, useState } from 'react';
import type { CanvasView, CardRecord, WireRecord } from '../document/types.ts';
import { wireEnds, wirePath, type Point } from '../geometry/wires.ts';
import { curvesBox, type Box } from './curvesBox.ts';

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

// Room around the lines for the blur (three deviations) and the hovered line's width.
const glowMargin = 10;

export function WiresLayer({ wires, cards, view, ghost, onRemove }: WiresLayerProps) {
  // Only a wire of a pinned card moves with the view; the others stay put while the board pans.
  const viewMatters = useMemo(() => {
    const pinned = new Set(cards.filter((c) => c.pinned === true).map((c) => c.id));
    return wires.some((w) => pinned.has(w.fromCardId) || pinned.has(w.toCardId));
  }, [wires, cards]);
  return (
    <svg className="wires-layer">
      <Wires wires={wires} cards={cards} view={viewMatters ? view : null} onRemove={onRemove} />
      {ghost && <path d={wirePath(ghost.from, ghost.to)} className="wire-ghost" stroke={ghost.color} />}
    </svg>
  );
}

// Read only for the ends on pinned cards, and left out when no wire has one.
const stillView: CanvasView = { panX: 0, panY: 0, scale: 1 };

const Wires = memo(function Wires({
  wires,
  cards,
  view,
  onRemove,
}: Omit<WiresLayerProps, 'ghost' | 'view'> & { view: CanvasView | null }) {
  const [hovered, setHovered] = useState<string | null>(null);
  const drawn = useMemo(
    () =>
      wires.flatMap((wire) => {
        const ends = wireEnds(wire, cards, view ?? stillView);
        return ends ? [{ id: wire.id, color: ends.color, d: wirePath(ends.from, ends.to) }] : [];
      }),
    [wires, cards, view],
  );
  const region = useMemo(() => curvesBox(drawn.map((w) => w.d), glowMargin), [drawn]);
  if (drawn.length === 0) return null;
  const lit = drawn.find((w) => w.id === hovered);
  return (
    <>
      <defs>
        <Glow id="wire-glow" box={region} />
        {lit && <Glow id="wire-glow-hovered" box={curvesBox([lit.d], glowMargin)} />}
      </defs>
      <g>
        {drawn.map((w) => (
          <path key={w.id} d={w.d} className="wire-shadow" />
        ))}
      </g>
      <g filter="url(#wire-glow)">
        {drawn.map((w) => (
          <path key={w.id} d={w.d} className="wire-line" stroke={w.color} strokeWidth={2} />
        ))}
      </g>
      {lit && <path d={lit.d} className="wire-line" stroke={lit.color} strokeWidth={3.5} filter="url(#wire-glow-hovered)" />}
      <g>
        {drawn.map((w) => (
          <path
            key={w.id}
            d={w.d}
            className="wire-hit"
            data-wire-id={w.id}
            onPointerEnter={() => setHovered(w.id)}
            onPointerLeave={() => setHovered(null)}
            onClick={() => onRemove(w.id)}
          />
        ))}
      </g>
    </>
  );
});

function Glow({ id, box }: { id: string; box: Box }) {
  return (
    <filter id={id} filterUnits="userSpaceOnUse" {...box}>
      <feGaussianBlur stdDeviation="2" result="blur" />
      <feMerge>
        <feMergeNode in="blur" />
        <feMergeNode in="SourceGraphic" />
      </feMerge>
    </filter>
  );
}
