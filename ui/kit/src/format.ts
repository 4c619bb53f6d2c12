// How long ago a Unix-millisecond timestamp was, in whole units rounded down. Missing or zero
// means never; a timestamp ahead of this machine's clock reads as now.
export function relativeTime(value: number | null | undefined, now: number): string {
  if (!value) return '—';
  const d = now - value;
  if (d < 5_000) return 'now';
  if (d < 60_000) return `${Math.floor(d / 1_000)}s ago`;
  if (d < 3_600_000) return `${Math.floor(d / 60_000)}m ago`;
  return `${Math.floor(d / 3_600_000)}h ago`;
}
