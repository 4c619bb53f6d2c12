// Pinned cards: over the whole board, in board-area pixels at scale 1.
import type { CanvasDocument } from '../document/types.ts';
import { pinnedCards, showsCloseDot } from '../geometry/visibility.ts';
import type { BoardOps } from './boardOps.ts';
import { BoardCard } from './BoardCard.tsx';
import { NavigatorCard } from './NavigatorCard.tsx';

export function PinnedLayer({ doc, ops }: { doc: CanvasDocument; ops: BoardOps }) {
  return (
    <div className="pinned-layer">
      {pinnedCards(doc.cards, doc.projects, doc.showNavigator).map((card) => {
        const focused = card.id === doc.focusedId;
        return card.type === 'minimap' ? (
          <NavigatorCard key={card.id} card={card} cards={doc.cards} view={doc.canvasView} focused={focused} ops={ops} />
        ) : (
          <BoardCard key={card.id} card={card} focused={focused} scale={1} showClose={showsCloseDot(card, doc.cards)} ops={ops} />
        );
      })}
    </div>
  );
}
