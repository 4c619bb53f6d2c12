// Records written whole to the back end, one write at a time and in the order they were made (a
// quick run of changes, a path typed into a field, could otherwise leave an older record stored
// than the one shown). Every record is sent in turn; a refusal goes to `failed`.
import { createOrderedWrites } from '@belmorix/kit/orderedWrites';

export type Writer<T> = (value: T) => void;

export function createOrderedWriter<T>(send: (value: T) => Promise<unknown>, failed: (reason: unknown) => void): Writer<T> {
  const write = createOrderedWrites(send);
  return (value) => void write(value).catch(failed);
}
