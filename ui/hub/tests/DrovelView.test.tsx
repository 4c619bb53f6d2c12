import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { DrovelView } from '../src/views/DrovelView.tsx';
import { pending, resetCommands } from './bridge-double.ts';
import { now, task, worker } from './fixtures.ts';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).hubInvoke }));

const workers = vi.fn();
const tasks = vi.fn();
const create = vi.fn();

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(now);
  workers.mockReset().mockResolvedValue([]);
  tasks.mockReset().mockResolvedValue(null);
  create.mockReset().mockResolvedValue({ task_id: 'new' });
  resetCommands({ get_drovel_workers: workers, get_drovel_tasks: tasks, create_drovel_task: create });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const pill = () => screen.getByTestId('reach-pill').textContent;
const createButton = () => screen.getByRole('button', { name: /^(Create|…)$/ }) as HTMLButtonElement;
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

it('reads "Checking…" and blocks Create until the first refresh answers', async () => {
  const first = pending<unknown>();
  workers.mockReturnValueOnce(first.promise);
  render(<DrovelView />);
  fireEvent.click(screen.getByRole('button', { name: '+ New Task' }));
  type('Title', 'Write docs');
  expect(pill()).toBe('Checking…');
  expect(createButton().disabled).toBe(true);
  first.resolve([]);
  await elapse();
  expect(pill()).toBe('Hub Connected');
  expect(createButton().disabled).toBe(false);
  expect(screen.getByText(/Workers join by POSTing to/).textContent).toContain('https://<hub>:4001/drovel/workers/heartbeat');
});

it('reports a failed refresh, keeps the lists, and clears the error once a refresh succeeds', async () => {
  workers.mockResolvedValueOnce([worker({})]).mockRejectedValueOnce('command get_drovel_workers failed: HTTP 502');
  render(<DrovelView />);
  await elapse();
  await elapse(5_000);
  expect(pill()).toBe('Hub Unreachable');
  const panel = screen.getByRole('alert');
  expect(panel.textContent).toContain('command get_drovel_workers failed: HTTP 502');
  expect(panel.textContent).toContain('https://localhost:4001/drovel/workers · https://localhost:4001/drovel/tasks');
  expect(screen.getAllByTestId('worker-card')).toHaveLength(1);
  fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
  await elapse();
  expect(workers).toHaveBeenCalledTimes(3);
  expect(screen.queryByRole('alert')).toBeNull();
  expect(pill()).toBe('Hub Connected');
  expect(screen.queryByText(/Workers join by POSTing/)).not.toBeNull();
});

it('hides the heartbeat hint while the hub is unreachable', async () => {
  workers.mockRejectedValue('down');
  render(<DrovelView />);
  await elapse();
  expect(screen.getByText('No workers registered.')).toBeTruthy();
  expect(screen.queryByText(/Workers join by POSTing/)).toBeNull();
});

it('groups the tasks: active ones, the first 20 finished ones, and neither for another status', async () => {
  const finished = Array.from({ length: 25 }, (_, i) => task({ task_id: `done-${i}`, title: '', status: i % 2 ? 'merged' : 'complete' }));
  tasks.mockResolvedValue([task({ task_id: 'a1', status: 'claimed' }), task({ task_id: 'u', status: 'unknown' }), ...finished]);
  render(<DrovelView />);
  await elapse();
  expect(screen.getByText('Active Tasks (1)')).toBeTruthy();
  expect(screen.getByText('Completed (20)')).toBeTruthy();
  const rows = screen.getAllByTestId('task-row');
  expect(rows).toHaveLength(21);
  expect(rows[1].querySelector('.status-badge')!.textContent).toBe('COMPLETE');
  expect(rows[20].textContent).toContain('done-19');
});

it('shows a worker card with the lines it has', async () => {
  workers.mockResolvedValue([
    worker({ vm_id: 'vm-a', status: 'busy', port: null, model: 'opus', task_id: '0123456789ab', role: 'scout' }),
    worker({ vm_id: 'vm-b', status: 'idle', model: null }),
  ]);
  render(<DrovelView />);
  await elapse();
  expect([...document.querySelectorAll('h2.caption')].map((h) => h.textContent)).toContain('Workers (2) 1 busy  · 1 idle');
  const [a, b] = screen.getAllByTestId('worker-card').map((c) => [...c.querySelectorAll('p, .badge')].map((e) => e.textContent));
  expect(a).toEqual(['◎ Scout', '10.0.0.5', 'opus', '→ 01234567…', 'now']);
  expect(b).toEqual(['⚙ Worker', '10.0.0.5:7000', 'now']);
});

it('creates a task with blank ids as null, empties the fields and refreshes half a second later', async () => {
  render(<DrovelView />);
  await elapse();
  fireEvent.click(screen.getByRole('button', { name: '+ New Task' }));
  type('Title', '  Write docs ');
  fireEvent.change(screen.getByLabelText('Role'), { target: { value: 'guard' } });
  type('vm_id (optional)', '  ');
  fireEvent.click(createButton());
  await elapse();
  expect(create).toHaveBeenCalledWith({ title: 'Write docs', role: 'guard', vmId: null, specId: null });
  expect(screen.getByRole('status').textContent).toBe('Task created');
  expect((screen.getByLabelText('Title') as HTMLInputElement).value).toBe('');
  expect((screen.getByLabelText('Role') as HTMLSelectElement).value).toBe('guard');
  await elapse(499);
  expect(workers).toHaveBeenCalledTimes(1);
  await elapse(1);
  expect(workers).toHaveBeenCalledTimes(2);
});

it('keeps what was typed when creation fails, and calls nothing for a blank title', async () => {
  create.mockRejectedValue('command create_drovel_task failed: HTTP 500');
  render(<DrovelView />);
  await elapse();
  fireEvent.click(screen.getByRole('button', { name: '+ New Task' }));
  type('Title', '   ');
  fireEvent.click(createButton());
  expect(create).not.toHaveBeenCalled();
  type('Title', 'Fix it');
  type('spec_id (optional)', 'spec-9');
  fireEvent.click(createButton());
  await elapse();
  expect(create).toHaveBeenCalledWith({ title: 'Fix it', role: 'worker', vmId: null, specId: 'spec-9' });
  expect(screen.getByRole('status').className).toContain('message-fail');
  expect((screen.getByLabelText('spec_id (optional)') as HTMLInputElement).value).toBe('spec-9');
  fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
  expect(screen.queryByTestId('create-form')).toBeNull();
});
