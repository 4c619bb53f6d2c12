import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useVault } from '../src/vault/useVault.ts';
import { calls, hold, named, project, reset, secret, settle, type Answer } from './commands-double.ts';

vi.mock('../src/commands.ts', () => import('./commands-double.ts'));

const elapse = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
const listCommands = ['list_secrets', 'list_projects', 'list_all_assignments'];
const listCalls = () => calls.filter(([c]) => listCommands.includes(c)).length;

let locked: boolean;

function vaultAnswers(extra: Record<string, Answer> = {}): Record<string, Answer> {
  return {
    vault_status: () => Promise.resolve(locked),
    is_vault_initialized: () => Promise.resolve(true),
    list_secrets: () => Promise.resolve([secret('s1', 'github')]),
    list_projects: () => Promise.resolve([project('p1', 'web')]),
    list_all_assignments: () => Promise.resolve([]),
    unlock_vault: () => {
      locked = false;
      return Promise.resolve(null);
    },
    lock_vault: () => {
      locked = true;
      return Promise.resolve(null);
    },
    ...extra,
  };
}

beforeEach(() => {
  vi.useFakeTimers();
  locked = true;
  reset(vaultAnswers());
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it('asks the status at once and every 30 s, locked or not, and ends loading with the first answer', async () => {
  const { result } = renderHook(() => useVault());
  expect(result.current.loading).toBe(true);
  await elapse();
  expect(result.current).toMatchObject({ loading: false, isLocked: true, isInitialized: true });
  expect(named('vault_status')).toHaveLength(1);
  expect(named('is_vault_initialized')).toHaveLength(1);
  await elapse(29_999);
  expect(named('vault_status')).toHaveLength(1);
  await elapse(1);
  expect(named('vault_status')).toHaveLength(2);
  await act(() => result.current.unlock('pw'));
  await elapse(60_000);
  expect(named('vault_status')).toHaveLength(4);
});

it('fetches the lists every 5 s while unlocked and never while locked', async () => {
  const { result } = renderHook(() => useVault());
  await elapse(60_000);
  expect(listCalls()).toBe(0);

  await act(() => result.current.unlock('pw'));
  expect(result.current.secrets.map((s) => s.name)).toEqual(['github']);
  const atUnlock = named('list_secrets').length;
  await elapse(15_000);
  expect(named('list_secrets').length).toBe(atUnlock + 3);
  expect(named('list_projects').length).toBe(atUnlock + 3);

  await act(() => result.current.lock());
  expect(result.current).toMatchObject({ isLocked: true, secrets: [], projects: [] });
  const atLock = listCalls();
  await elapse(60_000);
  expect(listCalls()).toBe(atLock);
});

it('a lock noticed by the status poll stops the list polling and keeps the last lists', async () => {
  locked = false;
  const { result } = renderHook(() => useVault());
  await elapse();
  expect(result.current.isLocked).toBe(false);
  expect(result.current.secrets).toHaveLength(1);
  locked = true; // another program locked the vault through its socket
  await elapse(30_000);
  expect(result.current.isLocked).toBe(true);
  expect(result.current.secrets).toHaveLength(1);
  const atLock = listCalls();
  await elapse(20_000);
  expect(listCalls()).toBe(atLock);
});

it('a status asked before an unlock and answered after it does not lock the page again', async () => {
  const { result } = renderHook(() => useVault());
  await elapse();
  hold('vault_status');
  await elapse(30_000); // the poll is on its way, and would say "locked"
  await act(() => result.current.unlock('pw'));
  expect(result.current.isLocked).toBe(false);
  settle('vault_status').resolve(true);
  await elapse();
  expect(result.current.isLocked).toBe(false);
  expect(result.current.secrets).toHaveLength(1);
});

it('a list asked before a lock and answered after it is dropped', async () => {
  locked = false;
  const { result } = renderHook(() => useVault());
  await elapse();
  hold('list_secrets');
  await elapse(5_000);
  await act(() => result.current.lock());
  settle('list_secrets').resolve([secret('s1'), secret('s2')]);
  await elapse();
  expect(result.current.secrets).toEqual([]);
});

it('of two list answers that cross, the one asked later stays', async () => {
  locked = false;
  const { result } = renderHook(() => useVault());
  await elapse();
  hold('list_secrets');
  let first!: Promise<void>;
  let second!: Promise<void>;
  act(() => {
    first = result.current.refreshSecrets();
    second = result.current.refreshSecrets();
  });
  const [older, newer] = [settle('list_secrets'), settle('list_secrets')];
  newer.resolve([secret('new')]);
  await act(() => second);
  older.resolve([secret('old')]);
  await act(() => first);
  expect(result.current.secrets.map((s) => s.id)).toEqual(['new']);
});

it('failed refreshes only end loading or keep the lists they had', async () => {
  reset(vaultAnswers({ vault_status: () => Promise.reject('vault gone') }));
  const { result } = renderHook(() => useVault());
  await elapse();
  expect(result.current).toMatchObject({ loading: false, isLocked: true, isInitialized: false });

  reset(vaultAnswers());
  await act(() => result.current.unlock('pw'));
  reset(vaultAnswers({ list_secrets: () => Promise.reject('Vault is locked'), list_projects: () => Promise.reject('x') }));
  await elapse(5_000);
  expect(result.current.secrets.map((s) => s.name)).toEqual(['github']);
  expect(result.current.projects.map((p) => p.name)).toEqual(['web']);
});

it('maps each secret to the project of its first pair, and a lock leaves that map', async () => {
  locked = false;
  reset(
    vaultAnswers({
      list_all_assignments: () =>
        Promise.resolve([
          ['s1', 'p2'],
          ['s2', 'p1'],
          ['s1', 'p1'],
        ]),
    }),
  );
  const { result } = renderHook(() => useVault());
  await elapse();
  expect(result.current.assignmentMap).toEqual({ s1: 'p2', s2: 'p1' });
  await act(() => result.current.lock());
  expect(result.current.assignmentMap).toEqual({ s1: 'p2', s2: 'p1' });
});

it('a failing operation gives the command text and refreshes nothing', async () => {
  const { result } = renderHook(() => useVault());
  await elapse();
  reset(vaultAnswers({ unlock_vault: () => Promise.reject('Invalid password') }));
  await expect(act(() => result.current.unlock('nope'))).rejects.toBe('Invalid password');
  expect(result.current.isLocked).toBe(true);
  expect(listCalls()).toBe(0);
});

it.each([
  {
    what: 'a secret without icon, origin or project',
    run: (v: ReturnType<typeof useVault>) => v.addSecret('db', 'Password', { password: 'x' }, ['t'], true, 'n', null, null, '', ''),
    sent: [
      ['add_secret', { name: 'db', kind: 'Password', fields: { password: 'x' }, tags: ['t'], aiAccessible: true, notes: 'n', expiresAt: null, origin: 'human' }],
    ],
  },
  {
    what: 'a secret with icon, origin and project',
    run: (v: ReturnType<typeof useVault>) => v.addSecret('db', 'Generic', {}, [], false, '', 1_800_000_000, 'p1', '🔑', 'claude'),
    sent: [
      ['add_secret', { name: 'db', kind: 'Generic', fields: {}, tags: [], aiAccessible: false, notes: '', expiresAt: 1_800_000_000, icon: '🔑', origin: 'claude' }],
      ['assign_secret', { secretId: 'new-id', projectId: 'p1' }],
    ],
  },
  {
    what: 'changes holding only some attributes',
    run: (v: ReturnType<typeof useVault>) => v.updateSecret('s1', { ai_accessible: true, notes: null }),
    sent: [['update_secret', { id: 's1', aiAccessible: true, notes: null }]],
  },
  {
    what: 'a rename',
    run: (v: ReturnType<typeof useVault>) => v.renameSecret('s1', 'gitlab'),
    sent: [['rename_secret', { id: 's1', newName: 'gitlab' }]],
  },
])('sends $what as the back end reads it, then refreshes the lists', async ({ run, sent }) => {
  locked = false;
  const changed = () => Promise.resolve(secret('new-id'));
  reset(vaultAnswers({ add_secret: changed, update_secret: changed, rename_secret: changed, assign_secret: () => Promise.resolve(null) }));
  const { result } = renderHook(() => useVault());
  await elapse();
  calls.length = 0;
  await act(async () => {
    await run(result.current);
  });
  expect(calls.filter(([c]) => !listCommands.includes(c))).toEqual(sent);
  expect(calls.slice(-3).map(([c]) => c).sort()).toEqual([...listCommands].sort());
});

it('moving the vault asks the status again; a page that is gone leaves no timer running', async () => {
  reset(vaultAnswers({ set_vault_location: () => Promise.resolve(null), is_vault_initialized: () => Promise.resolve(false) }));
  const { result, unmount } = renderHook(() => useVault());
  await elapse();
  expect(result.current.isInitialized).toBe(false);
  reset(vaultAnswers({ set_vault_location: () => Promise.resolve(null) }));
  await act(() => result.current.setVaultLocation('~/elsewhere'));
  expect(named('set_vault_location')).toEqual([['set_vault_location', { path: '~/elsewhere' }]]);
  expect(result.current.isInitialized).toBe(true);
  unmount();
  expect(vi.getTimerCount()).toBe(0);
});
