import { createInvoke, listen } from './index.ts';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

interface UpdateInfo {
  version: string;
  currentVersion: string;
  date?: string;
  body?: string;
}

export interface UpdaterCommands {
  'plugin:updater|check': { result: UpdateInfo | null };
  'plugin:updater|download_and_install': { result: null };
}

const invoke = createInvoke<UpdaterCommands>();

// Progress events travel on the event socket, the command's answer on its own request, so the
// answer may overtake the last events: this long, at most, is waited for "Finished" after it.
export const finishedGraceMs = 1000;

export class Update {
  readonly version: string;
  readonly currentVersion: string;
  readonly date?: string;
  readonly body?: string;

  constructor(info: UpdateInfo) {
    this.version = info.version;
    this.currentVersion = info.currentVersion;
    this.date = info.date;
    this.body = info.body;
  }

  async downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void> {
    if (!onEvent) {
      await invoke('plugin:updater|download_and_install');
      return;
    }
    let finished!: () => void;
    const seenFinished = new Promise<void>((resolve) => (finished = resolve));
    const unlisten = await listen<DownloadEvent>('updater://progress', ({ payload }) => {
      onEvent(payload);
      if (payload.event === 'Finished') finished();
    });
    try {
      await invoke('plugin:updater|download_and_install');
      let timer: ReturnType<typeof setTimeout> | undefined;
      await Promise.race([seenFinished, new Promise<void>((resolve) => (timer = setTimeout(resolve, finishedGraceMs)))]);
      clearTimeout(timer);
    } finally {
      unlisten();
    }
  }
}

export async function check(): Promise<Update | null> {
  const info = await invoke('plugin:updater|check');
  return info === null ? null : new Update(info);
}
