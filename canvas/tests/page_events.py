#!/usr/bin/python3
"""Stands in for the canvas page on the UI bridge's event socket and prints
the events of one name that reach it.

usage: page_events.py PORT TOKEN EVENT COUNT
  Prints "ready" once its socket is accepted, then "<event> <payload>" (the
  payload as compact JSON with sorted keys) for each of the first COUNT
  events named EVENT, and ends."""
import asyncio
import json
import sys

import websockets


async def main(port, token, event, count):
    async with websockets.connect("ws://127.0.0.1:%d/events" % port, open_timeout=10) as ws:
        await ws.send(json.dumps({"token": token}))
        await asyncio.wait_for(ws.recv(), 10)
        print("ready", flush=True)
        while count > 0:
            message = json.loads(await asyncio.wait_for(ws.recv(), 30))
            if message.get("event") == event:
                print(event, json.dumps(message.get("payload"), sort_keys=True, separators=(",", ":")), flush=True)
                count -= 1


asyncio.run(main(int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])))
