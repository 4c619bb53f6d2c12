import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { ErrorBoundary } from '../src/ErrorBoundary.tsx';
import { VaultApp } from '../src/VaultApp.tsx';
import type { VaultBrowserProps } from '../src/browser/VaultBrowser';
import { hold, named, reset, secret, settle } from './commands-double.ts';

vi.mock('../src/commands.ts', () => import('./commands-double.ts'));
vi.mock('@belmorix/bridge/dialog', () => ({ open: () => Promise.resolve(null) }));

// The unlocked view, reduced to what shows the root handed it the lists and the lock; it fails
// to draw while `broken` is set.
const browser = vi.hoisted(() => ({ broken: false }));
vi.mock('../src/browser/VaultBrowser', () => ({
  VaultBrowser: (props: VaultBrowserProps) => {
    if (browser.broken) throw new Error('secret list: bad row');
    return (
      <div>
        <p>{props.secrets.map((s) => s.name).join(',')}</p>
        <button type="button" onClick={() => void props.onLock()}>
          Lock Vault
        </button>
      </div>
    );
  },
}));

let locked: boolean;
let initialized: boolean;

beforeEach(() => {
  vi.useFakeTimers();
  locked = true;
  initialized = true;
  browser.broken = false;
  reset({
    vault_status: () => Promise.resolve(locked),
    is_vault_initialized: () => Promise.resolve(initialized),
    unlock_vault: (args) => {
      if (args?.password !== 'hunter22') return Promise.reject('Invalid password');
      locked = false;
      return Promise.resolve(null);
    },
    lock_vault: () => {
      locked = true;
      return Promise.resolve(null);
    },
    list_secrets: () => Promise.resolve([secret('s1', 'github'), secret('s2', 'bank')]),
    list_projects: () => Promise.resolve([]),
    list_all_assignments: () => Promise.resolve([]),
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));

it.each([
  { initialized: false, shown: 'Welcome to Lockmere' },
  { initialized: true, shown: 'Unlock' },
])('shows "Loading..." and then, with a vault file: $initialized, "$shown"', async ({ initialized: exists, shown }) => {
  initialized = exists;
  hold('vault_status');
  render(<VaultApp />);
  expect(screen.getByText('Loading...')).toBeTruthy();
  settle('vault_status').resolve(true);
  await elapse();
  expect(screen.getByText(shown)).toBeTruthy();
});

it('unlocks into the main view with the lists, and a lock returns to the Unlock screen', async () => {
  render(<VaultApp />);
  await elapse();
  fireEvent.change(screen.getByPlaceholderText('Master password'), { target: { value: 'hunter22' } });
  fireEvent.click(screen.getByRole('button', { name: 'Unlock' }));
  await elapse();
  expect(screen.getByText('github,bank')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'Lock Vault' }));
  await elapse();
  expect(screen.getByRole('button', { name: 'Unlock' })).toBeTruthy();
  expect(named('lock_vault')).toHaveLength(1);
});

it('a fault while drawing shows its message; Retry starts again from loading and asks everything anew', async () => {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  locked = false;
  browser.broken = true;
  render(
    <ErrorBoundary>
      <VaultApp />
    </ErrorBoundary>,
  );
  await elapse();
  expect(screen.getByText('Something went wrong')).toBeTruthy();
  expect(screen.getByText('secret list: bad row')).toBeTruthy();
  // The root and its timers went with the fault.
  const asked = named('vault_status').length;
  await elapse(60_000);
  expect(named('vault_status')).toHaveLength(asked);

  browser.broken = false;
  hold('vault_status');
  fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
  expect(screen.getByText('Loading...')).toBeTruthy();
  settle('vault_status').resolve(false);
  await elapse();
  expect(screen.getByText('github,bank')).toBeTruthy();
});
