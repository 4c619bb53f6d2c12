"""Times `thinkrel --headless` from its spawn until its page is served and
its server answers: the "ui main" line read, GET of that page answered 200
by the bridge, and /health answered by the thinkrel-server it started. Each
round ends the app with SIGTERM and waits for it.

Usage: app_start_times.py <thinkrel> <tls dir> <port> <rounds>
Prints "app <first ms> <p50 ms> <p99 ms> <max ms>"; the first round makes the
identity, the others find it.
"""

import http.client
import os
import signal
import ssl
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from restart_times import percentile  # noqa: E402


def page_served(url):
    parts = urllib.parse.urlsplit(url)
    try:
        conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=2)
        conn.request("GET", parts.path)
        reply = conn.getresponse()
        ok = reply.status == 200 and b"<" in reply.read()
        conn.close()
        return ok
    except OSError:
        return False


def server_answers(tls, port):
    cert = os.path.join(tls, "server.crt")
    if not os.path.exists(cert):
        return False
    try:
        context = ssl.create_default_context(cafile=cert)
        conn = http.client.HTTPSConnection("localhost", port, context=context, timeout=2)
        conn.request("GET", "/health")
        ok = conn.getresponse().status == 200
        conn.close()
        return ok
    except (OSError, ssl.SSLError):
        return False


def one_start(app, tls, port):
    begun = time.monotonic()
    child = subprocess.Popen([app, "--headless"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    url = None
    for line in child.stdout:
        if line.startswith("ui main "):
            url = line[len("ui main "):].strip().split("#", 1)[0]
            break
    if url is None:
        sys.exit("thinkrel printed no ui line")
    served = answered = False
    while not (served and answered):
        served = served or page_served(url)
        answered = answered or server_answers(tls, port)
        if time.monotonic() - begun > 30:
            sys.exit("thinkrel was not ready within 30 s")
        if not (served and answered):
            time.sleep(0.002)
    elapsed = (time.monotonic() - begun) * 1000
    child.send_signal(signal.SIGTERM)
    child.stdout.close()
    if child.wait(timeout=10) != 0:
        sys.exit("thinkrel ended with %d after SIGTERM" % child.returncode)
    # The next start needs the port: the old server has gone with the app.
    while server_answers(tls, port):
        time.sleep(0.002)
    return elapsed


def main():
    app, tls, port, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    times = [one_start(app, tls, port) for _ in range(rounds)]
    later = times[1:] or times
    print("app %d %d %d %d" % (times[0], percentile(later, 50), percentile(later, 99), max(later)))


if __name__ == "__main__":
    main()
