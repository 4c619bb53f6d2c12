// Bytes to and from the back end: a pane takes a list of byte values and prints Base64 chunks,
// which may end inside a character, so they are handed to the emulator as bytes, never as text.

const encoder = new TextEncoder();

export const utf8Bytes = (text: string): number[] => Array.from(encoder.encode(text));

// One byte per decoded character; a payload that is not Base64 text gives no bytes.
export function base64Bytes(payload: unknown): Uint8Array {
  if (typeof payload !== 'string') return new Uint8Array();
  let binary: string;
  try {
    binary = atob(payload);
  } catch {
    return new Uint8Array();
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
