// A pane's output on its way into the emulator, one chunk at a time with a turn of the page's
// event loop between chunks. The emulator parses whatever it holds for up to 12 ms at a stretch,
// and while it does the page reads nothing from its event socket: a pane that prints fast would
// then arrive in turns with the parsing instead of during it. Handed over chunk by chunk, at a
// lower priority than the socket's messages, each stretch stays short; a chunk that finds nothing
// ahead of it (a key's echo) is written at once.

export type Later = (work: () => void) => void;
export type Write = (bytes: Uint8Array, written: () => void) => void;

// A chunk of the most a pane's output event carries takes the emulator a millisecond or two.
const largestWrite = 65536;

export interface OutputQueue {
  push(bytes: Uint8Array): void;
  // Nothing more is written, not even what waits.
  stop(): void;
}

export function createOutputQueue(write: Write, later: Later = nextTask): OutputQueue {
  const waiting: Uint8Array[] = [];
  let busy = false;
  let stopped = false;
  const next = () => {
    const chunk = stopped ? undefined : waiting.shift();
    busy = chunk !== undefined;
    if (chunk) write(chunk, () => later(next));
  };
  return {
    push(bytes) {
      if (stopped) return;
      for (let at = 0; at < bytes.length; at += largestWrite) waiting.push(bytes.subarray(at, at + largestWrite));
      if (!busy) next();
    },
    stop() {
      stopped = true;
      waiting.length = 0;
    },
  };
}

interface TaskScheduler {
  postTask(work: () => void, options?: { priority?: 'user-blocking' | 'user-visible' | 'background' }): Promise<unknown>;
}

let channel: { port: MessagePort; works: Array<() => void> } | null = null;

// A task of its own: the page's scheduler at its lowest priority where there is one, so the
// socket's messages always go first and a flood's parsing never holds its own arrival back; else a
// message to the page itself; never a timer, which browsers slow down to 4 ms once timers have
// been set from timers a few times over.
export const nextTask: Later = (work) => {
  const scheduler = (globalThis as { scheduler?: TaskScheduler }).scheduler;
  if (scheduler?.postTask) {
    void scheduler.postTask(work, { priority: 'background' });
    return;
  }
  if (!channel) {
    const { port1, port2 } = new MessageChannel();
    const works: Array<() => void> = [];
    port1.onmessage = () => works.shift()?.();
    channel = { port: port2, works };
  }
  channel.works.push(work);
  channel.port.postMessage(null);
};
