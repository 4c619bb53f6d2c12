#!/usr/bin/python3
"""Several GET requests at once as streams of one HTTP/2 connection (TLS, no
protocol negotiation). Prints "<path> <status> <body>" per stream, in the
order the streams complete.

usage: h2_streams.py PORT PATH..."""
import socket
import ssl
import sys

import h2.connection
import h2.events


def main():
    port, paths = int(sys.argv[1]), sys.argv[2:]
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    sock = ctx.wrap_socket(socket.create_connection(("127.0.0.1", port), timeout=10))
    conn = h2.connection.H2Connection()
    conn.initiate_connection()
    streams = {}
    for path in paths:
        sid = conn.get_next_available_stream_id()
        streams[sid] = {"path": path, "status": None, "body": b""}
        conn.send_headers(sid, [(":method", "GET"), (":path", path), (":scheme", "https"),
                                (":authority", "127.0.0.1:%d" % port)], end_stream=True)
    sock.sendall(conn.data_to_send())
    open_streams = set(streams)
    while open_streams:
        data = sock.recv(65536)
        if not data:
            break
        for ev in conn.receive_data(data):
            if isinstance(ev, h2.events.ResponseReceived):
                streams[ev.stream_id]["status"] = dict(ev.headers)[b":status"].decode()
            elif isinstance(ev, h2.events.DataReceived):
                streams[ev.stream_id]["body"] += ev.data
                conn.acknowledge_received_data(ev.flow_controlled_length, ev.stream_id)
            elif isinstance(ev, (h2.events.StreamEnded, h2.events.StreamReset)):
                s = streams[ev.stream_id]
                print(s["path"], s["status"], s["body"].decode(), flush=True)
                open_streams.discard(ev.stream_id)
        sock.sendall(conn.data_to_send())


main()
