// The workspaces of one mux card, shown as tabs, and which of them is drawn. Nothing here is
// saved: a card whose view is made again starts over with one workspace "main".
import { paneId, splitId, workspaceId, type IdSource } from './ids.ts';
import { leaf, leaves, type LayoutNode } from './layout.ts';

export interface PaneRecord {
  id: string;
  title: string;
}

export interface Workspace {
  id: string;
  name: string;
  panes: Readonly<Record<string, PaneRecord>>;
  layout: LayoutNode;
  focusedPaneId: string;
}

export interface MuxState {
  workspaces: readonly Workspace[];
  // Used clamped to the last workspace (activeIndex).
  active: number;
  // Panes that printed while another pane of their workspace was focused.
  activity: ReadonlySet<string>;
}

export const paneRecord = (id: string): PaneRecord => ({ id, title: 'shell' });

export function newWorkspace(ids: IdSource, cardId: string, name: string): Workspace {
  const a = paneId(ids, cardId);
  const b = paneId(ids, cardId);
  return {
    id: workspaceId(ids),
    name,
    panes: { [a]: paneRecord(a), [b]: paneRecord(b) },
    layout: { type: 'split', id: splitId(ids), dir: 'horizontal', children: [leaf(a), leaf(b)] },
    focusedPaneId: a,
  };
}

export const initialMux = (ids: IdSource, cardId: string): MuxState => ({
  workspaces: [newWorkspace(ids, cardId, 'main')],
  active: 0,
  activity: new Set(),
});

export const activeIndex = (state: MuxState): number => Math.max(0, Math.min(state.active, state.workspaces.length - 1));

export const activeWorkspace = (state: MuxState): Workspace => state.workspaces[activeIndex(state)]!;

export const paneCount = (workspace: Workspace): number => leaves(workspace.layout).length;

export function addWorkspace(state: MuxState, ids: IdSource, cardId: string): MuxState {
  const workspaces = [...state.workspaces, newWorkspace(ids, cardId, `ws${state.workspaces.length + 1}`)];
  return { ...state, workspaces, active: workspaces.length - 1 };
}

export const switchWorkspace = (state: MuxState, index: number): MuxState =>
  Number.isInteger(index) && index >= 0 && index < state.workspaces.length && index !== state.active ? { ...state, active: index } : state;

// A name of blanks keeps the old one.
export function renameWorkspace(state: MuxState, index: number, text: string): MuxState {
  const name = text.trim();
  const workspace = state.workspaces[index];
  if (!workspace || name === '' || name === workspace.name) return state;
  return { ...state, workspaces: state.workspaces.map((w, i) => (i === index ? { ...w, name } : w)) };
}

// The last workspace stays. The active index keeps its number, held to the tabs that remain; the
// closed workspace's panes go back to the caller, to be closed in the back end.
export function closeWorkspace(state: MuxState, index: number): { state: MuxState; closed: string[] } {
  const workspace = state.workspaces[index];
  if (!workspace || state.workspaces.length < 2) return { state, closed: [] };
  const closed = leaves(workspace.layout);
  const workspaces = state.workspaces.filter((_, i) => i !== index);
  const active = Math.min(activeIndex(state), workspaces.length - 1);
  return { state: { workspaces, active, activity: without(state.activity, closed) }, closed };
}

export function without(activity: ReadonlySet<string>, panes: readonly string[]): ReadonlySet<string> {
  if (!panes.some((p) => activity.has(p))) return activity;
  const left = new Set(activity);
  for (const p of panes) left.delete(p);
  return left;
}
