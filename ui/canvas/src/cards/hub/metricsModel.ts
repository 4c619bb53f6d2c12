// The metrics card's sections, worked out from the store's events: the coding agents' figures,
// the vault's and the dictation application's. Each section is shown only when it has events.
import { timestampOf, type HubEvent } from '../../hub/HubEventStore.ts';
import { isErrorEvent } from './eventTypes.ts';

export type MetricIcon =
  | 'zap'
  | 'dollar-sign'
  | 'trending-down'
  | 'users'
  | 'wrench'
  | 'circle-alert'
  | 'key-round'
  | 'lock'
  | 'lock-open'
  | 'cpu'
  | 'shield'
  | 'refresh-cw'
  | 'mic'
  | 'activity'
  | 'radio'
  | 'layers';

export interface MetricRow {
  label: string;
  icon: MetricIcon;
  value: string;
  sub?: string;
  color: string;
}

export interface MetricSection {
  label: string;
  icon: MetricIcon;
  color: string;
  status: string;
  rows: MetricRow[];
}

const vaultOnlineMs = 30_000;
const dictationActiveMs = 300_000;
const vaultKeys = [
  'secrets.total',
  'secrets.human',
  'secrets.agent',
  'secrets.shared',
  'secrets.added',
  'secrets.modified',
  'secrets.removed',
  'vault.unlocked',
] as const;
type VaultKey = (typeof vaultKeys)[number];

const numberOr = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
const distinct = (values: readonly string[]) => new Set(values).size;
const newest = (events: readonly HubEvent[]) =>
  events.reduce<HubEvent | undefined>((best, e) => (best === undefined || timestampOf(e) > timestampOf(best) ? e : best), undefined);

export interface AgentFigures {
  errors: number;
  toolCalls: number;
  sessions: number;
  meanResponseMs: number;
}

export function agentFigures(events: readonly HubEvent[]): AgentFigures {
  const responses = events
    .filter((e) => e.hook_event_type === 'Stop' || e.hook_event_type === 'SubagentStop')
    .map((e) => numberOr(e.payload.response_time_ms, 0))
    .filter((ms) => ms > 0);
  return {
    errors: events.filter(isErrorEvent).length,
    toolCalls: events.filter((e) => e.hook_event_type === 'PostToolUse' || e.hook_event_type === 'PostToolUseFailure').length,
    sessions: distinct(events.map((e) => e.session_id)),
    meanResponseMs: responses.length > 0 ? responses.reduce((a, b) => a + b, 0) / responses.length : 0,
  };
}

export const errorRate = ({ errors, toolCalls }: AgentFigures) => (toolCalls > 0 ? (errors / toolCalls) * 100 : 0).toFixed(1);

function agentSection(events: readonly HubEvent[]): MetricSection | null {
  const own = events.filter((e) => e.source_app !== 'neurovel');
  if (own.length === 0) return null;
  const f = agentFigures(own);
  const color = 'var(--color-chart-1)';
  return {
    label: 'Claude Code',
    icon: 'zap',
    color,
    status: '● active',
    rows: [
      { label: 'Total Cost', icon: 'dollar-sign', value: '$0.00', color },
      { label: 'Cache Savings', icon: 'trending-down', value: '$0.00', color: 'var(--success)' },
      {
        label: 'Avg Latency',
        icon: 'zap',
        value: f.meanResponseMs > 0 ? `${(f.meanResponseMs / 1000).toFixed(1)}s` : '--',
        ...(f.meanResponseMs > 0 && { sub: 'per response' }),
        color: 'var(--color-chart-4)',
      },
      { label: 'Active Sessions', icon: 'users', value: String(f.sessions), ...(f.sessions > 0 && { sub: 'unique' }), color: 'var(--color-chart-10)' },
      { label: 'Tools Used', icon: 'wrench', value: String(f.toolCalls), ...(f.toolCalls > 0 && { sub: 'calls' }), color: 'var(--warning)' },
      {
        label: 'Error Rate',
        icon: 'circle-alert',
        value: f.errors > 0 ? `${errorRate(f)}%` : '0%',
        sub: f.errors > 0 ? `${f.errors} errors` : 'no errors',
        color: f.errors > 0 ? 'var(--danger)' : 'var(--success)',
      },
    ],
  };
}

// The vault's latest figures and when it reported them: from an event of the "hoardwell" form,
// or from the vault's own metric rows (the newest of each name), whichever is newer.
export interface VaultReport {
  at: number;
  figures: Partial<Record<VaultKey, unknown>>;
}

export function vaultReport(events: readonly HubEvent[]): VaultReport | null {
  const posted = newest(events.filter((e) => e.source_app === 'hoardwell'));
  const fromPosted: VaultReport | null = posted
    ? { at: timestampOf(posted), figures: Object.fromEntries(vaultKeys.map((k) => [k, posted.payload[`hoardwell.${k}`]])) }
    : null;
  const figures: Partial<Record<VaultKey, unknown>> = {};
  let at = -Infinity;
  for (const key of vaultKeys) {
    const name = `lockmere.${key}`;
    const point = newest(events.filter((e) => e.hook_event_type === 'otlp.metric' && e.payload.metric_name === name));
    if (!point) continue;
    figures[key] = point.payload.value;
    at = Math.max(at, timestampOf(point));
  }
  const fromMetrics: VaultReport | null = at > -Infinity ? { at, figures } : null;
  if (!fromPosted) return fromMetrics;
  return fromMetrics && fromMetrics.at > fromPosted.at ? fromMetrics : fromPosted;
}

function vaultSection(events: readonly HubEvent[], now: number): MetricSection | null {
  const report = vaultReport(events);
  if (!report) return null;
  const read = (key: VaultKey) => numberOr(report.figures[key], -1);
  // The change counters have no figure until the first change.
  const changes = (key: VaultKey) => Math.max(0, read(key));
  const total = read('secrets.total');
  const unlocked = read('vault.unlocked');
  const added = changes('secrets.added');
  const modified = changes('secrets.modified');
  const removed = changes('secrets.removed');
  const online = now - report.at < vaultOnlineMs;
  const color = online ? 'var(--warning)' : 'var(--text-muted)';
  const count = (n: number) => (n < 0 ? '—' : String(n));
  return {
    label: 'Hoardwell',
    icon: 'key-round',
    color: 'var(--warning)',
    status: online ? '● online' : '○ offline',
    rows: [
      { label: 'Total', icon: 'key-round', value: count(total), ...(total > 0 && { sub: 'secrets' }), color },
      {
        label: 'Vault',
        icon: unlocked === 1 ? 'lock-open' : 'lock',
        value: unlocked === 1 ? 'open' : unlocked === 0 ? 'locked' : '—',
        sub: unlocked === 1 ? 'unlocked' : 'locked',
        color: unlocked === 1 ? 'var(--success)' : unlocked === 0 ? 'var(--danger)' : color,
      },
      { label: 'Human', icon: 'users', value: count(read('secrets.human')), sub: 'owned by humans', color },
      { label: 'Agent', icon: 'cpu', value: count(read('secrets.agent')), sub: 'owned by agents', color },
      { label: 'Shared', icon: 'shield', value: count(read('secrets.shared')), sub: 'agent-accessible', color },
      { label: 'Mutations', icon: 'refresh-cw', value: String(added + modified + removed), sub: `+${added} ~${modified} -${removed}`, color },
    ],
  };
}

function mostFrequent(values: readonly string[]): string {
  const counts = new Map<string, number>();
  for (const v of values) counts.set(v, (counts.get(v) ?? 0) + 1);
  let best = '';
  let bestCount = 0;
  for (const [v, n] of counts) if (n > bestCount) [best, bestCount] = [v, n];
  return best;
}

function dictationSection(events: readonly HubEvent[], now: number): MetricSection | null {
  const own = events.filter((e) => e.source_app === 'murmelle');
  if (own.length === 0) return null;
  const active = now - timestampOf(newest(own)!) < dictationActiveMs;
  const color = active ? 'var(--color-info)' : 'var(--text-muted)';
  const dictations = own.filter((e) => e.payload.span_name === 'murmelle.dictation.complete');
  const sum = (key: string) => dictations.reduce((s, e) => s + numberOr(e.payload[key], 0), 0);
  const words = sum('word_count');
  const meanMs = dictations.length > 0 ? sum('duration_ms') / dictations.length : 0;
  const providers = dictations.map((e) => (typeof e.payload.speech_provider === 'string' ? e.payload.speech_provider : 'unknown'));
  return {
    label: 'Murmelle',
    icon: 'mic',
    color: 'var(--color-info)',
    status: active ? '● active' : '○ idle',
    rows: [
      { label: 'Dictations', icon: 'mic', value: String(dictations.length), sub: words > 0 ? `${words} words` : 'this window', color },
      {
        label: 'Avg Duration',
        icon: 'activity',
        value: dictations.length > 0 ? `${(meanMs / 1000).toFixed(1)}s` : '—',
        ...(meanMs > 0 && { sub: 'per dictation' }),
        color,
      },
      { label: 'Provider', icon: 'radio', value: dictations.length > 0 ? mostFrequent(providers) : '—', color },
      { label: 'Mode', icon: 'layers', value: '—', color },
    ],
  };
}

export function metricSections(events: readonly HubEvent[], now: number): MetricSection[] {
  return [agentSection(events), vaultSection(events, now), dictationSection(events, now)].filter((s): s is MetricSection => s !== null);
}

export function metricsBackLines(events: readonly HubEvent[]) {
  const f = agentFigures(events);
  return [
    { label: 'TOTAL', value: '$0.00' },
    { label: 'SAVINGS', value: '$0.00' },
    { label: 'SESSIONS', value: String(f.sessions) },
    { label: 'ERRORS', value: `${errorRate(f)}%` },
  ];
}
