// The vault card's view state: the status polled every 5 s, the secret list every 10 s while the
// vault is open, unlocking and locking, and each secret row's fields and copies.
import { useCallback, useMemo, useState } from 'react';
import { useCanvasServices } from '../../board/canvasContext.tsx';
import { useAlive } from '@belmorix/kit';
import { usePoll } from './usePoll.ts';
import { errorText } from '@belmorix/kit';
import { readSecrets, readVaultStatus, unlockErrorText, vaultStartStatus, type SecretRow, type VaultStatus } from './vaultModel.ts';

export interface RowState {
  open: boolean;
  fields: string[];
  loading: boolean;
  error: string | null;
  copied: string | null;
}

const closedRow: RowState = { open: false, fields: [], loading: false, error: null, copied: null };
export const copiedMarkMs = 2000;

export function useVault() {
  const { invoke } = useCanvasServices();
  const alive = useAlive();
  const [status, setStatus] = useState<VaultStatus>(vaultStartStatus);
  const [secrets, setSecrets] = useState<SecretRow[]>([]);
  const [password, setPassword] = useState('');
  const [unlocking, setUnlocking] = useState(false);
  const [unlockError, setUnlockError] = useState<string | null>(null);
  const [rows, setRows] = useState<Record<string, RowState>>({});

  const fetchStatus = useCallback(
    () =>
      invoke('lockmere_status').then(
        (answer) => {
          if (!alive.current) return;
          const next = readVaultStatus(answer);
          setStatus(next);
          if (next.locked) setSecrets([]);
        },
        () => {},
      ),
    [invoke, alive],
  );
  const fetchList = useCallback(
    () =>
      invoke('lockmere_list_secrets').then(
        (answer) => alive.current && setSecrets(readSecrets(answer)),
        () => {},
      ),
    [invoke, alive],
  );
  const open = status.running && !status.locked;
  usePoll(() => void fetchStatus(), 5000);
  usePoll(() => void fetchList(), 10_000, open);

  const unlock = useCallback(
    async (focus: () => void) => {
      if (password === '' || unlocking) return;
      setUnlocking(true);
      setUnlockError(null);
      try {
        await invoke('lockmere_unlock', { password });
        if (!alive.current) return;
        setPassword('');
        await fetchStatus();
        await fetchList();
      } catch (e) {
        if (!alive.current) return;
        setUnlockError(unlockErrorText(e));
        focus();
      } finally {
        if (alive.current) setUnlocking(false);
      }
    },
    [invoke, alive, password, unlocking, fetchStatus, fetchList],
  );

  const lock = useCallback(() => {
    invoke('lockmere_lock').then(
      () => {
        if (!alive.current) return;
        setSecrets([]);
        void fetchStatus();
      },
      () => {},
    );
  }, [invoke, alive, fetchStatus]);

  const patchRow = (name: string, patch: Partial<RowState>) =>
    setRows((all) => ({ ...all, [name]: { ...(all[name] ?? closedRow), ...patch } }));

  const toggle = (name: string) => {
    const row = rows[name] ?? closedRow;
    if (!row.open && row.fields.length === 0) {
      patchRow(name, { loading: true, error: null });
      invoke('lockmere_get_field_names', { name }).then(
        (answer) => {
          const fields = (answer as { fields?: unknown })?.fields;
          if (alive.current) patchRow(name, { loading: false, fields: Array.isArray(fields) ? fields.map(String) : [] });
        },
        (e: unknown) => alive.current && patchRow(name, { loading: false, error: errorText(e) }),
      );
    }
    patchRow(name, { open: !row.open });
  };

  const copy = (name: string, field: string) => {
    invoke('lockmere_copy_field', { name, field }).then(
      () => {
        if (!alive.current) return;
        patchRow(name, { copied: field, error: null });
        // Each copy clears the mark 2 s after it, whichever field is marked by then.
        setTimeout(() => alive.current && patchRow(name, { copied: null }), copiedMarkMs);
      },
      (e: unknown) => alive.current && patchRow(name, { error: errorText(e) }),
    );
  };

  return useMemo(
    () => ({
      status,
      secrets,
      password,
      setPassword: (text: string) => {
        setPassword(text);
        setUnlockError(null);
      },
      unlocking,
      unlockError,
      rows,
      unlock,
      lock,
      toggle,
      copy,
    }),
    [status, secrets, password, unlocking, unlockError, rows, unlock, lock],
  );
}

export type VaultView = ReturnType<typeof useVault>;
export const rowOf = (view: VaultView, name: string) => view.rows[name] ?? closedRow;
