// The hub's words for the update cycle, which restarts the hub through its own command.
import { updaterLabel as label, useUpdater as useUpdateCycle, type UpdaterState, type UpdaterWords } from '@belmorix/kit';
import { invoke } from './commands.ts';

const restart = () => invoke('plugin:process|restart');

export const useUpdater = () => useUpdateCycle(restart);

const words: UpdaterWords = {
  idle: 'Updates',
  checking: 'Checking…',
  downloading: (version) => `Downloading ${version}…`,
  'up-to-date': 'Up to date',
  error: 'Retry Update',
};

export const updaterLabel = (state: UpdaterState) => label(state, words);
