// One application's bridge as seen from a page: commands and events, given the application's
// origin and the window's token.
import { EventChannel, type BridgeEvent, type EventHandler, type UnlistenFn } from './events.ts';
import { makeInvoke, type Invoke } from './ipc.ts';
import { ByteChannel, type ListenBytes } from './streams.ts';

export interface BridgeOptions {
  origin: string;
  token: string | null;
  reconnectDelayMs?: number;
}

export interface Bridge {
  invoke: Invoke;
  listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn>;
  // A bytes event's bytes, on a stream of their own (streams.ts).
  listenBytes: ListenBytes;
  once<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn>;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(target: string, event: string, payload?: unknown): Promise<void>;
}

export function createBridge({ origin, token, reconnectDelayMs = 1000 }: BridgeOptions): Bridge {
  const invoke = makeInvoke(origin, token);
  const channel = new EventChannel(new URL('/events', origin.replace(/^http/, 'ws')).href, token, reconnectDelayMs);
  const listen = <T>(event: string, handler: EventHandler<T>) => channel.listen(event, handler);
  return {
    invoke,
    listen,
    listenBytes: new ByteChannel(new URL('/bytes', origin).href, token, reconnectDelayMs).listen,
    async once<T>(event: string, handler: EventHandler<T>) {
      let fired = false;
      let unlisten: UnlistenFn | undefined;
      unlisten = await listen<T>(event, (e: BridgeEvent<T>) => {
        if (fired) return;
        fired = true;
        unlisten?.();
        handler(e);
      });
      if (fired) unlisten();
      return unlisten;
    },
    async emit(event, payload) {
      await invoke('plugin:event|emit', { event, payload });
    },
    async emitTo(target, event, payload) {
      await invoke('plugin:event|emit_to', { target, event, payload });
    },
  };
}
