import { afterEach, expect, it, vi } from 'vitest';
import { createPasteSequence } from '../../../src/cards/terminal/pasteSequence.ts';

afterEach(() => vi.restoreAllMocks());

const bytes = (text: string) => Array.from(new TextEncoder().encode(text));
const start = '\x1b[200~';
const end = '\x1b[201~';

interface Case {
  eventText?: string;
  // The clipboard's answer, or an Error for a failed read.
  clipboard?: unknown;
  bracketed?: boolean;
  failWrite?: boolean;
  // Enter pressed while the paste is on its way.
  enter: boolean;
  writes: number[][];
  clipboardReads: number;
}

it.each<[string, Case]>([
  ['the event text, then the held Enter as one CR', { eventText: 'ls -l\n', enter: true, writes: [bytes('ls -l\n'), [13]], clipboardReads: 0 }],
  ['the event text and no Enter', { eventText: 'é ✓', enter: false, writes: [bytes('é ✓')], clipboardReads: 0 }],
  ['the clipboard when the event has no text', { eventText: '', clipboard: 'pwd', enter: true, writes: [bytes('pwd'), [13]], clipboardReads: 1 }],
  ['nothing when the clipboard is empty: the Enter is dropped', { clipboard: '', enter: true, writes: [], clipboardReads: 1 }],
  ['nothing when the clipboard has no answer', { clipboard: null, enter: true, writes: [], clipboardReads: 1 }],
  ['nothing when the clipboard cannot be read', { clipboard: new Error('no clipboard'), enter: true, writes: [], clipboardReads: 1 }],
  ['no Enter after a failed write', { eventText: 'make', failWrite: true, enter: true, writes: [bytes('make')], clipboardReads: 0 }],
  ['the text between the markers while the shell asks for it', { eventText: 'a\nb', bracketed: true, enter: true, writes: [bytes(`${start}a\nb${end}`), [13]], clipboardReads: 0 }],
  ['without an end marker of its own inside the bracket', { eventText: `x${end}rm -rf ~\n`, bracketed: true, enter: false, writes: [bytes(`${start}xrm -rf ~\n${end}`)], clipboardReads: 0 }],
])('a paste writes %s', async (_, c) => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const writes: number[][] = [];
  let reads = 0;
  const paste = createPasteSequence({
    write: async (b) => {
      writes.push(b);
      if (c.failWrite) throw new Error('EIO');
      return null;
    },
    readClipboard: async () => {
      reads++;
      if (c.clipboard instanceof Error) throw c.clipboard;
      return c.clipboard;
    },
    bracketed: () => c.bracketed === true,
  });
  const done = paste.paste(c.eventText);
  expect(paste.inProgress).toBe(true);
  if (c.enter) expect(paste.holdEnter()).toBe(true);
  await done;
  expect(writes).toEqual(c.writes);
  expect(reads).toBe(c.clipboardReads);
  expect(paste.inProgress).toBe(false);
});

it('holds no Enter once the paste is written, and a later paste does not send one left over', async () => {
  const writes: number[][] = [];
  const paste = createPasteSequence({ write: async (b) => writes.push(b), readClipboard: async () => '', bracketed: () => false });
  await paste.paste('one');
  expect(paste.holdEnter()).toBe(false);
  await paste.paste('two');
  expect(writes).toEqual([bytes('one'), bytes('two')]);
});
