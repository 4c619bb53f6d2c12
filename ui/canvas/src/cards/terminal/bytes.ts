// Bytes to and from the back end: a pane takes a list of byte values and prints Base64 chunks,
// which may end inside a character, so they are handed to the emulator as bytes, never as text.

const encoder = new TextEncoder();

export const utf8Bytes = (text: string): number[] => Array.from(encoder.encode(text));

// The engine's own decoder where it has one: a pane that prints fast sends tens of megabytes.
type FromBase64 = (text: string) => Uint8Array;
const nativeDecode = (Uint8Array as unknown as { fromBase64?: FromBase64 }).fromBase64?.bind(Uint8Array);

const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const sextets = new Int8Array(128).fill(-1);
for (let i = 0; i < alphabet.length; i++) sextets[alphabet.charCodeAt(i)] = i;
const whitespace = /[\t\n\f\r ]/;

// Decodes as atob does (ASCII whitespace skipped, padding optional, unused bits ignored), straight
// into bytes; null for text that is not Base64.
export function decodeBase64(text: string): Uint8Array | null {
  if (whitespace.test(text)) text = text.replace(/[\t\n\f\r ]/g, '');
  let length = text.length;
  if (length % 4 === 0 && text.endsWith('=')) length -= text.endsWith('==') ? 2 : 1;
  if (length % 4 === 1) return null;
  const bytes = new Uint8Array((length * 3) >> 2);
  let at = 0;
  let bits = 0;
  let held = 0;
  for (let i = 0; i < length; i++) {
    const code = text.charCodeAt(i);
    const value = code < 128 ? sextets[code] : -1;
    if (value < 0) return null;
    bits = (bits << 6) | value;
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes[at++] = (bits >> held) & 0xff;
    }
  }
  return bytes;
}

function decode(text: string): Uint8Array | null {
  if (!nativeDecode) return decodeBase64(text);
  try {
    return nativeDecode(text);
  } catch {
    return null;
  }
}

// A payload that is not Base64 text gives no bytes.
export function base64Bytes(payload: unknown): Uint8Array {
  return (typeof payload === 'string' && decode(payload)) || new Uint8Array();
}
