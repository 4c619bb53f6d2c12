// The page's own bridge: the application that served the page, and the token of the window it
// runs in, taken from the address once when the page loads.
import { createBridge } from './bridge.ts';
import { typedInvoke, type CommandSpec, type TypedInvoke } from './ipc.ts';
import { takeToken } from './token.ts';

const bridge = createBridge({ origin: window.location.origin, token: takeToken() });

export const { invoke, listen, listenBytes, once, emit, emitTo } = bridge;
export { createBridge, takeToken };

// The page's invoke, typed by the application's command map.
export const createInvoke = <Commands extends Record<keyof Commands, CommandSpec>>(): TypedInvoke<Commands> =>
  typedInvoke<Commands>(invoke);
export type { Bridge, BridgeOptions } from './bridge.ts';
export type { BridgeEvent, EventHandler, UnlistenFn } from './events.ts';
export type { CommandSpec, Invoke, InvokeArgs, TypedInvoke } from './ipc.ts';
export type { BytesHandler, ListenBytes } from './streams.ts';
