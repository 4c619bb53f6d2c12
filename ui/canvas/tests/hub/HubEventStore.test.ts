// The hub event store on fake timers against a recording back end: polls, the 100-ms flush, the
// cap, relabels and clears, and what a poll result does to live events.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HubEventStore, flushInto, type HubEvent } from '../../src/hub/HubEventStore.ts';
import { fakeBackEnd } from '../document/backEnd.ts';

const ev = (id: number, extra: Partial<HubEvent> = {}): HubEvent => ({
  id,
  source_app: 'app',
  session_id: 'sess',
  hook_event_type: 'PreToolUse',
  payload: {},
  timestamp: id,
  ...extra,
});
const ids = (events: readonly HubEvent[]) => events.map((e) => e.id);
type Held = { resolve(value: unknown): void; reject(reason: unknown): void };
const range = (from: number, count: number) => Array.from({ length: count }, (_, i) => from + i);

describe('flushInto', () => {
  const relabel = (event_ids: number[]) => ({ event_ids, agent_id: 'agent-7', agent_type: 'reviewer' });
  it.each([
    { name: 'appends in arrival order', list: [1, 2], pending: [4, 3], relabels: [], kept: [1, 2, 4, 3] },
    { name: '300 stay', list: range(1, 299), pending: [300], relabels: [], kept: range(1, 300) },
    { name: '301 live events on an empty list leave the newest 290', list: [], pending: range(1, 301), relabels: [], kept: range(12, 290) },
    { name: 'the cap counts old and new together', list: range(1, 200), pending: range(201, 150), relabels: [], kept: range(61, 290) },
  ])('$name', ({ list, pending, kept }) => {
    expect(ids(flushInto(list.map((i) => ev(i)), pending.map((i) => ev(i)), []))).toEqual(kept);
  });

  it('relabels events of the list and those appended in the same flush, and no event without an id', () => {
    const noId = { ...ev(0), id: undefined };
    const next = flushInto([ev(1), ev(2), noId], [ev(3)], [relabel([1, 3, 0])]);
    expect(next.map((e) => e.agent_id)).toEqual(['agent-7', undefined, undefined, 'agent-7']);
    expect(next[3]!.agent_type).toBe('reviewer');
  });

  it('applies relabels in arrival order', () => {
    const [only] = flushInto([ev(1)], [], [relabel([1]), { event_ids: [1], agent_id: 'b', agent_type: 't' }]);
    expect(only!.agent_id).toBe('b');
  });
});

describe('HubEventStore', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function started(recent: () => Promise<unknown>) {
    const back = fakeBackEnd({ hub_get_recent: recent });
    const store = new HubEventStore(back.invoke, back.listen);
    const changes = vi.fn();
    store.subscribe(changes);
    store.start();
    return { back, store, changes };
  }

  it('polls at once and every 5 s with limit 300; a result replaces the list and a failure keeps it', async () => {
    let answer: () => Promise<unknown> = () => Promise.resolve([ev(1), 'not an event', ev(2)]);
    const { back, store } = started(() => answer());
    await vi.advanceTimersByTimeAsync(0);
    expect(back.named('hub_get_recent')).toEqual([{ limit: 300 }]);
    expect(ids(store.snapshot().events)).toEqual([1, 2]);
    expect(store.snapshot().isConnected).toBe(true);

    answer = () => Promise.reject(new Error('Pellmoor not configured'));
    await vi.advanceTimersByTimeAsync(5000);
    expect(store.snapshot()).toMatchObject({ isConnected: false });
    expect(ids(store.snapshot().events)).toEqual([1, 2]);

    answer = () => Promise.resolve(null);
    await vi.advanceTimersByTimeAsync(5000);
    expect(store.snapshot()).toEqual({ events: [], isConnected: true });
    expect(back.named('hub_get_recent')).toHaveLength(3);
  });

  it('folds live events into one list change per 100 ms, whatever their number', async () => {
    const { back, store, changes } = started(() => Promise.resolve([]));
    await vi.advanceTimersByTimeAsync(0);
    changes.mockClear();
    for (const i of range(1, 301)) back.emit('pellmoor:event', ev(i));
    back.emit('pellmoor:event', 'not an event');
    expect(store.snapshot().events).toEqual([]);
    await vi.advanceTimersByTimeAsync(99);
    expect(changes).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(changes).toHaveBeenCalledTimes(1);
    expect(ids(store.snapshot().events)).toEqual(range(12, 290));
    await vi.advanceTimersByTimeAsync(1000);
    expect(changes).toHaveBeenCalledTimes(1);
  });

  it('relabels an event that arrives in the same flush', async () => {
    const { back, store } = started(() => Promise.resolve([]));
    back.emit('pellmoor:batch_update', { event_ids: [5], agent_id: 'a1', agent_type: 'helper' });
    back.emit('pellmoor:event', ev(5));
    await vi.advanceTimersByTimeAsync(100);
    expect(store.snapshot().events[0]).toMatchObject({ id: 5, agent_id: 'a1', agent_type: 'helper' });
  });

  it('clear_all empties the list and the waiting live events at once; waiting relabels find nothing', async () => {
    const { back, store } = started(() => Promise.resolve([ev(1)]));
    await vi.advanceTimersByTimeAsync(0);
    back.emit('pellmoor:event', ev(2));
    back.emit('pellmoor:batch_update', { event_ids: [3], agent_id: 'a', agent_type: 't' });
    back.emit('pellmoor:clear_all', undefined);
    expect(store.snapshot().events).toEqual([]);
    back.emit('pellmoor:event', ev(3));
    await vi.advanceTimersByTimeAsync(100);
    expect(store.snapshot().events).toEqual([{ ...ev(3), agent_id: 'a', agent_type: 't' }]);
  });

  it('a poll result replaces live events appended after it was asked for', async () => {
    const { back, store } = started(() => Promise.resolve([ev(1)]));
    await vi.advanceTimersByTimeAsync(0);
    back.emit('pellmoor:event', ev(9));
    await vi.advanceTimersByTimeAsync(100);
    expect(ids(store.snapshot().events)).toEqual([1, 9]);
    await vi.advanceTimersByTimeAsync(4900);
    expect(ids(store.snapshot().events)).toEqual([1]);
  });

  it.each([
    { name: 'an older list', older: (held: Held) => held.resolve([ev(1)]) },
    { name: 'an older failure', older: (held: Held) => held.reject('Pellmoor unreachable') },
  ])('drops $name answered after a newer list', async ({ older }) => {
    const back = fakeBackEnd();
    back.hold('hub_get_recent');
    const store = new HubEventStore(back.invoke, back.listen);
    store.start();
    await vi.advanceTimersByTimeAsync(5000);
    const [first, second] = [back.settle('hub_get_recent'), back.settle('hub_get_recent')];
    second.resolve([ev(1), ev(2)]);
    await vi.advanceTimersByTimeAsync(0);
    older(first);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.snapshot()).toEqual({ events: [ev(1), ev(2)], isConnected: true });
    store.stop();
  });

  it('after stop, timers and listeners are gone and late answers change nothing', async () => {
    const { back, store } = started(() => Promise.resolve([ev(1)]));
    back.emit('pellmoor:event', ev(2));
    store.stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(store.snapshot()).toEqual({ events: [], isConnected: false });
    expect(back.listening()).toEqual([]);
    expect(back.named('hub_get_recent')).toHaveLength(1);
  });
});
