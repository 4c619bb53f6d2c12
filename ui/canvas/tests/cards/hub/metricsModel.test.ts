// The metrics card's sections from small sets of events: the agents' figures, the vault's in both
// forms, the dictations, and the back's lines.
import { describe, expect, it } from 'vitest';
import { metricSections, metricsBackLines, type MetricSection } from '../../../src/cards/hub/metricsModel.ts';
import { hubEvent } from './events.ts';

const now = 10_000_000;
const rows = (section: MetricSection | undefined) => Object.fromEntries((section?.rows ?? []).map((r) => [r.label, [r.value, r.sub]]));
const section = (events: Parameters<typeof metricSections>[0], label: string) => metricSections(events, now).find((s) => s.label === label);

describe('agents', () => {
  it('counts errors, tool calls, sessions and the mean positive response time', () => {
    const events = [
      hubEvent({ hook_event_type: 'PostToolUse', session_id: 'a' }),
      hubEvent({ hook_event_type: 'PostToolUseFailure', session_id: 'a' }),
      hubEvent({ hook_event_type: 'PostToolUse', session_id: 'b' }),
      hubEvent({ hook_event_type: 'PostToolUse', session_id: 'b' }),
      hubEvent({ hook_event_type: 'Error', session_id: 'c' }),
      hubEvent({ hook_event_type: 'Stop', payload: { response_time_ms: 1000 } }),
      hubEvent({ hook_event_type: 'SubagentStop', payload: { response_time_ms: 2500 } }),
      hubEvent({ hook_event_type: 'Stop', payload: { response_time_ms: 0 } }),
      hubEvent({ source_app: 'neurovel', hook_event_type: 'PostToolUseFailure', session_id: 'n' }),
    ];
    const agents = section(events, 'Claude Code');
    expect(agents?.status).toBe('● active');
    expect(rows(agents)).toEqual({
      'Total Cost': ['$0.00', undefined],
      'Cache Savings': ['$0.00', undefined],
      'Avg Latency': ['1.8s', 'per response'],
      'Active Sessions': ['4', 'unique'],
      'Tools Used': ['4', 'calls'],
      'Error Rate': ['50.0%', '2 errors'],
    });
  });

  it.each([
    { name: 'no tool calls, no errors', types: ['PreToolUse'], latency: '--', rate: ['0%', 'no errors'] },
    { name: 'an error but no tool calls', types: ['Error'], latency: '--', rate: ['0.0%', '1 errors'] },
  ])('$name', ({ types, latency, rate }) => {
    const r = rows(section(types.map((t) => hubEvent({ hook_event_type: t })), 'Claude Code'));
    expect(r['Avg Latency']![0]).toBe(latency);
    expect(r['Error Rate']).toEqual(rate);
  });

  it('has no sections at all for an empty store or only neurovel events', () => {
    expect(metricSections([], now)).toEqual([]);
    expect(metricSections([hubEvent({ source_app: 'neurovel' })], now)).toEqual([]);
  });
});

describe('vault', () => {
  const posted = (timestamp: number, payload: Record<string, unknown>) => hubEvent({ source_app: 'hoardwell', timestamp, payload });
  const metric = (name: string, value: unknown, timestamp: number) =>
    hubEvent({ source_app: 'lockmere', hook_event_type: 'otlp.metric', timestamp, payload: { metric_name: `lockmere.${name}`, metric_type: 'scalar', value } });

  it('reads the newest posted report; missing figures show a dash and changes count from 0', () => {
    const events = [
      posted(now - 1000, { 'hoardwell.secrets.total': 99 }),
      posted(now - 500, { 'hoardwell.secrets.total': 7, 'hoardwell.secrets.human': 4, 'hoardwell.secrets.added': 2, 'hoardwell.secrets.removed': -1, 'hoardwell.vault.unlocked': 1, 'hoardwell.secrets.agent': 'x' }),
    ];
    const vault = section(events, 'Hoardwell');
    expect(vault?.status).toBe('● online');
    expect(rows(vault)).toEqual({
      Total: ['7', 'secrets'],
      Vault: ['open', 'unlocked'],
      Human: ['4', 'owned by humans'],
      Agent: ['—', 'owned by agents'],
      Shared: ['—', 'agent-accessible'],
      Mutations: ['2', '+2 ~0 -0'],
    });
  });

  it("reads the vault's own metric rows, the newest of each name, and goes offline after 30 s", () => {
    const events = [
      metric('secrets.total', 3, now - 40_000),
      metric('secrets.total', 5, now - 31_000),
      metric('vault.unlocked', 0, now - 30_000),
      metric('secrets.modified', 4, now - 35_000),
      hubEvent({ hook_event_type: 'otlp.metric', payload: { metric_name: 'other', value: 1 }, timestamp: now }),
    ];
    const vault = section(events, 'Hoardwell');
    expect(vault?.status).toBe('○ offline');
    expect(vault?.rows.find((r) => r.label === 'Vault')).toMatchObject({ value: 'locked', color: 'var(--danger)' });
    expect(rows(vault)).toMatchObject({ Total: ['5', 'secrets'], Mutations: ['4', '+0 ~4 -0'] });
    expect(vault?.rows.find((r) => r.label === 'Total')?.color).toBe('var(--text-muted)');
  });

  it('takes whichever form reported last', () => {
    const events = [posted(now - 2000, { 'hoardwell.secrets.total': 1 }), metric('secrets.total', 2, now - 1000)];
    expect(rows(section(events, 'Hoardwell')).Total![0]).toBe('2');
    expect(rows(section([...events, posted(now, { 'hoardwell.secrets.total': 3 })], 'Hoardwell')).Total![0]).toBe('3');
  });
});

describe('dictation', () => {
  const dictation = (payload: Record<string, unknown>, timestamp = now - 1000) =>
    hubEvent({ source_app: 'murmelle', hook_event_type: 'otlp.span', timestamp, payload: { span_name: 'murmelle.dictation.complete', ...payload } });

  it('sums words, averages durations and names the most frequent provider', () => {
    const events = [
      dictation({ word_count: 10, duration_ms: 2000, speech_provider: 'local' }),
      dictation({ word_count: 'many', duration_ms: 1000, speech_provider: 'cloud' }),
      dictation({ word_count: 5, speech_provider: 'cloud' }),
      hubEvent({ source_app: 'murmelle', payload: { span_name: 'murmelle.start' }, timestamp: now - 100 }),
    ];
    const s = section(events, 'Murmelle');
    expect(s?.status).toBe('● active');
    expect(rows(s)).toEqual({
      Dictations: ['3', '15 words'],
      'Avg Duration': ['1.0s', 'per dictation'],
      Provider: ['cloud', undefined],
      Mode: ['—', undefined],
    });
  });

  it('is idle after five minutes and shows dashes without dictations', () => {
    const s = section([hubEvent({ source_app: 'murmelle', timestamp: now - 300_000 })], 'Murmelle');
    expect(s?.status).toBe('○ idle');
    expect(rows(s)).toMatchObject({ Dictations: ['0', 'this window'], 'Avg Duration': ['—', undefined], Provider: ['—', undefined] });
  });
});

it('the back counts every event of the store', () => {
  const events = [hubEvent({ hook_event_type: 'PostToolUse' }), hubEvent({ hook_event_type: 'PostToolUseFailure', session_id: 'z', source_app: 'neurovel' })];
  expect(metricsBackLines(events).map((l) => `${l.label} ${l.value}`)).toEqual(['TOTAL $0.00', 'SAVINGS $0.00', 'SESSIONS 2', 'ERRORS 50.0%']);
  expect(metricsBackLines([]).at(-1)?.value).toBe('0.0%');
});
