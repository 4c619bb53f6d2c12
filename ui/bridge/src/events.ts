// Events over one WebSocket at /events, shared by every listener of the page. The socket
// authenticates with its first message and counts as connected once the application answers
// {"ready":true}; a listen() resolves only then, so no event emitted after it is missed. A dropped
// socket is opened again after a pause while listeners remain; a refused token (close code 4401)
// is final, since trying again with the same token cannot succeed.
import { noTokenText } from './ipc.ts';
import { Listeners } from './listeners.ts';

export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}
export type EventHandler<T = unknown> = (event: BridgeEvent<T>) => void;
export type UnlistenFn = () => void;

export const refusedText = 'event socket refused: missing or unknown bridge token';
const refusedCode = 4401;

interface Waiter {
  resolve: () => void;
  reject: (reason: string) => void;
}

export class EventChannel {
  private readonly handlers = new Listeners<EventHandler>();
  private socket: WebSocket | null = null;
  private ready = false;
  private refused = false;
  private waiters: Waiter[] = [];
  private retry: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly url: string,
    private readonly token: string | null,
    private readonly reconnectDelayMs: number,
  ) {}

  async listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
    if (this.token === null) throw noTokenText;
    if (this.refused) throw refusedText;
    const remove = this.handlers.add(event, handler as EventHandler);
    const unlisten = () => {
      if (remove() && this.handlers.size === 0) this.shutdown();
    };
    try {
      await this.whenReady();
    } catch (e) {
      unlisten();
      throw e;
    }
    return unlisten;
  }

  private whenReady(): Promise<void> {
    if (this.ready) return Promise.resolve();
    return new Promise((resolve, reject) => {
      this.waiters.push({ resolve, reject });
      if (!this.socket && !this.retry) this.open();
    });
  }

  private open(): void {
    const socket = new WebSocket(this.url);
    this.socket = socket;
    socket.onopen = () => socket.send(JSON.stringify({ token: this.token }));
    socket.onmessage = (message) => {
      if (this.socket === socket) this.receive(message.data);
    };
    socket.onclose = (close) => {
      if (this.socket === socket) this.dropped(close.code);
    };
  }

  private receive(data: unknown): void {
    let message: unknown;
    try {
      message = JSON.parse(String(data));
    } catch {
      return;
    }
    if (typeof message !== 'object' || message === null) return;
    if (!this.ready) {
      if ((message as { ready?: unknown }).ready !== true) return;
      this.ready = true;
      for (const waiter of this.waiters.splice(0)) waiter.resolve();
      return;
    }
    const { event, payload } = message as { event?: unknown; payload?: unknown };
    if (typeof event !== 'string') return;
    for (const handler of this.handlers.of(event)) {
      try {
        handler({ event, payload: payload ?? null });
      } catch (e) {
        console.error(`handler of event ${event} failed`, e);
      }
    }
  }

  private dropped(code: number): void {
    this.socket = null;
    this.ready = false;
    if (code === refusedCode) {
      this.refused = true;
      for (const waiter of this.waiters.splice(0)) waiter.reject(refusedText);
      this.handlers.clear();
      return;
    }
    if (this.handlers.size === 0) return;
    this.retry = setTimeout(() => {
      this.retry = null;
      this.open();
    }, this.reconnectDelayMs);
  }

  private shutdown(): void {
    if (this.retry) clearTimeout(this.retry);
    this.retry = null;
    const socket = this.socket;
    this.socket = null;
    this.ready = false;
    socket?.close();
  }
}
