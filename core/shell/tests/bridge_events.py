#!/usr/bin/python3
"""A page's event socket against the UI bridge (plain HTTP on 127.0.0.1).

usage:
  bridge_events.py PORT listen MAIN_TOKEN OTHER_TOKEN
      Opens one socket per token, sends each its token and waits for ready, then
      calls POST /ipc/fire with MAIN_TOKEN (which emits, ending with "end") and
      prints "<main|other> <message>" for every message up to and including "end".
  bridge_events.py PORT bytes MAIN_TOKEN OTHER_TOKEN
      As listen, with MAIN_TOKEN's bytes stream open first and POST
      /ipc/fire_bytes called; also prints "stream <event> <hex>" for the first
      two events the stream brought.
  bridge_events.py PORT first (text TEXT | binary TEXT | none)
      Sends that first message (or nothing) and prints "closed <code>".
  bridge_events.py PORT origin ORIGIN
      Connects with that Origin and prints "refused <status>" or "open"."""
import asyncio
import http.client
import json
import sys
import urllib.request

import websockets


def uri(port):
    return "ws://127.0.0.1:%d/events" % port


async def listen(port, tokens, fire="fire"):
    sockets = {}
    for name, token in tokens.items():
        ws = await websockets.connect(uri(port), open_timeout=10)
        await ws.send(json.dumps({"token": token}))
        print(name, await asyncio.wait_for(ws.recv(), 10))
        await ws.send("ignored after the first message")
        sockets[name] = ws
    req = urllib.request.Request("http://127.0.0.1:%d/ipc/%s" % (port, fire), data=b"{}", method="POST",
                                 headers={"Authorization": "Bearer " + tokens["main"],
                                          "Content-Type": "application/json"})
    urllib.request.urlopen(req, timeout=10).read()
    for name, ws in sockets.items():
        while True:
            message = await asyncio.wait_for(ws.recv(), 10)
            print(name, message)
            if json.loads(message).get("event") == "end":
                break
        await ws.close()


async def streamed(port, tokens):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    connection.request("GET", "/bytes", headers={"Authorization": "Bearer " + tokens["main"]})
    response = connection.getresponse()
    print("stream", response.status, response.getheader("Content-Type"))
    await listen(port, tokens, "fire_bytes")
    for _ in range(2):
        name = response.read(int.from_bytes(response.read(2), "big")).decode()
        print("stream", name, response.read(int.from_bytes(response.read(4), "big")).hex())
    connection.close()


async def first(port, kind, text):
    ws = await websockets.connect(uri(port), open_timeout=10)
    if kind == "text":
        await ws.send(text)
    elif kind == "binary":
        await ws.send(text.encode())
    try:
        while True:
            await asyncio.wait_for(ws.recv(), 15)
    except websockets.exceptions.ConnectionClosed:
        pass
    print("closed", ws.close_code)


async def origin(port, value):
    try:
        ws = await websockets.connect(uri(port), origin=value, open_timeout=10)
    except websockets.exceptions.InvalidStatusCode as e:
        print("refused", e.status_code)
        return
    print("open")
    await ws.close()


def main():
    port, mode = int(sys.argv[1]), sys.argv[2]
    if mode == "listen":
        asyncio.run(listen(port, {"main": sys.argv[3], "other": sys.argv[4]}))
    elif mode == "bytes":
        asyncio.run(streamed(port, {"main": sys.argv[3], "other": sys.argv[4]}))
    elif mode == "first":
        asyncio.run(first(port, sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else ""))
    elif mode == "origin":
        asyncio.run(origin(port, sys.argv[3]))


main()
