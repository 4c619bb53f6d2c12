// The bridge modules the shell uses, replaced at the module boundary: every command waits for the
// test to settle it, so each state in between can be looked at.
import { vi } from 'vitest';

export interface Pending<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function pending<T>(): Pending<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export const bridge = {
  version: vi.fn<() => Promise<string>>(),
  check: vi.fn<() => Promise<{ version: string; downloadAndInstall: () => Promise<void> } | null>>(),
  relaunch: vi.fn<() => Promise<void>>(),
};
