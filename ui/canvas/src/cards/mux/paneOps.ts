// Splitting and closing panes of the drawn workspace.
import { withFocus } from './focus.ts';
import { paneId, splitId, type IdSource } from './ids.ts';
import { firstPane, holds, leaves, removeLeaf, splitLeaf, type SplitDir } from './layout.ts';
import { activeIndex, activeWorkspace, paneRecord, without, type MuxState } from './workspaces.ts';

// The new pane sits after `target` in a split of its own, and is focused; its view starts its
// shell.
export function splitPane(state: MuxState, ids: IdSource, cardId: string, target: string, dir: SplitDir): MuxState {
  const index = activeIndex(state);
  const workspace = activeWorkspace(state);
  if (!holds(workspace.layout, target)) return state;
  const added = paneId(ids, cardId);
  const changed = {
    ...workspace,
    panes: { ...workspace.panes, [added]: paneRecord(added) },
    layout: splitLeaf(workspace.layout, target, { id: splitId(ids), dir }, added),
  };
  const workspaces = state.workspaces.map((w, i) => (i === index ? changed : w));
  return withFocus({ ...state, workspaces }, index, added);
}

// The last pane of a workspace stays. A closed focused pane hands the focus to the first pane
// left; the closed pane goes back to the caller, to be closed in the back end.
export function closePane(state: MuxState, target: string): { state: MuxState; closed: string[] } {
  const index = activeIndex(state);
  const workspace = activeWorkspace(state);
  if (!holds(workspace.layout, target) || leaves(workspace.layout).length < 2) return { state, closed: [] };
  const layout = removeLeaf(workspace.layout, target);
  const panes = Object.fromEntries(Object.entries(workspace.panes).filter(([id]) => id !== target));
  const focusedPaneId = workspace.focusedPaneId === target ? firstPane(layout) : workspace.focusedPaneId;
  const workspaces = state.workspaces.map((w, i) => (i === index ? { ...workspace, layout, panes } : w));
  const next = { ...state, workspaces, activity: without(state.activity, [target]) };
  return { state: withFocus(next, index, focusedPaneId), closed: [target] };
}
