// The terminal card's front: its pane's emulator over the terminal background, the native menu on
// a secondary click, and a drop hint while files are dragged over it.
import { useEffect, useRef, type MouseEvent } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import type { CardBodyProps } from '../../document/cardKinds.ts';
import { showPaneMenu } from './paneMenu.ts';
import { TerminalView, type TerminalHandle } from './TerminalView.tsx';
import { useFileDragOver } from './useFileDragOver.ts';
import { usePaneMenuEvents } from './usePaneMenuEvents.ts';
import './terminalCard.css';

export function TerminalBody({ card }: CardBodyProps) {
  const { invoke } = useCanvasServices();
  const handle = useRef<TerminalHandle | null>(null);
  const drag = useFileDragOver();
  usePaneMenuEvents(card.id, handle);

  // A turned card keeps no keyboard: keys typed afterwards must not reach its shell.
  useEffect(() => {
    if (card.flipped) handle.current?.terminal.blur();
  }, [card.flipped]);

  const onContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    showPaneMenu(invoke, card.id, handle.current?.terminal ?? null, '[terminal_menu]');
  };

  return (
    <div className="terminal-card-body" onContextMenu={onContextMenu} {...drag.handlers}>
      <div className="terminal-background" />
      <TerminalView paneId={card.id} onHandle={(h) => (handle.current = h)} />
      {drag.over && (
        <div className="terminal-drop-hint">
          <span className="terminal-drop-picture">🖼</span>
          <span className="terminal-drop-label">drop to attach</span>
        </div>
      )}
    </div>
  );
}
