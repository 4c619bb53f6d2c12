"""A peer that never stops answering: an HTTPS server whose every reply
grows without end, for tests of what a client reads from such a peer.

  endless_peer.py KIND CERT KEY STATS

KIND is what grows after the request's head has been read:
  body      a 200 with an enormous Content-Length, then bytes without end
  headers   a status line, then header lines without end
  chunked   a chunked 200 whose chunks (no line break in them) never end
  sse       a 200 event stream of the Messages API's text deltas without end

Listens on 127.0.0.1 at a port the system picks and prints "port N" on one
line. After every change it rewrites STATS (atomically) as JSON:
accepted (connections so far), open (now), max_open (at once, ever) and
max_sent (the most bytes one closed connection took before its client
gave up).
Ends by itself after a minute at most.
"""
import json
import os
import ssl
import sys
import threading

from loopback_server import serve_forever, tls_context

LIFETIME = 60
PIECE = b"x" * 65536

STARTS = {
    "body": b"HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n",
    "headers": b"HTTP/1.1 200 OK\r\n",
    "chunked": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
    "sse": b"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n",
}
DELTA = {"type": "content_block_delta", "index": 0, "delta": {"type": "text_delta", "text": "z" * 4000}}
PIECES = {
    "body": PIECE,
    "headers": b"X-Filler: " + b"y" * 1000 + b"\r\n",
    "chunked": b"%x\r\n%s\r\n" % (len(PIECE), PIECE),
    "sse": b"event: content_block_delta\ndata: " + json.dumps(DELTA).encode() + b"\n\n",
}


class Stats:
    def __init__(self, path):
        self.path, self.lock = path, threading.Lock()
        self.accepted = self.open = self.max_open = self.max_sent = 0
        self.write()

    def opened(self):
        with self.lock:
            self.accepted += 1
            self.open += 1
            self.max_open = max(self.max_open, self.open)
            self.write()

    def closed(self, sent):
        with self.lock:
            self.open -= 1
            self.max_sent = max(self.max_sent, sent)
            self.write()

    def write(self):
        temporary = self.path + ".tmp"
        with open(temporary, "w") as out:
            json.dump({"accepted": self.accepted, "open": self.open, "max_open": self.max_open,
                       "max_sent": self.max_sent}, out)
        os.replace(temporary, self.path)


def read_head(conn):
    head = b""
    while b"\r\n\r\n" not in head and len(head) < 65536:
        data = conn.recv(4096)
        if not data:
            return False
        head += data
    return True


def serve(raw, ctx, kind, stats):
    conn, sent = raw, 0
    try:
        conn = ctx.wrap_socket(raw, server_side=True)
        if read_head(conn):
            conn.sendall(STARTS[kind])
            while True:
                conn.sendall(PIECES[kind])
                sent += len(PIECES[kind])
    except (OSError, ssl.SSLError):
        pass  # the client gave up, as it should
    finally:
        conn.close()
        stats.closed(sent)


def main(kind, cert, key, stats_path):
    ctx = tls_context(cert, key)
    stats = Stats(stats_path)
    serve_forever(lambda raw: serve(raw, ctx, kind, stats), LIFETIME, accepted=lambda raw: stats.opened())


if __name__ == "__main__":
    main(*sys.argv[1:])
