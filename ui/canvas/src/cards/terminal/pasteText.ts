// Text pasted into a shell. While the shell has asked for bracketed paste it gets the text between
// the markers, so a multi-line paste is edited, not run; an end marker inside the text is dropped,
// so the pasted text cannot end the bracket early and run what follows.
import { utf8Bytes } from './bytes.ts';

const start = '\x1b[200~';
const end = '\x1b[201~';

export const pasteBytes = (text: string, bracketed: boolean): number[] =>
  utf8Bytes(bracketed ? start + text.replaceAll(end, '') + end : text);
