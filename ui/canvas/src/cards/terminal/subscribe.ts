// Listening to one event for as long as a view lives. The bridge answers listen() only once its
// socket is ready, so a view may be gone before that: its stop then ends the listening on arrival,
// and nothing is delivered after the stop.
import type { Listen, ListenBytes, Unlisten } from '../../document/backEnd.ts';
import { logFailure } from '../../document/log.ts';

type Source<T> = (event: string, handler: (value: T) => void) => Promise<Unlisten>;

function follow<T>(source: Source<T>, event: string, handler: (value: T) => void): () => void {
  let stopped = false;
  let unlisten: (() => void) | undefined;
  source(event, (value) => {
    if (!stopped) handler(value);
  }).then(
    (stop) => (stopped ? stop() : (unlisten = stop)),
    (e: unknown) => logFailure(`listening to ${event}`, e),
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}

export const subscribe = (listen: Listen, event: string, handler: (payload: unknown) => void) =>
  follow(listen, event, (e) => handler(e.payload));

// The same for a bytes event, its bytes as they come.
export const subscribeBytes = (listenBytes: ListenBytes, event: string, handler: (bytes: Uint8Array) => void) =>
  follow(listenBytes, event, handler);
