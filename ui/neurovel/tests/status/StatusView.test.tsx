import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { StatusView } from '../../src/status/StatusView.tsx';
import { answer, callsOf, calls, fail, resetBridge, type Answer } from '../bridge-double.ts';

vi.mock('../../src/status/commands.ts', async () => ({ invoke: (await import('../bridge-double.ts')).invokeDouble }));

const stats = (chunks: number) => ({ total_chunks: chunks, total_sessions: 4, embedding_backend: 'onnx', db_backend: 'postgres' });
const ready = { downloaded: true, downloading: false, model: 'org/model', last_error: 'old' };

function serve(overrides: Record<string, Answer> = {}) {
  resetBridge({
    get_health: answer({ status: 'ok' }),
    get_stats: answer(stats(10)),
    get_pipeline_status: answer({ pipeline: 'enabled', pending_bronze: 0, processed_today: 7 }),
    get_pellmoor_config: answer({ configured: false }),
    check_pellmoor_health: answer(true),
    get_embedding_status: answer(ready),
    ...overrides,
  });
}

// An answer that the test changes as it goes.
function changing(first: () => Promise<unknown>) {
  let current = first;
  return { answer: () => current(), set: (next: () => Promise<unknown>) => (current = next) };
}

const navigate = vi.fn();
beforeEach(() => {
  vi.useFakeTimers();
  navigate.mockReset();
  serve();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
// Long stretches: the clock jumps, and one last second runs the timers.
const later = async (seconds: number) => {
  vi.setSystemTime(Date.now() + (seconds - 1) * 1000);
  await wait(1000);
};
const show = async () => {
  const view = render(<StatusView navigate={navigate} />);
  await wait(0);
  return view;
};
const text = () => document.body.textContent ?? '';
const led = (name: string) => document.querySelector(`[data-led="${name}"]`)!.className.replace('modem-led ', '');
const stat = () => [...document.querySelectorAll('.stat')].map((p) => p.textContent);
const count = (command: string) => callsOf(command).length;

it('checks all five at once in order, then each on its own timer', async () => {
  serve({ get_pellmoor_config: answer({ configured: true }) });
  await show();
  expect(calls.map((c) => c.command)).toEqual([
    'get_health',
    'get_stats',
    'get_pipeline_status',
    'get_pellmoor_config',
    'get_embedding_status',
    'check_pellmoor_health',
  ]);
  await wait(30000);
  expect(
    ['get_health', 'get_stats', 'get_pipeline_status', 'get_pellmoor_config', 'check_pellmoor_health', 'get_embedding_status'].map(count),
  ).toEqual([11, 4, 4, 2, 2, 7]);
});

it('stops every timer when the page is left, and drops answers arriving later', async () => {
  let late: (v: unknown) => void = () => {};
  serve({ get_stats: () => new Promise((resolve) => (late = resolve)) });
  const { unmount } = await show();
  unmount();
  const before = calls.length;
  late(stats(1));
  await wait(60000);
  expect(calls.length).toBe(before);
});

it.each([
  { seconds: 3725, text: 'Uptime: 1h 2m 5s' },
  { seconds: 90000, text: 'Uptime: 25h 0m 0s' },
])('counts uptime from the first good check: $seconds s', async ({ seconds, text }) => {
  await show();
  expect(stat()[0]).toBe('Uptime: 0h 0m 0s');
  await later(seconds);
  expect(stat()[0]).toBe(text);
});

it('goes Offline on a failed check, keeping the statistics and hiding uptime and model; then counts afresh', async () => {
  const health = changing(() => Promise.resolve({}));
  serve({ get_health: health.answer, get_embedding_status: answer({ downloaded: false, model: 'm' }) });
  await show();
  await later(3600);
  expect(stat()[0]).toBe('Uptime: 1h 0m 0s');
  expect(text()).toContain('Running');
  expect(document.querySelector('.dot')!.className).toBe('dot green');
  expect(led('PWR')).toBe('led-on');
  health.set(() => Promise.reject('Database unavailable: Port 5432 is taken'));
  await wait(3000);
  expect(text()).toContain('Offline');
  // Why, as the check's failure says it.
  expect(screen.getByRole('alert').textContent).toBe('Database unavailable: Port 5432 is taken');
  expect(document.querySelector('.dot')!.className).toBe('dot red');
  expect(led('PWR')).toBe('led-off');
  expect(stat()).toEqual(['Chunks: 10', 'Sessions: 4', 'Embedding: onnx', 'Database: postgres', 'Pipeline: idle', 'Processed today: 7']);
  expect(document.querySelector('.embedding')).toBeNull();
  health.set(() => Promise.resolve({}));
  await wait(3000);
  expect(stat()[0]).toBe('Uptime: 0h 0m 0s');
  expect(screen.queryByRole('alert')).toBeNull();
  await wait(2000);
  expect(stat()[0]).toBe('Uptime: 0h 0m 2s');
});

it.each([
  { pipeline: { pipeline: 'disabled', pending_bronze: 3, processed_today: 1 }, lines: [] },
  { pipeline: { pipeline: 'enabled', pending_bronze: 0, processed_today: 1 }, lines: ['Pipeline: idle', 'Processed today: 1'] },
  { pipeline: { pipeline: 'enabled', pending_bronze: 3, processed_today: 9 }, lines: ['Pipeline: 3 pending', 'Processed today: 9'] },
])('shows the pipeline as $pipeline', async ({ pipeline, lines }) => {
  serve({ get_pipeline_status: answer(pipeline) });
  await show();
  expect(stat().filter((line) => /^(Pipeline|Processed)/.test(line ?? ''))).toEqual(lines);
});

it('keeps the last statistics when a check fails, and lights RX only for a changed total, for 200 ms', async () => {
  const results = [stats(10), stats(10), null, stats(12)];
  let i = 0;
  serve({ get_stats: () => (results[i] === null ? (i++, Promise.reject('busy')) : Promise.resolve(results[i++])) });
  await show();
  expect(led('RX')).toBe('led-dim');
  await wait(10000);
  expect(led('RX')).toBe('led-dim');
  await wait(10000);
  expect(stat()).toContain('Chunks: 10');
  expect(led('RX')).toBe('led-dim');
  await wait(10000);
  expect(stat()).toContain('Chunks: 12');
  expect(led('RX')).toBe('led-blink-rx');
  await wait(199);
  expect(led('RX')).toBe('led-blink-rx');
  await wait(1);
  expect(led('RX')).toBe('led-dim');
});

it.each([
  {
    name: 'ready, with an old error',
    embedding: ready,
    dot: 'dot green',
    words: 'Embedding model ready',
    download: false,
    url: null,
    error: null,
  },
  {
    name: 'downloading',
    embedding: { downloaded: false, downloading: true, download_url: 'https://mirror.test/m.onnx' },
    dot: 'dot orange',
    words: 'Downloading model…',
    download: false,
    url: 'https://mirror.test/m.onnx',
    error: null,
  },
  {
    name: 'missing, without a URL of its own',
    embedding: { downloaded: false, downloading: false, download_url: '', model: 'org/m', last_error: 'HTTP 404' },
    dot: 'dot red',
    words: 'Embedding model not downloaded',
    download: true,
    url: 'https://huggingface.co/org/m/resolve/main/onnx/model.onnx',
    error: 'Error: HTTP 404',
  },
])('shows the embedding model $name', async ({ embedding, dot, words, download, url, error }) => {
  serve({ get_embedding_status: answer(embedding) });
  await show();
  expect(document.querySelector('.embedding .dot')!.className).toBe(dot);
  expect(document.querySelector('.embedding-state')!.textContent).toBe(words);
  expect(screen.queryByRole('button', { name: 'Download' }) !== null).toBe(download);
  expect(document.querySelector('.embedding-url')?.textContent ?? null).toBe(url);
  expect(document.querySelector('.embedding-error')?.textContent ?? null).toBe(error);
});

it('starts a download without waiting for it, and sends the user to Settings with "Change"', async () => {
  serve({ get_embedding_status: answer({ downloaded: false, model: 'm' }), download_embedding_model: fail('offline') });
  await show();
  fireEvent.click(screen.getByRole('button', { name: 'Download' }));
  await wait(0);
  expect(count('download_embedding_model')).toBe(1);
  fireEvent.click(screen.getByRole('button', { name: 'Change' }));
  expect(navigate).toHaveBeenCalledWith('settings');
});

it('follows the hub: connecting, connected with TX every 3 s, unreachable, no longer configured', async () => {
  const config = changing(() => Promise.resolve({ configured: true }));
  const health = changing(() => new Promise(() => {}));
  serve({ get_pellmoor_config: config.answer, check_pellmoor_health: health.answer });
  await show();
  expect(document.querySelector('.hub-state')!.textContent).toBe('Hub Connecting…');
  expect(document.querySelector('.hub-row .dot')!.className).toBe('dot grey');
  expect(led('HUB')).toBe('led-checking');

  health.set(() => Promise.resolve(true));
  await wait(30000);
  expect(document.querySelector('.hub-state')!.textContent).toBe('Hub Connected');
  expect(led('HUB')).toBe('led-on');
  expect(led('TX')).toBe('led-dim');
  await wait(2999);
  expect(led('TX')).toBe('led-dim');
  await wait(1);
  expect(led('TX')).toBe('led-blink-tx');
  await wait(200);
  expect(led('TX')).toBe('led-dim');
  await wait(2800);
  expect(led('TX')).toBe('led-blink-tx');

  health.set(() => Promise.resolve(false));
  await wait(24000);
  expect(document.querySelector('.hub-state')!.textContent).toBe('Hub Not Connected');
  expect(document.querySelector('.hub-row .dot')!.className).toBe('dot red');
  expect(led('HUB')).toBe('led-err');
  await wait(6000);
  expect(led('TX')).toBe('led-dim');

  config.set(() => Promise.resolve({ configured: false }));
  await wait(24000);
  expect(document.querySelector('.hub-row')).toBeNull();
  expect(led('HUB')).toBe('led-off');
});

it('starts the TX rhythm afresh after each hub check', async () => {
  // The hub answers 1.5 s after each check: connected at 1.5 s, then again at 31.5 s.
  const slow = () => new Promise((resolve) => setTimeout(() => resolve(true), 1500));
  serve({ get_pellmoor_config: answer({ configured: true }), check_pellmoor_health: slow });
  await show();
  await wait(31400);
  expect(led('HUB')).toBe('led-checking');
  expect(led('TX')).toBe('led-dim');
  await wait(100);
  expect(led('HUB')).toBe('led-on');
  // The old rhythm would blink at 33 s.
  await wait(1500);
  expect(led('TX')).toBe('led-dim');
  await wait(1500);
  expect(led('TX')).toBe('led-blink-tx');
});

it.each<{ name: string; overrides: Record<string, Answer> }>([
  { name: 'the configuration', overrides: { get_pellmoor_config: fail('broken') } },
  { name: 'the health check', overrides: { get_pellmoor_config: answer({ configured: true }), check_pellmoor_health: fail('broken') } },
])('hides the hub when $name fails', async ({ overrides }) => {
  serve(overrides);
  await show();
  expect(document.querySelector('.hub-row')).toBeNull();
  expect(led('HUB')).toBe('led-off');
});

it('shows Offline at once after a restart, Running again at the next good check; a failed restart only logs', async () => {
  const restart = changing(() => Promise.resolve(null));
  serve({ restart_server: restart.answer });
  await show();
  fireEvent.click(screen.getByRole('button', { name: 'Restart Server' }));
  await wait(0);
  expect(text()).toContain('Offline');
  expect(led('PWR')).toBe('led-off');
  await wait(3000);
  expect(text()).toContain('Running');

  const log = vi.spyOn(console, 'error').mockImplementation(() => {});
  restart.set(() => Promise.reject('no server'));
  fireEvent.click(screen.getByRole('button', { name: 'Restart Server' }));
  await wait(0);
  expect(log).toHaveBeenCalledWith('Failed to restart:', 'no server');
  expect(text()).toContain('Running');
});
