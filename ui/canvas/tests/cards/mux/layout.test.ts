import { describe, expect, it } from 'vitest';
import { firstPane, leaf, leaves, removeLeaf, splitLeaf, type SplitDir } from '../../../src/cards/mux/layout.ts';
import { show, tree } from './fixture.ts';

describe('split', () => {
  // Each step splits a pane and names the new one.
  it.each<[string, string, [string, SplitDir, string][], string]>([
    ['right of the right pane', 'h(a,b)', [['b', 'horizontal', 'q']], 'h(a,h(b,q))'],
    ['right of the left pane: a split in a split', 'h(a,b)', [['a', 'horizontal', 'q']], 'h(h(a,q),b)'],
    ['down twice on one pane: nested, not three in one', 'a', [['a', 'vertical', 'q'], ['a', 'vertical', 'r']], 'v(v(a,r),q)'],
    ['deep inside', 'h(a,v(b,c))', [['c', 'horizontal', 'q']], 'h(a,v(b,h(c,q)))'],
  ])('%s', (_, start, steps, expected) => {
    let node = tree(start);
    for (const [pane, dir, added] of steps) node = splitLeaf(node, pane, { id: `sp-${added}`, dir }, added);
    expect(show(node)).toBe(expected);
  });

  it('gives the new split its id and direction', () => {
    const node = splitLeaf(tree('a'), 'a', { id: 'sp-1', dir: 'vertical' }, 'b');
    expect(node).toEqual({ type: 'split', id: 'sp-1', dir: 'vertical', children: [tree('a'), tree('b')] });
  });

  it('answers the same tree for a pane it does not hold', () => {
    const node = tree('h(a,v(b,c))');
    expect(splitLeaf(node, 'x', { id: 'sp', dir: 'vertical' }, 'q')).toBe(node);
  });
});

describe('remove', () => {
  it.each([
    ['the parent split gives way to the other child', 'h(a,b)', 'a', 'b'],
    ['inside a split', 'h(a,v(b,c))', 'c', 'h(a,b)'],
    ['the pane added by a split in a split', 'h(h(a,q),b)', 'q', 'h(a,b)'],
    ['a neighbour that is a split stays whole', 'h(h(a,q),b)', 'b', 'h(a,q)'],
    ['never the last pane', 'a', 'a', 'a'],
  ])('%s', (_, start, pane, expected) => {
    expect(show(removeLeaf(tree(start), pane))).toBe(expected);
  });

  it('keeps the splits that stay, ids and all', () => {
    const kept = tree('h(c,d)');
    const middle = { type: 'split', id: 'mid', dir: 'vertical', children: [leaf('b'), kept] } as const;
    const node = { type: 'split', id: 'top', dir: 'horizontal', children: [leaf('a'), middle] } as const;
    const removed = removeLeaf(node, 'b');
    expect(removed).toEqual({ ...node, children: [leaf('a'), kept] });
    expect(removed.type === 'split' && removed.children[1]).toBe(kept);
  });

  it('answers the same tree for a pane it does not hold', () => {
    const node = tree('h(a,v(b,c))');
    expect(removeLeaf(node, 'x')).toBe(node);
  });
});

it.each([
  ['a', ['a']],
  ['h(a,b)', ['a', 'b']],
  ['h(v(c,h(d,a)),b)', ['c', 'd', 'a', 'b']],
])('%s holds its panes depth first, first child first', (text, panes) => {
  expect(leaves(tree(text))).toEqual(panes);
  expect(firstPane(tree(text))).toBe(panes[0]);
});
