// The ports of the cards on the board, drawn over them while wires are being edited. Output
// ports can be pressed to start a wire.
import { memo, type PointerEvent } from 'react';
import type { CardRecord } from '../document/types.ts';
import { portPoints } from '../geometry/ports.ts';
import type { Point } from '../geometry/wires.ts';

export interface WireStart {
  cardId: string;
  portId: string;
  color: string;
  from: Point;
}

export const PortsLayer = memo(function PortsLayer({
  cards,
  onStartWire,
}: {
  cards: readonly CardRecord[];
  onStartWire(start: WireStart, e: PointerEvent): void;
}) {
  return (
    <div className="ports-layer">
      {cards.flatMap((card) =>
        portPoints(card).map(({ port, x, y }) => {
          const at = { x: card.x + x, y: card.y + y };
          return (
            <div
              key={`${card.id}:${port.id}`}
              className={`port port-${port.direction}`}
              data-port={`${card.id}:${port.id}`}
              style={{ transform: `translate(${at.x}px, ${at.y}px)` }}
            >
              {port.direction === 'output' && (
                <div
                  className="port-press"
                  onPointerDown={(e) => onStartWire({ cardId: card.id, portId: port.id, color: port.color, from: at }, e)}
                />
              )}
              <span className="port-dot" style={{ background: port.color }} />
              <span className="port-label">{port.label}</span>
            </div>
          );
        }),
      )}
    </div>
  );
});
