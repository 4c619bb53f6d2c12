// The notes, timer, to-do and project-browser cards drawn in their frames on the real document holder, over a back end
// that answers the saved board and keeps the page storage in a map. Every document the holder
// makes is handed to the test.
import { render, screen } from '@testing-library/react';
import { CanvasProvider } from '../../../src/board/canvasContext.tsx';
import { CardFrame } from '../../../src/board/CardFrame.tsx';
import type { CanvasDocument, CardRecord, ProjectRecord } from '../../../src/document/types.ts';
import { useCanvasDocument } from '../../../src/document/useCanvasDocument.ts';
import { cardOf } from '../../board/cards.ts';
import { fakeBackEnd } from '../../document/backEnd.ts';

export const card = (id: string, type: string, fields: Partial<CardRecord> = {}): CardRecord =>
  cardOf(type, { id, name: id, ...fields });

export const project = (id: string, name: string, fields: Partial<ProjectRecord> = {}): ProjectRecord => ({
  id,
  name,
  collapsed: false,
  color: 'cyan',
  ...fields,
});

type Answers = Parameters<typeof fakeBackEnd>[0];

// `answers` stands in for any of the commands, a page storage that fails, say.
export function canvasBackEnd(
  board: { cards: CardRecord[]; projects?: ProjectRecord[]; focusedId?: string },
  storage: Record<string, string> = {},
  answers: Answers = {},
) {
  const kept = new Map(Object.entries(storage));
  const backEnd = fakeBackEnd({
    load_canvas_state: async () => JSON.stringify({ version: 1, projects: [], focusedId: '', ...board }),
    page_storage_get: async (args) => kept.get(String(args?.key)) ?? null,
    page_storage_set: async (args) => {
      kept.set(String(args?.key), String(args?.value));
      return null;
    },
    ...answers,
  });
  return { ...backEnd, kept };
}

type BackEnd = ReturnType<typeof canvasBackEnd>;

// Other kinds stay in the document but are not drawn: their faces are not under test here.
const drawn = new Set(['markdown-pad', 'timer', 'todo', 'projectbrowser']);

function Canvas({ backEnd, onDoc }: { backEnd: BackEnd; onDoc(doc: CanvasDocument): void }) {
  const { doc, ops, loaded } = useCanvasDocument({
    invoke: backEnd.invoke,
    listen: backEnd.listen,
    boardArea: () => null,
    boardOffset: () => ({ x: 0, y: 0 }),
    windowSize: () => ({ width: 1400, height: 900 }),
  });
  onDoc(doc);
  if (!loaded) return null;
  return (
    <CanvasProvider services={{ invoke: backEnd.invoke, listen: backEnd.listen, listenBytes: backEnd.listenBytes, ops }} doc={doc}>
      {doc.cards
        .filter((c) => drawn.has(c.type))
        .map((c) => (
          <CardFrame
            key={c.id}
            card={c}
            focused={c.id === doc.focusedId}
            scale={1}
            showClose
            onFocus={() => ops.focusCard(c.id)}
            onClose={() => ops.closeCard(c.id)}
            onFlip={() => ops.flipCard(c.id)}
            onPin={() => ops.pinCard(c.id)}
            onMove={(x, y) => ops.moveCard(c.id, x, y)}
            onResize={(w, h, x, y) => ops.resizeCard(c.id, w, h, x, y)}
          />
        ))}
    </CanvasProvider>
  );
}

// Resolves once the saved board is drawn.
export async function renderCanvas(backEnd: BackEnd) {
  let latest: CanvasDocument | null = null;
  const view = render(<Canvas backEnd={backEnd} onDoc={(doc) => (latest = doc)} />);
  await screen.findAllByRole('button', { name: 'Close' });
  return {
    ...view,
    doc: () => latest!,
    cardElement: (id: string) => view.container.querySelector<HTMLElement>(`[data-card-id="${id}"]`)!,
  };
}
