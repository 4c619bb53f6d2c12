import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { ConnectModal } from '../src/connect/ConnectModal.tsx';
import type { McpClientInfo } from '../src/commands.ts';

// The bridge replaced at the module boundary: each command answers through `answers`, and the
// listeners the modal subscribes are kept so a test can emit to them.
const calls: [string, unknown][] = [];
let answers: Record<string, (args?: unknown) => Promise<unknown>>;
const listeners = new Map<string, Set<() => void>>();

vi.mock('../src/commands.ts', () => ({
  invoke: (command: string, args?: unknown) => {
    calls.push([command, args]);
    return answers[command](args);
  },
  listen: (event: string, handler: () => void) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event)!.add(handler);
    return Promise.resolve(() => listeners.get(event)!.delete(handler));
  },
}));

const emit = (event: string) => act(() => listeners.get(event)?.forEach((h) => h()));
const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

const client = (id: string, name: string, installed: boolean, configured: boolean): McpClientInfo => ({
  id,
  name,
  icon: '•',
  config_path: `/home/ann/.${id}/mcp.json`,
  app_installed: installed,
  configured,
});

let clients: McpClientInfo[];

beforeEach(() => {
  vi.useFakeTimers();
  calls.length = 0;
  listeners.clear();
  clients = [client('claude-code', 'Claude Code', true, false), client('cursor', 'Cursor', false, false)];
  answers = {
    detect_mcp_clients: () => Promise.resolve(clients.map((c) => ({ ...c }))),
    configure_mcp_client: (args) => {
      const id = (args as { clientId: string }).clientId;
      clients = clients.map((c) => (c.id === id ? { ...c, configured: true } : c));
      return Promise.resolve(null);
    },
    remove_mcp_client: () => Promise.resolve(null),
    hub_get_status: () => Promise.reject('Pellmoor not configured'),
    hub_check_health: () => Promise.resolve({ online: false, error: 'Pellmoor not configured' }),
    hub_reimport_config: () => Promise.resolve('abcd…'),
  };
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const rowOf = (name: string) => screen.getByText(name).closest('.client-row') as HTMLElement;
const lamp = (label: string) => screen.getByText(label).closest('.lamp')!.getAttribute('data-lit');

it('detects, then lists installed clients with Add and the others dimmed under "Not installed"', async () => {
  render(<ConnectModal onClose={() => {}} />);
  expect(screen.getByText('Detecting clients…')).toBeTruthy();
  await elapse();
  expect(screen.queryByText('Detecting clients…')).toBeNull();
  expect(rowOf('Claude Code').textContent).toContain('Not configured');
  expect(rowOf('Claude Code').querySelector('button')?.textContent).toBe('Add');
  expect(screen.getByText('Not installed', { selector: 'h3' })).toBeTruthy();
  expect(rowOf('Cursor').querySelector('button')).toBeNull();
  expect(rowOf('Cursor').style.opacity).toBe('0.45');
  expect(screen.queryByText('Restart your AI tool')).toBeNull();
});

it('adds with the row id, detects again and shows the path from "~", Connected, Remove and the restart note', async () => {
  const configure = answers.configure_mcp_client;
  let finish!: () => void;
  answers.configure_mcp_client = (args) => new Promise((res) => (finish = () => res(configure(args))));
  render(<ConnectModal onClose={() => {}} />);
  await elapse();
  fireEvent.click(screen.getByText('Add'));
  await elapse();
  const adding = screen.getByText('Adding…') as HTMLButtonElement;
  expect(adding.disabled).toBe(true);
  finish();
  await elapse();
  expect(calls.filter(([c]) => c !== 'hub_get_status' && c !== 'hub_check_health')).toEqual([
    ['detect_mcp_clients', undefined],
    ['configure_mcp_client', { clientId: 'claude-code' }],
    ['detect_mcp_clients', undefined],
  ]);
  const row = rowOf('Claude Code');
  expect(row.querySelector('.subtitle')?.textContent).toBe('~/.claude-code/mcp.json');
  expect(row.textContent).toContain('Connected');
  expect(row.querySelector('button')?.textContent).toBe('Remove');
  expect(screen.getByText('Restart your AI tool')).toBeTruthy();
});

it.each([
  { action: 'Add', configured: false, command: 'configure_mcp_client' },
  { action: 'Remove', configured: true, command: 'remove_mcp_client' },
])('a failed $action shows the back end text and leaves the row as it was', async ({ action, configured, command }) => {
  clients[0].configured = configured;
  answers[command] = () => Promise.reject('Unknown client: claude-code');
  render(<ConnectModal onClose={() => {}} />);
  await elapse();
  fireEvent.click(screen.getByText(action));
  await elapse();
  expect(screen.getByRole('alert').textContent).toBe('Unknown client: claude-code');
  expect(rowOf('Claude Code').querySelector('button')?.textContent).toBe(action);
  expect(calls.filter(([c]) => c === 'detect_mcp_clients')).toHaveLength(1);
});

it('without a hub: offline, its reason in red, the not-configured text and no re-import', async () => {
  render(<ConnectModal onClose={() => {}} />);
  await elapse();
  expect(screen.getByText('offline')).toBeTruthy();
  expect(document.querySelector('.hub-error')?.textContent).toBe('Pellmoor not configured');
  expect(document.querySelector('.hub-missing')?.textContent).toBe(
    'Pellmoor not configured. Launch Pellmoor to generate credentials, then restart Lockmere.',
  );
  expect(screen.queryByText('Re-import client_config.json')).toBeNull();
  expect(lamp('CON')).toBe('false');
});

it('a failed health command reads "Command failed"; until it answers the state is "checking…"', async () => {
  let fail!: () => void;
  answers.hub_check_health = () => new Promise((_, rej) => (fail = () => rej('boom')));
  render(<ConnectModal onClose={() => {}} />);
  await elapse();
  expect(screen.getByText('checking…')).toBeTruthy();
  fail();
  await elapse();
  expect(document.querySelector('.hub-error')?.textContent).toBe('Command failed');
});

it('with the hub online: CON lit, its credentials, and a re-import that asks status and health again', async () => {
  const status = { configured: true, token_preview: 'abcd••••', api_url: 'https://10.0.0.1:5002', cert_path: '/c.crt' };
  answers.hub_get_status = () => Promise.resolve(status);
  answers.hub_check_health = () => Promise.resolve({ online: true, error: null });
  render(<ConnectModal onClose={() => {}} />);
  await elapse();
  expect(screen.getByText('online')).toBeTruthy();
  expect(lamp('CON')).toBe('true');
  expect([...document.querySelectorAll('.hub-value')].map((e) => e.textContent)).toEqual([
    'abcd••••',
    'https://10.0.0.1:5002',
    '/c.crt',
  ]);
  answers.hub_get_status = () => Promise.reject('Failed to connect to Pellmoor');
  fireEvent.click(screen.getByText('Re-import client_config.json'));
  await elapse();
  expect(calls.slice(-3).map(([c]) => c)).toEqual(['hub_reimport_config', 'hub_get_status', 'hub_check_health']);
  expect(screen.getByRole('alert').textContent).toBe('Failed to connect to Pellmoor');
});

it('each hub event lights its lamp for 220 ms from that event; a burst does not prolong the first', async () => {
  render(<ConnectModal onClose={() => {}} />);
  await elapse();
  emit('hub:tx');
  expect(lamp('TX')).toBe('true');
  expect(lamp('RX')).toBe('false');
  await elapse(100);
  emit('hub:tx');
  await elapse(119);
  expect(lamp('TX')).toBe('true');
  await elapse(1);
  expect(lamp('TX')).toBe('false');
  emit('hub:rx');
  expect(lamp('RX')).toBe('true');
  await elapse(220);
  expect(lamp('RX')).toBe('false');
});

it('closes from the ✕ and the overlay, and its subscriptions end with it', async () => {
  const onClose = vi.fn();
  const { container, unmount } = render(<ConnectModal onClose={onClose} />);
  await elapse();
  fireEvent.click(screen.getByRole('dialog'));
  expect(onClose).not.toHaveBeenCalled();
  fireEvent.click(screen.getByLabelText('Close'));
  fireEvent.click(container.querySelector('.overlay')!);
  expect(onClose).toHaveBeenCalledTimes(2);
  unmount();
  expect([...listeners.values()].every((s) => s.size === 0)).toBe(true);
});
