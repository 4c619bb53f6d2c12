#!/usr/bin/python3
# keepassxc-cli with its database open (its interactive `open`): the CPU time
# its process spends on one `show` of a password, the key derivation and the
# process start left out, over the given number of reads.
# Usage: keepassxc_open_reads.py DATABASE PASSWORD ENTRY SECRET READS
# Prints "cpu_us_per_read <microseconds>".
import glob
import os
import subprocess
import sys

db, password, entry, secret, reads = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
prompt = (os.path.basename(db) + "> ").encode()


def cpu_ns(pid):
    # Time on a CPU of every thread of the process, in nanoseconds.
    total = 0
    for stat in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(stat) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total


proc = subprocess.Popen(["keepassxc-cli", "open", "-q", db], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                        stderr=subprocess.DEVNULL)


def until_prompt():
    out = b""
    while not out.endswith(prompt):
        chunk = os.read(proc.stdout.fileno(), 65536)
        if not chunk:
            sys.exit(f"keepassxc-cli ended; it wrote {out!r}")
        out += chunk
    return out


def send(line):
    proc.stdin.write(line.encode() + b"\n")
    proc.stdin.flush()


# The password is read on its own: the prompt says the database is open.
send(password)
until_prompt()
command = f"show -a Password {entry}"
send(command)  # one read before the count, as the lockmere side warms up too
until_prompt()
start = cpu_ns(proc.pid)
for _ in range(reads):
    send(command)
    answer = until_prompt()
    if secret.encode() not in answer:
        sys.exit(f"keepassxc-cli answered {answer!r}")
spent = cpu_ns(proc.pid) - start
send("exit")
proc.wait(timeout=10)
print(f"cpu_us_per_read {spent / reads / 1000:.1f}")
