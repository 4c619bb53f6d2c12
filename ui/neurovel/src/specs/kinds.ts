// The fixed vocabularies of specs and tasks: statuses, types, the moves a status allows and how a
// task is drawn.
import type { Task } from './commands.ts';

export const statusFilters = [
  { label: 'All', value: 'all' },
  { label: 'Draft', value: 'draft' },
  { label: 'Active', value: 'active' },
  { label: 'Complete', value: 'complete' },
  { label: 'Archived', value: 'archived' },
];

export const specTypes = [
  { label: 'Feature', value: 'feature' },
  { label: 'Bug', value: 'bug' },
  { label: 'Research', value: 'research' },
  { label: 'Refactor', value: 'refactor' },
  { label: 'Spike', value: 'spike' },
];

// A spec only moves forward; nothing leaves `archived`.
export const statusMoves: Record<string, { label: string; status: string }[]> = {
  draft: [{ label: 'Mark Active', status: 'active' }],
  active: [
    { label: 'Mark Complete', status: 'complete' },
    { label: 'Archive', status: 'archived' },
  ],
  complete: [{ label: 'Archive', status: 'archived' }],
};

export type TaskState = 'done' | 'skip' | 'blocked' | 'active' | 'ready';

export const taskLooks: Record<TaskState, { icon: string; tooltip: string }> = {
  done: { icon: '✓', tooltip: 'Complete' },
  skip: { icon: '—', tooltip: 'Cancelled' },
  blocked: { icon: '●', tooltip: 'Blocked' },
  active: { icon: '▶', tooltip: 'In Progress' },
  ready: { icon: '●', tooltip: 'Ready' },
};

// The first rule that holds decides: a blocked task in progress shows as blocked.
export function taskState(task: Task): TaskState {
  if (task.status === 'complete') return 'done';
  if (task.status === 'cancelled') return 'skip';
  if ((task.blocked_by ?? []).length > 0) return 'blocked';
  if (task.status === 'in_progress') return 'active';
  return 'ready';
}

export const completable = (task: Task) => task.status === 'pending' || task.status === 'in_progress';

export { shortDate } from '../dates.ts';
