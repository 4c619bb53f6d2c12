// Keys typed into a pane must reach its shell in the order they were typed: the page keeps one
// write per pane under way at a time, and what is written meanwhile leaves as one write when the
// one under way has been answered. Other panes and other commands are not held. A pane's writer
// goes when the pane is closed, so closed terminals leave nothing behind; a write still waiting
// in it is sent (and refused by the back end) as before.
import { createOrderedWrites, type OrderedWrites } from '@belmorix/kit/orderedWrites';
import type { Invoke } from './backEnd.ts';

export type PaneWriters = Map<string, OrderedWrites<number[]>>;

export function withOrderedPaneWrites(invoke: Invoke, panes: PaneWriters = new Map()): Invoke {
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
    if (command === 'close_pane' && typeof id === 'string') panes.delete(id);
    if (command !== 'write_pane' || typeof id !== 'string' || !Array.isArray(data)) return invoke(command, args);
    return writerOf(id)(data.slice());
  };
}
