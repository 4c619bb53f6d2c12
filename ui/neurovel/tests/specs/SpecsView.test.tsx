import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { SpecsView } from '../../src/specs/SpecsView.tsx';
import type { Spec, Task } from '../../src/specs/commands.ts';

import { calls, callsOf, commands as answers, pending, resetBridge, type Pending } from '../bridge-double.ts';

vi.mock('../../src/specs/commands.ts', async () => ({ invoke: (await import('../bridge-double.ts')).invokeDouble }));

const task = (hash_id: string, status: string, over: Partial<Task> = {}): Task => ({
  id: `t-${hash_id}`,
  hash_id,
  title: `Task ${hash_id}`,
  status,
  priority: 3,
  ...over,
});
const spec = (hash_id: string, status = 'draft', over: Partial<Spec> = {}): Spec => ({
  id: `s-${hash_id}`,
  hash_id,
  title: `Spec ${hash_id}`,
  description: '',
  status,
  spec_type: 'feature',
  updated_at: '2026-01-05T12:00:00',
  ...over,
});

let errors: unknown[][];
beforeEach(() => {
  resetBridge({});
  errors = [];
  vi.spyOn(console, 'error').mockImplementation((...args) => void errors.push(args));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const settle = () => act(() => Promise.resolve());
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const buttons = (selector: string) => [...document.querySelectorAll(`${selector} button`)].map((b) => b.textContent);
const typeIn = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const rows = () => [...document.querySelectorAll('.spec-row')].map((row) => row.textContent);

async function listed(specs: Spec[], project = 'alpha') {
  answers.get_specs = () => Promise.resolve({ specs });
  render(<SpecsView />);
  typeIn('Enter project name...', project);
  await settle();
}

it('asks nothing until a project is typed, trims it, and sends the status only when filtered', async () => {
  answers.get_specs = () => Promise.resolve({ specs: [spec('ab12')] });
  render(<SpecsView />);
  expect(screen.getByText('Enter a project name to view specs.')).toBeTruthy();
  expect(screen.getByText('Select a spec to view details.')).toBeTruthy();
  typeIn('Enter project name...', '   ');
  expect(calls).toEqual([]);
  typeIn('Enter project name...', '  alpha ');
  await settle();
  fireEvent.change(screen.getByRole('combobox'), { target: { value: 'active' } });
  await settle();
  expect(callsOf('get_specs')).toEqual([{ project: 'alpha' }, { project: 'alpha', status: 'active' }]);
  expect(rows()).toEqual(['Spec ab12ab12DRAFTFEATUREJan 5']);
});

it.each([
  ['a failure', () => Promise.reject('server down')],
  ['an error body without its list', () => Promise.resolve({ error: 'bad project' })],
])('counts %s as an empty list with a console text', async (_, reply) => {
  answers.get_specs = reply;
  render(<SpecsView />);
  typeIn('Enter project name...', 'alpha');
  await settle();
  expect(screen.getByText('No specs found for this project.')).toBeTruthy();
  expect(errors[0][0]).toBe('Failed to fetch specs:');
});

it.each([
  ['draft', ['Mark Active']],
  ['active', ['Mark Complete', 'Archive']],
  ['complete', ['Archive']],
  ['archived', []],
  ['odd', []],
])('a %s spec offers %j', async (status, moves) => {
  answers.get_spec = () => Promise.resolve(spec('ab12', status, { tasks: [] }));
  await listed([spec('ab12', status)]);
  fireEvent.click(document.querySelector('.spec-row')!);
  await settle();
  expect(buttons('.spec-moves')).toEqual(moves);
});

it('moves a spec, then reloads the detail and the list; a failed move reloads nothing', async () => {
  let current = 'draft';
  answers.get_spec = () => Promise.resolve(spec('ab12', current, { tasks: [] }));
  answers.update_spec_status_cmd = (args) => ((current = args!.status as string), Promise.resolve(null));
  await listed([spec('ab12')]);
  fireEvent.click(document.querySelector('.spec-row')!);
  await settle();
  fireEvent.click(button('Mark Active'));
  await settle();
  await settle();
  expect(callsOf('update_spec_status_cmd')).toEqual([{ specId: 'ab12', status: 'active' }]);
  expect(buttons('.spec-moves')).toEqual(['Mark Complete', 'Archive']);
  expect(callsOf('get_specs')).toHaveLength(2);

  answers.update_spec_status_cmd = () => Promise.reject('locked');
  fireEvent.click(button('Archive'));
  await settle();
  expect(errors.map((e) => e[0])).toEqual(['Failed to update spec:']);
  expect(callsOf('get_spec')).toHaveLength(2);
  expect(callsOf('get_specs')).toHaveLength(2);
});

it('draws each task state, counts the completed ones and offers Complete only to open tasks', async () => {
  const tasks = [
    task('t1', 'complete'),
    task('t2', 'cancelled'),
    task('t3', 'pending', { blocked_by: ['t9', 't8'], priority: 1 }),
    task('t4', 'in_progress', { blocked_by: ['t1'] }),
    task('t5', 'in_progress', { blocked_by: [] }),
    task('t6', 'pending', { blocked_by: null }),
  ];
  answers.get_spec = () => Promise.resolve(spec('ab12', 'active', { tasks }));
  await listed([spec('ab12')]);
  fireEvent.click(document.querySelector('.spec-row')!);
  await settle();
  const drawn = [...document.querySelectorAll('.task-row')].map((row) => [
    row.querySelector('.task-icon')!.getAttribute('title'),
    row.querySelector('.task-icon')!.textContent,
    row.querySelector('.task-blocked')?.textContent ?? null,
    row.querySelector('.task-complete') !== null,
  ]);
  expect(drawn).toEqual([
    ['Complete', '✓', null, false],
    ['Cancelled', '—', null, false],
    ['Blocked', '●', 'Blocked by: t9, t8', true],
    ['Blocked', '●', 'Blocked by: t1', true],
    ['In Progress', '▶', null, true],
    ['Ready', '●', null, true],
  ]);
  expect(document.querySelector('.tasks-count')!.textContent).toBe(' 1/6');
  expect(document.querySelector('.task-row .priority-badge')!.textContent).toBe('P3');

  answers.complete_task_cmd = () => Promise.resolve(null);
  fireEvent.click(document.querySelectorAll('.task-complete')[0]);
  await settle();
  await settle();
  expect(callsOf('complete_task_cmd')).toEqual([{ taskId: 't3', notes: '' }]);
  expect(callsOf('get_spec')).toHaveLength(2);
});

it('a spec without tasks shows no count and no Blocks choice; a failed detail keeps the row with no tasks', async () => {
  answers.get_spec = () => Promise.resolve(spec('ab12', 'draft', { tasks: [] }));
  await listed([spec('ab12'), spec('cd34', 'active', { title: 'Second' })]);
  fireEvent.click(document.querySelector('.spec-row')!);
  await settle();
  fireEvent.click(button('Add Task'));
  expect(screen.getByText('No tasks yet.')).toBeTruthy();
  expect(document.querySelector('.tasks-count')).toBeNull();
  expect(screen.queryByText('Blocks (this task blocks...)')).toBeNull();

  answers.get_spec = () => Promise.reject('gone');
  fireEvent.click(document.querySelectorAll('.spec-row')[1]);
  await settle();
  expect(document.querySelector('.spec-detail-title')!.textContent).toBe('Second cd34');
  expect(document.querySelector('.spec-row.selected')!.textContent).toContain('Second');
  expect(errors[0][0]).toBe('Failed to fetch spec detail:');
  // The form belongs to the page: still open after opening another spec.
  expect(button('Cancel')).toBeTruthy();
});

it('adds a task with trimmed texts, its priority and blocks; a failure keeps the form', async () => {
  const tasks = [task('t1', 'pending'), task('t2', 'pending')];
  answers.get_spec = () => Promise.resolve(spec('ab12', 'active', { tasks }));
  await listed([spec('ab12')]);
  fireEvent.click(document.querySelector('.spec-row')!);
  await settle();
  fireEvent.click(button('Add Task'));
  expect(button('Add').disabled).toBe(true);
  typeIn('Task title', '  ');
  expect(button('Add').disabled).toBe(true);
  typeIn('Task title', ' Write it ');
  typeIn('Description (optional)', ' why ');
  const [priority, blocks] = document.querySelectorAll('.task-form select') as NodeListOf<HTMLSelectElement>;
  expect(priority.value).toBe('3');
  fireEvent.change(priority, { target: { value: '1' } });
  blocks.options[1].selected = true;
  fireEvent.change(blocks);
  expect([...blocks.options].map((o) => o.textContent)).toEqual(['t1 - Task t1', 't2 - Task t2']);

  answers.add_task = () => Promise.reject('full');
  fireEvent.click(button('Add'));
  await settle();
  expect(errors[0][0]).toBe('Failed to add task:');
  expect((screen.getByPlaceholderText('Task title') as HTMLInputElement).value).toBe(' Write it ');

  answers.add_task = () => Promise.resolve(null);
  fireEvent.click(button('Add'));
  await settle();
  await settle();
  expect(callsOf('add_task')[1]).toEqual({ specId: 'ab12', title: 'Write it', description: 'why', priority: 1, blocks: ['t2'] });
  expect(screen.queryByPlaceholderText('Task title')).toBeNull();
  fireEvent.click(button('Add Task'));
  expect((screen.getByPlaceholderText('Task title') as HTMLInputElement).value).toBe('');
});

it.each([
  ['', 'beta', ['beta'], 'beta'],
  ['beta', 'beta', ['beta', 'beta'], 'beta'],
  ['alpha', 'beta', ['alpha'], 'alpha'],
])('listing %j, a spec created for %j fetches %j', async (listedProject, created, fetched, shown) => {
  answers.get_specs = () => Promise.resolve({ specs: [] });
  answers.create_spec = () => Promise.resolve(null);
  render(<SpecsView />);
  if (listedProject) typeIn('Enter project name...', listedProject);
  await settle();
  fireEvent.click(button('New Spec'));
  const create = button('Create Spec');
  typeIn('Spec title', ' T ');
  typeIn('Project name', '  ');
  expect(create.disabled).toBe(true);
  typeIn('Project name', ` ${created} `);
  expect(create.disabled).toBe(false);
  fireEvent.click(create);
  await settle();
  await settle();
  expect(callsOf('create_spec')).toEqual([{ title: 'T', description: '', project: created, specType: 'feature' }]);
  expect(callsOf('get_specs').map((args) => args!.project)).toEqual(fetched);
  expect((screen.getByPlaceholderText('Enter project name...') as HTMLInputElement).value).toBe(shown);
  expect(screen.queryByRole('dialog')).toBeNull();
  fireEvent.click(button('New Spec'));
  expect((screen.getByPlaceholderText('Spec title') as HTMLInputElement).value).toBe('');
  expect((screen.getByPlaceholderText('Project name') as HTMLInputElement).value).toBe(` ${created} `);
});

it('a failed create keeps the form open; Cancel and the overlay close it keeping the fields', async () => {
  answers.create_spec = () => Promise.reject('no');
  render(<SpecsView />);
  fireEvent.click(button('New Spec'));
  typeIn('Spec title', 'T');
  typeIn('Project name', 'p');
  fireEvent.click(button('Create Spec'));
  await settle();
  expect(errors[0][0]).toBe('Failed to create spec:');
  expect(screen.getByRole('dialog')).toBeTruthy();
  fireEvent.click(document.querySelector('.spec-dialog')!);
  expect(screen.getByRole('dialog')).toBeTruthy();
  fireEvent.click(document.querySelector('.spec-overlay')!);
  expect(screen.queryByRole('dialog')).toBeNull();
  fireEvent.click(button('New Spec'));
  expect((screen.getByPlaceholderText('Spec title') as HTMLInputElement).value).toBe('T');
});

it('shows the latest fetch only, whatever order the replies come back in', async () => {
  const replies: Pending<unknown>[] = [];
  answers.get_specs = () => {
    const reply = pending<unknown>();
    replies.push(reply);
    return reply.promise;
  };
  render(<SpecsView />);
  typeIn('Enter project name...', 'al');
  typeIn('Enter project name...', 'alpha');
  replies[1].resolve({ specs: [spec('new1')] });
  await settle();
  replies[0].resolve({ specs: [spec('old1')] });
  await settle();
  expect(rows()).toEqual(['Spec new1new1DRAFTFEATUREJan 5']);
  expect(document.querySelector('.spec-spinner')).toBeNull();
});

// The server's failure as the body {"error": ...} that the commands pass through: a failure shown
// where it happened, never taken for the answer asked for.
const errorBody = (text: string) => () => Promise.resolve({ error: text });

it('an error body for a spec opened shows in the detail panel, the row kept and the page drawn', async () => {
  answers.get_spec = errorBody('database unavailable');
  await listed([spec('ab12', 'active', { title: 'Kept' })]);
  fireEvent.click(document.querySelector('.spec-row')!);
  await settle();
  expect(screen.getByRole('alert').textContent).toBe('Could not load the spec: database unavailable');
  expect(document.querySelector('.spec-detail-title')!.textContent).toBe('Kept ab12');
  expect(errors[0][0]).toBe('Failed to fetch spec detail:');

  answers.get_spec = () => Promise.resolve(spec('ab12', 'active', { title: 'Kept', tasks: [] }));
  fireEvent.click(document.querySelector('.spec-row')!);
  await settle();
  expect(screen.queryByRole('alert')).toBeNull();
});

it('an error body for a spec created keeps the dialog with its fields and says why', async () => {
  answers.get_specs = () => Promise.resolve({ specs: [] });
  answers.create_spec = errorBody('database unavailable');
  render(<SpecsView />);
  fireEvent.click(button('New Spec'));
  typeIn('Spec title', 'Kept');
  typeIn('Project name', 'alpha');
  fireEvent.click(button('Create Spec'));
  await settle();
  expect(screen.getByRole('dialog')).toBeTruthy();
  expect(screen.getByRole('alert').textContent).toBe('The spec was not created: database unavailable');
  expect((screen.getByPlaceholderText('Spec title') as HTMLInputElement).value).toBe('Kept');
  expect(callsOf('get_specs')).toEqual([]);
});

it.each([
  { name: 'a move', command: 'update_spec_status_cmd', act: () => fireEvent.click(button('Archive')), says: 'The status was not changed' },
  { name: 'a completion', command: 'complete_task_cmd', act: () => fireEvent.click(button('Complete')), says: 'The task was not completed' },
  {
    name: 'a new task',
    command: 'add_task',
    act: () => {
      fireEvent.click(button('Add Task'));
      typeIn('Task title', 'T');
      fireEvent.click(button('Add'));
    },
    says: 'The task was not added',
  },
])('an error body for $name is shown in the detail panel and reloads nothing', async ({ command, act: step, says }) => {
  answers.get_spec = () => Promise.resolve(spec('ab12', 'active', { tasks: [task('t1', 'pending')] }));
  answers[command] = errorBody('database unavailable');
  await listed([spec('ab12', 'active')]);
  fireEvent.click(document.querySelector('.spec-row')!);
  await settle();
  step();
  await settle();
  expect(screen.getByRole('alert').textContent).toBe(`${says}: database unavailable`);
  expect(callsOf('get_spec')).toHaveLength(1);
});
