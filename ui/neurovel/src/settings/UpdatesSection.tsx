// The update check: the kit's cycle, ending in a relaunch into the installed version.
import { updaterBusy, updaterLabel, useUpdater, type UpdaterWords } from '@belmorix/kit';
import { relaunch } from '@belmorix/bridge/process';

const words: UpdaterWords = {
  idle: 'Check for Updates',
  checking: 'Checking…',
  downloading: (version) => `Downloading ${version}…`,
  'up-to-date': 'Up to date',
  error: 'Error — retry',
};

export function UpdatesSection() {
  const { state, run } = useUpdater(relaunch);
  return (
    <>
      <h3 className="section-header">Updates</h3>
      <div className="setting">
        <button className="btn primary flush" disabled={updaterBusy(state)} onClick={() => void run()}>
          {updaterLabel(state, words)}
        </button>
      </div>
    </>
  );
}
