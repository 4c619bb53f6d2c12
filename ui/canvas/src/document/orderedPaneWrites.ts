// Keys typed into a pane must reach its shell in the order they were typed. Each write_pane is a
// request of its own, and requests may overtake one another on their way to the back end, whose
// tasks run in parallel; so the page keeps one write per pane under way at a time. What is written
// meanwhile waits and leaves as one write when the one under way has been answered.
import type { Invoke } from './backEnd.ts';

interface Waiting {
  data: number[];
  settle: Array<{ resolve: (value: unknown) => void; reject: (reason: unknown) => void }>;
}

interface PaneQueue {
  busy: boolean;
  waiting: Waiting | null;
}

export function withOrderedPaneWrites(invoke: Invoke): Invoke {
  const panes = new Map<string, PaneQueue>();

  const send = (id: string, queue: PaneQueue, batch: Waiting) => {
    queue.busy = true;
    invoke('write_pane', { id, data: batch.data }).then(
      (value) => batch.settle.forEach((s) => s.resolve(value)),
      (reason: unknown) => batch.settle.forEach((s) => s.reject(reason)),
    ).finally(() => {
      const next = queue.waiting;
      queue.waiting = null;
      if (next) send(id, queue, next);
      else {
        queue.busy = false;
        panes.delete(id);
      }
    });
  };

  return (command, args) => {
    const id = args?.id;
    const data = args?.data;
    if (command !== 'write_pane' || typeof id !== 'string' || !Array.isArray(data)) return invoke(command, args);
    return new Promise((resolve, reject) => {
      let queue = panes.get(id);
      if (!queue) panes.set(id, (queue = { busy: false, waiting: null }));
      if (!queue.busy) return send(id, queue, { data: data.slice(), settle: [{ resolve, reject }] });
      if (queue.waiting) {
        queue.waiting.data = queue.waiting.data.concat(data);
        queue.waiting.settle.push({ resolve, reject });
      } else {
        queue.waiting = { data: data.slice(), settle: [{ resolve, reject }] };
      }
    });
  };
}
