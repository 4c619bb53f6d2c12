// The state of one mux card's view and everything done to it. Operations read the latest state
// through a reference, so two in one event, or output arriving between renders, never act on a
// stale copy. The panes belong to the view: when it goes (the card is closed, pinned, moved to
// another layer or the page reloads) they are closed in the back end, and the next view starts
// over with panes of its own, so no shell is left running where nothing can reach it.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { Invoke } from '../../document/backEnd.ts';
import { logFailure } from '../../document/log.ts';
import type { TerminalHandle } from '../terminal/TerminalView.tsx';
import { focusPane, noteOutput } from './focus.ts';
import { muxIds } from './ids.ts';
import { leaves, type SplitDir } from './layout.ts';
import { closePane, splitPane } from './paneOps.ts';
import { addWorkspace, closeWorkspace, initialMux, renameWorkspace, switchWorkspace, type MuxState } from './workspaces.ts';

export interface PaneActions {
  split(paneId: string, dir: SplitDir): void;
  close(paneId: string): void;
  // Focused in its workspace, and given the keyboard.
  focus(paneId: string): void;
  output(paneId: string): void;
  handle(paneId: string, handle: TerminalHandle | null): void;
}

export interface MuxActions extends PaneActions {
  addWorkspace(): void;
  switchWorkspace(index: number): void;
  renameWorkspace(index: number, text: string): void;
  closeWorkspace(index: number): void;
  // Takes the keyboard from every pane.
  blur(): void;
}

export function useMux(cardId: string, invoke: Invoke): { state: MuxState; actions: MuxActions } {
  const [state, setState] = useState(() => initialMux(muxIds, cardId));
  const latest = useRef(state);
  const terminals = useRef(new Map<string, TerminalHandle>());
  const backEnd = useRef(invoke);
  useLayoutEffect(() => {
    backEnd.current = invoke;
  });

  const { actions, closeAll } = useMemo(() => {
    const commit = (next: MuxState) => {
      if (next === latest.current) return;
      latest.current = next;
      setState(next);
    };
    const closeInBackEnd = (panes: readonly string[]) => {
      for (const id of panes) backEnd.current('close_pane', { id }).catch((e: unknown) => logFailure(`close_pane ${id}`, e));
    };
    const closing = (result: { state: MuxState; closed: string[] }) => {
      commit(result.state);
      closeInBackEnd(result.closed);
    };
    const actions: MuxActions = {
      split: (paneId, dir) => commit(splitPane(latest.current, muxIds, cardId, paneId, dir)),
      close: (paneId) => closing(closePane(latest.current, paneId)),
      focus(paneId) {
        commit(focusPane(latest.current, paneId));
        terminals.current.get(paneId)?.terminal.focus();
      },
      output: (paneId) => commit(noteOutput(latest.current, paneId)),
      handle(paneId, handle) {
        if (handle) terminals.current.set(paneId, handle);
        else terminals.current.delete(paneId);
      },
      addWorkspace: () => commit(addWorkspace(latest.current, muxIds, cardId)),
      switchWorkspace: (index) => commit(switchWorkspace(latest.current, index)),
      renameWorkspace: (index, text) => commit(renameWorkspace(latest.current, index, text)),
      closeWorkspace: (index) => closing(closeWorkspace(latest.current, index)),
      blur() {
        for (const handle of terminals.current.values()) handle.terminal.blur();
      },
    };
    return { actions, closeAll: () => closeInBackEnd(latest.current.workspaces.flatMap((w) => leaves(w.layout))) };
  }, [cardId]);

  useEffect(() => closeAll, [closeAll]);
  return { state, actions };
}
