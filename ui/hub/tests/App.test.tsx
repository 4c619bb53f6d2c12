import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { App } from '../src/App.tsx';
import { bridge, pending, type Pending } from './bridge-double.ts';

vi.mock('../src/commands.ts', async () => ({ invoke: (await import('./bridge-double.ts')).hubInvoke }));
vi.mock('@belmorix/bridge/app', async () => {
  const { bridge } = await import('./bridge-double.ts');
  return { getVersion: () => bridge.version() };
});
vi.mock('@belmorix/bridge/updater', async () => {
  const { bridge } = await import('./bridge-double.ts');
  return { check: () => bridge.check() };
});

type Found = { version: string; downloadAndInstall: () => Promise<void> } | null;

let checks: Pending<Found>[];

beforeEach(() => {
  vi.useFakeTimers();
  bridge.version.mockReset().mockResolvedValue('1.0.13');
  checks = [];
  bridge.check.mockReset().mockImplementation(() => {
    const call = pending<Found>();
    checks.push(call);
    return call.promise;
  });
  bridge.relaunch.mockReset().mockResolvedValue(undefined);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// Lets the answers already given reach the page, and moves the clock on by `ms`.
const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const updateButton = () => screen.getByRole('button', { name: /Updates|Checking|Downloading|Up to date|Retry/ });
const shows = (label: string, enabled: boolean) => {
  expect(updateButton().textContent).toBe(label);
  expect((updateButton() as HTMLButtonElement).disabled).toBe(!enabled);
};

it.each([
  { name: 'known', answer: () => Promise.resolve('1.0.13'), label: 'v1.0.13' },
  { name: 'not known', answer: () => Promise.reject('Command plugin:app|version not allowed by ACL'), label: null },
])('shows the version label only when the version is $name', async ({ answer, label }) => {
  bridge.version.mockImplementation(answer);
  const { container } = render(<App />);
  await elapse();
  expect(container.querySelector('.version')?.textContent ?? null).toBe(label);
  expect(bridge.version).toHaveBeenCalledTimes(1);
});

it('checks on click, reads "Up to date" for 3 seconds and then "Updates" again', async () => {
  render(<App />);
  shows('Updates', true);
  expect(bridge.check).not.toHaveBeenCalled();
  fireEvent.click(updateButton());
  shows('Checking…', false);
  checks[0].resolve(null);
  await elapse();
  shows('Up to date', true);
  await elapse(2999);
  shows('Up to date', true);
  await elapse(1);
  shows('Updates', true);
});

it.each([
  { step: 'the check', fail: 'check' },
  { step: 'the download', fail: 'download' },
  { step: 'the restart', fail: 'relaunch' },
])('reads "Retry Update" for 4 seconds when $step fails', async ({ fail }) => {
  bridge.relaunch.mockImplementation(() => (fail === 'relaunch' ? Promise.reject('gone') : Promise.resolve()));
  render(<App />);
  fireEvent.click(updateButton());
  if (fail === 'check') checks[0].reject('update feed: HTTP 500');
  else
    checks[0].resolve({
      version: '1.0.14',
      downloadAndInstall: () => (fail === 'download' ? Promise.reject('signature mismatch') : Promise.resolve()),
    });
  await elapse();
  shows('Retry Update', true);
  await elapse(3999);
  shows('Retry Update', true);
  await elapse(1);
  shows('Updates', true);
});

it('downloads the update found, then restarts the application', async () => {
  const download = pending<void>();
  const downloadAndInstall = vi.fn(() => download.promise);
  render(<App />);
  fireEvent.click(updateButton());
  checks[0].resolve({ version: '1.0.14', downloadAndInstall });
  await elapse();
  shows('Downloading 1.0.14…', false);
  expect(bridge.relaunch).not.toHaveBeenCalled();
  download.resolve();
  await elapse();
  expect(bridge.relaunch).toHaveBeenCalledTimes(1);
  // Nothing falls back to idle while the application restarts.
  await elapse(10_000);
  shows('Downloading 1.0.14…', false);
  expect(bridge.check).toHaveBeenCalledTimes(1);
});

it('a new check from "Retry Update" is not cut short by the earlier fallback to idle', async () => {
  render(<App />);
  fireEvent.click(updateButton());
  checks[0].reject('offline');
  await elapse(1000);
  shows('Retry Update', true);
  fireEvent.click(updateButton());
  await elapse(5000);
  shows('Checking…', false);
  checks[1].resolve(null);
  await elapse();
  shows('Up to date', true);
});

it('shows only the active tab\'s view, built anew each time its tab is chosen', async () => {
  render(<App />);
  const tab = (name: string) => screen.getByRole('tab', { name });
  expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual([
    'Status',
    'Network',
    'Connections',
    'Drovel',
    'Metrics',
    'Security',
  ]);
  const first = screen.getByTestId('view-status');
  expect(tab('Status').getAttribute('aria-selected')).toBe('true');

  fireEvent.click(tab('Network'));
  expect(screen.queryByTestId('view-status')).toBeNull();
  expect(tab('Network').getAttribute('aria-selected')).toBe('true');
  expect(tab('Status').getAttribute('aria-selected')).toBe('false');

  // Two frames alike, yet not one view reused for the other.
  const network = screen.getByTestId('view-network');
  fireEvent.click(tab('Security'));
  expect(screen.queryByTestId('view-network')).toBeNull();
  expect(screen.getByTestId('view-security')).not.toBe(network);
  fireEvent.click(tab('Status'));
  expect(screen.getByTestId('view-status')).not.toBe(first);
  expect(screen.getByRole('tabpanel').children).toHaveLength(1);
});
