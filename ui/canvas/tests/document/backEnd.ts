// The back end as the document's tests see it: every command is recorded and answered by
// `answers` (null when none is given), or waits for the test while `hold` names it; listeners are
// kept so that a test can emit events to them. A bytes listener hears an event emitted with Base64
// text as its bytes, as the bridge's byte stream hands them over.
import { decodeBase64 } from '../../src/cards/terminal/bytes.ts';
import type { Invoke, Listen, ListenBytes } from '../../src/document/backEnd.ts';

type Answer = (args?: Record<string, unknown>) => Promise<unknown>;

export function fakeBackEnd(answers: Record<string, Answer> = {}) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const held = new Map<string, { resolve(value: unknown): void; reject(reason: unknown): void }[]>();
  const listeners = new Map<string, Set<(event: { payload: unknown }) => void>>();
  const bytesListeners = new Map<string, Set<(bytes: Uint8Array) => void>>();

  const invoke: Invoke = (command, args) => {
    calls.push([command, args]);
    const waiting = held.get(command);
    if (waiting) return new Promise((resolve, reject) => waiting.push({ resolve, reject }));
    return answers[command]?.(args) ?? Promise.resolve(null);
  };
  const keep = <H>(of: Map<string, Set<H>>, event: string, handler: H) => {
    const set = of.get(event) ?? new Set();
    of.set(event, set);
    set.add(handler);
    return Promise.resolve(() => void set.delete(handler));
  };
  const listen: Listen = (event, handler) => keep(listeners, event, handler);
  const listenBytes: ListenBytes = (event, handler) => keep(bytesListeners, event, handler);

  return {
    invoke,
    listen,
    listenBytes,
    calls,
    named: (command: string) => calls.filter(([c]) => c === command).map(([, args]) => args),
    commands: () => calls.map(([c]) => c),
    hold: (command: string) => held.set(command, []),
    settle: (command: string) => held.get(command)!.shift()!,
    emit(event: string, payload: unknown) {
      for (const handler of listeners.get(event) ?? []) handler({ payload });
      const bytes = typeof payload === 'string' ? decodeBase64(payload) : null;
      if (bytes) for (const handler of bytesListeners.get(event) ?? []) handler(bytes);
    },
    listening: () =>
      [...listeners, ...bytesListeners].filter(([, set]) => set.size > 0).map(([event]) => event),
  };
}
