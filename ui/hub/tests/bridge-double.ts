// The bridge modules the page uses, replaced at the module boundary: every command waits for the
// test to settle it, so each state in between can be looked at.
import { vi } from 'vitest';

export { pending, type Pending } from '@belmorix/testing/pending';

// The hub's own commands, by name; one a test leaves out never answers.
export type Answer = (args?: Record<string, unknown>) => Promise<unknown>;
export const commands: Record<string, Answer> = {};

export const bridge = {
  version: vi.fn<() => Promise<string>>(),
  check: vi.fn<() => Promise<{ version: string; downloadAndInstall: () => Promise<void> } | null>>(),
  relaunch: vi.fn<() => Promise<void>>(),
};

// The page's command module as the tests replace it.
export function hubInvoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
  if (command === 'plugin:process|restart') return bridge.relaunch();
  return commands[command]?.(args) ?? new Promise(() => {});
}

export function resetCommands(answers: Record<string, Answer>) {
  for (const name of Object.keys(commands)) delete commands[name];
  Object.assign(commands, answers);
}
