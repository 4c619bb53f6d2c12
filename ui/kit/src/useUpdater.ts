// The update button's cycle: a check on demand, then either a download, install and restart, or a
// passing "up to date", "no update feed" or error state that falls back to idle on its own. A build
// whose feed is not set (none is, until the update_endpoint setting names one) is no failure of
// the check: it has its own state. Each application gives the restart it calls and words the states
// for its own button.
import { useCallback, useEffect, useRef, useState } from 'react';
import { check } from '@belmorix/bridge/updater';

export type UpdaterState =
  | { phase: 'idle' }
  | { phase: 'checking' }
  | { phase: 'downloading'; version: string }
  | { phase: 'up-to-date' }
  | { phase: 'no-feed' }
  | { phase: 'error' };

const upToDateMs = 3000;
const errorMs = 4000;

// The shell's answer to a check while no update feed is set.
const noFeedText = 'no update endpoint configured';

export function useUpdater(restart: () => Promise<unknown>) {
  const [state, setState] = useState<UpdaterState>({ phase: 'idle' });
  const fallback = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(fallback.current), []);

  const settle = (phase: 'up-to-date' | 'no-feed' | 'error', ms: number) => {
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
      setState({ phase: 'downloading', version: update.version ?? '' });
      await update.downloadAndInstall();
      await restart();
    } catch (e) {
      if (e === noFeedText) settle('no-feed', upToDateMs);
      else settle('error', errorMs);
    }
  }, [restart]);

  return { state, run };
}

export const updaterBusy = (state: UpdaterState) => state.phase === 'checking' || state.phase === 'downloading';

// An application's words for each state of its button; a build with no feed says so plainly, in
// the same words for every application.
export type UpdaterWords = Record<Exclude<UpdaterState['phase'], 'downloading' | 'no-feed'>, string> & {
  downloading: (version: string) => string;
};

const noFeedWords = 'No update feed set';

export const updaterLabel = (state: UpdaterState, words: UpdaterWords) =>
  state.phase === 'downloading'
    ? words.downloading(state.version)
    : state.phase === 'no-feed'
      ? noFeedWords
      : words[state.phase];
