import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import type { ConnectionInfo } from '../src/commands.ts';
import { ConnectionsView } from '../src/views/ConnectionsView.tsx';
import { commands, pending, resetCommands } from './bridge-double.ts';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).hubInvoke }));

const tool = (name: string, status: string): ConnectionInfo => ({ tool: name, status, detail: `${name} detail` });
const statuses = vi.fn();

beforeEach(() => {
  vi.useFakeTimers();
  statuses
    .mockReset()
    .mockResolvedValue([
      tool('Claude Code', 'configured'),
      tool('Gemini CLI', 'not_configured'),
      tool('Codex CLI', 'not_detected'),
      tool('Cursor', 'coming_soon'),
    ]);
  resetCommands({ get_connection_statuses: statuses });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const card = (name: string) => screen.getAllByTestId('tool-card').find((c) => c.textContent!.includes(name))!;
const read = (c: HTMLElement) => ({
  label: c.querySelector('.status-label')!.textContent,
  button: c.querySelector('button')?.textContent ?? null,
  faded: c.classList.contains('faded'),
  badge: c.querySelector('.badge')?.textContent ?? null,
});

it('shows each status with its label and action', async () => {
  render(<ConnectionsView />);
  await elapse();
  expect(['Claude Code', 'Gemini CLI', 'Codex CLI', 'Cursor'].map((n) => read(card(n)))).toEqual([
    { label: 'Enabled', button: 'Disable', faded: false, badge: null },
    { label: 'Disabled', button: 'Enable', faded: false, badge: null },
    { label: 'Not installed', button: null, faded: false, badge: null },
    { label: 'Coming Soon', button: null, faded: true, badge: 'Soon' },
  ]);
  expect(card('Codex CLI').textContent).toContain('Install to enable');
});

it('shows a tool or status it does not know as it came, without a button', async () => {
  statuses.mockResolvedValue([tool('constructor', 'toString'), tool('Zed', 'not_configured')]);
  render(<ConnectionsView />);
  await elapse();
  expect(['constructor', 'Zed'].map((n) => read(card(n)))).toEqual([
    { label: 'toString', button: null, faded: false, badge: null },
    { label: 'Disabled', button: null, faded: false, badge: null },
  ]);
  expect(screen.queryAllByRole('status')).toHaveLength(0);
});

it('polls every 10 seconds, keeping the cards when a poll fails, and stops when it goes', async () => {
  const { unmount } = render(<ConnectionsView />);
  await elapse();
  statuses.mockRejectedValue('probe failed');
  await elapse(10_000);
  expect(statuses).toHaveBeenCalledTimes(2);
  expect(screen.getAllByTestId('tool-card')).toHaveLength(4);
  unmount();
  await elapse(30_000);
  expect(statuses).toHaveBeenCalledTimes(2);
});

it('enables a tool, shows its text and fetches the list again at once', async () => {
  commands.configure_gemini = vi.fn().mockResolvedValue('Gemini CLI telemetry configured');
  render(<ConnectionsView />);
  await elapse();
  statuses.mockResolvedValue([tool('Gemini CLI', 'configured')]);
  fireEvent.click(screen.getByRole('button', { name: 'Enable' }));
  await elapse();
  expect(commands.configure_gemini).toHaveBeenCalledTimes(1);
  expect(statuses).toHaveBeenCalledTimes(2);
  expect(read(card('Gemini CLI')).button).toBe('Disable');
  expect(card('Gemini CLI').querySelector('.message-ok')!.textContent).toBe('Gemini CLI telemetry configured');
});

it('runs two tools at once and drops both messages 5 seconds after the later one', async () => {
  const disable = pending<string>();
  commands.unconfigure_claude_code_conn = () => disable.promise;
  commands.configure_gemini = () => Promise.reject('write ~/.gemini/settings.json: denied');
  render(<ConnectionsView />);
  await elapse();
  fireEvent.click(screen.getByRole('button', { name: 'Disable' }));
  expect(read(card('Claude Code')).button).toBe('…');
  const enable = screen.getByRole('button', { name: 'Enable' }) as HTMLButtonElement;
  expect(enable.disabled).toBe(false);
  fireEvent.click(enable);
  await elapse();
  // A failure fetches nothing again.
  expect(statuses).toHaveBeenCalledTimes(1);
  expect(card('Gemini CLI').querySelector('.message-fail')!.textContent).toBe('write ~/.gemini/settings.json: denied');
  await elapse(3_000);
  disable.resolve('Claude Code relays removed');
  await elapse();
  await elapse(4_999);
  expect(screen.getAllByRole('status')).toHaveLength(2);
  await elapse(1);
  expect(screen.queryAllByRole('status')).toHaveLength(0);
});
