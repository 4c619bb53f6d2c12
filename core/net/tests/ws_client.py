#!/usr/bin/python3
"""A WebSocket client over TLS (no certificate check).

usage: ws_client.py PORT PATH [--token T] [--send TEXT]... [--send-binary TEXT]... [--expect N] [--ping]
Connects, sends each --send text and each --send-binary text as bytes, prints each received text message on a
line of its own until N messages have arrived or the server closes, then
pings once with --ping and prints "pong" when the answer comes. A refused upgrade prints "refused <status>"."""
import argparse
import asyncio
import ssl

import websockets


async def main():
    p = argparse.ArgumentParser()
    p.add_argument("port", type=int)
    p.add_argument("path")
    p.add_argument("--token")
    p.add_argument("--send", action="append", default=[])
    p.add_argument("--send-binary", action="append", default=[])
    p.add_argument("--expect", type=int, default=0)
    p.add_argument("--ping", action="store_true")
    a = p.parse_args()

    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    headers = {"Authorization": "Bearer " + a.token} if a.token else {}
    try:
        ws = await websockets.connect("wss://127.0.0.1:%d%s" % (a.port, a.path), ssl=ctx,
                                      extra_headers=headers, open_timeout=10)
    except websockets.exceptions.InvalidStatusCode as e:
        print("refused %d" % e.status_code)
        return
    try:
        for text in a.send:
            await ws.send(text)
        for text in a.send_binary:
            await ws.send(text.encode())
        for _ in range(a.expect):
            try:
                msg = await asyncio.wait_for(ws.recv(), 10)
            except websockets.exceptions.ConnectionClosed:
                print("closed")
                return
            print(msg)
        # Pinging last: the client stops reading frames while its queue of
        # unread messages is full, so an early pong could wait behind them.
        if a.ping:
            pong = await ws.ping()
            await asyncio.wait_for(pong, 5)
            print("pong")
    finally:
        await ws.close()


asyncio.run(main())
