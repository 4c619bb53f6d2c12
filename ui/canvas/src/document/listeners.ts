// The application-wide events that act on cards. Each handler is given the latest document (the
// holder reads it through a reference at the moment the event arrives) and the back end to call;
// a payload of the wrong shape is ignored, and failed commands are only logged.
import type { Invoke } from './backEnd.ts';
import { logFailure } from './log.ts';
import { isFiniteNumber } from './numbers.ts';
import { isStored } from './stored.ts';
import type { CanvasDocument, CardRecord } from './types.ts';

const carriageReturn = 13;
const imageExtensions = new Set(['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg', 'tiff', 'heic', 'avif']);

const utf8 = (text: string): number[] => Array.from(new TextEncoder().encode(text));

const writePane = (invoke: Invoke, id: string, data: number[]) =>
  invoke('write_pane', { id, data }).then(
    () => true,
    (e: unknown) => {
      logFailure(`write_pane ${id}`, e);
      return false;
    },
  );

// A terminal's shell ended: every blueprint that waits for it runs, each with its own run id.
export function onPaneExited(doc: CanvasDocument, payload: unknown, invoke: Invoke): void {
  if (typeof payload !== 'string' || !doc.cards.some((c) => c.type === 'terminal' && c.id === payload)) return;
  for (const card of doc.cards) {
    if (card.type !== 'blueprint' || card.triggerFromCardId !== payload) continue;
    if (typeof card.recipe !== 'string' || card.recipe === '') continue;
    invoke('blueprint_run', { runId: crypto.randomUUID(), yaml: card.recipe }).catch((e: unknown) =>
      logFailure(`blueprint_run of ${card.id}`, e),
    );
  }
}

// Dictated text goes to the focused card's pane, whatever its kind: the back end refuses a pane it
// does not have. The carriage return follows only a text that arrived.
export async function onInject(doc: CanvasDocument, payload: unknown, invoke: Invoke): Promise<void> {
  const id = doc.focusedId;
  if (!isStored(payload) || typeof payload.text !== 'string' || id === '') return;
  if (!(await writePane(invoke, id, utf8(payload.text)))) return;
  if (payload.enter === true) await writePane(invoke, id, [carriageReturn]);
}

export function isImagePath(path: string): boolean {
  const dot = path.lastIndexOf('.');
  return dot >= 0 && imageExtensions.has(path.slice(dot + 1).toLowerCase());
}

// An unpinned terminal of a collapsed project is not drawn, so nothing can be dropped on it.
const hidden = (card: CardRecord, doc: CanvasDocument) =>
  card.pinned !== true && doc.projects.some((p) => p.id === card.projectId && p.collapsed);

// Where the card is drawn inside the board area.
function drawnAt(card: CardRecord, doc: CanvasDocument) {
  if (card.pinned === true) return { x: card.x, y: card.y, width: card.width, height: card.height };
  const { panX, panY, scale } = doc.canvasView;
  return { x: card.x * scale + panX, y: card.y * scale + panY, width: card.width * scale, height: card.height * scale };
}

function hitTerminal(doc: CanvasDocument, px: number, py: number): CardRecord | undefined {
  return doc.cards.find((card) => {
    if (card.type !== 'terminal' || hidden(card, doc)) return false;
    const { x, y, width, height } = drawnAt(card, doc);
    return px >= x && px < x + width && py >= y && py < y + height;
  });
}

// Image files dropped on the window: their paths are typed into the terminal under the drop, or
// else into the focused terminal. Answers the card that is to take the focus, or null when the drop
// is ignored. `boardOffset` is where the board area's top-left corner lies in the window.
export function onFileDrop(
  doc: CanvasDocument,
  payload: unknown,
  boardOffset: { x: number; y: number },
  invoke: Invoke,
): string | null {
  if (!isStored(payload) || !Array.isArray(payload.paths) || !isStored(payload.position)) return null;
  const { x, y } = payload.position;
  if (!isFiniteNumber(x) || !isFiniteNumber(y)) return null;
  const images = payload.paths.filter((path): path is string => typeof path === 'string' && isImagePath(path));
  if (images.length === 0) return null;
  const focused = doc.cards.find((card) => card.id === doc.focusedId && card.type === 'terminal');
  const target = hitTerminal(doc, x - boardOffset.x, y - boardOffset.y) ?? focused;
  if (!target) return null;
  void writePane(invoke, target.id, utf8(images.join(' ')));
  return target.id;
}
