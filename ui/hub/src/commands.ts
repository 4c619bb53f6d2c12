// Every command the hub's page calls, with its arguments and result; the updater's own are called
// through its module, which is typed by the same entries.
import { createInvoke } from '@belmorix/bridge';
import type { UpdaterCommands } from '@belmorix/bridge/updater';

export interface HubCommands extends UpdaterCommands {
  'plugin:app|version': { result: string };
  // The application replaces itself, so this call usually ends with the page rather than answering.
  'plugin:process|restart': { result: null };
}

export const invoke = createInvoke<HubCommands>();
