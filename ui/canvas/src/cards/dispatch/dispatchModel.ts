// What the dispatch card keeps of the hub's workers, tasks, approval requests and submitted goals,
// and how each live event changes it. Pure, so the card's reactions read as tables in the tests.
export interface Worker {
  vm_id: string;
  role: string;
  status: string;
  task_id?: string | null;
  last_seen: number;
}

export interface Task {
  task_id: string;
  status: string;
  title?: string;
  vm_id?: string | null;
  updated_at: number;
  progress?: string;
}

export interface Approval {
  eventId: number;
  taskId: string;
  title: string;
  vmId?: string;
  message?: string;
}

export interface Goal {
  goal_id: string;
  text: string;
  submittedAt: number;
  status: 'pending' | 'complete' | 'failed';
}

export interface Vm {
  id: string;
  role?: string;
  status?: string;
  ip?: string;
}

export interface DispatchState {
  workers: Worker[];
  tasks: Task[];
  approvals: Approval[];
  goals: Goal[];
}

export const emptyDispatch: DispatchState = { workers: [], tasks: [], approvals: [], goals: [] };

export const roles = ['queen', 'worker', 'scout', 'guard'] as const;
export const spawnRoles = ['worker', 'scout', 'queen', 'guard'] as const;
const glyphs: Record<string, string> = { queen: '♛', worker: '⚙', scout: '◎', guard: '⚔' };
export const roleGlyph = (role: string): string | undefined => glyphs[role];

export const workerColor = (status: string) =>
  ({ idle: 'var(--success)', busy: 'var(--warning)', offline: 'var(--danger)' })[status] ?? 'var(--text-muted)';

export const taskColor = (status: string) =>
  ({
    created: 'var(--color-info)',
    claimed: 'var(--accent)',
    in_progress: 'var(--warning)',
    complete: 'var(--success)',
    approved: 'var(--success)',
    rejected: 'var(--danger)',
    merged: 'var(--color-agent-tag)',
  })[status] ?? 'var(--text-muted)';

export const roleColor = (role: string) =>
  ({ worker: '#63b3ed', scout: '#ecc94b', queen: '#9f7aea', guard: '#f56565' })[role] ?? '#888';

export const vmStatusColor = (status: string) =>
  ({ running: '#48bb78', starting: '#ecc94b', stopped: '#f56565', error: '#f56565' })[status] ?? '#888';

export function ageText(t: number, now: number): string {
  const d = now - t;
  if (d < 5000) return 'now';
  if (d < 60_000) return `${Math.floor(d / 1000)}s`;
  if (d < 3_600_000) return `${Math.floor(d / 60_000)}m`;
  return `${Math.floor(d / 3_600_000)}h`;
}

// A payload's value as text: absent and null give none.
const textOf = (v: unknown): string | undefined => (v === undefined || v === null ? undefined : String(v));
const record = (v: unknown): Record<string, unknown> =>
  v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

export function workerUpdate(state: DispatchState, worker: Worker): DispatchState {
  const at = state.workers.findIndex((w) => w.vm_id === worker.vm_id);
  const workers = at < 0 ? [...state.workers, worker] : state.workers.map((w, i) => (i === at ? worker : w));
  return { ...state, workers };
}

// The hub's records replace the card's, but a progress text is the card's own: the hub follows a
// progress event with an update of the same task, which would otherwise wipe the text at once.
function keepProgress(next: Task[], previous: readonly Task[]): Task[] {
  const said = new Map(previous.filter((t) => t.progress !== undefined).map((t) => [t.task_id, t.progress]));
  return said.size === 0 ? next : next.map((t) => (said.has(t.task_id) && t.progress === undefined ? { ...t, progress: said.get(t.task_id) } : t));
}

// A poll's answer: both lists replaced.
export function polled(state: DispatchState, workers: Worker[], tasks: Task[]): DispatchState {
  return { ...state, workers, tasks: keepProgress(tasks, state.tasks) };
}

export function taskUpdate(state: DispatchState, task: Task): DispatchState {
  const at = state.tasks.findIndex((t) => t.task_id === task.task_id);
  const replaced = at < 0 ? [task, ...state.tasks] : state.tasks.map((t, i) => (i === at ? task : t));
  const tasks = keepProgress(replaced, state.tasks);
  const answered = task.status === 'approved' || task.status === 'rejected';
  const approvals = answered ? state.approvals.filter((a) => a.taskId !== task.task_id) : state.approvals;
  return { ...state, tasks, approvals };
}

export function hubEvent(state: DispatchState, event: { id?: unknown; hook_event_type?: unknown; payload?: unknown }): DispatchState {
  const p = record(event.payload);
  switch (event.hook_event_type) {
    case 'hitl.requested': {
      const eventId = Number(event.id);
      if (!Number.isFinite(eventId) || state.approvals.some((a) => a.eventId === eventId)) return state;
      const approval: Approval = {
        eventId,
        taskId: textOf(p.task_id) ?? '',
        title: textOf(p.title) ?? textOf(p.task_id) ?? 'Approval required',
        vmId: textOf(p.vm_id),
        message: textOf(p.message),
      };
      return { ...state, approvals: [approval, ...state.approvals] };
    }
    case 'goal.complete':
    case 'goal.failed': {
      const id = textOf(p.goal_id);
      if (!id) return state;
      const status = event.hook_event_type === 'goal.complete' ? 'complete' : 'failed';
      return { ...state, goals: state.goals.map((g) => (g.goal_id === id ? { ...g, status } : g)) };
    }
    case 'task.progress': {
      const id = textOf(p.task_id);
      const said = textOf(p.message) ?? textOf(p.progress);
      if (!id || !said) return state;
      return { ...state, tasks: state.tasks.map((t) => (t.task_id === id ? { ...t, progress: said } : t)) };
    }
    default:
      return state;
  }
}

export const goalLimit = 5;

export function addGoal(state: DispatchState, goal: Goal): DispatchState {
  return { ...state, goals: [goal, ...state.goals].slice(0, goalLimit) };
}

export function removeApproval(state: DispatchState, eventId: number): DispatchState {
  return { ...state, approvals: state.approvals.filter((a) => a.eventId !== eventId) };
}

export interface PoolGroup {
  role: string;
  total: number;
  idle: number;
  busy: number;
}

export function poolGroups(workers: readonly Worker[]): PoolGroup[] {
  return roles.flatMap((role) => {
    const mine = workers.filter((w) => w.role === role);
    if (mine.length === 0) return [];
    const count = (s: string) => mine.filter((w) => w.status === s).length;
    return [{ role, total: mine.length, idle: count('idle'), busy: count('busy') }];
  });
}

const activeStatuses = new Set(['created', 'claimed', 'in_progress']);

export function splitTasks(tasks: readonly Task[]): { active: Task[]; done: Task[] } {
  return {
    active: tasks.filter((t) => activeStatuses.has(t.status)),
    done: tasks.filter((t) => !activeStatuses.has(t.status)).slice(0, 5),
  };
}

// The VM manager's answer: a list, or an object holding one under `vms`; anything else is none.
export function vmList(answer: unknown): Vm[] {
  const list = Array.isArray(answer) ? answer : record(answer).vms;
  return Array.isArray(list) ? (list.filter((v) => record(v).id !== undefined) as Vm[]) : [];
}

// A design file read as a data URL: what follows the first comma.
export const dataUrlBody = (url: string): string => (url.includes(',') ? url.slice(url.indexOf(',') + 1) : url);
