// The vault's command module as the tests replace it: every call is recorded, and each command
// answers through `answers`, or waits for the test to settle it when `held` names it.
import type { Project, SecretMetadata } from '../src/commands.ts';

export type Answer = (args?: Record<string, unknown>) => Promise<unknown>;

export const calls: [string, unknown][] = [];
export const answers: Record<string, Answer> = {};
export const held = new Map<string, { resolve(value: unknown): void; reject(reason: unknown): void }[]>();

export function invoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
  calls.push([command, args]);
  const waiting = held.get(command);
  if (waiting) return new Promise((resolve, reject) => waiting.push({ resolve, reject }));
  return answers[command]?.(args) ?? Promise.reject(`no answer for ${command}`);
}

export const listen = () => Promise.resolve(() => {});

export function reset(given: Record<string, Answer>) {
  calls.length = 0;
  held.clear();
  for (const name of Object.keys(answers)) delete answers[name];
  Object.assign(answers, given);
}

// Commands from now on wait until the test settles them, oldest first.
export const hold = (command: string) => held.set(command, []);
export const settle = (command: string) => held.get(command)!.shift()!;
export const named = (command: string) => calls.filter(([c]) => c === command);

export const secret = (id: string, name = id): SecretMetadata => ({
  id,
  name,
  kind: 'ApiKey',
  tags: [],
  ai_accessible: false,
  created_at: 1_700_000_000,
  updated_at: 1_700_000_000,
  last_accessed: null,
  expires_at: null,
  notes: null,
  icon: null,
  origin: 'human',
});

export const project = (id: string, name = id): Project => ({ id, name, path: null, color: '#0a84ff', created_at: 1_700_000_000 });
