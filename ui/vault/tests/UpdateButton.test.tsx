import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { UpdateButton } from '../src/updater/UpdateButton.tsx';

const shell = vi.hoisted(() => ({
  check: vi.fn<() => Promise<unknown>>(),
  relaunch: vi.fn(() => Promise.resolve()),
}));
vi.mock('@belmorix/bridge/updater', () => ({ check: () => shell.check() }));
vi.mock('@belmorix/bridge/process', () => ({ relaunch: () => shell.relaunch() }));

beforeEach(() => {
  vi.useFakeTimers();
  shell.relaunch.mockClear();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const updateButton = () => screen.getByRole('button') as HTMLButtonElement;

it.each([
  { outcome: 'no update', answer: () => Promise.resolve(null), shown: 'Up to date', ms: 3000 },
  { outcome: 'a failed check', answer: () => Promise.reject('feed unreachable'), shown: 'Error — retry', ms: 4000 },
])('after $outcome it reads "$shown" for $ms ms, then "Check for Updates" again', async ({ answer, shown, ms }) => {
  let answerNow!: () => void;
  shell.check.mockImplementation(() => new Promise((res, rej) => (answerNow = () => answer().then(res, rej))));
  render(<UpdateButton />);
  expect(updateButton().textContent).toBe('Check for Updates');
  fireEvent.click(updateButton());
  expect(updateButton().textContent).toBe('Checking…');
  expect(updateButton().disabled).toBe(true);
  answerNow();
  await elapse();
  expect(updateButton().textContent).toBe(shown);
  expect(updateButton().disabled).toBe(false);
  await elapse(ms - 1);
  expect(updateButton().textContent).toBe(shown);
  await elapse(1);
  expect(updateButton().textContent).toBe('Check for Updates');
  expect(shell.relaunch).not.toHaveBeenCalled();
});

it('downloads a found update under its version, installs it and restarts the vault', async () => {
  let installed!: () => void;
  const downloadAndInstall = vi.fn(() => new Promise<void>((res) => (installed = res)));
  shell.check.mockResolvedValue({ version: '1.4.0', downloadAndInstall });
  render(<UpdateButton />);
  fireEvent.click(updateButton());
  await elapse();
  expect(updateButton().textContent).toBe('Downloading 1.4.0…');
  expect(updateButton().disabled).toBe(true);
  expect(shell.relaunch).not.toHaveBeenCalled();
  installed();
  await elapse();
  expect(shell.relaunch).toHaveBeenCalledTimes(1);
});
