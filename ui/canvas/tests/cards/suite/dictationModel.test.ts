import { describe, expect, it } from 'vitest';
import type { HubEvent } from '../../../src/hub/HubEventStore.ts';
import { dictationStatus, eventList, modeLabel, relativeTime, summarizeDictation } from '../../../src/cards/suite/dictationModel.ts';

const span = (source: string, name: string, payload: Record<string, unknown>, timestamp?: number): HubEvent =>
  ({ source_app: source, session_id: '', hook_event_type: 'otlp.span', payload: { span_name: name, ...payload }, timestamp }) as HubEvent;

describe('dictation summary', () => {
  it('counts the dictation application by any case and suffix, and only its completed dictations', () => {
    const events = [
      span('Murmelle', 'dictation.complete', { word_count: 12, duration_ms: 2000, dictation_mode: 'inject', speech_provider: 'local' }, 100),
      span('murmelle-dev', 'murmelle.dictation.complete', { word_count: 3, duration_ms: 0 }, 200),
      span('MURMELLE', 'dictation.complete', { duration_ms: 4000 }, 150),
      span('Murmelle', 'audio.capture', { dictation_mode: 'voiceChat', speech_provider: 'groq' }, 300),
      span('Pellmoor', 'dictation.complete', { word_count: 100, duration_ms: 9000 }, 400),
    ];
    expect(summarizeDictation(events)).toEqual({
      dictations: 3,
      words: 15,
      avgDurationMs: 3000, // the zero duration is left out of the mean
      lastMode: 'voiceChat',
      lastProvider: 'groq',
      lastEventAt: 300,
    });
  });

  it('has nothing for an empty hub', () =>
    expect(summarizeDictation([])).toEqual({ dictations: 0, words: 0, avgDurationMs: 0, lastMode: null, lastProvider: null, lastEventAt: null }));

  it.each<[string, unknown, number]>([
    ['a list', [span('murmelle', 'x', {})], 1],
    ['an object with events', { events: [span('murmelle', 'x', {}), span('murmelle', 'y', {})] }, 2],
    ['anything else', { rows: [] }, 0],
  ])('reads %s', (_, answer, n) => expect(eventList(answer)).toHaveLength(n));

  const now = 10_000_000;
  it.each<[Parameters<typeof dictationStatus>[0], number | null, string]>([
    ['failed', now, 'GWK offline'],
    ['loaded', now - 299_999, 'active'],
    ['loaded', now - 300_000, 'idle'],
    ['loading', null, 'loading…'],
    ['loaded', null, 'idle'],
  ])('status %s with the last event at %s: %s', (load, last, text) => expect(dictationStatus(load, last, now)).toBe(text));

  it.each([
    [4_999, 'just now'],
    [5_000, '5s ago'],
    [59_999, '59s ago'],
    [60_000, '1m ago'],
    [3_599_999, '59m ago'],
    [7_300_000, '2h ago'],
  ])('%i ms ago reads %s', (ago, text) => expect(relativeTime(now - ago, now)).toBe(text));

  it.each([
    ['inject', 'inject'],
    ['claude', 'claude'],
    ['voiceChat', 'voice'],
    ['other', 'other'],
  ])('mode %s is shown as %s', (mode, label) => expect(modeLabel(mode)).toBe(label));
});
