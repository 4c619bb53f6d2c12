// One pane of the drawn workspace: a header with its dot, title and controls over its terminal.
// A click anywhere on it focuses it; a secondary click on the terminal asks for the native menu.
import { useRef, type MouseEvent, type ReactNode } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import { showPaneMenu } from '../terminal/paneMenu.ts';
import { TerminalView, type TerminalHandle } from '../terminal/TerminalView.tsx';
import { usePaneMenuEvents } from '../terminal/usePaneMenuEvents.ts';
import type { PaneActions } from './useMux.ts';
import type { PaneRecord } from './workspaces.ts';

export interface PaneViewProps {
  pane: PaneRecord;
  focused: boolean;
  activity: boolean;
  // The only pane of its workspace stays.
  closable: boolean;
  actions: PaneActions;
}

export function PaneView({ pane, focused, activity, closable, actions }: PaneViewProps) {
  const { invoke } = useCanvasServices();
  const handle = useRef<TerminalHandle | null>(null);
  const id = pane.id;
  usePaneMenuEvents(id, handle);

  const onContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    showPaneMenu(invoke, id, handle.current?.terminal ?? null, '[mux]');
  };

  return (
    <div className={focused ? 'mux-pane focused' : 'mux-pane'} data-mux-pane={id} onClick={() => actions.focus(id)}>
      <header className="mux-pane-header">
        {activity && <span className="mux-activity" />}
        <span className="mux-pane-title">{pane.title}</span>
        <PaneButton title="Split right" onClick={() => actions.split(id, 'horizontal')}>
          ║
        </PaneButton>
        <PaneButton title="Split down" onClick={() => actions.split(id, 'vertical')}>
          ═
        </PaneButton>
        {closable && (
          <PaneButton title="Close pane" onClick={() => actions.close(id)}>
            ×
          </PaneButton>
        )}
      </header>
      <div className="mux-pane-body" onContextMenu={onContextMenu}>
        <div className="mux-terminal-background" />
        <TerminalView
          paneId={id}
          className="mux-terminal"
          onOutput={() => actions.output(id)}
          onHandle={(h) => {
            handle.current = h;
            actions.handle(id, h);
          }}
        />
      </div>
    </div>
  );
}

// The pane's own click would focus it again after a split has focused the new pane.
function PaneButton({ title, onClick, children }: { title: string; onClick(): void; children: ReactNode }) {
  return (
    <button
      type="button"
      className="mux-pane-button"
      title={title}
      aria-label={title}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
    >
      {children}
    </button>
  );
}
