// What the memory card makes of the memory application's events: online while the newest is
// under 90 s old, the figures of its newest heartbeat span, and how many events read and wrote.
import type { HubEvent } from '../../hub/HubEventStore.ts';

export const memoryOnlineMs = 90_000;
export const heartbeatSpan = 'neurovel.metrics.heartbeat';

export interface MemorySummary {
  online: boolean;
  memories: number;
  sessions: number;
  ollamaStatus: string;
  model: string | null;
  cpu: number;
  memory: number;
  dbSize: number;
  backend: string;
  reads: number;
  writes: number;
}

type Payload = Record<string, unknown>;

const numberIn = (p: Payload, key: string) => (typeof p[key] === 'number' ? (p[key] as number) : 0);
const textIn = (p: Payload, key: string, fallback: string) => (typeof p[key] === 'string' ? (p[key] as string) : fallback);
const payloadOf = (e: HubEvent): Payload => (e.payload && typeof e.payload === 'object' ? e.payload : {});

// The type an event is counted by: its hook type, else its span's name.
export function typeText(e: HubEvent): string {
  if (typeof e.hook_event_type === 'string') return e.hook_event_type;
  const span = payloadOf(e).span_name;
  return typeof span === 'string' ? span : '';
}

const isWrite = (t: string) => t === 'memory_stored' || ['store', 'write', 'save', 'add'].some((w) => t.includes(w));
const isRead = (t: string) => ['search', 'get', 'read', 'recall'].some((w) => t.includes(w));

// Newest by timestamp, a missing one counting as 0; the later of equals wins.
function newest(events: readonly HubEvent[]): HubEvent | undefined {
  let best: HubEvent | undefined;
  for (const e of events) if (!best || (e.timestamp ?? 0) >= (best.timestamp ?? 0)) best = e;
  return best;
}

export function summarizeMemory(events: readonly HubEvent[], now: number): MemorySummary | null {
  const last = newest(events);
  if (!last) return null;
  const beat = newest(events.filter((e) => payloadOf(e).span_name === heartbeatSpan));
  const p = beat ? payloadOf(beat) : {};
  const model = textIn(p, 'ollama.model', '').split(':')[0] ?? '';
  const types = events.map(typeText);
  return {
    online: now - (last.timestamp ?? 0) < memoryOnlineMs,
    memories: numberIn(p, 'memory.total_chunks'),
    sessions: numberIn(p, 'memory.total_sessions'),
    ollamaStatus: textIn(p, 'ollama.status', '—'),
    model: model === '' ? null : model,
    cpu: numberIn(p, 'system.cpu_percent'),
    memory: numberIn(p, 'system.memory_percent'),
    dbSize: numberIn(p, 'db.size_mb'),
    backend: textIn(p, 'db.backend', ''),
    reads: types.filter(isRead).length,
    writes: types.filter(isWrite).length,
  };
}

export interface MemoryRow {
  label: string;
  value: string;
  small?: string;
}

// The front face's rows, top to bottom; the optional ones only when they say something.
export function memoryRows(s: MemorySummary): MemoryRow[] {
  const rows: MemoryRow[] = [
    { label: 'Memories', value: String(s.memories), small: `${s.sessions} session${s.sessions === 1 ? '' : 's'}` },
    { label: 'Reads', value: String(s.reads) },
    { label: 'Writes', value: String(s.writes) },
    {
      label: 'Ollama',
      value: s.model ?? (s.ollamaStatus === 'ok' ? 'ok' : '—'),
      small: s.ollamaStatus === 'ok' ? 'online' : s.ollamaStatus,
    },
  ];
  if (s.backend !== '') rows.push({ label: 'Status', value: s.online ? 'online' : 'offline', small: s.backend });
  if (s.dbSize > 0) rows.push({ label: 'DB Size', value: `${s.dbSize.toFixed(1)} MB` });
  if (s.cpu > 0) rows.push({ label: 'CPU', value: `${Math.round(s.cpu)}%` });
  if (s.memory > 0) rows.push({ label: 'Memory', value: `${Math.round(s.memory)}%` });
  return rows;
}

export function memoryDotTitle(online: boolean, connected: boolean): string {
  if (online) return 'Online';
  return connected ? 'No data' : 'Disconnected';
}
