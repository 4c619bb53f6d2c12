import { expect, it } from 'vitest';
import { portPoint, portPoints } from '../../src/geometry/ports.ts';
import { card } from './fixtures.ts';

it('spreads a terminal\'s three outputs down its right edge and three inputs down its left', () => {
  // 28 + (428 − 28) × i / 4: 128, 228, 328
  const terminal = card('t', 999, 999, 640, 428, { type: 'terminal' });
  expect(portPoints(terminal).map(({ port, x, y }) => [port.id, x, y])).toEqual([
    ['stdout', 640, 128],
    ['otel-out', 640, 228],
    ['ai-out', 640, 328],
    ['project-in', 0, 128],
    ['otel-in', 0, 228],
    ['ai-in', 0, 328],
  ]);
});

it.each([
  // one port of each direction sits halfway down below the header: 28 + (228 − 28) / 2
  ['a blueprint', 'blueprint', [['trigger-in', 0, 128], ['trigger-out', 400, 128]]],
  // two outputs at thirds: 28 + 200 / 3 and 28 + 400 / 3
  ['a project browser', 'projectbrowser', [['focus', 400, 28 + 200 / 3], ['project', 400, 28 + 400 / 3]]],
  ['a kind without ports', 'todo', []],
  ['a kind this build does not know', 'a-kind-from-a-newer-build', []],
])('%s', (_, type, expected) => {
  expect(portPoints(card('c', 0, 0, 400, 228, { type })).map(({ port, x, y }) => [port.id, x, y])).toEqual(expected);
});

it('finds one port by id, or none', () => {
  const browser = card('b', 0, 0, 200, 400, { type: 'projectbrowser' });
  expect(portPoint(browser, 'project')).toMatchObject({ x: 200, port: { label: 'project', color: '#4ade80' } });
  expect(portPoint(browser, 'stdout')).toBeUndefined();
});
