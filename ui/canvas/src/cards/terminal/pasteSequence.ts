// One view's paste: the text (from the paste event, else the clipboard through the back end) is
// written to the pane, and an Enter pressed meanwhile is held back and sent after it as one
// carriage return, so a pasted command never runs before it has arrived whole. A paste that fails
// or finds no text drops the held Enter.
import { logFailure } from '../../document/log.ts';
import { pasteBytes } from './pasteText.ts';

export interface PasteIO {
  write(bytes: number[]): Promise<unknown>;
  readClipboard(): Promise<unknown>;
  // Whether the shell has asked for bracketed paste, when the text is written.
  bracketed(): boolean;
}

export interface PasteSequence {
  readonly inProgress: boolean;
  paste(eventText: string | undefined): Promise<void>;
  // An Enter while a paste is written: held for after it. Answers whether it was held.
  holdEnter(): boolean;
}

const carriageReturn = 13;

export function createPasteSequence(io: PasteIO): PasteSequence {
  let inProgress = false;
  let deferredEnter = false;
  const end = () => {
    inProgress = false;
    deferredEnter = false;
  };

  async function clipboardText(): Promise<string | null> {
    try {
      const answer = await io.readClipboard();
      return typeof answer === 'string' ? answer : '';
    } catch (e) {
      logFailure('clipboard_read_text', e);
      return null;
    }
  }

  async function paste(eventText: string | undefined): Promise<void> {
    inProgress = true;
    const text = eventText ? eventText : await clipboardText();
    if (!text) return end();
    try {
      await io.write(pasteBytes(text, io.bracketed()));
    } catch (e) {
      logFailure('write_pane', e);
      return end();
    }
    inProgress = false;
    if (!deferredEnter) return;
    deferredEnter = false;
    await io.write([carriageReturn]).catch((e: unknown) => logFailure('write_pane', e));
  }

  return {
    get inProgress() {
      return inProgress;
    },
    paste,
    holdEnter() {
      if (inProgress) deferredEnter = true;
      return inProgress;
    },
  };
}
