// Keys typed into a pane must reach its shell in the order they were typed: the page keeps one
// write per pane under way at a time, and what is written meanwhile leaves as one write when the
// one under way has been answered. Other panes and other commands are not held.
import { createOrderedWrites, type OrderedWrites } from '@belmorix/kit/orderedWrites';
import type { Invoke } from './backEnd.ts';

export function withOrderedPaneWrites(invoke: Invoke): Invoke {
  const panes = new Map<string, OrderedWrites<number[]>>();
  const writerOf = (id: string) => {
    let writer = panes.get(id);
    if (!writer) {
      writer = createOrderedWrites((data: number[]) => invoke('write_pane', { id, data }), (waiting, next) => waiting.concat(next));
      panes.set(id, writer);
    }
    return writer;
  };
  return (command, args) => {
    const id = args?.id;
    const data = args?.data;
    if (command !== 'write_pane' || typeof id !== 'string' || !Array.isArray(data)) return invoke(command, args);
    return writerOf(id)(data.slice());
  };
}
