import { describe, expect, it } from 'vitest';
import { controlLayer, drawnLayer, layerName } from '../../src/geometry/layers.ts';
import { layerContainers, pinnedCards, showsCloseDot } from '../../src/geometry/visibility.ts';
import type { ProjectRecord } from '../../src/document/types.ts';
import { card } from './fixtures.ts';

const projects: ProjectRecord[] = [
  { id: 'proj1', name: 'open', collapsed: false, color: 'cyan' },
  { id: 'proj2', name: 'folded', collapsed: true, color: 'green' },
];
const navigator = card('minimap-persistent', 10, 10, 250, 180, { type: 'minimap', pinned: true, layer: 9 });
const ids = (containers: ReturnType<typeof layerContainers>) => containers.map((c) => c.cards.map((k) => k.id));

describe('layer containers', () => {
  it('holds layers 0 to 4 at least, each in cards order with the focused card on top', () => {
    const cards = [
      card('a', 0, 0),
      card('b', 0, 0, 100, 100, { layer: 1 }),
      card('c', 0, 0),
      card('d', 0, 0, 100, 100, { layer: 2 }),
      card('ground', 0, 0, 100, 100, { layer: 0 }),
      navigator,
    ];
    expect(ids(layerContainers(cards, projects, 'a', true))).toEqual([['ground'], ['b'], ['c', 'd', 'a'], [], []]);
    expect(ids(layerContainers(cards, projects, 'minimap-persistent', true))).toEqual([['ground'], ['b'], ['a', 'c', 'd'], [], []]);
  });

  it('reaches up to the highest layer in use', () => {
    const containers = layerContainers([card('a', 0, 0, 100, 100, { layer: 7 })], projects, '', true);
    expect(containers.map((c) => c.layer)).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
    expect(ids(containers)[7]).toEqual(['a']);
  });

  it.each([
    ['unpinned terminals of a collapsed project', card('t', 0, 0, 100, 100, { type: 'terminal', projectId: 'proj2' })],
    ['kinds this build does not know', card('x', 0, 0, 100, 100, { type: 'zonvick' })],
    ['the navigator while it is off, pinned or not', { ...navigator, pinned: false }],
  ])('leaves out %s', (_, hidden) => {
    const shown = card('t1', 0, 0, 100, 100, { type: 'terminal', projectId: 'proj1' });
    expect(ids(layerContainers([hidden, shown], projects, '', false)).flat()).toEqual(['t1']);
  });

  it.each([
    [undefined, 2],
    [9, 9],
    [0, 0],
    [1e6, 9],
    [-3, 0],
    [2.6, 3],
    [Number.NaN, 2],
  ])('draws a card of layer %s in container %i', (layer, container) => {
    expect(drawnLayer({ layer })).toBe(container);
  });
});

describe('pinned cards', () => {
  const pinnedTerminal = card('t', 0, 0, 100, 100, { type: 'terminal', projectId: 'proj2', pinned: true });
  const cards = [card('free', 0, 0), navigator, pinnedTerminal, card('x', 0, 0, 100, 100, { type: 'zonvick', pinned: true })];

  it('are drawn in cards order, a collapsed project hiding none, the navigator while it is on', () => {
    expect(pinnedCards(cards, projects, true).map((c) => c.id)).toEqual(['minimap-persistent', 't']);
    expect(pinnedCards(cards, projects, false).map((c) => c.id)).toEqual(['t']);
  });

  it.each([
    ['a pinned terminal, the only one', pinnedTerminal, [pinnedTerminal], false],
    ['a pinned terminal, with another', pinnedTerminal, [pinnedTerminal, card('u', 0, 0, 100, 100, { type: 'terminal' })], true],
    ['an unpinned terminal, the only one', card('u', 0, 0, 100, 100, { type: 'terminal' }), [], true],
    ['the navigator', navigator, [navigator], true],
  ])('%s shows its close dot: %s', (_, subject, cards, shown) => {
    expect(showsCloseDot(subject, cards)).toBe(shown);
  });
});

describe('the control bar', () => {
  it.each([
    [0, 'Ground'],
    [1, 'Below'],
    [2, 'Default'],
    [3, 'Above'],
    [4, 'Sky'],
    [5, 'Layer 5'],
    [9, 'Layer 9'],
  ])('calls layer %i "%s"', (n, name) => {
    expect(layerName(n)).toBe(name);
  });

  it.each([
    ['an unpinned card', card('a', 0, 0, 100, 100, { layer: 5 }), 5],
    ['an unpinned card without a layer', card('a', 0, 0), 2],
    ['a pinned card', navigator, 2],
    ['no card', undefined, 2],
  ])('shows the layer of %s', (_, focused, n) => {
    expect(controlLayer(focused)).toBe(n);
  });
});
