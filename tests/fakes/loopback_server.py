"""What the raw-socket stand-ins share: a listener on 127.0.0.1 at a port the
system picks, told as "port N" on one line once listening, a thread for each
connection, and an end of its own after a lifetime, so that a test that dies
leaves no server behind for long.
"""
import os
import socket
import ssl
import threading


def tls_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx


def serve_forever(serve, lifetime, accepted=None):
    """serve(conn) runs on a thread of its own for each connection, after
    accepted(conn) on the listening thread when given."""
    listener = socket.create_server(("127.0.0.1", 0), backlog=64)
    print(f"port {listener.getsockname()[1]}", flush=True)
    threading.Timer(lifetime, lambda: os._exit(0)).start()
    while True:
        raw, _ = listener.accept()
        if accepted:
            accepted(raw)
        threading.Thread(target=serve, args=(raw,), daemon=True).start()
