// The frames of a window's bytes stream: each bytes event as the name's length (two bytes), the
// name (UTF-8), the bytes' length (four bytes, both big-endian) and the bytes. Reads come in
// pieces of any size; a frame split between them is put together once all of it is there, so a
// large frame costs one copy, not one per piece.
const names = new TextDecoder();

export type FrameHandler = (event: string, bytes: Uint8Array) => void;

export class FrameReader {
  private pieces: Uint8Array[] = [];
  private held = 0;
  // The bytes the first frame held needs before it can be read further.
  private needed = 2;

  constructor(private readonly frame: FrameHandler) {}

  push(piece: Uint8Array): void {
    if (piece.length === 0) return;
    this.pieces.push(piece);
    this.held += piece.length;
    if (this.held < this.needed) return;
    const data = this.pieces.length === 1 ? this.pieces[0] : join(this.pieces, this.held);
    const at = this.readFrames(data);
    const rest = data.subarray(at);
    this.pieces = rest.length > 0 ? [rest] : [];
    this.held = rest.length;
  }

  // Hands over every whole frame from the start of `data`, sets what the next one needs, and
  // answers where it begins.
  private readFrames(data: Uint8Array): number {
    let at = 0;
    for (;;) {
      const left = data.length - at;
      if (left < 2) return this.need(2, at);
      const nameLength = (data[at] << 8) | data[at + 1];
      const sizeAt = at + 2 + nameLength;
      if (left < 2 + nameLength + 4) return this.need(2 + nameLength + 4, at);
      const size = data[sizeAt] * 0x1000000 + ((data[sizeAt + 1] << 16) | (data[sizeAt + 2] << 8) | data[sizeAt + 3]);
      const start = sizeAt + 4;
      if (data.length - start < size) return this.need(start - at + size, at);
      this.frame(names.decode(data.subarray(at + 2, sizeAt)), data.subarray(start, start + size));
      at = start + size;
    }
  }

  private need(bytes: number, at: number): number {
    this.needed = bytes;
    return at;
  }
}

function join(pieces: Uint8Array[], length: number): Uint8Array {
  const data = new Uint8Array(length);
  let at = 0;
  for (const piece of pieces) {
    data.set(piece, at);
    at += piece.length;
  }
  return data;
}
