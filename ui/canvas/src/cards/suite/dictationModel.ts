// What the dictation card makes of the hub's recent events: the dictation application's spans,
// its completed dictations with their words and mean duration, and the newest span's mode and
// provider.
import type { HubEvent } from '../../hub/HubEventStore.ts';

export const activeWindowMs = 300_000;

export interface DictationStats {
  dictations: number;
  words: number;
  avgDurationMs: number;
  lastMode: string | null;
  lastProvider: string | null;
  lastEventAt: number | null;
}

export const noDictationStats: DictationStats = {
  dictations: 0,
  words: 0,
  avgDurationMs: 0,
  lastMode: null,
  lastProvider: null,
  lastEventAt: null,
};

// The hub's answer: a list, or an object holding it under `events`.
export function eventList(answer: unknown): HubEvent[] {
  if (Array.isArray(answer)) return answer as HubEvent[];
  if (answer && typeof answer === 'object' && Array.isArray((answer as { events?: unknown }).events))
    return (answer as { events: HubEvent[] }).events;
  return [];
}

const payloadOf = (e: HubEvent): Record<string, unknown> => (e.payload && typeof e.payload === 'object' ? e.payload : {});
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const text = (v: unknown) => (typeof v === 'string' ? v : null);

export function summarizeDictation(events: readonly HubEvent[]): DictationStats {
  const kept = events.filter((e) => typeof e.source_app === 'string' && e.source_app.toLowerCase().includes('murmelle'));
  const done = kept.filter((e) => {
    const span = payloadOf(e).span_name;
    return typeof span === 'string' && span.includes('dictation.complete');
  });
  const durations = done.map((e) => num(payloadOf(e).duration_ms)).filter((d) => d > 0);
  let last: HubEvent | undefined;
  for (const e of kept) if (!last || (e.timestamp ?? 0) >= (last.timestamp ?? 0)) last = e;
  return {
    dictations: done.length,
    words: done.reduce((sum, e) => sum + num(payloadOf(e).word_count), 0),
    avgDurationMs: durations.length ? durations.reduce((a, b) => a + b, 0) / durations.length : 0,
    lastMode: last ? text(payloadOf(last).dictation_mode) : null,
    lastProvider: last ? text(payloadOf(last).speech_provider) : null,
    lastEventAt: last ? (last.timestamp ?? 0) : null,
  };
}

export type LoadState = 'loading' | 'loaded' | 'failed';

export function dictationStatus(load: LoadState, lastEventAt: number | null, now: number): string {
  if (load === 'failed') return 'GWK offline';
  if (lastEventAt !== null && now - lastEventAt < activeWindowMs) return 'active';
  return load === 'loading' ? 'loading…' : 'idle';
}

const modeLabels: Record<string, string> = { inject: 'inject', claude: 'claude', voiceChat: 'voice' };
export const modeLabel = (mode: string) => modeLabels[mode] ?? mode;

export function relativeTime(at: number, now: number): string {
  const s = Math.floor((now - at) / 1000);
  if (s < 5) return 'just now';
  if (s < 60) return `${s}s ago`;
  const m = Math.floor(s / 60);
  if (m < 60) return `${m}m ago`;
  return `${Math.floor(m / 60)}h ago`;
}
