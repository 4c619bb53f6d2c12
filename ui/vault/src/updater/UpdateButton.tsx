// The sidebar's update button: the shared update cycle, restarting the vault when it installed
// one, in the vault's words.
import { relaunch } from '@belmorix/bridge/process';
import { updaterBusy, updaterLabel, useUpdater, type UpdaterWords } from '@belmorix/kit';

const words: UpdaterWords = {
  idle: 'Check for Updates',
  checking: 'Checking…',
  downloading: (version) => `Downloading ${version}…`,
  'up-to-date': 'Up to date',
  error: 'Error — retry',
};

export function UpdateButton({ className }: { className?: string }) {
  const { state, run } = useUpdater(relaunch);
  const busy = updaterBusy(state);
  return (
    <button
      type="button"
      className={className ?? 'secondary-button'}
      disabled={busy}
      style={busy ? { cursor: 'not-allowed' } : undefined}
      onClick={() => void run()}
    >
      {updaterLabel(state, words)}
    </button>
  );
}
