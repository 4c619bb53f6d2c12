"""Peers for the HTTP and WebSocket client tests, one mode per kind of server.

Each mode listens on 127.0.0.1 at a port the system picks, prints "port N"
on one line, and ends by itself after a minute at most.

  https CERT KEY LOG  HTTPS server; every request is appended to LOG as one
                      JSON line (method, path, headers, client port) before it
                      is answered.
  hang                TCP server that accepts connections and never answers.
  wss CERT KEY        WebSocket server over TLS.
"""
import asyncio
import base64
import email.parser
import email.policy
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse

LIFETIME = 60


def announce(port):
    print(f"port {port}", flush=True)
    threading.Timer(LIFETIME, lambda: os._exit(0)).start()


def tls_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx


def form_parts(content_type, body):
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
    return [{
        "name": part.get_param("name", header="content-disposition"),
        "filename": part.get_filename(),
        "content_type": part["content-type"] and part.get_content_type(),
        "data": base64.b64encode(part.get_payload(decode=True)).decode(),
    } for part in message.iter_parts()]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_path = None

    def log_message(self, *args):
        pass

    def record(self):
        with open(self.log_path, "a") as log:
            log.write(json.dumps({"method": self.command, "path": self.path,
                                  "client_port": self.client_address[1],
                                  "headers": {k.lower(): v for k, v in self.headers.items()}}) + "\n")

    def reply(self, status, body, content_type="text/plain", reason=None):
        self.send_response(status, reason)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def chunk(self, data):
        self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
        self.wfile.flush()

    def handle_any(self):
        self.record()
        url = urllib.parse.urlsplit(self.path)
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if url.path.startswith("/status/"):
            # /status/<code>/<reason as the server should send it>
            _, _, code, reason = url.path.split("/", 3)
            self.reply(int(code), b"status body", reason=urllib.parse.unquote(reason))
        elif url.path.startswith("/hops/"):
            # /hops/<n>: a redirect to /hops/<n-1>, whose body the client
            # must not take for the answer; /hops/0 is the answer.
            left = int(url.path.split("/")[2])
            if left == 0:
                self.reply(200, b"arrived")
            else:
                self.send_response(302)
                self.send_header("Location", "/hops/%d" % (left - 1))
                self.send_header("X-Hop", str(left))
                self.send_header("Content-Length", "9")
                self.end_headers()
                self.wfile.write(b"hop body ")
        elif url.path == "/echo":
            content_type = self.headers.get("Content-Type", "")
            echo = {"method": self.command, "content_type": content_type or None,
                    "body": base64.b64encode(body).decode()}
            if content_type == "application/json":
                echo["json"] = json.loads(body)
            if content_type.startswith("multipart/form-data"):
                echo["parts"] = form_parts(content_type, body)
            self.reply(200, json.dumps(echo).encode(), "application/json")
        elif url.path == "/stream":
            # Sends the start of the body, then holds the rest back until the
            # client shows it has seen that start by creating the file named
            # in the query.
            release = urllib.parse.parse_qs(url.query)["release"][0]
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            self.chunk(b"line one\nline t")
            deadline = time.monotonic() + 5
            while not os.path.exists(release) and time.monotonic() < deadline:
                time.sleep(0.01)
            self.chunk(b"wo\r\nlast ")
            self.chunk(b"released" if os.path.exists(release) else b"timed out")
            self.chunk(b"")
        else:
            self.reply(404, b"no such route")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any


def serve_https(cert, key, log):
    Handler.log_path = log
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.socket = tls_context(cert, key).wrap_socket(server.socket, server_side=True)
    announce(server.server_address[1])
    server.serve_forever()


def serve_hang():
    listener = socket.create_server(("127.0.0.1", 0))
    announce(listener.getsockname()[1])
    held = []
    while True:
        held.append(listener.accept()[0])


def serve_wss(cert, key):
    import websockets
    from http import HTTPStatus

    async def refuse(path, headers):
        if path == "/refuse":
            return HTTPStatus.UNAUTHORIZED, [], b"no\n"
        return None

    async def session(ws, path):
        # First message: the opening request as the server saw it.
        await ws.send(json.dumps({"path": path,
                                  "headers": {k.lower(): v for k, v in ws.request_headers.raw_items()}}))
        async for message in ws:
            if message == "bye":
                await ws.close(1000, "bye")
            elif message == "binary":
                await ws.send(b"bytes")
                await ws.send("after-binary")
            elif message == "flood":
                # One text message whose fragments end only with the connection.
                async def fragments():
                    while ws.open:
                        yield "x" * 65536
                        await asyncio.sleep(0)  # lets the loop notice a lost connection
                await ws.send(fragments())
            elif message == "mute":
                # Reads nothing more, so pings go unanswered.
                ws.transport.pause_reading()
            else:
                await ws.send("echo:" + message)

    async def main():
        async with websockets.serve(session, "127.0.0.1", 0, ssl=tls_context(cert, key),
                                    process_request=refuse) as server:
            announce(server.sockets[0].getsockname()[1])
            await asyncio.Future()

    asyncio.run(main())


if __name__ == "__main__":
    mode, args = sys.argv[1], sys.argv[2:]
    {"https": serve_https, "hang": serve_hang, "wss": serve_wss}[mode](*args)
