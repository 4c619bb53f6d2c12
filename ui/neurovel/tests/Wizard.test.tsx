import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { App } from '../src/App.tsx';
import { answer, callsOf, fail, pending, resetBridge, type Answer } from './bridge-double.ts';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).invokeDouble }));
vi.mock('@belmorix/bridge/app', async () => {
  const { invokeDouble } = await import('./bridge-double.ts');
  return { getVersion: () => invokeDouble('plugin:app|version') };
});

const marker = 'neurovel_setup_done';
// The app's page storage, which outlives the page: what was set is what is read.
let stored: unknown = null;
const storage = {
  page_storage_get: () => Promise.resolve(stored),
  page_storage_set: (args?: Record<string, unknown>) => ((stored = args!.value), Promise.resolve(null)),
};

beforeEach(() => {
  vi.useFakeTimers();
  stored = null;
  resetBridge({
    ...storage,
    'plugin:app|version': answer('1.0.10'),
    get_config: answer({ port: 8123, data_dir: '/data/nv' }),
    save_config: answer(null),
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const field = () => screen.getByLabelText('Data Directory') as HTMLInputElement;
const button = (name: string) => screen.queryByRole('button', { name });
const text = () => document.body.textContent ?? '';

async function toLoading(health: Answer) {
  resetBridge({
    ...storage,
    'plugin:app|version': answer('1.0.10'),
    get_config: answer({ port: 8123, data_dir: '/data/nv' }),
    save_config: answer(null),
    get_health: health,
  });
  const view = render(<App />);
  await settle();
  fireEvent.click(button('Continue')!);
  await settle();
  return view;
}

it.each([null, '', 'TRUE', '1', 'yes'])('shows the wizard in place of the frame for a marker of %s', async (value) => {
  stored = value;
  const { container } = render(<App />);
  await settle();
  expect(screen.getByRole('heading').textContent).toBe('Welcome to Neurovel');
  expect(container.querySelector('nav')).toBeNull();
  expect(container.querySelector('main')).toBeNull();
});

it.each([
  { name: 'the configuration answers', config: answer({ port: 8123, data_dir: '/data/nv' }), sent: { port: 8123, dataDir: '/data/nv' } },
  { name: 'its data directory is empty', config: answer({ port: 8123, data_dir: '' }), sent: { port: 8123, dataDir: '~/Neurovel' } },
  { name: 'the configuration fails', config: fail('no'), sent: { port: 8076, dataDir: '~/Neurovel' } },
  { name: 'it has not answered yet', config: () => new Promise(() => {}), sent: { port: 8076, dataDir: '~/Neurovel' } },
])('sends what it knows when $name', async ({ config, sent }) => {
  resetBridge({ ...storage, get_config: config, save_config: answer(null) });
  render(<App />);
  await settle();
  expect(field().value).toBe(sent.dataDir);
  fireEvent.click(button('Continue')!);
  await settle();
  expect(callsOf('save_config')).toEqual([sent]);
  expect(callsOf('get_config')).toHaveLength(1);
});

it.each([
  { typed: '', enabled: false, sent: null },
  { typed: '   ', enabled: false, sent: null },
  { typed: '  ~/mem  ', enabled: true, sent: '  ~/mem  ' },
])('keeps "Continue" for a directory that is not blank, sent as typed: "$typed"', async ({ typed, enabled, sent }) => {
  render(<App />);
  await settle();
  fireEvent.change(field(), { target: { value: typed } });
  expect((button('Continue') as HTMLButtonElement).disabled).toBe(!enabled);
  fireEvent.click(button('Continue')!);
  await settle();
  expect(callsOf('save_config').map((args) => args?.dataDir)).toEqual(sent === null ? [] : [sent]);
});

it('a directory typed before the configuration arrives is the one shown and sent', async () => {
  const config = pending<unknown>();
  resetBridge({ ...storage, get_config: () => config.promise, save_config: answer(null) });
  render(<App />);
  await settle();
  fireEvent.change(field(), { target: { value: '/srv/mine' } });
  config.resolve({ port: 8123, data_dir: '/data/nv' });
  await settle();
  expect(field().value).toBe('/srv/mine');
  fireEvent.click(button('Continue')!);
  await settle();
  expect(callsOf('save_config')).toEqual([{ port: 8123, dataDir: '/srv/mine' }]);
});

it('waits for the save to end, and goes on when it fails', async () => {
  const save = pending<unknown>();
  resetBridge({ ...storage, get_config: answer({ port: 8123, data_dir: '/d' }), save_config: () => save.promise });
  render(<App />);
  await settle();
  fireEvent.click(button('Continue')!);
  await settle();
  expect(button('Continue')).not.toBeNull();
  expect(callsOf('get_health')).toHaveLength(0);
  save.reject('disk full');
  await settle();
  expect(button('Continue')).toBeNull();
  expect(text()).toContain('Starting up… (0s)');
  expect(callsOf('get_health')).toHaveLength(1);
});

it('checks health at once and every 2 s, counting seconds; "Do it later" from 5 s, the error from 10 s', async () => {
  await toLoading(fail('connection refused'));
  expect(callsOf('get_health')).toHaveLength(1);
  await wait(4000);
  expect(callsOf('get_health')).toHaveLength(3);
  expect(text()).toContain('Starting up… (4s)');
  expect(button('Do it later')).toBeNull();
  await wait(1000);
  expect(button('Do it later')).not.toBeNull();
  await wait(2000);
  expect(text()).toContain('(7s)');
  expect(document.querySelector('.setup-error')).toBeNull();
  await wait(3000);
  expect(document.querySelector('.setup-error')?.textContent).toBe('connection refused');
});

it('gives way to the ready view once a check succeeds, after failures too, and no failure takes it back', async () => {
  let healthy = false;
  await toLoading(() => (healthy ? Promise.resolve({}) : Promise.reject('refused')));
  await wait(12000);
  expect(document.querySelector('.setup-error')).not.toBeNull();
  healthy = true;
  await wait(2000);
  expect(document.querySelector('.ready')?.textContent).toBe('Neurovel is ready!');
  expect(text()).toContain('Restart Claude Code to connect.');
  expect(document.querySelector('.loader')).toBeNull();
  healthy = false;
  await wait(4000);
  expect(button('Get Started')).not.toBeNull();
});

it('is ready at the first check, before "Do it later" would show', async () => {
  await toLoading(answer({ status: 'ok' }));
  expect(button('Get Started')).not.toBeNull();
  expect(button('Do it later')).toBeNull();
});

it.each(['Get Started', 'Do it later'])('ends for good with "%s": marker set, Status page, checks stopped', async (name) => {
  await toLoading(name === 'Get Started' ? answer({}) : fail('refused'));
  await wait(5000);
  fireEvent.click(button(name)!);
  expect(callsOf('page_storage_set')).toEqual([{ key: marker, value: 'true' }]);
  expect(screen.getByRole('button', { name: 'Status' }).className).toBe('active');
  const checks = callsOf('get_health').length;
  await wait(10000);
  expect(callsOf('get_health')).toHaveLength(checks);
  cleanup();
  const { container } = render(<App />);
  await settle();
  expect(container.querySelector('.setup')).toBeNull();
  expect(container.querySelector('nav')).not.toBeNull();
});
