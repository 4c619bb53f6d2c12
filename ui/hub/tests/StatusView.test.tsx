import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { StatusView } from '../src/views/StatusView.tsx';
import { commands, resetCommands } from './bridge-double.ts';
import { moduleStat, now, task, worker } from './fixtures.ts';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).hubInvoke }));

const stats = vi.fn();
const workers = vi.fn();
const tasks = vi.fn();

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(now);
  stats.mockReset().mockResolvedValue([]);
  workers.mockReset().mockResolvedValue([]);
  tasks.mockReset().mockResolvedValue([]);
  resetCommands({ get_module_stats: stats, get_drovel_workers: workers, get_drovel_tasks: tasks });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const rows = () => screen.queryAllByTestId('module-row');

it('polls its three commands at once and every 5 seconds, and stops when it goes', async () => {
  const { unmount } = render(<StatusView />);
  await elapse();
  expect([stats, workers, tasks].map((f) => f.mock.calls.length)).toEqual([1, 1, 1]);
  expect(workers).toHaveBeenCalledWith({ all: true });
  await elapse(4_999);
  expect(stats).toHaveBeenCalledTimes(1);
  await elapse(1);
  expect([stats, workers, tasks].map((f) => f.mock.calls.length)).toEqual([2, 2, 2]);
  unmount();
  await elapse(20_000);
  expect([stats, workers, tasks].map((f) => f.mock.calls.length)).toEqual([2, 2, 2]);
});

it('keeps what it shows when a poll fails, and keeps both lists when either fails', async () => {
  stats.mockResolvedValueOnce([moduleStat({ name: 'Lockmere' })]).mockRejectedValue('events API: refused');
  workers.mockResolvedValueOnce([worker({})]).mockResolvedValue([]);
  tasks.mockResolvedValueOnce([task({})]).mockRejectedValue('drovel: 500');
  render(<StatusView />);
  await elapse();
  await elapse(5_000);
  expect(rows()).toHaveLength(1);
  expect(screen.getAllByTestId('swarm-worker')).toHaveLength(1);
  expect(screen.getAllByTestId('swarm-task')).toHaveLength(1);
});

it.each([
  { name: 'traffic 10 s ago', over: { event_count: 1234, last_rx_ms: now - 10_000 }, lamp: 'blink', count: (1234).toLocaleString(), when: '10s ago' },
  { name: 'traffic 31 s ago', over: { event_count: 4, last_rx_ms: now - 31_000 }, lamp: 'dim', count: '4', when: '31s ago' },
  { name: 'no events', over: {}, lamp: 'dark', count: '—', when: '—' },
])('reads a module with $name', async ({ over, lamp, count, when }) => {
  stats.mockResolvedValue([moduleStat(over)]);
  render(<StatusView />);
  await elapse();
  const row = rows()[0];
  const rx = row.querySelector('.lamp-green')!;
  expect(rx.getAttribute('data-state')).toBe(lamp);
  expect(rx.getAttribute('title')).toBe(`RX: ${over.event_count ?? 0} events`);
  expect(row.querySelector('.count')!.textContent).toBe(count);
  expect(row.querySelector('.when')!.textContent).toBe(when);
});

it('moves relative times on every second without calling anything', async () => {
  stats.mockResolvedValue([moduleStat({ event_count: 1, last_rx_ms: now - 28_000 })]);
  render(<StatusView />);
  await elapse();
  expect(rows()[0].querySelector('.when')!.textContent).toBe('28s ago');
  await elapse(3_000);
  expect(rows()[0].querySelector('.when')!.textContent).toBe('31s ago');
  expect(rows()[0].querySelector('.lamp-green')!.getAttribute('data-state')).toBe('dim');
  expect(stats).toHaveBeenCalledTimes(1);
});

it('colours health, lamps registration and offers Configure on the Claude Code row only', async () => {
  stats.mockResolvedValue([
    moduleStat({ name: 'Lockmere', health: 'unknown', is_registered: true }),
    moduleStat({ name: 'Claude Code', health: 'idle', detail: 'hooks' }),
  ]);
  render(<StatusView />);
  await elapse();
  const [lockmere, claude] = rows();
  expect(lockmere.querySelector('.dot')!.getAttribute('data-tone')).toBe('gray');
  expect(lockmere.querySelector('.lamp-blue')!.getAttribute('title')).toBe('Registered with hub');
  expect(claude.querySelector('.lamp-blue')!.getAttribute('title')).toBe('Not registered');
  expect(claude.querySelector('.detail')!.textContent).toBe('hooks');
  expect(screen.getAllByRole('button', { name: 'Configure' })).toHaveLength(1);
  expect(claude.querySelector('button')).not.toBeNull();
});

it.each([
  { name: 'succeeds', answer: () => Promise.resolve('Claude Code hooks installed'), cls: 'message-ok', text: 'Claude Code hooks installed' },
  { name: 'fails', answer: () => Promise.reject('write ~/.claude/settings.json: denied'), cls: 'message-fail', text: 'write ~/.claude/settings.json: denied' },
])('Configure shows its text when the command $name', async ({ answer, cls, text }) => {
  stats.mockResolvedValue([moduleStat({ name: 'Claude Code' })]);
  let settle!: () => void;
  commands.configure_claude_code = () => new Promise<void>((r) => (settle = r)).then(answer);
  render(<StatusView />);
  await elapse();
  fireEvent.click(screen.getByRole('button', { name: 'Configure' }));
  const button = rows()[0].querySelector('button')!;
  expect([button.textContent, button.disabled]).toEqual(['…', true]);
  settle();
  await elapse();
  expect(screen.getByRole('status').className).toContain(cls);
  expect(screen.getByRole('status').textContent).toBe(text);
  expect([button.textContent, button.disabled]).toEqual(['Configure', false]);
});

it.each([
  { name: 'no workers', list: [], summary: '0/0 workers  · 0 active tasks', tone: 'gray' },
  {
    name: 'idle, busy and offline workers',
    list: [worker({ vm_id: 'a' }), worker({ vm_id: 'b', status: 'busy', task_id: 't1', model: 'opus' }), worker({ vm_id: 'c', status: 'offline' })],
    summary: '2/3 workers  · 2 active tasks',
    tone: 'yellow',
  },
  { name: 'idle workers only', list: [worker({ vm_id: 'a' })], summary: '1/1 workers  · 2 active tasks', tone: 'green' },
])('sums up the swarm with $name', async ({ list, summary, tone }) => {
  workers.mockResolvedValue(list);
  tasks.mockResolvedValue(
    list.length === 0
      ? []
      : [task({ task_id: 'abcdefghij', title: '' }), task({ task_id: 'x2', status: 'in_progress' }), task({ task_id: 'x3', status: 'complete' })],
  );
  render(<StatusView />);
  await elapse();
  const line = screen.getByTestId('swarm-summary');
  expect(line.textContent).toBe(summary);
  expect(line.querySelector('.dot')!.getAttribute('data-tone')).toBe(tone);
  if (list.length === 0) {
    expect(screen.getByText('No workers registered')).toBeTruthy();
    return;
  }
  // Listed by the first 8 characters of its id when untitled; the finished one is not listed.
  expect(screen.getAllByTestId('swarm-task').map((r) => r.querySelector('.grow')!.textContent)).toEqual(['abcdefgh', 'Build it']);
  expect(screen.getAllByTestId('swarm-task').map((r) => r.querySelector('.dot')!.getAttribute('data-tone'))).toEqual(['gray', 'yellow']);
});

it('shows a worker by role sign and id, its model or role, and whether it is busy', async () => {
  workers.mockResolvedValue([worker({ vm_id: 'q1', role: 'queen', model: 'opus', task_id: 't' }), worker({ vm_id: 'x', role: 'other' })]);
  render(<StatusView />);
  await elapse();
  const cells = screen.getAllByTestId('swarm-worker').map((r) => [...r.querySelectorAll('span:not(.dot)')].map((s) => s.textContent));
  expect(cells).toEqual([
    ['♛ q1', 'opus · busy', 'now'],
    [' x', 'other', 'now'],
  ]);
});
