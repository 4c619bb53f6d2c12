import { expect, it } from 'vitest';
import { base64Bytes, decodeBase64 } from '../../../src/cards/terminal/bytes.ts';

const viaAtob = (text: string): number[] | null => {
  try {
    return Array.from(atob(text), (c) => c.charCodeAt(0));
  } catch {
    return null;
  }
};
const asList = (bytes: Uint8Array | null) => (bytes === null ? null : Array.from(bytes));

// The table decoder reads what atob reads, and refuses what atob refuses.
it.each([
  ['empty', ''],
  ['one byte, padded', 'YQ=='],
  ['one byte, unpadded', 'YQ'],
  ['two bytes, padded', 'YWI='],
  ['two bytes, unpadded', 'YWI'],
  ['three bytes', 'YWJj'],
  ['every sextet', 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/'],
  ['unused bits set', 'YR=='],
  ['whitespace inside', 'YW\nJj\tZA = ='],
  ['only whitespace', ' \r\n'],
  ['one character too many', 'YWJjZ'],
  ['padding alone', '=='],
  ['padding in the middle', 'YQ==YQ=='],
  ['three pads', 'Y==='],
  ['one pad where two are due', 'YQ='],
  ['URL-safe alphabet', 'YW-_'],
  ['a character beyond ASCII', 'YWJ\u00e9'],
  ['a character beyond Latin-1', 'YWJ\u2713'],
])('%s', (_, text) => {
  expect(asList(decodeBase64(text))).toEqual(viaAtob(text));
});

it('decodes every byte value, in chunks of every length', () => {
  const all = Array.from({ length: 256 }, (_, i) => i);
  for (let length = 0; length <= 7; length++) {
    const bytes = all.slice(100, 100 + length).concat(all);
    expect(asList(decodeBase64(btoa(String.fromCharCode(...bytes))))).toEqual(bytes);
  }
});

it.each([
  ['Base64 text', 'aGk=', [104, 105]],
  ['text that is not Base64', '%%%', []],
  ['no text', { bytes: [104] }, []],
  ['nothing', null, []],
])('an output payload of %s', (_, payload, bytes) => {
  expect(Array.from(base64Bytes(payload))).toEqual(bytes);
});
