// Listening to one event for as long as a view lives. The bridge answers listen() only once its
// socket is ready, so a view may be gone before that: its stop then ends the listening on arrival,
// and nothing is delivered after the stop.
import type { Listen } from '../../document/backEnd.ts';
import { logFailure } from '../../document/log.ts';

export function subscribe(listen: Listen, event: string, handler: (payload: unknown) => void): () => void {
  let stopped = false;
  let unlisten: (() => void) | undefined;
  listen(event, (e) => {
    if (!stopped) handler(e.payload);
  }).then(
    (stop) => (stopped ? stop() : (unlisten = stop)),
    (e: unknown) => logFailure(`listening to ${event}`, e),
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}
