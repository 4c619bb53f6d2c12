#!/usr/bin/python3
"""One HTTP/2 request over TLS without protocol negotiation: the client sends
the connection preface straight after the handshake. Prints the reply like
`curl -i`: "HTTP/2 <status>", the headers, a blank line, the body.

usage: h2_request.py PORT METHOD PATH [-H 'name: value']... [--body-file FILE [--no-length]]
Header values are taken as raw bytes (surrogate escapes allowed)."""
import argparse
import os
import socket
import ssl
import sys

import h2.config
import h2.connection
import h2.events


def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("method")
    p.add_argument("path")
    p.add_argument("-H", dest="headers", action="append", default=[])
    p.add_argument("--body-file")
    p.add_argument("--no-length", action="store_true")
    a = p.parse_args()

    body = b""
    if a.body_file:
        with open(a.body_file, "rb") as f:
            body = f.read()

    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    sock = ctx.wrap_socket(socket.create_connection(("127.0.0.1", a.port), timeout=10))

    # Header validation is off so that the server sees exactly what a test sends.
    conn = h2.connection.H2Connection(
        h2.config.H2Configuration(client_side=True, validate_outbound_headers=False,
                                  normalize_outbound_headers=False, validate_inbound_headers=False))
    conn.initiate_connection()
    headers = [(b":method", a.method.encode()), (b":path", a.path.encode()),
               (b":scheme", b"https"), (b":authority", b"127.0.0.1:%d" % a.port)]
    for h in a.headers:
        name, _, value = h.partition(":")
        headers.append((name.strip().lower().encode(), os.fsencode(value.lstrip(" "))))
    if body and not a.no_length:
        headers.append((b"content-length", str(len(body)).encode()))
    sid = conn.get_next_available_stream_id()
    conn.send_headers(sid, headers, end_stream=not body)
    sock.sendall(conn.data_to_send())

    status, reply_headers, reply = None, [], b""
    sent, done = 0, False
    while not done:
        # Send the body as flow control allows; stop once the stream is over.
        while sent < len(body):
            window = min(conn.local_flow_control_window(sid), conn.max_outbound_frame_size)
            if window <= 0:
                break
            chunk = body[sent:sent + window]
            sent += len(chunk)
            conn.send_data(sid, chunk, end_stream=sent == len(body))
        sock.sendall(conn.data_to_send())
        data = sock.recv(65536)
        if not data:
            break
        for ev in conn.receive_data(data):
            if isinstance(ev, h2.events.ResponseReceived):
                for k, v in ev.headers:
                    if k == b":status":
                        status = v.decode()
                    else:
                        reply_headers.append((k.decode(), v.decode()))
            elif isinstance(ev, h2.events.DataReceived):
                reply += ev.data
                conn.acknowledge_received_data(ev.flow_controlled_length, sid)
            elif isinstance(ev, (h2.events.StreamEnded, h2.events.StreamReset)) and ev.stream_id == sid:
                done = True
        sock.sendall(conn.data_to_send())
    out = sys.stdout.buffer
    out.write(b"HTTP/2 %s\r\n" % (status or "none").encode())
    for k, v in reply_headers:
        out.write(("%s: %s\r\n" % (k, v)).encode())
    out.write(b"\r\n" + reply)


main()
