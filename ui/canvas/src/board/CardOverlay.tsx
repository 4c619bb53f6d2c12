// The cards of the board in their layers, with ports and wires over them, all in board units:
// one transform follows the view.
import type { CanvasDocument } from '../document/types.ts';
import { layerContainers, showsCloseDot } from '../geometry/visibility.ts';
import type { Point } from '../geometry/wires.ts';
import type { BoardOps } from './boardOps.ts';
import { BoardCard } from './BoardCard.tsx';
import { PortsLayer } from './PortsLayer.tsx';
import { useWireDrawing } from './useWireDrawing.ts';
import { WiresLayer } from './WiresLayer.tsx';

export interface CardOverlayProps {
  doc: CanvasDocument;
  ops: BoardOps;
  portsShown: boolean;
  toBoard(clientX: number, clientY: number): Point;
}

const layerStep = 1000;

export function CardOverlay({ doc, ops, portsShown, toBoard }: CardOverlayProps) {
  const { panX, panY, scale } = doc.canvasView;
  const { ghost, startWire } = useWireDrawing(doc, ops, toBoard);
  const containers = layerContainers(doc.cards, doc.projects, doc.focusedId, doc.showNavigator);
  const order = new Map(doc.cards.map((card, index) => [card.id, index]));
  return (
    <div className="card-overlay" style={{ transform: `translate(${panX}px, ${panY}px) scale(${scale})` }}>
      {containers.map(({ layer, cards }) => (
        <div key={layer} className="card-layer" style={{ zIndex: layer * layerStep }}>
          {/* The elements keep the document's order and the focused card is raised by its
              stacking: moving an element would cost its contents their focus and scroll. */}
          {[...cards]
            .sort((p, q) => order.get(p.id)! - order.get(q.id)!)
            .map((card) => (
              <BoardCard
                key={card.id}
                card={card}
                focused={card.id === doc.focusedId}
                zIndex={card.id === doc.focusedId ? 1 : 0}
                scale={scale}
                showClose={showsCloseDot(card, doc.cards)}
                ops={ops}
              />
            ))}
        </div>
      ))}
      {portsShown && <PortsLayer cards={containers.flatMap((c) => c.cards)} onStartWire={startWire} />}
      <WiresLayer wires={doc.wires} cards={doc.cards} view={doc.canvasView} ghost={ghost} onRemove={ops.removeWire} />
    </div>
  );
}
