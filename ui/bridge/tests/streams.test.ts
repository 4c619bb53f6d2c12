import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { createBridge } from '../src/bridge.ts';
import { FrameReader } from '../src/byteFrames.ts';
import { noTokenText } from '../src/ipc.ts';
import { streamRefusedText } from '../src/streams.ts';
import { FakeBridge, patience } from './server.ts';

let server: FakeBridge;
beforeEach(async () => {
  server = await new FakeBridge('t0k').start();
});
afterEach(() => server.stop());

const bridge = (token: string | null = 't0k') => createBridge({ origin: server.origin, token, reconnectDelayMs: 20 });
const joined = (chunks: Uint8Array[]) => chunks.flatMap((c) => Array.from(c));

it('hands every listener its own events from one stream, in order, and closes it with the last unlisten', async () => {
  const page = bridge();
  const first: Uint8Array[] = [];
  const second: Uint8Array[] = [];
  const stopFirst = await page.listenBytes('pty-output-p1', (bytes) => first.push(bytes));
  const stopSecond = await page.listenBytes('pty-output-p2', (bytes) => second.push(bytes));
  expect(server.openStreams).toBe(1);
  server.emitBytes('pty-output-p1', new Uint8Array([0, 255, 104]));
  server.emitBytes('pty-output-p2', new Uint8Array(70000).fill(7), 4096);
  server.emitBytes('nobody', new Uint8Array([1]));
  server.emitBytes('pty-output-p1', new Uint8Array([33]), 1);
  await vi.waitFor(() => expect(joined(first)).toEqual([0, 255, 104, 33]), patience);
  await vi.waitFor(() => expect(joined(second)).toEqual(Array(70000).fill(7)), patience);
  stopFirst();
  expect(server.openStreams).toBe(1);
  stopSecond();
  await vi.waitFor(() => expect(server.openStreams).toBe(0), patience);
});

it('opens the stream again after it ended, and events emitted then arrive', async () => {
  const chunks: Uint8Array[] = [];
  const stop = await bridge().listenBytes('out', (bytes) => chunks.push(bytes));
  server.endStreams();
  await vi.waitFor(() => expect(server.streamsOpened).toBe(2), patience);
  server.emitBytes('out', new Uint8Array([42]));
  await vi.waitFor(() => expect(joined(chunks)).toEqual([42]), patience);
  stop();
});

// The last listener leaves while the stream is being opened again, and the next comes before that
// opening has given up: the page still reads one stream, and every event once.
it('keeps to one stream when the listeners change while it is opened again', async () => {
  const page = bridge();
  const stopFirst = await page.listenBytes('out', () => {});
  server.holdStreams = true;
  server.endStreams();
  await vi.waitFor(() => expect(server.heldStreams).toBe(1), patience);
  stopFirst();
  const chunks: Uint8Array[] = [];
  const second = page.listenBytes('out', (bytes) => chunks.push(bytes));
  await vi.waitFor(() => expect(server.heldStreams).toBe(1), patience);
  server.releaseStreams();
  const stopSecond = await second;
  const stopThird = await page.listenBytes('other', () => {});
  await new Promise((resolve) => setTimeout(resolve, 100));
  expect(server.openStreams).toBe(1);
  server.emitBytes('out', new Uint8Array([42]));
  await vi.waitFor(() => expect(joined(chunks)).toEqual([42]), patience);
  await new Promise((resolve) => setTimeout(resolve, 50));
  expect(joined(chunks)).toEqual([42]);
  stopSecond();
  stopThird();
});

it.each([
  { token: 'wrong', reason: streamRefusedText },
  { token: null, reason: noTokenText },
])('refuses a stream with the token $token', async ({ token, reason }) => {
  await expect(bridge(token).listenBytes('out', () => {})).rejects.toBe(reason);
  expect(server.openStreams).toBe(0);
});

// Two frames ("a": 1 2 3, and "é" with no bytes), cut into two reads at every place.
it('reads frames whatever the reads they come in', () => {
  const frames = [0, 1, 97, 0, 0, 0, 3, 1, 2, 3, 0, 2, 0xc3, 0xa9, 0, 0, 0, 0];
  for (let cut = 0; cut <= frames.length; cut++) {
    const read: [string, number[]][] = [];
    const reader = new FrameReader((event, bytes) => read.push([event, Array.from(bytes)]));
    reader.push(new Uint8Array(frames.slice(0, cut)));
    reader.push(new Uint8Array(frames.slice(cut)));
    expect(read, `cut at ${cut}`).toEqual([
      ['a', [1, 2, 3]],
      ['é', []],
    ]);
  }
});
