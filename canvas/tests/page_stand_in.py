#!/usr/bin/python3
"""Stands in for the canvas page on the UI bridge's event socket: once told
to save now, it saves a board and ends.

usage: page_stand_in.py PORT TOKEN BOARD
  Prints "ready" once its socket is accepted, then, for the first
  canvas:save-now event, calls save_canvas_state with BOARD and prints the
  answer."""
import asyncio
import json
import sys
import urllib.request

import websockets


async def main(port, token, board):
    async with websockets.connect("ws://127.0.0.1:%d/events" % port, open_timeout=10) as ws:
        await ws.send(json.dumps({"token": token}))
        await asyncio.wait_for(ws.recv(), 10)
        print("ready", flush=True)
        while json.loads(await asyncio.wait_for(ws.recv(), 30)).get("event") != "canvas:save-now":
            pass
        req = urllib.request.Request("http://127.0.0.1:%d/ipc/save_canvas_state" % port,
                                     data=json.dumps({"state": board}).encode(), method="POST",
                                     headers={"Authorization": "Bearer " + token,
                                              "Content-Type": "application/json"})
        print("saved", urllib.request.urlopen(req, timeout=10).read().decode(), flush=True)


asyncio.run(main(int(sys.argv[1]), sys.argv[2], sys.argv[3]))
