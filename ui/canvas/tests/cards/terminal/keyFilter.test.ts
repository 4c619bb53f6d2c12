import { expect, it } from 'vitest';
import { filterKey, type KeyLike, type KeyVerdict } from '../../../src/cards/terminal/keyFilter.ts';

const key = (k: string, mods: Partial<KeyLike> = {}): KeyLike => ({
  type: 'keydown',
  key: k,
  ctrlKey: false,
  shiftKey: false,
  altKey: false,
  metaKey: false,
  ...mods,
});

it.each<[string, KeyLike, boolean, KeyVerdict]>([
  ['Ctrl+Shift+V pastes', key('V', { ctrlKey: true, shiftKey: true }), false, 'paste'],
  ['Shift+Insert pastes', key('Insert', { shiftKey: true }), false, 'paste'],
  ['Ctrl+V alone is the shell’s', key('v', { ctrlKey: true }), false, 'emulator'],
  ['Ctrl+Alt+Shift+V is the shell’s', key('V', { ctrlKey: true, shiftKey: true, altKey: true }), false, 'emulator'],
  ['Ctrl+Shift+Insert is the shell’s', key('Insert', { ctrlKey: true, shiftKey: true }), false, 'emulator'],
  ['Command+V goes to the web view', key('v', { metaKey: true }), false, 'webview'],
  ['Command+Ctrl+V is the emulator’s', key('v', { metaKey: true, ctrlKey: true }), false, 'emulator'],
  ['the key-up of Ctrl+Shift+V is the emulator’s', key('V', { type: 'keyup', ctrlKey: true, shiftKey: true }), false, 'emulator'],
  ['Enter during a paste is held', key('Enter'), true, 'hold-enter'],
  ['Enter otherwise is the emulator’s', key('Enter'), false, 'emulator'],
  ['a letter during a paste is the emulator’s', key('a'), true, 'emulator'],
])('%s', (_, event, pasting, verdict) => {
  expect(filterKey(event, pasting)).toBe(verdict);
});
