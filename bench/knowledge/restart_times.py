"""Times Thinkrel's restart_server until its server answers /health again,
and the same server's bare start, both seen through the same /health poll.

Usage: restart_times.py restart <bridge base url> <bridge token> <server.crt> <port> <rounds>
       restart_times.py start <thinkrel-server> <tls dir> <port> <rounds>
Prints "<what> <p50 ms> <p99 ms> <max ms>". A restart round posts the command
as the page does; a start round spawns the server with its environment; then
/health is asked every 2 ms.
"""

import http.client
import json
import os
import subprocess
import ssl
import sys
import time
import urllib.parse


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def healthy(context, port):
    try:
        conn = http.client.HTTPSConnection("localhost", port, context=context, timeout=2)
        conn.request("GET", "/health")
        ok = conn.getresponse().status == 200
        conn.close()
        return ok
    except OSError:
        return False


def wait_healthy(context, port, begun):
    while not healthy(context, port):
        if time.monotonic() - begun > 30:
            sys.exit("the server did not answer /health within 30 s")
        time.sleep(0.002)
    return (time.monotonic() - begun) * 1000


def restarts(base, token, cert, port, rounds):
    url = urllib.parse.urlsplit(base)
    context = ssl.create_default_context(cafile=cert)
    times = []
    for _ in range(rounds):
        begun = time.monotonic()
        bridge = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
        bridge.request("POST", "/ipc/restart_server", body=b"{}",
                       headers={"Authorization": "Bearer " + token, "Content-Type": "application/json"})
        reply = bridge.getresponse()
        body = reply.read()
        bridge.close()
        if reply.status != 200 or json.loads(body) is not None:
            sys.exit("restart_server answered %d %r" % (reply.status, body))
        times.append(wait_healthy(context, port, begun))
    return times


def starts(server, tls, port, rounds):
    context = ssl.create_default_context(cafile=os.path.join(tls, "server.crt"))
    with open(os.path.join(tls, "token")) as f:
        token = f.read().strip()
    env = dict(os.environ, PORT=str(port), TLS_CERT_FILE=os.path.join(tls, "server.crt"),
               TLS_KEY_FILE=os.path.join(tls, "server.key"), THINKREL_BEARER_TOKEN=token)
    times = []
    for _ in range(rounds):
        begun = time.monotonic()
        child = subprocess.Popen([server], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(wait_healthy(context, port, begun))
        child.kill()
        child.wait()
    return times


def main():
    what = sys.argv[1]
    if what == "restart":
        times = restarts(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), int(sys.argv[6]))
    else:
        times = starts(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
    print("%s %.0f %.0f %.0f" % (what, percentile(times, 50), percentile(times, 99), max(times)))


if __name__ == "__main__":
    main()
