"""Stand-ins for two peers outside the suite that the hub proxies to, for
browser tests of the cards that show them:

  outside_peers.py gitea   Gitea's API: an organisation's repositories and a
                           repository's open issues
  outside_peers.py vms     the VM manager's /api/vms: list, create, delete

Plain HTTP on 127.0.0.1 at a port the system picks; prints "port N" on one
line once listening. Every request is recorded; the test reads them back
with GET /_fake/requests (method, path, query, authorization, body) and sets
what Gitea holds with PUT /_fake/repos/ORG and PUT /_fake/issues/OWNER/REPO
(a JSON list each). Ends by itself after ten minutes at most.
"""
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

LIFETIME = 600


class Peer:
    def __init__(self, kind):
        self.kind = kind
        self.lock = threading.Lock()
        self.requests = []
        self.repos = {}
        self.issues = {}
        self.vms = []
        self.spawned = 0

    def record(self, method, path, query, auth, body):
        with self.lock:
            self.requests.append(
                {"method": method, "path": path, "query": query, "authorization": auth, "body": body})

    def answer(self, method, parts, body):
        """(status, JSON value) for one request of the peer's own API."""
        with self.lock:
            if parts[:1] == ["_fake"]:
                return self.control(method, parts[1:], body)
            if self.kind == "gitea":
                return self.gitea(method, parts)
            return self.vm_manager(method, parts, body)

    def control(self, method, parts, body):
        if method == "GET" and parts == ["requests"]:
            return 200, self.requests
        if method == "PUT" and len(parts) == 2 and parts[0] == "repos":
            self.repos[parts[1]] = json.loads(body)
            return 200, {"ok": True}
        if method == "PUT" and len(parts) == 3 and parts[0] == "issues":
            self.issues[f"{parts[1]}/{parts[2]}"] = json.loads(body)
            return 200, {"ok": True}
        return 404, {"message": "no such control"}

    def gitea(self, method, parts):
        if method != "GET":
            return 405, {"message": "method not allowed"}
        if len(parts) == 5 and parts[:3] == ["api", "v1", "orgs"] and parts[4] == "repos":
            return 200, self.repos.get(parts[3], [])
        if len(parts) == 6 and parts[:3] == ["api", "v1", "repos"] and parts[5] == "issues":
            return 200, self.issues.get(f"{parts[3]}/{parts[4]}", [])
        return 404, {"message": "Not Found"}

    def vm_manager(self, method, parts, body):
        if parts[:2] != ["api", "vms"]:
            return 404, {"error": "not found"}
        if method == "GET" and len(parts) == 2:
            return 200, {"vms": self.vms}
        if method == "POST" and len(parts) == 2:
            role = json.loads(body or "{}").get("role", "")
            self.spawned += 1
            vm = {"id": f"vm-{role}-{self.spawned:04d}", "role": role, "status": "starting",
                  "ip": f"10.0.0.{self.spawned}"}
            self.vms.append(vm)
            return 200, vm
        if method == "DELETE" and len(parts) == 3:
            kept = [vm for vm in self.vms if vm["id"] != parts[2]]
            if len(kept) == len(self.vms):
                return 404, {"error": "no such vm"}
            self.vms = kept
            return 200, {"ok": True}
        return 405, {"error": "method not allowed"}


def handler_for(peer):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
            target = urlsplit(self.path)
            parts = [unquote(p) for p in target.path.split("/") if p]
            if parts[:1] != ["_fake"]:
                peer.record(self.command, target.path, target.query, self.headers.get("Authorization"), body)
            try:
                status, value = peer.answer(self.command, parts, body)
            except ValueError as e:
                status, value = 400, {"message": str(e)}
            out = json.dumps(value).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(out)))
            self.end_headers()
            self.wfile.write(out)

        do_GET = do_POST = do_PUT = do_DELETE = handle_any

        def log_message(self, *args):
            pass

    return Handler


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in ("gitea", "vms"):
        sys.exit("usage: outside_peers.py gitea|vms")
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler_for(Peer(sys.argv[1])))
    server.daemon_threads = True
    print(f"port {server.server_address[1]}", flush=True)
    threading.Timer(LIFETIME, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
