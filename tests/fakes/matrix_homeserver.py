"""Stand-in for a Matrix homeserver and its web client, for browser tests of
the canvas's chat panel:

  the client-server API: GET /_matrix/client/versions and
  GET /_matrix/client/v3/sync (bearer token required), with CORS so a page
  of another origin may call it;
  the web client: one static page on a second port, naming the room of its
  address's fragment, whose script asks for /_fake/shown once it runs.

Plain HTTP on 127.0.0.1 at ports the system picks; prints "api N" and
"element N" once listening. The token is the first argument. A sync without
`since` answers batch 0 and "next_batch" "b1"; one with since "bK" answers
batch K (no rooms past the last) and "b<K+1>". The test sets the batches with
PUT /_fake/batches (a JSON list of `rooms` objects) and reads every request
of both ports back with GET /_fake/requests (server "api" or "element",
method, path, query, authorization, and the referer and fetch_dest that show
who framed the web client). Ends by itself after ten minutes at most.
"""
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

LIFETIME = 600
CORS = {
    "Access-Control-Allow-Origin": "*",
    "Access-Control-Allow-Headers": "Authorization, Content-Type",
    "Access-Control-Allow-Methods": "GET, POST, PUT, OPTIONS",
}
ELEMENT_PAGE = b"""<!doctype html><html><head><title>Element stand-in</title></head>
<body><h1>Drovel Chat web client</h1><p id="room"></p>
<script>const show = () => document.getElementById('room').textContent = location.hash;
show(); addEventListener('hashchange', show); fetch('/_fake/shown');</script></body></html>"""


class Homeserver:
    def __init__(self, token):
        self.token = token
        self.lock = threading.Lock()
        self.requests = []
        self.batches = [{}]

    def record(self, name, handler, path, query):
        with self.lock:
            self.requests.append({"server": name, "method": handler.command, "path": path, "query": query,
                                  "authorization": handler.headers.get("Authorization"),
                                  "referer": handler.headers.get("Referer"),
                                  "fetch_dest": handler.headers.get("Sec-Fetch-Dest")})

    def sync(self, since):
        with self.lock:
            at = 0 if since is None else int(since[1:]) if since[1:].isdigit() else len(self.batches)
            rooms = self.batches[at] if at < len(self.batches) else {}
        return {"next_batch": "b%d" % (at + 1), "rooms": rooms}


def parts(target):
    url = urlsplit(target)
    return url.path, {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}


def api_handler(server):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def reply(self, status, value=None):
            body = b"" if value is None else json.dumps(value).encode()
            self.send_response(status)
            for k, v in CORS.items():
                self.send_header(k, v)
            if value is not None:
                self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_OPTIONS(self):
            self.reply(204)

        def do_PUT(self):
            path, _ = parts(self.path)
            body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
            if path != "/_fake/batches":
                return self.reply(404, {"errcode": "M_UNRECOGNIZED"})
            with server.lock:
                server.batches = json.loads(body)
            self.reply(200, {})

        def do_GET(self):
            path, query = parts(self.path)
            if path == "/_fake/requests":
                with server.lock:
                    return self.reply(200, list(server.requests))
            server.record("api", self, path, query)
            if path == "/_matrix/client/versions":
                return self.reply(200, {"versions": ["v1.6"]})
            if path == "/_matrix/client/v3/sync":
                if self.headers.get("Authorization") != "Bearer " + server.token:
                    return self.reply(401, {"errcode": "M_UNKNOWN_TOKEN", "error": "Unknown token"})
                return self.reply(200, server.sync(query.get("since")))
            self.reply(404, {"errcode": "M_UNRECOGNIZED"})

    return Handler


def element_handler(server):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            server.record("element", self, *parts(self.path))
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(ELEMENT_PAGE)))
            self.end_headers()
            self.wfile.write(ELEMENT_PAGE)

    return Handler


def main():
    server = Homeserver(sys.argv[1] if len(sys.argv) > 1 else "")
    api = ThreadingHTTPServer(("127.0.0.1", 0), api_handler(server))
    element = ThreadingHTTPServer(("127.0.0.1", 0), element_handler(server))
    for s in (api, element):
        s.daemon_threads = True
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print("api %d" % api.server_address[1], flush=True)
    print("element %d" % element.server_address[1], flush=True)
    threading.Event().wait(LIFETIME)


if __name__ == "__main__":
    main()
