import { expect, it } from 'vitest';
import { createOutputQueue } from '../../../src/cards/terminal/outputQueue.ts';

// An emulator that records each write and is told by the test when it has parsed it, and a turn of
// the event loop that runs when the test says.
function harness() {
  const writes: number[][] = [];
  const parsed: Array<() => void> = [];
  const turns: Array<() => void> = [];
  const queue = createOutputQueue(
    (bytes, written) => {
      writes.push(Array.from(bytes));
      parsed.push(written);
    },
    (work) => turns.push(work),
  );
  const parse = () => parsed.shift()!();
  const turn = () => turns.shift()!();
  return { queue, writes, parse, turn, turns };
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

