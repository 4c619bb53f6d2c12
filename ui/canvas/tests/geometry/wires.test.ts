import { describe, expect, it } from 'vitest';
import { portBoardPoint, wireEnds, wirePath, wireTarget } from '../../src/geometry/wires.ts';
import type { CardRecord, ProjectRecord } from '../../src/document/types.ts';
import { card, wire } from './fixtures.ts';

const terminal = (id: string, x: number, y: number, extra: Partial<CardRecord> = {}) =>
  card(id, x, y, 640, 428, { type: 'terminal', projectId: 'proj1', ...extra });

it.each([
  ['a short wire keeps 60 units of handle', { x: 0, y: 0 }, { x: 100, y: 50 }, 'M 0 0 C 60 0, 40 50, 100 50'],
  ['a long one half its width', { x: 0, y: 0 }, { x: 300, y: 0 }, 'M 0 0 C 150 0, 150 0, 300 0'],
  ['a wire running back still leaves rightwards', { x: 300, y: 10 }, { x: 0, y: 0 }, 'M 300 10 C 450 10, -150 0, 0 0'],
])('%s', (_, from, to, path) => {
  expect(wirePath(from, to)).toBe(path);
});

describe('releasing a wire', () => {
  const source = terminal('src', 0, 0);
  // its project-in port is at (1000, 128)
  const target = terminal('dst', 1000, 0);
  const projects: ProjectRecord[] = [{ id: 'proj1', name: 'default', collapsed: false, color: 'cyan' }];
  const release = (cards: CardRecord[], x: number, y: number, known = projects) => wireTarget(cards, known, true, 'src', { x, y });

  it.each([
    ['19 units away connects', 1019, 128, { cardId: 'dst', portId: 'project-in' }],
    ['20 units away does not', 1020, 128, null],
    // 12 and 15: 19.2 units
    ['19.2 units on a slant connects', 1012, 143, { cardId: 'dst', portId: 'project-in' }],
    // 12 and 16: 20 units
    ['20 units on a slant does not', 1012, 144, null],
    ['an output port takes nothing', 1640, 128, null],
    ["the source card's own input takes nothing", 0, 128, null],
  ])('%s', (_, x, y, expected) => {
    expect(release([source, target], x, y)).toEqual(expected);
  });

  it('goes to the first port in cards order, then port order, not the nearest', () => {
    // 68 high: inputs at 38, 48 and 58
    const squat = terminal('squat', 1000, 0, { height: 68 });
    expect(release([source, squat, target], 1000, 46)).toEqual({ cardId: 'squat', portId: 'project-in' });
    expect(release([source, target, squat], 1000, 46)).toEqual({ cardId: 'squat', portId: 'project-in' });
    const both = terminal('both', 1000, 110);
    // both's project-in at (1000, 238); dst's otel-in at (1000, 228) comes first in cards order
    expect(release([source, target, both], 1000, 235)).toEqual({ cardId: 'dst', portId: 'otel-in' });
    expect(release([source, both, target], 1000, 235)).toEqual({ cardId: 'both', portId: 'project-in' });
  });

  it.each([
    ['pinned', [source, terminal('dst', 1000, 0, { pinned: true })], projects],
    ['of a collapsed project', [source, target], [{ ...projects[0]!, collapsed: true }]],
  ])('a card that is %s takes nothing', (_, cards, known) => {
    expect(release(cards, 1000, 128, known)).toBeNull();
  });
});

describe('the ends of a wire', () => {
  const view = { panX: 40, panY: 40, scale: 2 };
  const from = terminal('a', 0, 0);
  const to = terminal('b', 1000, 0);
  const link = wire('a', 'b', 'stdout', 'project-in');

  it('joins the two ports in board units, in the output port\'s colour', () => {
    expect(wireEnds(link, [from, to], view)).toEqual({ from: { x: 640, y: 128 }, to: { x: 1000, y: 128 }, color: '#22d3ee' });
  });

  it('takes a pinned card from where it is drawn', () => {
    // drawn at pixels (300, 100); its project-in at (300, 228) is board ((300 − 40) / 2, (228 − 40) / 2)
    const pinned = { ...to, x: 300, y: 100, pinned: true };
    expect(wireEnds(link, [from, pinned], view)).toMatchObject({ from: { x: 640, y: 128 }, to: { x: 130, y: 94 } });
    expect(portBoardPoint(pinned, 'project-in', view)).toEqual({ x: 130, y: 94 });
  });

  it.each([
    ['its from card is gone', wire('gone', 'b'), [from, to]],
    ['its to card is gone', wire('a', 'gone'), [from, to]],
    ['its port is gone', wire('a', 'b', 'stdout', 'trigger-in'), [from, to]],
    ['its card is of a kind this build does not know', link, [from, { ...to, type: 'a-kind-from-a-newer-build' }]],
  ])('there are none when %s', (_, w, cards) => {
    expect(wireEnds(w, cards, view)).toBeNull();
  });
});
