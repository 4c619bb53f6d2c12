// Ids of to-do items: "td" and a number from a counter, incremented before use. All to-do cards of
// the page share one counter; each list read raises it past the ids stored there, so a new item
// never repeats a stored id.
export interface TodoIds {
  next(): string;
  raisePast(ids: readonly string[]): void;
}

const idPattern = /^td(\d+)$/;

// The number of an id in the item scheme, or null for any other text.
export function todoIdNumber(id: string): number | null {
  const digits = idPattern.exec(id)?.[1];
  const n = digits === undefined ? NaN : Number(digits);
  return Number.isSafeInteger(n) ? n : null;
}

export function createTodoIds(): TodoIds {
  let counter = 0;
  return {
    next: () => `td${++counter}`,
    raisePast(ids) {
      for (const id of ids) counter = Math.max(counter, todoIdNumber(id) ?? counter);
    },
  };
}

export const sharedTodoIds = createTodoIds();
