// The native Copy / Paste / Clear menu of a terminal, and what its choices send back: the pasted
// text to type into the pane and the request to clear its emulator.
import type { Terminal } from '@xterm/xterm';
import type { Invoke } from '../../document/backEnd.ts';
import { logFailure } from '../../document/log.ts';
import { pasteBytes } from './pasteText.ts';

// `prefix` names the kind of card in the log line ("[terminal_menu]", "[mux]").
export function showPaneMenu(invoke: Invoke, paneId: string, terminal: Terminal | null, prefix: string): void {
  const selection = terminal?.getSelection() ?? '';
  invoke('show_terminal_context_menu', { paneId, selection }).catch((e: unknown) =>
    console.error(`${prefix} show_terminal_context_menu failed:`, e),
  );
}

// A `terminal:paste` or `terminal:clear` payload for this pane, else null.
export function forPane(payload: unknown, paneId: string): Record<string, unknown> | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const fields = payload as Record<string, unknown>;
  return fields.pane_id === paneId ? fields : null;
}

// Types the menu's pasted text into the pane, then gives the emulator the keyboard.
export async function typePasted(invoke: Invoke, paneId: string, terminal: Terminal, text: string): Promise<void> {
  try {
    await invoke('write_pane', { id: paneId, data: pasteBytes(text, terminal.modes.bracketedPasteMode) });
  } catch (e) {
    logFailure('write_pane', e);
  }
  terminal.focus();
}
