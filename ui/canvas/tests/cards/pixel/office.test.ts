// The office's path finding and what one figure does over simulated time, on seeded sources.
import { describe, expect, it } from 'vitest';
import {
  applyChange,
  desks,
  findPath,
  isWall,
  newFigure,
  randomFreeCell,
  stepFigure,
  type Cell,
  type Figure,
} from '../../../src/cards/pixel/office.ts';
import { seeded } from './seeded.ts';

const c = (col: number, row: number): Cell => ({ col, row });
const isDesk = (x: Cell) => desks.some(({ desk }) => desk.col === x.col && desk.row === x.row);

describe('findPath', () => {
  it.each([
    ['the same cell', c(5, 5), c(5, 5), []],
    ['straight down', c(1, 1), c(1, 3), [c(1, 2), c(1, 3)]],
    // Neighbours are tried up, down, left, right: the way down then right is found first.
    ['a diagonal step, down before right', c(5, 5), c(6, 6), [c(5, 6), c(6, 6)]],
    ['into a desk that is the target', c(3, 3), c(3, 2), [c(3, 2)]],
    ['around a desk that is not', c(2, 2), c(4, 2), [c(2, 1), c(3, 1), c(4, 1), c(4, 2)]],
    ['into a wall', c(1, 1), c(0, 1), []],
    ['out of the map', c(1, 1), c(25, 1), []],
  ])('%s', (_, from, to, path) => {
    expect(findPath(from, to)).toEqual(path);
  });

  it('walks only between neighbours, never through walls or other desks, on the shortest way', () => {
    const random = seeded(7);
    for (let i = 0; i < 200; ++i) {
      const from = randomFreeCell(random);
      const to = i % 3 === 0 ? desks[i % 6].seat : randomFreeCell(random);
      const path = findPath(from, to);
      let at = from;
      for (const step of path) {
        expect(Math.abs(step.col - at.col) + Math.abs(step.row - at.row)).toBe(1);
        expect(isWall(step) || isDesk(step)).toBe(false);
        at = step;
      }
      expect(at).toEqual(to);
      // No desk sits in the interior's way enough to make a detour of more than two cells.
      expect(path.length - (Math.abs(to.col - from.col) + Math.abs(to.row - from.row))).toBeLessThanOrEqual(2);
    }
  });
});

it('places new figures on free floor cells only', () => {
  const random = seeded(3);
  for (let n = 0; n < 300; ++n) {
    const f = newFigure(n, random);
    expect(isWall(f.cell) || isDesk(f.cell)).toBe(false);
    expect([f.x, f.y]).toEqual([f.cell.col * 24 + 12, f.cell.row * 24 + 12]);
    expect(f.desk).toBe(n % 6);
    expect(f.wanderTimer).toBeGreaterThanOrEqual(2);
    expect(f.wanderTimer).toBeLessThan(8);
  }
});

// Runs a figure for `seconds` in frames of 1/30 s, noting each state it was in and where it stood.
function run(f: Figure, seconds: number, random = seeded(11)) {
  const states = new Set<string>();
  const cells: Cell[] = [];
  for (let t = 0; t < seconds; t += 1 / 30) {
    stepFigure(f, 1 / 30, random);
    states.add(f.state);
    cells.push({ ...f.cell });
  }
  return { states, cells };
}

const onSeat = (f: Figure) => f.cell.col === desks[f.desk].seat.col && f.cell.row === desks[f.desk].seat.row;

describe('a figure over time', () => {
  it.each([1, 2, 3, 4, 5])('wanders and after its strolls sits at its own desk and types (seed %i)', (seed) => {
    const random = seeded(seed);
    const f = newFigure(seed, random);
    const { states, cells } = run(f, 240, random);
    expect([...states].sort()).toEqual(['idle', 'type', 'walk']);
    for (const cell of cells) expect(isWall(cell) || (isDesk(cell) && !onSeat(f))).toBe(false);
    expect(cells.some((x) => x.col === desks[f.desk].seat.col && x.row === desks[f.desk].seat.row)).toBe(true);
  });

  it('goes to its seat when its worker turns busy and keeps typing while it stays busy', () => {
    const random = seeded(21);
    const f = newFigure(2, random);
    applyChange([f], { kind: 'bind', machineId: 'vm-a', role: 'worker', figure: 0 }, random);
    applyChange([f], { kind: 'status', machineId: 'vm-a', status: 'busy' }, random);
    expect(f.state).toBe('walk');
    run(f, 20, random);
    expect(f.state).toBe('type');
    expect(onSeat(f)).toBe(true);
    const { states } = run(f, 60, random);
    expect([...states]).toEqual(['type']);
    // Idle ends the stay at once.
    applyChange([f], { kind: 'status', machineId: 'vm-a', status: 'idle' }, random);
    stepFigure(f, 1 / 30, random);
    expect(f.state).toBe('idle');
  });

  it.each([
    { name: 'when its worker turns busy', busyBefore: false },
    { name: 'when its wait ends while busy', busyBefore: true },
  ])('starts typing on its own seat $name, with no way to walk there', ({ busyBefore }) => {
    const random = seeded(8);
    const f = newFigure(1, random);
    const seat = desks[f.desk].seat;
    Object.assign(f, { cell: { ...seat }, x: seat.col * 24 + 12, y: seat.row * 24 + 12, machineId: 'vm-s' });
    if (busyBefore) {
      f.workerStatus = 'busy';
      f.wanderTimer = 0.5;
    } else applyChange([f], { kind: 'status', machineId: 'vm-s', status: 'busy' }, random);
    const { states, cells } = run(f, 20, random);
    expect(f.state).toBe('type');
    expect(states.has('walk')).toBe(false);
    expect(cells.every((c) => c.col === seat.col && c.row === seat.row)).toBe(true);
  });

  it('freezes where it stands once offline, while its bubble still fades', () => {
    const random = seeded(5);
    const f = newFigure(0, random);
    f.machineId = 'vm-o';
    run(f, 9.5, random);
    const at = { x: f.x, y: f.y };
    applyChange([f], { kind: 'status', machineId: 'vm-o', status: 'offline' }, random);
    applyChange([f], { kind: 'speech', machineId: 'vm-o', text: 'bye' }, random);
    expect([f.state, f.path, f.wanderTimer, f.speechTimer]).toEqual(['idle', [], 9999, 4]);
    run(f, 120, random);
    expect({ x: f.x, y: f.y }).toEqual(at);
    expect(f.speechTimer).toBe(0);
    // Another status lets it move again.
    applyChange([f], { kind: 'status', machineId: 'vm-o', status: 'busy' }, random);
    run(f, 20, random);
    expect(onSeat(f)).toBe(true);
  });

  it('drops changes for machines no figure holds', () => {
    const random = seeded(1);
    const f = newFigure(0, random);
    const before = structuredClone(f);
    for (const change of [
      { kind: 'status', machineId: 'nobody', status: 'busy' },
      { kind: 'speech', machineId: 'nobody', text: 'hi' },
      { kind: 'task', machineId: 'nobody', title: 't' },
    ] as const)
      applyChange([f], change, random);
    expect(f).toEqual(before);
  });
});
