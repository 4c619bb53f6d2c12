// The workspaces as tabs: a click shows one, a double-click renames it, its "×" closes it while
// there are others, and "+" adds one.
import { useState, type KeyboardEvent } from 'react';
import type { MuxActions } from './useMux.ts';
import type { Workspace } from './workspaces.ts';

export interface TabBarProps {
  workspaces: readonly Workspace[];
  active: number;
  actions: MuxActions;
}

export function TabBar({ workspaces, active, actions }: TabBarProps) {
  const [editing, setEditing] = useState<{ index: number; text: string } | null>(null);
  // Enter, Escape and leaving the field all keep the text; a text of blanks keeps the old name.
  const commit = () => {
    if (!editing) return;
    actions.renameWorkspace(editing.index, editing.text);
    setEditing(null);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    e.stopPropagation();
    if (e.key === 'Enter' || e.key === 'Escape') commit();
  };
  const closable = workspaces.length > 1;

  return (
    <div className="mux-tabs" role="tablist">
      {workspaces.map((workspace, index) => (
        <div
          key={workspace.id}
          className={index === active ? 'mux-tab active' : 'mux-tab'}
          role="tab"
          aria-selected={index === active}
          onClick={() => actions.switchWorkspace(index)}
          onDoubleClick={() => setEditing({ index, text: workspace.name })}
        >
          {editing?.index === index ? (
            <input
              className="mux-tab-input"
              value={editing.text}
              autoFocus
              onChange={(e) => setEditing({ index, text: e.target.value })}
              onKeyDown={onKeyDown}
              onBlur={commit}
            />
          ) : (
            <span className="mux-tab-label">{workspace.name}</span>
          )}
          {closable && (
            <button
              type="button"
              className="mux-tab-close"
              aria-label={`Close ${workspace.name}`}
              onClick={(e) => {
                e.stopPropagation();
                actions.closeWorkspace(index);
              }}
            >
              ×
            </button>
          )}
        </div>
      ))}
      <button type="button" className="mux-tab-add" title="New workspace" aria-label="New workspace" onClick={actions.addWorkspace}>
        +
      </button>
    </div>
  );
}
