// Records written whole to the back end, one write at a time and in the order they were made.
// Each request may travel on a connection of its own, so two in flight can reach the application
// in either order, and a quick run of changes (a path typed into a field, a record a key) could
// leave an older record stored than the one shown. A write asked for while one is on its way
// waits for it and every write before it.
export type Writer<T> = (value: T) => void;

export function createOrderedWriter<T>(send: (value: T) => Promise<unknown>, failed: (reason: unknown) => void): Writer<T> {
  const waiting: T[] = [];
  let busy = false;
  const run = (value: T) => {
    busy = true;
    send(value)
      .catch(failed)
      .finally(() => {
        busy = false;
        if (waiting.length > 0) run(waiting.shift() as T);
      });
  };
  return (value) => {
    if (busy) waiting.push(value);
    else run(value);
  };
}
