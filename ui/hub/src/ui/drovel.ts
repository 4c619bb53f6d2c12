// What the Status and Drovel views read the same way in the task board's records.
import type { DotTone } from '@belmorix/kit';
import type { DrovelTask } from '../commands.ts';
import { lookup } from './lookup.ts';

export const activeStatuses = ['created', 'claimed', 'in_progress'];
export const finishedStatuses = ['complete', 'approved', 'rejected', 'merged'];

export const isActive = (t: DrovelTask) => activeStatuses.includes(t.status);
export const isFinished = (t: DrovelTask) => finishedStatuses.includes(t.status);

export const roles = ['worker', 'queen', 'scout', 'guard'] as const;

const roleSigns: Record<string, string> = { queen: '♛', worker: '⚙', scout: '◎', guard: '⚔' };

export const roleSign = (role: string) => lookup(roleSigns, role) ?? '';

export function roleLabel(role: string): string {
  const sign = lookup(roleSigns, role);
  return sign ? `${sign} ${role[0].toUpperCase()}${role.slice(1)}` : role;
}

export function workerTone(status: string): DotTone {
  switch (status) {
    case 'idle':
      return 'green';
    case 'busy':
      return 'yellow';
    case 'offline':
      return 'red';
    default:
      return 'gray';
  }
}

// A list answer of null stands for an empty list.
export const list = <T>(answer: T[] | null) => answer ?? [];
