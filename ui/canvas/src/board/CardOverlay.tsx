// The cards of the board in their layers, with ports and wires over them, all in board units:
// one transform follows the view. Panning changes only that transform: the layers below it are
// drawn again only when the cards, the projects or the focus change.
import { memo, useMemo } from 'react';
import type { CanvasDocument, CardRecord } from '../document/types.ts';
import { layerContainers, showsCloseDot, type LayerContainer } from '../geometry/visibility.ts';
import type { Point } from '../geometry/wires.ts';
import type { BoardOps, CardOps } from './boardOps.ts';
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
  const { cards, projects, focusedId, showNavigator } = doc;
  const { ghost, startWire } = useWireDrawing(doc, ops, toBoard);
  const containers = useMemo(
    () => layerContainers(cards, projects, focusedId, showNavigator),
    [cards, projects, focusedId, showNavigator],
  );
  const drawn = useMemo(() => containers.flatMap((c) => c.cards), [containers]);
  return (
    <div className="card-overlay" style={{ transform: `translate(${panX}px, ${panY}px) scale(${scale})` }}>
      <CardLayers containers={containers} cards={cards} focusedId={focusedId} scale={scale} ops={ops} />
      {portsShown && <PortsLayer cards={drawn} onStartWire={startWire} />}
      <WiresLayer wires={doc.wires} cards={cards} view={doc.canvasView} ghost={ghost} onRemove={ops.removeWire} />
    </div>
  );
}

interface CardLayersProps {
  containers: readonly LayerContainer[];
  cards: readonly CardRecord[];
  focusedId: string;
  scale: number;
  ops: CardOps;
}

const CardLayers = memo(function CardLayers({ containers, cards, focusedId, scale, ops }: CardLayersProps) {
  const order = new Map(cards.map((card, index) => [card.id, index]));
  return containers.map(({ layer, cards: inLayer }) => (
    <div key={layer} className="card-layer" style={{ zIndex: layer * layerStep }}>
      {/* The elements keep the document's order and the focused card is raised by its
          stacking: moving an element would cost its contents their focus and scroll. */}
      {[...inLayer]
        .sort((p, q) => order.get(p.id)! - order.get(q.id)!)
        .map((card) => (
          <BoardCard
            key={card.id}
            card={card}
            focused={card.id === focusedId}
            zIndex={card.id === focusedId ? 1 : 0}
            scale={scale}
            showClose={showsCloseDot(card, cards)}
            ops={ops}
          />
        ))}
    </div>
  ));
});
