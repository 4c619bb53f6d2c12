import { expect, it } from 'vitest';
import { createOutputQueue } from '../../../src/cards/terminal/outputQueue.ts';

// An emulator that records each write and is told by the test when it has parsed it, a turn of
// the event loop that runs when the test says, and a clock the test sets.
function harness({ mayHold = false } = {}) {
  let clock = 0;
  const writes: number[][] = [];
  const parsed: Array<() => void> = [];
  const turns: Array<() => void> = [];
  const queue = createOutputQueue(
    (bytes, written) => {
      writes.push(Array.from(bytes));
      parsed.push(written);
    },
    { later: (work) => turns.push(work), mayHold: () => mayHold, now: () => clock },
  );
  // Parses what was written last (markers first), then lets the turn after it run.
  const parse = () => {
    while (parsed.length > 0) parsed.shift()!();
  };
  const turn = () => turns.shift()!();
  const at = (ms: number) => (clock = ms);
  return { queue, writes, parse, turn, turns, at };
}

const bytes = (...values: number[]) => new Uint8Array(values);

it('writes a chunk that finds nothing ahead of it at once', () => {
  const { queue, writes } = harness();
  queue.push(bytes(97));
  expect(writes).toEqual([[97]]);
});

it('writes the next chunk only once the last one is parsed and a turn has passed, in order', () => {
  const { queue, writes, parse, turn } = harness();
  queue.push(bytes(1));
  queue.push(bytes(2));
  queue.push(bytes(3));
  expect(writes).toEqual([[1]]);
  parse();
  expect(writes).toEqual([[1]]);
  turn();
  expect(writes).toEqual([[1], [2]]);
  parse();
  turn();
  parse();
  turn();
  expect(writes).toEqual([[1], [2], [3]]);
  // Idle again: the next chunk goes at once.
  queue.push(bytes(4));
  expect(writes.at(-1)).toEqual([4]);
});

it('a chunk pushed while the last turn is pending waits for that turn', () => {
  const { queue, writes, parse, turn, turns } = harness();
  queue.push(bytes(1));
  parse();
  queue.push(bytes(2));
  expect(writes).toEqual([[1]]);
  turn();
  expect(writes).toEqual([[1], [2]]);
  parse();
  turn();
  expect(turns).toEqual([]);
});

it('splits a large chunk into writes of at most 64 KiB, without losing a byte', () => {
  const { queue, writes, parse, turn } = harness();
  const large = new Uint8Array(65536 * 2 + 5).map((_, i) => i % 251);
  queue.push(large);
  for (let i = 0; i < 2; i++) {
    parse();
    turn();
  }
  expect(writes.map((w) => w.length)).toEqual([65536, 65536, 5]);
  expect(writes.flat()).toEqual(Array.from(large));
});

it('writes nothing after it is stopped, not even what waits', () => {
  const { queue, writes, parse, turn } = harness();
  queue.push(bytes(1));
  queue.push(bytes(2));
  queue.stop();
  parse();
  turn();
  queue.push(bytes(3));
  expect(writes).toEqual([[1]]);
});

it('ignores empty chunks', () => {
  const { queue, writes } = harness();
  queue.push(bytes());
  expect(writes).toEqual([]);
});

const hold = Array.from(new TextEncoder().encode('\x1b[?2026h'));
const letGo = Array.from(new TextEncoder().encode('\x1b[?2026l'));

it('holds the drawing while output waits, lets it go every 50 ms and once nothing waits', () => {
  const { queue, writes, parse, turn, at } = harness({ mayHold: true });
  queue.push(bytes(1));
  expect(writes).toEqual([[1]]);
  queue.push(bytes(2));
  queue.push(bytes(3));
  queue.push(bytes(4));
  const step = (ms: number) => {
    at(ms);
    parse();
    turn();
  };
  step(10);
  expect(writes).toEqual([[1], hold, [2]]);
  step(40);
  expect(writes.slice(3)).toEqual([[3]]);
  step(60);
  expect(writes.slice(4)).toEqual([letGo, [4]]);
  step(70);
  expect(writes.slice(6)).toEqual([]);
  queue.push(bytes(5));
  queue.push(bytes(6));
  queue.push(bytes(7));
  step(80);
  expect(writes.slice(6)).toEqual([[5], hold, [6]]);
  step(90);
  step(100);
  expect(writes.slice(9)).toEqual([[7], letGo]);
});

it('never holds the drawing while a program holds it itself', () => {
  const { queue, writes, parse, turn } = harness({ mayHold: false });
  queue.push(bytes(1));
  queue.push(bytes(2));
  parse();
  turn();
  parse();
  turn();
  expect(writes).toEqual([[1], [2]]);
});
