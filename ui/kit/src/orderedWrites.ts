// Writes that must reach the application in the order they were made. Each request may travel on a
// connection of its own and the back end runs commands as parallel tasks, so two writes in flight
// can land in either order and leave an older value stored, or older keystrokes typed after newer
// ones. One write is kept under way at a time; what is asked for meanwhile waits for it. `join`
// says what becomes of the writes that wait together: without it each is sent in turn; with it they
// leave as one write, its value the join of theirs (keystrokes put end to end, or only the last of
// several values of one setting).
export type Join<T> = (waiting: T, next: T) => T;

// Each call's promise settles with the answer to the write that carried its value.
export type OrderedWrites<T> = (value: T) => Promise<unknown>;

interface Batch<T> {
  value: T;
  settle: { resolve(answer: unknown): void; reject(reason: unknown): void }[];
}

export function createOrderedWrites<T>(send: (value: T) => Promise<unknown>, join?: Join<T>): OrderedWrites<T> {
  const waiting: Batch<T>[] = [];
  let busy = false;
  const run = (batch: Batch<T>) => {
    busy = true;
    // A send that throws fails its write alone; the next still goes.
    new Promise<unknown>((resolve) => resolve(send(batch.value)))
      .then(
        (answer) => batch.settle.forEach((s) => s.resolve(answer)),
        (reason: unknown) => batch.settle.forEach((s) => s.reject(reason)),
      )
      .finally(() => {
        const next = waiting.shift();
        if (next) run(next);
        else busy = false;
      });
  };
  return (value) =>
    new Promise((resolve, reject) => {
      const settle = { resolve, reject };
      const last = waiting.at(-1);
      if (!busy) run({ value, settle: [settle] });
      else if (join && last) {
        last.value = join(last.value, value);
        last.settle.push(settle);
      } else waiting.push({ value, settle: [settle] });
    });
}

// The join that keeps only the newest value: for a setting, where what was typed before is replaced.
export const lastValue = <T>(_: T, next: T): T => next;
