// The menu's answers for one pane: pasted text typed into it, and its emulator cleared. Events for
// other panes are not this view's.
import { useEffect, type RefObject } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import { forPane, typePasted } from './paneMenu.ts';
import { subscribe } from './subscribe.ts';
import type { TerminalHandle } from './TerminalView.tsx';

export function usePaneMenuEvents(paneId: string, handle: RefObject<TerminalHandle | null>): void {
  const { invoke, listen } = useCanvasServices();
  useEffect(() => {
    const stops = [
      subscribe(listen, 'terminal:paste', (payload) => {
        const fields = forPane(payload, paneId);
        const terminal = handle.current?.terminal;
        if (fields && terminal && typeof fields.text === 'string') void typePasted(invoke, paneId, terminal, fields.text);
      }),
      subscribe(listen, 'terminal:clear', (payload) => {
        if (forPane(payload, paneId)) handle.current?.terminal.clear();
      }),
    ];
    return () => {
      for (const stop of stops) stop();
    };
  }, [paneId, invoke, listen, handle]);
}
