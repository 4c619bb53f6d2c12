// Writing the document back: half a second after the last change, or at once when the window is
// about to close. Writes go out one after the other, so an older text can never land on disk after
// a newer one, and a stored file that is to be set aside is moved before the first of them: while
// it cannot be moved, nothing is saved over it, and every later save tries to move it again first.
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

// What the window shows while the stored board cannot be set aside, and so is not saved over.
export const notSetAsideText = (reason: unknown) =>
  `Board not saved: the stored board it could not read could not be set aside (${String(reason)})`;

// `showProblem` hears the text of a set-aside that failed, and null once one succeeded.
export function createSaveScheduler(
  invoke: Invoke,
  delayMs = saveDelayMs,
  showProblem: (text: string | null) => void = () => {},
): SaveScheduler {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let asideFirst = false;
  let writes: Promise<void> = Promise.resolve();

  const setAside = async (): Promise<boolean> => {
    if (!asideFirst) return true;
    try {
      await invoke('set_aside_canvas_state');
    } catch (e) {
      logFailure('set_aside_canvas_state', e);
      showProblem(notSetAsideText(e));
      return false;
    }
    asideFirst = false;
    showProblem(null);
    return true;
  };
  const write = (doc: CanvasDocument) => {
    writes = writes.then(async () => {
      if (!(await setAside())) return;
      await invoke('save_canvas_state', { state: serializeDocument(doc) }).catch((e: unknown) =>
        logFailure('save_canvas_state', e),
      );
    });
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
