import { describe, expect, it } from 'vitest';
import {
  activeIndex,
  activeWorkspace,
  addWorkspace,
  closeWorkspace,
  initialMux,
  newWorkspace,
  renameWorkspace,
  switchWorkspace,
  type MuxState,
} from '../../../src/cards/mux/workspaces.ts';
import { fixedIds } from './fixture.ts';

it('makes a workspace of two shells side by side, the first focused', () => {
  expect(newWorkspace(fixedIds(), 'p7', 'dev')).toEqual({
    id: 'ws-2-0',
    name: 'dev',
    panes: { 'mux-p7-0-0': { id: 'mux-p7-0-0', title: 'shell' }, 'mux-p7-1-0': { id: 'mux-p7-1-0', title: 'shell' } },
    layout: {
      type: 'split',
      id: 'sp-3-0',
      dir: 'horizontal',
      children: [
        { type: 'leaf', paneId: 'mux-p7-0-0' },
        { type: 'leaf', paneId: 'mux-p7-1-0' },
      ],
    },
    focusedPaneId: 'mux-p7-0-0',
  });
});

it('starts with one workspace "main", active', () => {
  const state = initialMux(fixedIds(), 'p7');
  expect(state.workspaces.map((w) => w.name)).toEqual(['main']);
  expect(activeWorkspace(state).name).toBe('main');
});

// Workspaces named by their names; the active one is marked with "*".
function workspaces(text: string): MuxState {
  const ids = fixedIds();
  const names = text.split(' ');
  return {
    workspaces: names.map((n) => newWorkspace(ids, 'p7', n.replace('*', ''))),
    active: names.findIndex((n) => n.endsWith('*')),
    activity: new Set(),
  };
}
const tabs = (state: MuxState) => state.workspaces.map((w, i) => (i === activeIndex(state) ? `${w.name}*` : w.name)).join(' ');

describe('close', () => {
  it.each([
    ['a tab left of the active one: the tab after the active one', 'main ws2* ws3', 0, 'ws2 ws3*'],
    ['a tab left of the active last one: it stays active', 'main ws2 ws3*', 1, 'main ws3*'],
    ['the active tab: the one that followed it', 'main ws2* ws3', 1, 'main ws3*'],
    ['the active last tab: the new last one', 'main ws2 ws3*', 2, 'main ws2*'],
    ['a tab right of the active one', 'main* ws2 ws3', 2, 'main* ws2'],
    ['the only tab: it stays', 'main*', 0, 'main*'],
    ['an index past the tabs', 'main* ws2', 5, 'main* ws2'],
  ])('%s', (_, start, index, expected) => {
    expect(tabs(closeWorkspace(workspaces(start), index).state)).toBe(expected);
  });

  it('hands back every pane of the closed workspace and forgets their dots', () => {
    const start = workspaces('main ws2*');
    const [kept, gone] = start.workspaces.map((w) => Object.keys(w.panes));
    const { state, closed } = closeWorkspace({ ...start, activity: new Set([kept![1]!, gone![1]!]) }, 1);
    expect(closed).toEqual(gone);
    expect([...state.activity]).toEqual([kept![1]]);
  });

  it('hands back nothing when it keeps the only workspace', () => {
    expect(closeWorkspace(workspaces('main*'), 0).closed).toEqual([]);
  });
});

it.each([
  ['main*', 'main ws2*'],
  // Two workspaces plus one: a name that is already there.
  ['main ws3*', 'main ws3 ws3*'],
])('adds to %s the active workspace of %s', (start, expected) => {
  const state = addWorkspace(workspaces(start), fixedIds(), 'p7');
  expect(tabs(state)).toBe(expected);
  expect(Object.keys(activeWorkspace(state).panes)).toHaveLength(2);
});

it.each([
  ['  dev  ', 'dev ws2*'],
  ['   ', 'main ws2*'],
  ['', 'main ws2*'],
])('renaming the first tab to %j gives %s', (text, expected) => {
  expect(tabs(renameWorkspace(workspaces('main ws2*'), 0, text))).toBe(expected);
});

it.each([
  [0, 'main* ws2'],
  [1, 'main ws2*'],
  [2, 'main ws2*'],
  [-1, 'main ws2*'],
])('switching to tab %i gives %s', (index, expected) => {
  expect(tabs(switchWorkspace(workspaces('main ws2*'), index))).toBe(expected);
});

it('uses an active index past the last tab as the last tab', () => {
  expect(activeIndex({ ...workspaces('main ws2'), active: 4 })).toBe(1);
});
