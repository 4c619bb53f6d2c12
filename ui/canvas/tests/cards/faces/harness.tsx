// A card's faces drawn side by side over a recording back end, without the board: the bodies of
// the dispatch, board and pixel cards reach only the back end's invoke and listen.
import { render } from '@testing-library/react';
import type { ComponentType } from 'react';
import { CanvasProvider } from '../../../src/board/canvasContext.tsx';
import type { CardBodyProps } from '../../../src/document/cardKinds.ts';
import type { CanvasDocument, CardRecord } from '../../../src/document/types.ts';
import type { CanvasOps } from '../../../src/document/useCanvasDocument.ts';
import { cardOf } from '../../board/cards.ts';
import { fakeBackEnd } from '../../document/backEnd.ts';

export type BackEnd = ReturnType<typeof fakeBackEnd>;

export function renderFaces(backEnd: BackEnd, type: string, faces: ComponentType<CardBodyProps>[], fields: Partial<CardRecord> = {}) {
  const draw = (card: CardRecord) => (
    <CanvasProvider services={{ invoke: backEnd.invoke, listen: backEnd.listen, listenBytes: backEnd.listenBytes, ops: {} as CanvasOps }} doc={{ cards: [card] } as unknown as CanvasDocument}>
      {faces.map((Face, i) => (
        <Face key={i} card={card} focused scale={1} flip={() => {}} beginMove={() => {}} />
      ))}
    </CanvasProvider>
  );
  const card = cardOf(type, { id: 'c1', name: 'c1', ...fields });
  const view = render(draw(card));
  return { ...view, turn: (flipped: boolean) => view.rerender(draw({ ...card, flipped })) };
}
