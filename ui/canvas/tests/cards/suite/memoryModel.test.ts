import { describe, expect, it } from 'vitest';
import type { HubEvent } from '../../../src/hub/HubEventStore.ts';
import { heartbeatSpan, memoryDotTitle, memoryRows, summarizeMemory } from '../../../src/cards/suite/memoryModel.ts';

const now = 1_000_000_000;
const ev = (hook: string | undefined, payload: Record<string, unknown> = {}, timestamp?: number): HubEvent =>
  ({ source_app: 'Neurovel', session_id: 's', hook_event_type: hook, payload, timestamp }) as HubEvent;
const beat = (fields: Record<string, unknown>, at = now - 1000) => ev('otlp.span', { span_name: heartbeatSpan, ...fields }, at);

const full = beat({
  'memory.total_chunks': 42,
  'memory.total_sessions': 1,
  'ollama.status': 'ok',
  'ollama.model': 'llama3:8b-instruct:q4',
  'system.cpu_percent': 12.6,
  'system.memory_percent': 40.2,
  'db.size_mb': 3.04,
  'db.backend': 'postgres',
});

describe('memory summary', () => {
  it('has none without events', () => expect(summarizeMemory([], now)).toBeNull());

  it.each<[string, HubEvent[], Record<string, [string, string?]>]>([
    [
      'a full heartbeat fills every row, the model cut at its first colon and one session singular',
      [full],
      {
        Memories: ['42', '1 session'],
        Reads: ['0'],
        Writes: ['0'],
        Ollama: ['llama3', 'online'],
        Status: ['online', 'postgres'],
        'DB Size': ['3.0 MB'],
        CPU: ['13%'],
        Memory: ['40%'],
      },
    ],
    [
      'without a heartbeat: zero memories, dashes for the model service, no optional rows; types still counted',
      [ev('memory_stored', {}, now - 10), ev(undefined, { span_name: 'memory.search' }, now - 5), ev('get_and_add', {}, now)],
      { Memories: ['0', '0 sessions'], Reads: ['2'], Writes: ['2'], Ollama: ['—', '—'] },
    ],
    [
      'a heartbeat value of the wrong JSON kind counts as its default; the status text shows when not ok',
      [beat({ 'memory.total_chunks': '42', 'memory.total_sessions': 3, 'ollama.status': 'down', 'db.backend': 7 })],
      { Memories: ['0', '3 sessions'], Reads: ['0'], Writes: ['0'], Ollama: ['—', 'down'] },
    ],
  ])('%s', (_, events, rows) => {
    const summary = summarizeMemory(events, now)!;
    const shown = Object.fromEntries(memoryRows(summary).map((r) => [r.label, r.small === undefined ? [r.value] : [r.value, r.small]]));
    expect(shown).toEqual(rows);
  });

  it.each<[string, number | undefined, boolean]>([
    ['just now', now - 1, true],
    ['89.999 s old', now - 89_999, true],
    ['90 s old', now - 90_000, false],
    ['without a timestamp', undefined, false],
  ])('the newest event %s is online: %s', (_, at, online) => {
    expect(summarizeMemory([ev('x', {}, now - 500_000), ev('x', {}, at)], now)!.online).toBe(at === undefined ? false : online);
  });

  it('takes the newest heartbeat of several, and the offline status row from the backend', () => {
    const s = summarizeMemory([beat({ 'memory.total_chunks': 9, 'db.backend': 'sqlite' }, 10), beat({ 'memory.total_chunks': 1 }, 5)], now)!;
    expect(s.memories).toBe(9);
    expect(memoryRows(s).find((r) => r.label === 'Status')).toEqual({ label: 'Status', value: 'offline', small: 'sqlite' });
  });

  it.each([
    [true, true, 'Online'],
    [true, false, 'Online'],
    [false, true, 'No data'],
    [false, false, 'Disconnected'],
  ])('dot title online=%s connected=%s: %s', (online, connected, title) => expect(memoryDotTitle(online, connected)).toBe(title));
});
