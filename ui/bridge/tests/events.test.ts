import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { createBridge } from '../src/bridge.ts';
import { refusedText } from '../src/events.ts';
import { FakeBridge, patience } from './server.ts';

let server: FakeBridge;
// Every listen a test leaves standing is undone before the server stops, so
// no bridge is left reconnecting after the test's environment is gone.
const standing: (() => void)[] = [];
beforeEach(async () => {
  server = await new FakeBridge('t0k').start();
});
afterEach(() => {
  for (const stop of standing.splice(0)) stop();
  return server.stop();
});
const kept = (stop: () => void) => {
  standing.push(stop);
  return stop;
};

const bridge = (token = 't0k') => createBridge({ origin: server.origin, token, reconnectDelayMs: 20 });
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

it('delivers each event to the listeners of its name over one socket, until they unlisten', async () => {
  const page = bridge();
  const first: unknown[] = [];
  const second: unknown[] = [];
  const others: unknown[] = [];
  const failing = vi.spyOn(console, 'error').mockImplementation(() => {});
  const stopFirst = await page.listen('tick', (e) => first.push(e));
  const stopSecond = await page.listen('tick', (e) => {
    second.push(e.payload);
    throw new Error('a faulty handler');
  });
  const stopOthers = await page.listen('tock', (e) => others.push(e.payload));
  expect(server.connections).toBe(1);

  server.emit('tick', { n: 1 });
  await vi.waitFor(() => expect(second).toEqual([{ n: 1 }]), patience);
  expect(first).toEqual([{ event: 'tick', payload: { n: 1 } }]);
  expect(others).toEqual([]);

  stopFirst();
  server.emit('tick', 2);
  server.emit('tock', 3);
  await vi.waitFor(() => expect(others).toEqual([3]), patience);
  expect(first).toHaveLength(1);
  expect(second).toEqual([{ n: 1 }, 2]);
  expect(failing).toHaveBeenCalled();

  stopSecond();
  stopOthers();
  await vi.waitFor(() => expect(server.readySockets).toBe(0), patience);
  failing.mockRestore();
});

it('unlistens one registration at a time when one function listens twice', async () => {
  const page = bridge();
  const got: unknown[] = [];
  const handler = (e: { payload: unknown }) => got.push(e.payload);
  const stopOne = await page.listen('tick', handler);
  kept(await page.listen('tick', handler));
  stopOne();
  stopOne();
  server.emit('tick', 'x');
  await vi.waitFor(() => expect(got).toEqual(['x']), patience);
  await pause(30);
  expect(got).toEqual(['x']);
});

it('opens the socket again after a drop, and events reach the listeners again', async () => {
  const page = bridge();
  const got: unknown[] = [];
  kept(await page.listen('tick', (e) => got.push(e.payload)));
  server.dropAll();
  await vi.waitFor(() => expect(server.connections).toBe(2), patience);
  await vi.waitFor(() => expect(server.readySockets).toBe(1), patience);
  server.emit('tick', 'after');
  await vi.waitFor(() => expect(got).toEqual(['after']), patience);
});

it('rejects a listen on a refused token and does not try again', async () => {
  const page = bridge('wrong');
  await expect(page.listen('tick', () => {})).rejects.toBe(refusedText);
  await pause(100);
  expect(server.connections).toBe(1);
  await expect(page.listen('tick', () => {})).rejects.toBe(refusedText);
  expect(server.connections).toBe(1);
});

it('once hears one event, then lets the socket go', async () => {
  const page = bridge();
  const got: unknown[] = [];
  await page.once('tick', (e) => got.push(e.payload));
  server.emit('tick', 1);
  server.emit('tick', 2);
  await vi.waitFor(() => expect(got).toEqual([1]), patience);
  await vi.waitFor(() => expect(server.readySockets).toBe(0), patience);
  expect(got).toEqual([1]);
});
