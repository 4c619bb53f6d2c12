// Bytes events (a program's output) on a stream of their own: GET /bytes with the window's token
// answers every bytes event the application emits, framed with its name (byteFrames.ts), for as
// long as the page reads. While a window holds the stream open, the application sends it those
// events only there, not on the event socket: a browser reads a program's output this way several
// times faster than as Base64 text over its WebSocket. One stream serves every listener of the
// page, as a browser keeps only a few connections to one server. listenBytes() resolves once the
// stream is open, so no bytes emitted after it are missed. A stream that ends is opened again
// after a pause while listeners remain; a refused token (401) is final.
import { FrameReader } from './byteFrames.ts';
import type { UnlistenFn } from './events.ts';
import { noTokenText } from './ipc.ts';
import { Listeners } from './listeners.ts';

export type BytesHandler = (bytes: Uint8Array) => void;
export type ListenBytes = (event: string, handler: BytesHandler) => Promise<UnlistenFn>;

export const streamRefusedText = 'bytes stream refused: missing or unknown bridge token';

export class ByteChannel {
  private readonly handlers = new Listeners<BytesHandler>();
  private opened: Promise<void> | null = null;
  private controller: AbortController | null = null;
  private retry: ReturnType<typeof setTimeout> | null = null;
  private refused = false;

  constructor(
    private readonly url: string,
    private readonly token: string | null,
    private readonly reconnectDelayMs: number,
  ) {}

  listen: ListenBytes = async (event, handler) => {
    if (this.token === null) throw noTokenText;
    if (this.refused) throw streamRefusedText;
    const remove = this.handlers.add(event, handler);
    const unlisten = () => {
      if (remove() && this.handlers.size === 0) this.shutdown();
    };
    try {
      await (this.opened ??= this.open());
    } catch (e) {
      unlisten();
      throw e;
    }
    return unlisten;
  };

  private async open(): Promise<void> {
    const controller = new AbortController();
    this.controller = controller;
    let response: Response;
    try {
      response = await fetch(this.url, { headers: { Authorization: `Bearer ${this.token}` }, cache: 'no-store', signal: controller.signal });
    } catch (e) {
      // An opening the last unlisten gave up has no listener left, and leaves a newer one alone.
      if (this.controller !== controller) return;
      this.opened = null;
      throw `bytes stream: the application did not answer (${String(e)})`;
    }
    if (!response.ok || !response.body) {
      if (this.controller !== controller) return;
      this.opened = null;
      if (response.status !== 401) throw `bytes stream failed: HTTP ${response.status}`;
      this.refused = true;
      this.handlers.clear();
      throw streamRefusedText;
    }
    void this.pump(response.body.getReader(), controller);
  }

  private async pump(reader: ReadableStreamDefaultReader<Uint8Array>, controller: AbortController): Promise<void> {
    const frames = new FrameReader((event, bytes) => this.deliver(event, bytes));
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        frames.push(value);
      }
    } catch {
      // Ended by the application, by the connection or by the last unlisten.
    }
    if (this.controller !== controller) return;
    this.controller = null;
    this.opened = null;
    this.reopenLater();
  }

  private reopenLater(): void {
    if (this.handlers.size === 0 || this.refused) return;
    this.retry = setTimeout(() => {
      this.retry = null;
      if (this.handlers.size > 0) (this.opened ??= this.open()).catch(() => this.reopenLater());
    }, this.reconnectDelayMs);
  }

  private deliver(event: string, bytes: Uint8Array): void {
    for (const handler of this.handlers.of(event)) {
      try {
        handler(bytes);
      } catch (e) {
        console.error(`handler of bytes event ${event} failed`, e);
      }
    }
  }

  private shutdown(): void {
    if (this.retry) clearTimeout(this.retry);
    this.retry = null;
    this.opened = null;
    const controller = this.controller;
    this.controller = null;
    controller?.abort();
  }
}
