#!/usr/bin/python3
"""Opens STREAMS uploads on one HTTP/2 connection (TLS, no negotiation) that
never finish: each declares LENGTH bytes and sends at most SEND of them, as
flow control allows. Prints one line per stream, "<status>" for a reply or
"reset <code>" for a reset stream, once every stream has one or sent its
bytes ("open"). Then it holds the connection until it is killed, so the
server keeps what it holds while a test looks.

usage: h2_uploads.py PORT PATH STREAMS LENGTH SEND [--token T]"""
import argparse
import select
import socket
import ssl
import sys
import time

import h2.config
import h2.connection
import h2.events
import h2.settings


def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("path")
    p.add_argument("streams", type=int)
    p.add_argument("length", type=int)
    p.add_argument("send", type=int)
    p.add_argument("--token")
    a = p.parse_args()

    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    sock = ctx.wrap_socket(socket.create_connection(("127.0.0.1", a.port), timeout=10))
    conn = h2.connection.H2Connection(h2.config.H2Configuration(client_side=True))
    conn.initiate_connection()
    conn.update_settings({h2.settings.SettingCodes.MAX_CONCURRENT_STREAMS: 1000})
    sock.sendall(conn.data_to_send())

    headers = [(":method", "POST"), (":path", a.path), (":scheme", "https"),
               (":authority", "127.0.0.1:%d" % a.port), ("content-length", str(a.length))]
    if a.token:
        headers.append(("authorization", "Bearer " + a.token))
    outcome, left = {}, {}
    for _ in range(a.streams):
        sid = conn.get_next_available_stream_id()
        conn.send_headers(sid, headers)
        left[sid] = a.send
    sock.sendall(conn.data_to_send())

    chunk = b"x" * 16384
    deadline = time.monotonic() + 20
    last_heard = time.monotonic()
    while time.monotonic() < deadline:
        for sid, n in list(left.items()):
            if sid in outcome or n == 0:
                continue
            room = min(n, conn.local_flow_control_window(sid), len(chunk))
            if room > 0:
                conn.send_data(sid, chunk[:room])
                left[sid] -= room
        sock.sendall(conn.data_to_send())
        if len(outcome) == len(left):
            break
        # A stream that sent its bytes stays open once the server has been
        # quiet for a second.
        sent_all = all(sid in outcome or left[sid] == 0 for sid in left)
        if sent_all and time.monotonic() - last_heard > 1.0:
            break
        ready, _, _ = select.select([sock], [], [], 0.2)
        if not ready and sock.pending() == 0:
            continue
        data = sock.recv(65536)
        if not data:
            break
        last_heard = time.monotonic()
        for ev in conn.receive_data(data):
            if isinstance(ev, h2.events.ResponseReceived):
                outcome[ev.stream_id] = dict(ev.headers)[b":status"].decode()
            elif isinstance(ev, h2.events.StreamReset) and ev.stream_id not in outcome:
                outcome[ev.stream_id] = "reset %d" % ev.error_code
        sock.sendall(conn.data_to_send())

    for sid in sorted(left):
        print(outcome.get(sid, "open"))
    sys.stdout.flush()
    time.sleep(3600)


main()
