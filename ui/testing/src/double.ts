// The bridge as a page's Vitest tests replace it, at the module boundary: the page's commands by name
// (one a test leaves out never answers) and the shell's dialogs and events. In a page's tests:
//   vi.mock('../src/commands.ts', async () => ({ invoke: (await import('@belmorix/testing/double')).invokeDouble }));
//   vi.mock('@belmorix/bridge/dialog', async () => (await import('@belmorix/testing/double')).dialogDouble);
//   vi.mock('@belmorix/bridge', async () => (await import('@belmorix/testing/double')).eventsDouble);
import { vi } from 'vitest';

export { pending, type Pending } from './pending.ts';

export type Answer = (args?: Record<string, unknown>) => Promise<unknown>;
export const commands: Record<string, Answer> = {};

// Every command call in order, with its arguments.
export const calls: { command: string; args?: Record<string, unknown> }[] = [];

export function invokeDouble(command: string, args?: Record<string, unknown>): Promise<unknown> {
  calls.push({ command, args });
  return commands[command]?.(args) ?? new Promise(() => {});
}

export const dialogDouble = {
  confirm: vi.fn<(text: string) => Promise<boolean>>(),
  open: vi.fn<(options?: unknown) => Promise<string | string[] | null>>(),
};

// The application's events: what the page listens to, and an event sent to it.
type Handler = (event: { event: string; payload: unknown }) => void;
const listeners = new Map<string, Set<Handler>>();
export const eventsDouble = {
  listen: (event: string, handler: Handler) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event)!.add(handler);
    return Promise.resolve(() => listeners.get(event)?.delete(handler));
  },
};
export const emit = (event: string, payload: unknown) =>
  [...(listeners.get(event) ?? [])].forEach((handler) => handler({ event, payload }));
export const listening = () => [...listeners].filter(([, set]) => set.size > 0).map(([event]) => event);

export const callsOf = (command: string) => calls.filter((call) => call.command === command).map((call) => call.args);

export function resetBridge(answers: Record<string, Answer>) {
  for (const name of Object.keys(commands)) delete commands[name];
  Object.assign(commands, answers);
  calls.length = 0;
  listeners.clear();
  dialogDouble.confirm.mockReset();
  dialogDouble.open.mockReset();
}

// A command answering `value` at once, or failing with `text`.
export const answer = (value: unknown): Answer => () => Promise.resolve(value);
export const fail = (text: string): Answer => () => Promise.reject(text);
