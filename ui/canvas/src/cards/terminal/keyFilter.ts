// What happens to a key before the emulator sees it. Ctrl+Shift+V and Shift+Insert paste, as in
// other Linux terminals; Ctrl+V alone is the shell's (quoted insert). Command+V is left to the web
// view, which raises the paste event. Enter during a paste waits for the pasted text.
export type KeyVerdict = 'emulator' | 'webview' | 'paste' | 'hold-enter';

export type KeyLike = Pick<KeyboardEvent, 'type' | 'key' | 'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey'>;

export function filterKey(e: KeyLike, pasting: boolean): KeyVerdict {
  if (e.type !== 'keydown') return 'emulator';
  const v = e.key.toLowerCase() === 'v';
  if (v && e.metaKey && !e.ctrlKey) return 'webview';
  const chord = e.ctrlKey || e.altKey || e.metaKey;
  if (v && e.ctrlKey && e.shiftKey && !e.altKey && !e.metaKey) return 'paste';
  if (e.key === 'Insert' && e.shiftKey && !chord) return 'paste';
  if (e.key === 'Enter' && pasting) return 'hold-enter';
  return 'emulator';
}
