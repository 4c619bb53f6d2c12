"""A stand-in for the Anthropic Messages API that streams its reply in
pieces, each sent as its own chunk and followed by a pause, so the client
reads them one by one (a character can be split across two reads):

  messages_peer.py DIR [CERT KEY]

Plain HTTP without CERT and KEY, HTTPS with them. On 127.0.0.1 at a port the
system picks; prints "port N" on one line once listening.

Every POST whose path starts with /v1/messages is answered from DIR/reply.json,
read anew for each request:
  {"status": 200, "headers": [["content-type", "text/event-stream"]],
   "pieces": ["<base64 bytes>", ...], "pause_ms": 30, "drop": false,
   "when": [{"body_has": "<text>", "reply": {<a reply of the same form>}}, ...]}
"drop" closes the connection after the pieces without ending the body. The
first entry of "when" whose text the request's body holds answers instead
(a conversation's next turn, say, once its body carries a tool's result).
Every other request is answered 404 with an empty body. Each request is
appended to DIR/requests.jsonl (method, path, headers as a list of pairs,
body as base64) before it is answered. Ends by itself after ten minutes.
"""
import base64
import json
import os
import socket
import ssl
import sys
import threading
import time

from loopback_server import serve_forever, tls_context

LIFETIME = 600
REASONS = {200: "OK", 400: "Bad Request", 401: "Unauthorized", 404: "Not Found", 429: "Too Many Requests",
           500: "Internal Server Error", 529: "Site Overloaded"}


class Connection:
    def __init__(self, conn):
        self.conn, self.buffer = conn, b""

    def read_until(self, marker):
        while marker not in self.buffer:
            data = self.conn.recv(65536)
            if not data:
                return None
            self.buffer += data
        head, self.buffer = self.buffer.split(marker, 1)
        return head

    def read_exactly(self, n):
        while len(self.buffer) < n:
            data = self.conn.recv(65536)
            if not data:
                return None
            self.buffer += data
        body, self.buffer = self.buffer[:n], self.buffer[n:]
        return body

    def read_chunked(self):
        body = b""
        while True:
            size_line = self.read_until(b"\r\n")
            if size_line is None:
                return None
            size = int(size_line.split(b";")[0], 16)
            chunk = self.read_exactly(size + 2)
            if chunk is None:
                return None
            if size == 0:
                return body
            body += chunk[:-2]


class Peer:
    def __init__(self, directory):
        self.directory, self.lock = directory, threading.Lock()

    def record(self, method, path, headers, body):
        entry = {"method": method, "path": path, "headers": headers, "body": base64.b64encode(body).decode()}
        with self.lock, open(os.path.join(self.directory, "requests.jsonl"), "a") as out:
            out.write(json.dumps(entry) + "\n")

    def reply(self):
        with open(os.path.join(self.directory, "reply.json")) as source:
            return json.load(source)

    def serve(self, raw, ctx):
        conn = raw
        try:
            conn = ctx.wrap_socket(raw, server_side=True) if ctx else raw
            reader = Connection(conn)
            while True:
                head = reader.read_until(b"\r\n\r\n")
                if head is None:
                    return
                lines = head.decode("latin-1").split("\r\n")
                method, target = lines[0].split(" ")[:2]
                headers = [line.split(":", 1) for line in lines[1:] if ":" in line]
                headers = [[name.strip().lower(), value.strip()] for name, value in headers]
                named = dict(headers)
                if named.get("transfer-encoding", "").lower() == "chunked":
                    body = reader.read_chunked()
                else:
                    body = reader.read_exactly(int(named.get("content-length", "0")))
                if body is None:
                    return
                path = target.split("?", 1)[0]
                self.record(method, target, headers, body)
                if method != "POST" or not path.startswith("/v1/messages"):
                    conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                    continue
                if not self.answer(conn, body):
                    return
        except (OSError, ssl.SSLError, ValueError):
            pass
        finally:
            conn.close()

    def answer(self, conn, body):
        """Sends the scripted reply; False when the connection is to close."""
        reply = self.reply()
        for rule in reply.get("when", []):
            if rule["body_has"].encode("utf-8") in body:
                reply = rule["reply"]
                break
        status = reply.get("status", 200)
        start = "HTTP/1.1 %d %s\r\n" % (status, REASONS.get(status, "Whatever"))
        for name, value in reply.get("headers", []):
            start += "%s: %s\r\n" % (name, value)
        conn.sendall((start + "Transfer-Encoding: chunked\r\n\r\n").encode("latin-1"))
        pause = reply.get("pause_ms", 30) / 1000.0
        for piece in reply.get("pieces", []):
            data = base64.b64decode(piece)
            conn.sendall(b"%x\r\n%s\r\n" % (len(data), data))
            time.sleep(pause)
        if reply.get("drop", False):
            conn.shutdown(socket.SHUT_RDWR)
            return False
        conn.sendall(b"0\r\n\r\n")
        return True


def main(directory, cert=None, key=None):
    ctx = tls_context(cert, key) if cert else None
    peer = Peer(directory)
    serve_forever(lambda raw: peer.serve(raw, ctx), LIFETIME,
                  accepted=lambda raw: raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1))


if __name__ == "__main__":
    main(*sys.argv[1:])
