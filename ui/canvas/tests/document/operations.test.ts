import { describe, expect, it } from 'vitest';
import { initialCounters } from '../../src/document/defaults.ts';
import * as op from '../../src/document/operations.ts';
import type { CanvasDocument, CardType } from '../../src/document/types.ts';
import { board, card, cardOf, firstLaunch } from './fixtures.ts';

const uuid = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const area = { width: 1200, height: 800 };

describe('add card', () => {
  // The first-launch view is (40, 40, 1): the visible centre is (560, 360).
  it.each<[CardType, object]>([
    ['terminal', { id: 'p1', name: 'shell 5', x: 240, y: 120, width: 640, height: 480, projectId: 'proj1' }],
    ['gwk-pulse', { id: 'p1', name: 'gwk pulse', x: 360, y: 200, width: 1320, height: 400, projectId: '' }],
    ['pixel-agents', { id: 'p1', name: 'Pixel Agents', x: 80, y: 100, width: 500, height: 360 }],
    ['kanban-board', { id: 'p1', name: 'Drovel Board', x: 160, y: 120 }],
  ])('%s: the kind\'s record at the add position, focused', (type, expected) => {
    const { doc, counters } = op.addCard(firstLaunch(), initialCounters(), type, area);
    const added = doc.cards.at(-1)!;
    expect(added).toMatchObject({ type, tags: [], flipped: false, ...expected });
    expect(added.pinned).toBeUndefined();
    expect(doc.focusedId).toBe('p1');
    expect(counters).toEqual({ card: 1, project: 1 });
  });

  it('numbers cards from the counter', () => {
    const first = op.addCard(firstLaunch(), { card: 12, project: 1 }, 'todo', area);
    const second = op.addCard(first.doc, first.counters, 'timer', area);
    expect(second.doc.cards.slice(-2).map((c) => c.id)).toEqual(['p13', 'p14']);
  });

  it('gives a blueprint a random id and an empty recipe, leaves the focus and the counter', () => {
    const { doc, counters } = op.addCard(firstLaunch(), initialCounters(), 'blueprint', area);
    const added = doc.cards.at(-1)!;
    expect(added.id).toMatch(uuid);
    expect(added.recipe).toBe('');
    expect(doc.focusedId).toBe('preset-1001');
    expect(counters).toEqual(initialCounters());
  });

  it.each([
    ['the first open project', [false, false], 'a'],
    ['skipping a collapsed one', [true, false], 'b'],
    ['the first one when every project is collapsed', [true, true], 'a'],
  ])('puts a terminal in %s', (_, collapsed, project) => {
    const projects = ['a', 'b'].map((id, i) => ({ id, name: id, collapsed: collapsed[i]!, color: 'cyan' }));
    const { doc } = op.addCard(board([card('t', 'terminal')], { projects }), initialCounters(), 'terminal', area);
    expect(doc.cards.at(-1)!.projectId).toBe(project);
  });

  it('focuses the dictation card that exists instead of adding a second one', () => {
    const start = op.focusCard(firstLaunch(), 'preset-1003');
    const { doc, counters } = op.addCard(start, initialCounters(), 'agent-murmelle', area);
    expect(doc.cards.filter((c) => c.type === 'agent-murmelle')).toHaveLength(1);
    expect(doc.focusedId).toBe('preset-1002');
    expect(counters).toEqual(initialCounters());
  });

  it('never adds a second navigator', () => {
    const start = firstLaunch();
    expect(op.addCard(start, initialCounters(), 'minimap', area).doc).toBe(start);
  });
});

describe('close card', () => {
  const terminals = (focusedId: string) =>
    board([card('n', 'timer'), card('t1', 'terminal'), card('t2', 'terminal')], {
      focusedId,
      wires: [{ id: 'w', fromCardId: 't1', fromPort: 'stdout', toCardId: 't2', toPort: 'ai-in' }],
    });

  it.each([
    ['a focused terminal: focus to the first remaining terminal', 't1', 't1', 't1', 't2'],
    ['an unfocused card: the focus stays', 'n', 't2', null, 't2'],
    ['a focused non-terminal: focus to the terminal', 'n', 'n', null, 't1'],
  ])('%s', (_, id, focused, pane, focus) => {
    const { doc, closePane } = op.closeCard(terminals(focused), id);
    expect(cardOf(doc, id)).toBeUndefined();
    expect(closePane).toBe(pane);
    expect(doc.focusedId).toBe(focus);
    expect(doc.wires).toHaveLength(1);
  });

  it('refuses to close the last terminal', () => {
    const start = board([card('t', 'terminal'), card('n', 'timer')]);
    expect(op.closeCard(start, 't')).toEqual({ doc: start, closePane: null });
  });

  it.each([
    ['the first remaining card when no terminal is left', [card('a', 'timer'), card('b', 'todo')], 'b'],
    ['none when no card is left', [card('a', 'timer')], ''],
  ])('moves the focus to %s', (_, cards, focus) => {
    expect(op.closeCard(board(cards, { focusedId: 'a' }), 'a').doc.focusedId).toBe(focus);
  });
});

describe('move card', () => {
  it('nudges beside a card of the same layer, and not beside a card of a kind this build does not know', () => {
    const start = board([card('still', 'timer', 200, 200), card('ghost', 'hologram', 600, 200), card('m', 'timer')]);
    expect(cardOf(op.moveCard(start, 'm', 250, 200), 'm')).toMatchObject({ x: 320, y: 200 });
    expect(cardOf(op.moveCard(start, 'm', 600, 200), 'm')).toMatchObject({ x: 600, y: 200 });
  });

  it.each([
    ['its own place', 0, 0],
    ['a place that is not a number', NaN, 40],
  ])('changes nothing for %s', (_, x, y) => {
    const start = board([card('m', 'timer')]);
    expect(op.moveCard(start, 'm', x, y)).toBe(start);
  });
});

describe('pin and unpin', () => {
  const view = { panX: 100, panY: 50, scale: 2 };

  it('pins at the place the view draws the card, and unpins back onto the grid', () => {
    const start = board([card('c', 'todo', 30, 40)], { canvasView: view });
    const pinned = op.pinCard(start, 'c');
    expect(cardOf(pinned, 'c')).toMatchObject({ x: 160, y: 130, width: 100, pinned: true });
    const moved = op.resizeCard(pinned, 'c', 100, 100, 171, 130);
    // (171 − 100) / 2 = 35.5 → 40; (130 − 50) / 2 = 40
    expect(cardOf(op.unpinCard(moved, 'c'), 'c')).toMatchObject({ x: 40, y: 40, pinned: false });
  });

  it('leaves a pinned card pinned and an unpinned one unpinned', () => {
    const start = board([card('p', 'todo', 5, 5, { pinned: true }), card('u', 'todo')], { canvasView: view });
    expect(op.pinCard(start, 'p')).toBe(start);
    expect(op.unpinCard(start, 'u')).toBe(start);
  });
});

describe('card fields', () => {
  const start = board([card('t', 'terminal', 0, 0, { cwd: '/tmp', layer: 3 })]);

  it.each([
    ['below 1', 0, 1],
    ['above 9', 12, 9],
    ['within', 5, 5],
  ])('clamps a layer %s', (_, n, layer) => {
    expect(cardOf(op.setLayer(start, 't', n), 't')!.layer).toBe(layer);
  });

  it('toggles one module', () => {
    const once = op.toggleModule(start, 't', 'lockmere');
    expect(cardOf(once, 't')!.modules).toEqual({ ...start.cards[0]!.modules, lockmere: true });
    expect(cardOf(op.toggleModule(once, 't', 'lockmere'), 't')!.modules).toEqual(start.cards[0]!.modules);
  });

  it('merges an update, removes a field given as absent, and keeps the id and the base fields', () => {
    const updated = op.updateCard(start, 't', { startupCommand: 'htop', cwd: undefined, id: 'other', name: undefined });
    const record = cardOf(updated, 't')!;
    expect(record.startupCommand).toBe('htop');
    expect('cwd' in record).toBe(false);
    expect(record.name).toBe('t');
  });

  it.each<[string, (doc: CanvasDocument) => CanvasDocument]>([
    ['renaming to the same name', (d) => op.renameCard(d, 't', 't')],
    ['setting the same layer', (d) => op.setLayer(d, 't', 3)],
    ['setting no layer', (d) => op.setLayer(d, 't', NaN)],
    ['removing a field the card does not have', (d) => op.updateCard(d, 't', { recipe: undefined })],
    ['changing a card that is not there', (d) => op.flipCard(d, 'nope')],
    ['focusing a card that is not there', (d) => op.focusCard(d, 'nope')],
    ['resizing to the same frame', (d) => op.resizeCard(d, 't', 100, 100, 0, 0)],
    ['toggling a key that is no module', (d) => op.toggleModule(d, 't', 'toString' as never)],
  ])('answers the same document for %s', (_, change) => {
    expect(change(start)).toBe(start);
  });
});

describe('focus card', () => {
  const projects = [{ id: 'proj1', name: 'default', collapsed: true, color: 'cyan' }];
  const start = board([card('t', 'terminal', 0, 0, { projectId: 'proj1' }), card('n', 'timer')], { projects, focusedId: 'n' });

  it.each([
    [false, true],
    [true, false],
  ])('asked by the project browser: %s, leaves the project collapsed: %s', (fromBrowser, collapsed) => {
    const doc = op.focusCard(start, 't', fromBrowser);
    expect(doc.focusedId).toBe('t');
    expect(doc.projects[0]!.collapsed).toBe(collapsed);
  });

  it('can focus none', () => {
    expect(op.focusCard(start, '').focusedId).toBe('');
  });
});

describe('wires', () => {
  it('adds a wire once and removes it by id', () => {
    const once = op.addWire(firstLaunch(), 'a', 'stdout', 'b', 'ai-in');
    expect(once.wires).toEqual([{ id: 'a-stdout-b-ai-in', fromCardId: 'a', fromPort: 'stdout', toCardId: 'b', toPort: 'ai-in' }]);
    expect(op.addWire(once, 'a', 'stdout', 'b', 'ai-in')).toBe(once);
    expect(op.removeWire(once, 'a-stdout-b-ai-in').wires).toEqual([]);
    expect(op.removeWire(once, 'other')).toBe(once);
  });
});

describe('projects', () => {
  it('numbers projects from the counter and colours them by their count', () => {
    let doc = firstLaunch();
    let counters = { card: 0, project: 4 };
    for (let i = 0; i < 6; i++) ({ doc, counters } = op.addProject(doc, counters));
    expect(doc.projects.map((p) => [p.id, p.name, p.color])).toEqual([
      ['proj1', 'default', 'cyan'],
      ['proj5', 'project 2', 'green'],
      ['proj6', 'project 3', 'yellow'],
      ['proj7', 'project 4', 'purple'],
      ['proj8', 'project 5', 'red'],
      ['proj9', 'project 6', 'orange'],
      ['proj10', 'project 7', 'cyan'],
    ]);
    expect(doc.projects.every((p) => !p.collapsed)).toBe(true);
  });

  it('renames, recolours and toggles one project', () => {
    let doc = op.renameProject(firstLaunch(), 'proj1', 'api');
    doc = op.setProjectColor(doc, 'proj1', 'red');
    doc = op.toggleProject(doc, 'proj1');
    expect(doc.projects).toEqual([{ id: 'proj1', name: 'api', collapsed: true, color: 'red' }]);
  });
});

describe('view and look', () => {
  it.each([
    ['the same view', { panX: 40, panY: 40, scale: 1 }],
    ['a view that is not finite', { panX: Infinity, panY: 0, scale: 1 }],
    ['a scale of 0', { panX: 0, panY: 0, scale: 0 }],
  ])('ignores %s', (_, view) => {
    const start = firstLaunch();
    expect(op.setView(start, view)).toBe(start);
  });

  it('stores a view', () => {
    expect(op.setView(firstLaunch(), { panX: -3, panY: 7, scale: 0.5 }).canvasView).toEqual({ panX: -3, panY: 7, scale: 0.5 });
  });

  it('stores only the look values given', () => {
    const doc = op.setLook(firstLaunch(), { skinId: 'light', customColors: { dotOpacity: 0.3 } });
    expect(doc).toMatchObject({ skinId: 'light', themeId: 'obsidian', showNavigator: true });
    expect(doc.customColors).toEqual({ ...firstLaunch().customColors, dotOpacity: 0.3 });
  });

  it('answers the same document for a look it already has', () => {
    const start = firstLaunch();
    expect(op.setLook(start, { themeId: 'obsidian', customColors: { ...start.customColors }, terminalAlpha: undefined })).toBe(start);
  });
});

describe('arrangements', () => {
  const cards = [
    card('b', 'timer', 500, 0),
    card('pinned', 'todo', 7, 7, { pinned: true }),
    card('a', 'timer', 0, 0),
    card('ghost', 'hologram', 900, 900),
  ];
  const start = board(cards, { canvasView: { panX: -300, panY: 12, scale: 0.6 } });

  it('places the drawn unpinned cards, leaves the rest, and resets the view', () => {
    const doc = op.arrangeGrid(start);
    // two cards, two columns, sorted by x: a first
    expect(doc.cards.map((c) => [c.id, c.x, c.y])).toEqual([
      ['b', 140, 20],
      ['pinned', 7, 7],
      ['a', 20, 20],
      ['ghost', 900, 900],
    ]);
    expect(doc.canvasView).toEqual({ panX: 40, panY: 40, scale: 1 });
    expect(op.arrangeGrid(doc)).toBe(doc);
  });

  it('lays out along the wires', () => {
    const wired = op.addWire(start, 'b', 'trigger-out', 'a', 'trigger-in');
    expect(op.arrangeHorizontal(wired).cards.map((c) => [c.id, c.x, c.y])).toEqual([
      ['b', 20, 20],
      ['pinned', 7, 7],
      ['a', 200, 20],
      ['ghost', 900, 900],
    ]);
  });
});
