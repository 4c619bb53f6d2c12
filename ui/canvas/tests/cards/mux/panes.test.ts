// Splitting, closing and focusing the panes of the drawn workspace, and the activity dots.
import { describe, expect, it } from 'vitest';
import { focusPane, noteOutput } from '../../../src/cards/mux/focus.ts';
import { closePane, splitPane } from '../../../src/cards/mux/paneOps.ts';
import { activeWorkspace, paneCount, type MuxState, type Workspace } from '../../../src/cards/mux/workspaces.ts';
import { leaves } from '../../../src/cards/mux/layout.ts';
import { fixedIds as ids, show, tree } from './fixture.ts';

// One workspace laid out as `layout`, focused on `focused`, with dots on `dots`; a second,
// background workspace holds the pane z.
function state(layout: string, focused: string, dots: string[] = []): MuxState {
  const node = tree(layout);
  const panes = (text: string) => Object.fromEntries(leaves(tree(text)).map((p) => [p, { id: p, title: 'shell' }]));
  const drawn: Workspace = { id: 'w1', name: 'main', panes: panes(layout), layout: node, focusedPaneId: focused };
  const background: Workspace = { id: 'w2', name: 'ws2', panes: panes('h(y,z)'), layout: tree('h(y,z)'), focusedPaneId: 'y' };
  return { workspaces: [drawn, background], active: 0, activity: new Set(dots) };
}
const drawn = (s: MuxState) => ({
  layout: show(activeWorkspace(s).layout),
  focused: activeWorkspace(s).focusedPaneId,
  panes: Object.keys(activeWorkspace(s).panes).sort().join(','),
  dots: [...s.activity].sort().join(','),
});

describe('split', () => {
  it('adds the new pane after the split one, focused and without a dot', () => {
    const s = splitPane(state('h(a,b)', 'a', ['b']), ids(), 'p7', 'b', 'horizontal');
    expect(drawn(s)).toEqual({ layout: 'h(a,h(b,mux-p7-0-0))', focused: 'mux-p7-0-0', panes: 'a,b,mux-p7-0-0', dots: 'b' });
    expect(paneCount(activeWorkspace(s))).toBe(3);
    expect(activeWorkspace(s).panes['mux-p7-0-0']).toEqual({ id: 'mux-p7-0-0', title: 'shell' });
  });

  it('leaves the state alone for a pane of another workspace', () => {
    const start = state('h(a,b)', 'a');
    expect(splitPane(start, ids(), 'p7', 'z', 'vertical')).toBe(start);
  });
});

describe('close', () => {
  it.each([
    [
      'the focused pane: the first pane left takes the focus and loses its dot',
      'h(v(c,a),b)',
      'b',
      ['c'],
      'b',
      { layout: 'v(c,a)', focused: 'c', panes: 'a,c', dots: '' },
    ],
    ['another pane: the focus stays', 'h(a,b)', 'b', [], 'a', { layout: 'b', focused: 'b', panes: 'b', dots: '' }],
    ['a pane with a dot: the dot goes with it', 'h(a,v(b,c))', 'a', ['c'], 'c', { layout: 'h(a,b)', focused: 'a', panes: 'a,b', dots: '' }],
  ])('%s', (_, layout, focused, dots, target, expected) => {
    const { state: s, closed } = closePane(state(layout, focused, dots), target);
    expect(drawn(s)).toEqual(expected);
    expect(closed).toEqual([target]);
  });

  it.each([
    ['the only pane of the workspace', 'a', 'a'],
    ['a pane of another workspace', 'h(a,b)', 'z'],
  ])('keeps %s', (_, layout, target) => {
    const start = state(layout, 'a');
    expect(closePane(start, target)).toEqual({ state: start, closed: [] });
  });

  it('gives back the split of two after closing the pane a split added', () => {
    const split = splitPane(state('h(a,b)', 'a'), ids(), 'p7', 'a', 'horizontal');
    expect(show(closePane(split, 'mux-p7-0-0').state.workspaces[0]!.layout)).toBe('h(a,b)');
  });
});

describe('activity', () => {
  it.each<[string, string[], string]>([
    ['output of a pane that is not focused sets its dot', ['out b'], 'b'],
    ['output of the focused pane sets none', ['out a'], ''],
    ['focusing the pane clears its dot', ['out b', 'focus b'], ''],
    ['output of the pane focused since sets none', ['focus b', 'out b'], ''],
    ['the pane that lost the focus gets a dot again', ['focus b', 'out a'], 'a'],
    ['a background workspace counts its own focused pane', ['out y', 'out z'], 'z'],
    ['a pane no workspace holds gets none', ['out x'], ''],
  ])('%s', (_, steps, dots) => {
    let s = state('h(a,b)', 'a');
    for (const step of steps) {
      const [what, pane] = step.split(' ') as [string, string];
      s = what === 'out' ? noteOutput(s, pane) : focusPane(s, pane);
    }
    expect(drawn(s).dots).toBe(dots);
  });

  it.each([
    ['output of the focused pane', (s: MuxState) => noteOutput(s, 'a')],
    ['more output of a pane with a dot', (s: MuxState) => noteOutput(s, 'b')],
    ['focusing the focused pane', (s: MuxState) => focusPane(s, 'a')],
    ['focusing a pane of a background workspace', (s: MuxState) => focusPane(s, 'z')],
  ])('answers the same state for %s', (_, change) => {
    const start = state('h(a,b)', 'a', ['b']);
    expect(change(start)).toBe(start);
  });
});
