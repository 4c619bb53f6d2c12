// How the dispatch card's lists follow live hub events, and the figures it derives from them.
import { describe, expect, it } from 'vitest';
import {
  addGoal,
  ageText,
  emptyDispatch,
  hubEvent,
  poolGroups,
  polled,
  splitTasks,
  taskUpdate,
  vmList,
  workerUpdate,
  type DispatchState,
  type Goal,
  type Task,
  type Worker,
} from '../../../src/cards/dispatch/dispatchModel.ts';

const task = (task_id: string, status: string, fields: Partial<Task> = {}): Task => ({ task_id, status, updated_at: 0, ...fields });
const worker = (vm_id: string, role: string, status: string): Worker => ({ vm_id, role, status, last_seen: 0 });
const goal = (goal_id: string, status: Goal['status'] = 'pending'): Goal => ({ goal_id, text: goal_id, submittedAt: 0, status });
const hitl = (id: number, payload: Record<string, unknown>) => ({ id, hook_event_type: 'hitl.requested', payload });
const state = (fields: Partial<DispatchState>): DispatchState => ({ ...emptyDispatch, ...fields });

describe('approval requests', () => {
  it.each([
    ['everything given', { task_id: 't1', title: 'Merge?', vm_id: 'vm-g', message: 'diff ready' }, { taskId: 't1', title: 'Merge?', vmId: 'vm-g', message: 'diff ready' }],
    ['no title: the task id', { task_id: 42 }, { taskId: '42', title: '42', vmId: undefined, message: undefined }],
    ['nothing', {}, { taskId: '', title: 'Approval required', vmId: undefined, message: undefined }],
  ])('%s', (_, payload, approval) => {
    expect(hubEvent(emptyDispatch, hitl(7, payload)).approvals).toEqual([{ eventId: 7, ...approval }]);
  });

  it('come newest first, and the same event twice gives one', () => {
    let s = hubEvent(emptyDispatch, hitl(1, { task_id: 'a' }));
    s = hubEvent(s, hitl(2, { task_id: 'b' }));
    s = hubEvent(s, hitl(1, { task_id: 'a' }));
    expect(s.approvals.map((a) => a.eventId)).toEqual([2, 1]);
  });

  it.each([
    ['approved', ['b']],
    ['rejected', ['b']],
    ['complete', ['a', 'b', 'a']],
  ])('a task update to "%s" leaves approvals %j', (status, left) => {
    let s = [hitl(1, { task_id: 'a' }), hitl(2, { task_id: 'b' }), hitl(3, { task_id: 'a' })].reduce(hubEvent, emptyDispatch);
    s = taskUpdate(s, task('a', status));
    expect(s.approvals.map((a) => a.taskId).reverse()).toEqual(left);
  });
});

describe('goals', () => {
  it.each([
    ['goal.complete', 'g2', ['pending', 'complete']],
    ['goal.failed', 'g2', ['pending', 'failed']],
    ['goal.complete', 'unknown', ['pending', 'pending']],
    ['goal.complete', '', ['pending', 'pending']],
  ])('%s for %s', (type, goal_id, statuses) => {
    const s = hubEvent(state({ goals: [goal('g1'), goal('g2')] }), { hook_event_type: type, payload: { goal_id } });
    expect(s.goals.map((g) => g.status)).toEqual(statuses);
  });

  it('keeps the five newest', () => {
    const s = ['1', '2', '3', '4', '5', '6'].reduce((acc, id) => addGoal(acc, goal(id)), emptyDispatch);
    expect(s.goals.map((g) => g.goal_id)).toEqual(['6', '5', '4', '3', '2']);
  });
});

it.each([
  ['a message', { task_id: 't1', message: 'tests pass', progress: '90%' }, 'tests pass'],
  ['a progress', { task_id: 't1', progress: '90%' }, '90%'],
  ['no text', { task_id: 't1' }, undefined],
  ['another task', { task_id: 't9', message: 'x' }, undefined],
])('task.progress with %s', (_, payload, progress) => {
  const s = hubEvent(state({ tasks: [task('t1', 'in_progress')] }), { hook_event_type: 'task.progress', payload });
  expect(s.tasks[0].progress).toBe(progress);
});

it('keeps a task’s progress when the hub’s next update or poll of it replaces the record', () => {
  let s = hubEvent(state({ tasks: [task('t1', 'claimed'), task('t2', 'claimed')] }), { hook_event_type: 'task.progress', payload: { task_id: 't1', message: 'half' } });
  s = taskUpdate(s, task('t1', 'in_progress'));
  expect(s.tasks.map((t) => [t.status, t.progress])).toEqual([['in_progress', 'half'], ['claimed', undefined]]);
  s = polled(s, [], [task('t2', 'complete'), task('t1', 'complete')]);
  expect(s.tasks.map((t) => [t.task_id, t.progress])).toEqual([['t2', undefined], ['t1', 'half']]);
});

it('replaces workers and tasks by id, appending new workers and putting new tasks first', () => {
  let s = state({ workers: [worker('a', 'worker', 'idle')], tasks: [task('t1', 'created')] });
  s = workerUpdate(s, worker('b', 'scout', 'busy'));
  s = workerUpdate(s, worker('a', 'worker', 'busy'));
  s = taskUpdate(s, task('t2', 'claimed'));
  s = taskUpdate(s, task('t1', 'complete'));
  expect(s.workers.map((w) => `${w.vm_id}:${w.status}`)).toEqual(['a:busy', 'b:busy']);
  expect(s.tasks.map((t) => `${t.task_id}:${t.status}`)).toEqual(['t2:claimed', 't1:complete']);
});

it('groups the pool by the four roles in their order, leaving other roles out', () => {
  const workers = [
    worker('1', 'worker', 'idle'),
    worker('2', 'worker', 'busy'),
    worker('3', 'guard', 'offline'),
    worker('4', 'painter', 'idle'),
    worker('5', 'queen', 'idle'),
  ];
  expect(poolGroups(workers)).toEqual([
    { role: 'queen', total: 1, idle: 1, busy: 0 },
    { role: 'worker', total: 2, idle: 1, busy: 1 },
    { role: 'guard', total: 1, idle: 0, busy: 0 },
  ]);
  expect(poolGroups([worker('4', 'painter', 'idle')])).toEqual([]);
});

it('splits active tasks from the five most recent others', () => {
  const statuses = ['created', 'merged', 'claimed', 'complete', 'approved', 'rejected', 'in_progress', 'odd', 'complete'];
  const { active, done } = splitTasks(statuses.map((s, i) => task(String(i), s)));
  expect(active.map((t) => t.status)).toEqual(['created', 'claimed', 'in_progress']);
  expect(done.map((t) => t.task_id)).toEqual(['1', '3', '4', '5', '7']);
});

it.each([
  ['a list', [{ id: 'v1' }], ['v1']],
  ['an object with vms', { vms: [{ id: 'v1' }, { id: 'v2' }] }, ['v1', 'v2']],
  ['an object without', { machines: [{ id: 'v1' }] }, []],
  ['null', null, []],
  ['a text', 'vms', []],
])('a machine list answered as %s', (_, answer, ids) => {
  expect(vmList(answer).map((v) => v.id)).toEqual(ids);
});

it.each([
  [4999, 'now'],
  [5000, '5s'],
  [59_999, '59s'],
  [60_000, '1m'],
  [3_599_999, '59m'],
  [7_200_000, '2h'],
])('an age of %i ms is "%s"', (age, text) => {
  expect(ageText(1_000_000_000 - age, 1_000_000_000)).toBe(text);
});
