// The back end as the document's tests see it: every command is recorded and answered by
// `answers` (null when none is given), or waits for the test while `hold` names it; listeners are
// kept so that a test can emit events to them.
import type { Invoke, Listen } from '../../src/document/backEnd.ts';

type Answer = (args?: Record<string, unknown>) => Promise<unknown>;

export function fakeBackEnd(answers: Record<string, Answer> = {}) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const held = new Map<string, { resolve(value: unknown): void; reject(reason: unknown): void }[]>();
  const listeners = new Map<string, Set<(event: { payload: unknown }) => void>>();

  const invoke: Invoke = (command, args) => {
    calls.push([command, args]);
    const waiting = held.get(command);
    if (waiting) return new Promise((resolve, reject) => waiting.push({ resolve, reject }));
    return answers[command]?.(args) ?? Promise.resolve(null);
  };
  const listen: Listen = (event, handler) => {
    const set = listeners.get(event) ?? new Set();
    listeners.set(event, set);
    set.add(handler);
    return Promise.resolve(() => set.delete(handler));
  };

  return {
    invoke,
    listen,
    calls,
    named: (command: string) => calls.filter(([c]) => c === command).map(([, args]) => args),
    commands: () => calls.map(([c]) => c),
    hold: (command: string) => held.set(command, []),
    settle: (command: string) => held.get(command)!.shift()!,
    emit(event: string, payload: unknown) {
      for (const handler of listeners.get(event) ?? []) handler({ payload });
    },
    listening: () => [...listeners].filter(([, set]) => set.size > 0).map(([event]) => event),
  };
}
