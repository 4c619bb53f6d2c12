import { describe, expect, it } from 'vitest';
import { nudge } from '../../src/geometry/nudge.ts';
import { card } from './fixtures.ts';

// One 100 × 100 card at (200, 200); the moving card is 100 × 100 too.
const still = card('still', 200, 200);
const moving = card('moving', 0, 0);

describe('a single overlap', () => {
  it.each([
    // a = x + 120 − 200, b = 320 − x, c = y + 120 − 200, d = 320 − y: the smallest side wins
    ['right is nearest', 250, 200, { x: 320, y: 200 }],
    ['left is nearest', 150, 200, { x: 80, y: 200 }],
    ['down is nearest', 200, 250, { x: 200, y: 320 }],
    ['up is nearest', 200, 150, { x: 200, y: 80 }],
    // x 200, y 200: a = b = c = d = 120
    ['all four tie: right', 200, 200, { x: 320, y: 200 }],
    // x 140: a = 60, b = 180; y 140: c = 60, d = 180
    ['left and up tie: left', 140, 140, { x: 80, y: 140 }],
    // x 260: a = 180, b = 60; y 260: c = 180, d = 60
    ['right and down tie: right', 260, 260, { x: 320, y: 260 }],
    ['a gap of exactly 20 is clear', 320, 200, { x: 320, y: 200 }],
    ['a gap of 19 is not', 319, 200, { x: 320, y: 200 }],
    ['far away stands unsnapped', 517, 3, { x: 517, y: 3 }],
  ])('%s', (_, x, y, place) => {
    expect(nudge([still, moving], moving, x, y)).toEqual(place);
  });

  it('down and up tie: down', () => {
    // 100 × 60 at (200, 220): a = b = 120, c = d = 100
    const flat = card('flat', 0, 0, 100, 60);
    expect(nudge([still, flat], flat, 200, 220)).toEqual({ x: 200, y: 320 });
  });

  it('snaps the moved coordinate to the grid', () => {
    const odd = card('odd', 205, 200, 95);
    // right of odd: 205 + 95 + 20 = 320 exactly; left: 205 − 120 = 85 → 80
    expect(nudge([odd], moving, 250, 200)).toEqual({ x: 320, y: 200 });
    expect(nudge([odd], moving, 150, 200)).toEqual({ x: 80, y: 200 });
  });
});

describe('only cards of the same pinned state and layer push', () => {
  it.each([
    ['another layer', card('v', 200, 200, 100, 100, { layer: 3 }), moving],
    ['a pinned card', card('v', 200, 200, 100, 100, { pinned: true }), moving],
    ['an unpinned card, for a pinned one', still, card('moving', 0, 0, 100, 100, { pinned: true })],
    ['the moving card itself', card('moving', 200, 200), moving],
  ])('%s never pushes', (_, other, mover) => {
    expect(nudge([other, mover], mover, 200, 200)).toEqual({ x: 200, y: 200 });
  });

  it.each([
    ['absent layer and layer 2', card('v', 200, 200), card('moving', 0, 0, 100, 100, { layer: 2 })],
    ['two pinned cards', card('v', 200, 200, 100, 100, { pinned: true }), card('moving', 0, 0, 100, 100, { pinned: true })],
    ['pinned false and absent', card('v', 200, 200, 100, 100, { pinned: false }), moving],
  ])('%s push each other', (_, other, mover) => {
    expect(nudge([other, mover], mover, 200, 200)).toEqual({ x: 320, y: 200 });
  });
});

describe('several cards', () => {
  it('keeps going past a card it was pushed onto, in cards order', () => {
    // pushed right of still onto its neighbour, then right of that one
    const neighbour = card('neighbour', 320, 200);
    expect(nudge([still, neighbour], moving, 250, 200)).toEqual({ x: 440, y: 200 });
  });

  it('stops after 16 passes, where the last one put it, even on top of a card', () => {
    // a row of cards 20 apart: each pass pushes it exactly onto the next one
    const row = Array.from({ length: 20 }, (_, i) => card(`row${i}`, 200 + 120 * i, 200));
    expect(nudge(row, moving, 250, 200)).toEqual({ x: 200 + 120 * 16, y: 200 });
    expect(nudge(row.slice(0, 16), moving, 250, 200)).toEqual({ x: 200 + 120 * 16, y: 200 });
    expect(nudge(row.slice(0, 3), moving, 250, 200)).toEqual({ x: 200 + 120 * 3, y: 200 });
  });
});
