// A terminal face drawn inside the canvas context: a recording back end, operations that record
// their calls, and a document holding the given projects.
import { render } from '@testing-library/react';
import type { ComponentType } from 'react';
import { vi } from 'vitest';
import { CanvasProvider } from '../../../src/board/canvasContext.tsx';
import type { CardBodyProps } from '../../../src/document/cardKinds.ts';
import { firstLaunchDocument } from '../../../src/document/defaults.ts';
import type { CardRecord, ProjectRecord } from '../../../src/document/types.ts';
import type { CanvasOps } from '../../../src/document/useCanvasDocument.ts';
import { cardOf } from '../../board/cards.ts';
import { fakeBackEnd } from '../../document/backEnd.ts';

export type BackEnd = ReturnType<typeof fakeBackEnd>;

export const terminalCard = (fields: Partial<CardRecord> = {}) => cardOf('terminal', { id: 'p1', ...fields });

export function renderFace(
  Face: ComponentType<CardBodyProps>,
  card: CardRecord,
  { backEnd = fakeBackEnd(), projects = [] as ProjectRecord[] } = {},
) {
  const ops = new Proxy({} as Record<string, ReturnType<typeof vi.fn>>, {
    get: (recorded, name: string) => (recorded[name] ??= vi.fn()),
  });
  const doc = { ...firstLaunchDocument({ width: 1400, height: 900 }), cards: [card], projects };
  const props = { focused: true, scale: 1, flip: vi.fn(), beginMove: vi.fn() };
  const draw = (c: CardRecord) => (
    <CanvasProvider services={{ invoke: backEnd.invoke, listen: backEnd.listen, listenBytes: backEnd.listenBytes, ops: ops as unknown as CanvasOps }} doc={doc}>
      <Face card={c} {...props} />
    </CanvasProvider>
  );
  const view = render(draw(card));
  return { ...view, backEnd, ops, props, redraw: (c: CardRecord) => view.rerender(draw(c)) };
}
