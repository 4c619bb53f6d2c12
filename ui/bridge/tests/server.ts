// A small stand-in for an application's bridge server, on 127.0.0.1 at a free port: commands at
// POST /ipc/<command> answered by the test's handlers, the bytes stream at GET /bytes, and
// the event WebSocket at /events with the
// token handshake, written out here (RFC 6455 text and close frames) so no WebSocket library is
// needed.
import { createHash } from 'node:crypto';
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo, Socket } from 'node:net';

// How long a test waits for something to arrive; generous, for a loaded machine.
export const patience = { timeout: 10000 };

export interface Reply {
  status: number;
  body: string;
}
export type Command = (args: unknown, server: FakeBridge) => Reply | Promise<Reply>;
export const ok = (result: unknown): Reply => ({ status: 200, body: JSON.stringify(result) });
export const fails = (error: string): Reply => ({ status: 400, body: JSON.stringify({ error }) });

export interface Call {
  command: string;
  args: unknown;
  contentType: string | undefined;
}

const guid = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';

function frame(opcode: number, payload: Buffer): Buffer {
  const length = payload.length;
  const head =
    length < 126
      ? Buffer.from([0x80 | opcode, length])
      : Buffer.from([0x80 | opcode, 126, length >> 8, length & 0xff]);
  return Buffer.concat([head, payload]);
}

// Client frames are masked; returns the complete frames at the front of `data` and what is left.
function parseFrames(data: Buffer): { frames: { opcode: number; payload: Buffer }[]; rest: Buffer } {
  const frames = [];
  let at = 0;
  for (;;) {
    if (data.length - at < 2) break;
    const opcode = data[at] & 0x0f;
    let length = data[at + 1] & 0x7f;
    let offset = at + 2;
    if (length === 126) {
      if (data.length - at < 4) break;
      length = data.readUInt16BE(at + 2);
      offset += 2;
    } else if (length === 127) {
      if (data.length - at < 10) break;
      length = Number(data.readBigUInt64BE(at + 2));
      offset += 8;
    }
    if (data.length < offset + 4 + length) break;
    const mask = data.subarray(offset, offset + 4);
    const payload = Buffer.from(data.subarray(offset + 4, offset + 4 + length));
    for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i % 4];
    frames.push({ opcode, payload });
    at = offset + 4 + length;
  }
  return { frames, rest: data.subarray(at) };
}

export class FakeBridge {
  readonly calls: Call[] = [];
  readonly commands = new Map<string, Command>();
  connections = 0;
  streamsOpened = 0;
  // While set, a bytes stream asked for gets no answer until releaseStreams().
  holdStreams = false;
  private readonly held: ServerResponse[] = [];
  private readonly ready = new Set<Socket>();
  private readonly sockets = new Set<Socket>();
  private readonly streams = new Set<ServerResponse>();
  private readonly server = createServer((req, res) => void this.request(req, res));

  constructor(readonly token: string) {
    this.server.on('upgrade', (req: IncomingMessage, socket: Socket) => this.upgrade(req, socket));
  }

  async start(): Promise<this> {
    await new Promise<void>((resolve) => this.server.listen(0, '127.0.0.1', resolve));
    return this;
  }
  get origin(): string {
    return `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }
  get readySockets(): number {
    return this.ready.size;
  }

  async stop(): Promise<void> {
    this.dropAll();
    const closed = new Promise<void>((resolve) => this.server.close(() => resolve()));
    // Idle keep-alive connections too, which close() would wait out for seconds.
    this.server.closeAllConnections();
    await closed;
  }

  emit(event: string, payload: unknown): void {
    const message = frame(1, Buffer.from(JSON.stringify({ event, payload })));
    for (const socket of this.ready) socket.write(message);
  }

  // The bytes streams asked for and held, the ones given up by their client left out.
  get heldStreams(): number {
    return this.held.filter((res) => !res.destroyed).length;
  }
  releaseStreams(): void {
    this.holdStreams = false;
    for (const res of this.held.splice(0)) if (!res.destroyed) this.openStream(res);
  }

  // The bytes streams open now.
  get openStreams(): number {
    return this.streams.size;
  }
  // A bytes event as the application frames it, written to every open stream in pieces of
  // `piece` bytes, each a write of its own.
  emitBytes(event: string, bytes: Uint8Array, piece = Infinity): void {
    const name = Buffer.from(event);
    const size = Buffer.alloc(4);
    size.writeUInt32BE(bytes.length);
    const frame = Buffer.concat([Buffer.from([name.length >> 8, name.length & 0xff]), name, size, bytes]);
    for (const res of this.streams)
      for (let at = 0; at < frame.length; at += Math.min(piece, frame.length)) res.write(frame.subarray(at, at + piece));
  }
  // Every bytes stream ended, as when the application goes away.
  endStreams(): void {
    for (const res of this.streams) res.destroy();
  }

  // A connection lost without a closing handshake, as when the application goes away.
  dropAll(): void {
    for (const socket of this.sockets) socket.destroy();
    this.endStreams();
  }

  private async request(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const chunks: Buffer[] = [];
    for await (const chunk of req) chunks.push(chunk as Buffer);
    const answer = (reply: Reply) => res.writeHead(reply.status, { 'Content-Type': 'application/json' }).end(reply.body);
    if (req.method === 'GET' && req.url === '/bytes') {
      if (req.headers.authorization !== `Bearer ${this.token}`) return void answer({ status: 401, body: '' });
      if (this.holdStreams) return void this.held.push(res);
      return this.openStream(res);
    }
    const match = /^\/ipc\/(.+)$/.exec(req.url ?? '');
    if (req.method !== 'POST' || !match) return void answer({ status: 404, body: '' });
    if (req.headers.authorization !== `Bearer ${this.token}`) {
      return void answer({ status: 401, body: JSON.stringify({ error: 'missing or unknown bridge token' }) });
    }
    const command = decodeURIComponent(match[1]);
    const text = Buffer.concat(chunks).toString();
    const args: unknown = text === '' ? {} : JSON.parse(text);
    this.calls.push({ command, args, contentType: req.headers['content-type'] });
    const handler = this.commands.get(command);
    answer(handler ? await handler(args, this) : fails(`command ${command} not found`));
  }

  private openStream(res: ServerResponse): void {
    this.streams.add(res);
    this.streamsOpened++;
    res.on('close', () => this.streams.delete(res));
    res.writeHead(200, { 'Content-Type': 'application/octet-stream' }).flushHeaders();
  }

  private upgrade(req: IncomingMessage, socket: Socket): void {
    if (req.url !== '/events') return void socket.destroy();
    this.connections++;
    this.sockets.add(socket);
    const accept = createHash('sha1').update(`${req.headers['sec-websocket-key']}${guid}`).digest('base64');
    socket.write(
      `HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`,
    );
    let buffered: Buffer = Buffer.alloc(0);
    socket.on('data', (data: Buffer) => {
      const { frames, rest } = parseFrames(Buffer.concat([buffered, data]));
      buffered = rest;
      for (const { opcode, payload } of frames) {
        if (opcode === 8) return void socket.end(frame(8, payload));
        if (opcode !== 1 || this.ready.has(socket)) continue;
        let token: unknown;
        try {
          token = (JSON.parse(payload.toString()) as { token?: unknown }).token;
        } catch {
          token = undefined;
        }
        if (token !== this.token) return void socket.end(frame(8, Buffer.from([4401 >> 8, 4401 & 0xff])));
        this.ready.add(socket);
        socket.write(frame(1, Buffer.from('{"ready":true}')));
      }
    });
    const forget = () => {
      this.ready.delete(socket);
      this.sockets.delete(socket);
    };
    socket.on('close', forget);
    socket.on('error', forget);
  }
}
