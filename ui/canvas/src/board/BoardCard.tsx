// One card with the document's operations bound to it. A card whose record, focus and scale are
// unchanged is not drawn again, so panning or moving one card leaves the others alone.
import { memo } from 'react';
import type { CardRecord } from '../document/types.ts';
import type { CardOps } from './boardOps.ts';
import { CardFrame } from './CardFrame.tsx';

export interface BoardCardProps {
  card: CardRecord;
  focused: boolean;
  scale: number;
  showClose: boolean;
  zIndex?: number;
  ops: CardOps;
}

export const BoardCard = memo(function BoardCard({ card, ops, ...frame }: BoardCardProps) {
  const { id } = card;
  return (
    <CardFrame
      card={card}
      {...frame}
      onFocus={() => ops.focusCard(id)}
      onClose={() => ops.closeCard(id)}
      onMove={(x, y) => ops.moveCard(id, x, y)}
      onResize={(width, height, x, y) => ops.resizeCard(id, width, height, x, y)}
      onFlip={() => ops.flipCard(id)}
      onPin={() => (card.pinned === true ? ops.unpinCard(id) : ops.pinCard(id))}
    />
  );
});
