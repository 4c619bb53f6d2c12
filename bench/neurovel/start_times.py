"""Times `neurovel --headless` from its spawn until get_health, posted to its
bridge as the page posts it, answers with the memory server's own reply,
next to the same steps by hand, rounds taking turns:
- first launch on an empty home: unpack, initdb, start, serve; by hand:
  `tar -xzf`, `initdb`, `pg_ctl start -w`, neurovel-server until /health;
- later launch, the cluster kept and PostgreSQL stopped; by hand:
  `pg_ctl start -w`, neurovel-server until /health;
- a launch that finds PostgreSQL up; by hand: neurovel-server until /health.
Then the idle app's resident memory, its server apart. By hand, the server
gets the environment the app gave it.

Usage: start_times.py <build> <work dir> <rounds>
"""

import http.client
import json
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "knowledge"))
from app_start_times import server_answers  # noqa: E402

PORT = 8076
LIMIT = 60


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def home_env(root):
    env = dict(os.environ)
    env.update(HOME=root + "/home", XDG_DATA_HOME=root + "/data", XDG_CONFIG_HOME=root + "/config",
               XDG_RUNTIME_DIR=root + "/run")
    for key in ("HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"):
        os.makedirs(env[key], exist_ok=True)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


def pg_env(base, cluster):
    env = dict(os.environ)
    env.update(PGDATA=cluster, PGSHAREDIR=base + "/share/postgresql", LD_LIBRARY_PATH=base + "/lib")
    return env


def run(argv, env):
    done = subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("%s failed: %s" % (argv[0], done.stderr))


def bridge_health(base, token):
    parts = urllib.parse.urlsplit(base)
    try:
        conn = http.client.HTTPConnection(parts.hostname, parts.port, timeout=LIMIT)
        conn.request("POST", "/ipc/get_health", body=b"{}",
                     headers={"Authorization": "Bearer " + token, "Content-Type": "application/json"})
        reply = conn.getresponse()
        body = reply.read()
        conn.close()
        return reply.status == 200 and json.loads(body).get("status") == "ok"
    except (OSError, ValueError, AttributeError):
        return False


def until(ready, begun, what):
    while not ready():
        if time.monotonic() - begun > LIMIT:
            sys.exit("%s was not ready within %d s" % (what, LIMIT))
        time.sleep(0.002)
    return (time.monotonic() - begun) * 1000


def children(pid):
    """Every thread's children: a child is listed under the thread that started it."""
    found = []
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/children" % (pid, task)) as f:
            found += [int(p) for p in f.read().split()]
    return found


class Launch:
    """One `neurovel --headless`, timed until get_health answers."""

    def __init__(self, exe, env):
        begun = time.monotonic()
        self.child = subprocess.Popen([exe, "--headless"], env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)
        self.lines = []
        url = None
        for line in self.child.stdout:
            self.lines.append(line)
            if line.startswith("ui main "):
                url = line[len("ui main "):].strip()
                break
        if url is None:
            sys.exit("neurovel printed no ui line:\n" + "".join(self.lines))
        threading.Thread(target=self._drain, daemon=True).start()
        base, token = url.split("/index.html")[0], url.split("#token=")[1]
        self.ms = until(lambda: bridge_health(base, token), begun, "neurovel")

    def _drain(self):
        for line in self.child.stdout:
            self.lines.append(line)

    def server_env(self):
        for pid in children(self.child.pid):
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                if b"neurovel-server" not in f.read():
                    continue
            with open("/proc/%d/environ" % pid, "rb") as f:
                pairs = [item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item]
            return {k.decode(): v.decode() for k, v in pairs}
        sys.exit("neurovel started no neurovel-server")

    def resident_kb(self):
        with open("/proc/%d/status" % self.child.pid) as f:
            return int(next(line.split()[1] for line in f if line.startswith("VmRSS")))

    def end(self, sig):
        self.child.send_signal(sig)
        if self.child.wait(timeout=LIMIT) != 0:
            sys.exit("neurovel ended with %d:\n%s" % (self.child.returncode, "".join(self.lines)))


def server_by_hand(build, env, begun):
    server = subprocess.Popen([build + "/bin/neurovel-server"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    tls = os.path.dirname(env["TLS_CERT_FILE"])
    ms = until(lambda: server_answers(tls, PORT), begun, "neurovel-server")
    server.terminate()
    server.wait()
    return ms


def main():
    build, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    exe, tarball = build + "/bin/neurovel", build + "/resources/postgres.tar.gz"
    with subprocess.Popen(["tar", "-tzf", tarball], stdout=subprocess.PIPE, text=True) as listing:
        top = listing.stdout.readline().strip().strip("/").split("/")[0]
        listing.terminate()
    times = {k: [] for k in ("app first", "hand first", "app later", "hand later", "app up", "hand up")}
    resident = []
    for r in range(rounds):
        env = home_env("%s/app%d" % (work, r))
        data = env["HOME"] + "/Neurovel"
        app_pg = pg_env(data + "/postgres_bin/" + top, data + "/postgres_data")

        first = Launch(exe, env)
        times["app first"].append(first.ms)
        server_env = first.server_env()
        first.end(signal.SIGTERM)  # PostgreSQL stays up
        run(["%s/postgres_bin/%s/bin/pg_ctl" % (data, top), "stop", "-m", "fast", "-w"], app_pg)

        later = Launch(exe, env)
        times["app later"].append(later.ms)
        later.end(signal.SIGTERM)

        up = Launch(exe, env)
        times["app up"].append(up.ms)
        time.sleep(3)
        resident.append(up.resident_kb())
        up.end(signal.SIGINT)  # the server, then PostgreSQL

        hand = "%s/hand%d" % (work, r)
        base, cluster = hand + "/bin/" + top, hand + "/data"
        os.makedirs(hand + "/bin")
        pg = pg_env(base, cluster)
        # The socket in the cluster folder, as the app's cluster has it: Debian's
        # built-in place is not nobody's to write.
        pg_ctl_start = [base + "/bin/pg_ctl", "start", "-D", cluster, "-l", cluster + "/postgres.log", "-o",
                        "-p 5432 -k " + cluster, "-w", "-t", "30"]
        begun = time.monotonic()
        run(["tar", "-xzf", tarball, "-C", hand + "/bin"], pg)
        run([base + "/bin/initdb", "--pgdata", cluster, "--auth=trust", "--username=postgres",
             "--encoding=UTF8", "--locale=C"], pg)
        run(pg_ctl_start, pg)
        times["hand first"].append(server_by_hand(build, server_env, begun))
        run([base + "/bin/pg_ctl", "stop", "-D", cluster, "-m", "fast", "-w"], pg)

        begun = time.monotonic()
        run(pg_ctl_start, pg)
        times["hand later"].append(server_by_hand(build, server_env, begun))
        times["hand up"].append(server_by_hand(build, server_env, time.monotonic()))
        run([base + "/bin/pg_ctl", "stop", "-D", cluster, "-m", "fast", "-w"], pg)
        shutil.rmtree(hand)
    print(" ".join("%d" % median(times[k]) for k in times), "%d" % median(resident))


if __name__ == "__main__":
    main()
