// Which pane of a workspace is focused, and the activity rule: a pane that prints while another
// pane of its workspace is focused shows a dot until it is focused itself.
import { holds } from './layout.ts';
import { activeIndex, without, type MuxState } from './workspaces.ts';

// Pane `paneId` of the workspace at `index` becomes its focused pane, and loses its dot.
export function withFocus(state: MuxState, index: number, paneId: string): MuxState {
  const workspace = state.workspaces[index];
  if (!workspace || !holds(workspace.layout, paneId)) return state;
  const activity = without(state.activity, [paneId]);
  if (workspace.focusedPaneId === paneId && activity === state.activity) return state;
  const workspaces = state.workspaces.map((w, i) => (i === index ? { ...w, focusedPaneId: paneId } : w));
  return { ...state, workspaces, activity };
}

// A click on a pane of the drawn workspace.
export const focusPane = (state: MuxState, paneId: string): MuxState => withFocus(state, activeIndex(state), paneId);

// Output of a pane. The same state comes back when nothing changes, which is nearly always: output
// arrives in many small pieces.
export function noteOutput(state: MuxState, paneId: string): MuxState {
  if (state.activity.has(paneId)) return state;
  const workspace = state.workspaces.find((w) => holds(w.layout, paneId));
  if (!workspace || workspace.focusedPaneId === paneId) return state;
  return { ...state, activity: new Set(state.activity).add(paneId) };
}
