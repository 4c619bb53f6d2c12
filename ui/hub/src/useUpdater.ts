// The update button's cycle: a check on demand, then either a download, install and restart, or a
// passing "up to date" or error state that falls back to idle on its own.
import { useCallback, useEffect, useRef, useState } from 'react';
import { check } from '@belmorix/bridge/updater';
import { invoke } from './commands.ts';

export type UpdaterState =
  | { phase: 'idle' }
  | { phase: 'checking' }
  | { phase: 'downloading'; version: string }
  | { phase: 'up-to-date' }
  | { phase: 'error' };

export const upToDateMs = 3000;
export const errorMs = 4000;

export function useUpdater() {
  const [state, setState] = useState<UpdaterState>({ phase: 'idle' });
  const fallback = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(fallback.current), []);

  const settle = (phase: 'up-to-date' | 'error', ms: number) => {
    setState({ phase });
    fallback.current = setTimeout(() => setState({ phase: 'idle' }), ms);
  };

  const run = useCallback(async () => {
    // A fallback still pending from the last outcome must not cut into this run.
    clearTimeout(fallback.current);
    setState({ phase: 'checking' });
    try {
      const update = await check();
      if (update === null) {
        settle('up-to-date', upToDateMs);
        return;
      }
      setState({ phase: 'downloading', version: update.version });
      await update.downloadAndInstall();
      await invoke('plugin:process|restart');
    } catch {
      settle('error', errorMs);
    }
  }, []);

  return { state, run };
}

export function updaterLabel(state: UpdaterState): string {
  switch (state.phase) {
    case 'idle':
      return 'Updates';
    case 'checking':
      return 'Checking…';
    case 'downloading':
      return `Downloading ${state.version}…`;
    case 'up-to-date':
      return 'Up to date';
    case 'error':
      return 'Retry Update';
  }
}
