import { describe, expect, it } from 'vitest';
import { arrangeGrid, arrangeHorizontal } from '../../src/geometry/arrange.ts';
import type { CardRecord } from '../../src/document/types.ts';
import { card, wire } from './fixtures.ts';

const navigator = card('minimap-persistent', 10, 534, 250, 180, { type: 'minimap', pinned: true, layer: 9 });
const places = (cards: readonly CardRecord[]) => Object.fromEntries(cards.map((c) => [c.id, [c.x, c.y]]));

describe('arrange grid', () => {
  // listed out of place order; sorted by y, then x, they are a, b, c, d, e
  const cards = [
    card('d', 0, 500, 100, 80),
    navigator,
    card('a', 300, 0, 200, 50),
    card('e', 50, 500, 60, 60, { type: 'a-kind-from-a-newer-build' }),
    card('b', 900, 0, 100, 100),
    card('pinned', 400, 300, 100, 100, { pinned: true }),
    card('c', 0, 100, 100, 150),
  ];

  it('puts five cards in rows of three, the next row below the tallest card', () => {
    expect(places(arrangeGrid(cards))).toEqual({
      a: [20, 20],
      b: [240, 20],
      c: [360, 20],
      d: [20, 190],
      e: [140, 190],
      pinned: [400, 300],
      'minimap-persistent': [10, 534],
    });
  });

  it('returns the list in its order with the pinned records untouched', () => {
    const arranged = arrangeGrid(cards);
    expect(arranged.map((c) => c.id)).toEqual(cards.map((c) => c.id));
    expect(arranged[1]).toBe(navigator);
    expect(arranged[5]).toBe(cards[5]);
    expect(arranged[0]).toEqual({ ...cards[0], x: 20, y: 190 });
  });

  it.each([
    [1, [[20, 20]]],
    [4, [[20, 20], [140, 20], [20, 140], [140, 140]]],
  ])('%i cards make a square', (n, expected) => {
    const row = Array.from({ length: n }, (_, i) => card(`c${i}`, i * 10, 0));
    expect(arrangeGrid(row).map((c) => [c.x, c.y])).toEqual(expected);
  });

  it('leaves a board of pinned cards alone', () => {
    expect(arrangeGrid([navigator])).toEqual([navigator]);
    expect(arrangeGrid([])).toEqual([]);
  });
});

describe('arrange horizontal', () => {
  const a = card('a', 500, 500, 100, 100);
  const b = card('b', 0, 0, 200, 50);
  const c = card('c', 300, 300, 110, 100);
  const r = card('r', 700, 0, 100, 100);

  it.each([
    ['A→B, A→C, B→C: one column each', [a, b, c], [wire('a', 'b'), wire('a', 'c'), wire('b', 'c')], { a: [20, 20], b: [200, 20], c: [480, 20] }],
    // b's 50 + 40 lands c at 110, rounded to 120, and a at 250, rounded up to 260
    ['no wires: one column in cards order', [b, c, a], [], { b: [20, 20], c: [20, 120], a: [20, 260] }],
    ['A→B, A→C: siblings share a column', [a, b, c], [wire('a', 'b'), wire('a', 'c')], { a: [20, 20], b: [200, 20], c: [200, 120] }],
    // every card has an incoming wire: none is a root, all are level 0
    ['a cycle of its own', [a, b], [wire('a', 'b'), wire('b', 'a')], { a: [20, 20], b: [20, 160] }],
    // r 0, a 1, b 2, then a rises to the cap (2): level 1 is left empty and takes no room
    ['a cycle reached from a root', [r, a, b], [wire('r', 'a'), wire('a', 'b'), wire('b', 'a')], { r: [20, 20], a: [200, 20], b: [200, 160] }],
    ['a card wired to itself', [r, a], [wire('r', 'a'), wire('a', 'a')], { r: [20, 20], a: [200, 20] }],
    // counted as incoming, the ghost's wire would leave r no root and a unreached
    ['wires to missing cards are passed over', [r, a], [wire('ghost', 'r'), wire('r', 'a'), wire('a', 'ghost')], { r: [20, 20], a: [200, 20] }],
    // c's width of 110 puts the next column at 20 + 110 + 80 = 210, rounded to 220
    ['coordinates on the grid', [c, a], [wire('c', 'a')], { c: [20, 20], a: [220, 20] }],
  ])('%s', (_, cards, wires, expected) => {
    expect(places(arrangeHorizontal(cards, wires))).toEqual(expected);
  });

  it('ends on a dense graph with cycles', () => {
    const many = Array.from({ length: 12 }, (_, i) => card(`n${i}`, 0, 0));
    const wires = many.flatMap((p) => many.filter((q) => q !== p).map((q) => wire(p.id, q.id)));
    const root = card('root', 0, 0);
    const arranged = arrangeHorizontal([root, ...many], [...wires, ...many.map((q) => wire('root', q.id))]);
    // the others keep raising each other up to the cap, 12, and all end in the second column
    expect(arranged.map((q) => q.x)).toEqual([20, ...many.map(() => 200)]);
  });

  it('leaves pinned cards and wires through them out', () => {
    const pinned = card('pinned', 5, 5, 100, 100, { pinned: true });
    const arranged = arrangeHorizontal([pinned, a, b, navigator], [wire('a', 'pinned'), wire('pinned', 'b')]);
    expect(arranged[0]).toBe(pinned);
    expect(arranged[3]).toBe(navigator);
    expect(places(arranged)).toEqual({ pinned: [5, 5], a: [20, 20], b: [20, 160], 'minimap-persistent': [10, 534] });
  });
});
