// The colours of step and run statuses, as style variables of the look.
import type { NodeStatus, RunStatus } from './runState.ts';

const glow = (variable: string, spread: number) => `0 0 ${spread}px color-mix(in srgb, var(${variable}) 60%, transparent)`;

export const nodeColors: Record<NodeStatus, { color: string; glow: string }> = {
  pending: { color: 'var(--text-muted)', glow: 'none' },
  running: { color: 'var(--warning)', glow: glow('--warning', 6) },
  success: { color: 'var(--success)', glow: glow('--success', 4) },
  failed: { color: 'var(--danger)', glow: glow('--danger', 4) },
  skipped: { color: 'var(--text-secondary)', glow: 'none' },
};

export const runColors: Record<RunStatus, string> = {
  running: 'var(--warning)',
  done: 'var(--success)',
  failed: 'var(--danger)',
  cancelled: 'var(--text-muted)',
};
