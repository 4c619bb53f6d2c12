// Writing the document back: half a second after the last change, or at once when the window is
// about to close. Writes go out one after the other, so an older text can never land on disk after
// a newer one, and a stored file that is to be set aside is moved before the first of them.
import type { Invoke } from './backEnd.ts';
import { logFailure } from './log.ts';
import type { CanvasDocument } from './types.ts';

export const saveDelayMs = 500;

// The saved keys, in their order.
export function serializeDocument(doc: CanvasDocument): string {
  return JSON.stringify({
    version: 1,
    cards: doc.cards,
    wires: doc.wires,
    canvasView: doc.canvasView,
    projects: doc.projects,
    focusedId: doc.focusedId,
    themeId: doc.themeId,
    skinId: doc.skinId,
    terminalAlpha: doc.terminalAlpha,
    customColors: doc.customColors,
    showNavigator: doc.showNavigator,
  });
}

export interface SaveScheduler {
  // The stored file goes aside before the first save.
  setAsideFirst(): void;
  // (Re)starts the one timer with the latest document.
  changed(doc: CanvasDocument): void;
  // Saves at once, in place of a pending save.
  saveNow(doc: CanvasDocument): void;
  // Drops a pending save.
  cancel(): void;
}

export function createSaveScheduler(invoke: Invoke, delayMs = saveDelayMs): SaveScheduler {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let asideFirst = false;
  let writes: Promise<void> = Promise.resolve();

  const after = (step: () => Promise<unknown>, command: string) => {
    writes = writes.then(step).then(
      () => undefined,
      (e: unknown) => logFailure(command, e),
    );
  };
  const write = (doc: CanvasDocument) => {
    if (asideFirst) {
      asideFirst = false;
      after(() => invoke('set_aside_canvas_state'), 'set_aside_canvas_state');
    }
    after(() => invoke('save_canvas_state', { state: serializeDocument(doc) }), 'save_canvas_state');
  };
  const cancel = () => {
    clearTimeout(timer);
    timer = undefined;
  };

  return {
    setAsideFirst() {
      asideFirst = true;
    },
    changed(doc) {
      cancel();
      timer = setTimeout(() => {
        timer = undefined;
        write(doc);
      }, delayMs);
    },
    saveNow(doc) {
      cancel();
      write(doc);
    },
    cancel,
  };
}
