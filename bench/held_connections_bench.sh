#!/usr/bin/env bash
# GET /health latency for a good client, first alone, then while 1 000 idle
# TLS connections and 100 half-sent headers are held open against the same
# port. The hub runs in a private network namespace.
set -euo pipefail
build=$1
source "$(dirname "$0")/hub_in_netns.sh" "$build" 4001 "$0" "$@"
ulimit -n "$(ulimit -Hn)"

p99() {
  wrk -t 1 -c 4 -d 5s --latency https://127.0.0.1:4001/health > "$work/wrk"
  awk '$1 == "99%" {print $2}' "$work/wrk"
}

alone=$(p99)
"$build/bench/hold_connections" 4001 1000 100 > "$work/held" &
for _ in $(seq 200); do grep -q '^held' "$work/held" && break; sleep 0.05; done
held=$(cat "$work/held")
loaded=$(p99)
echo "GET /health p99 alone: ${alone}"
echo "GET /health p99 with ${held#held } connections held (1000 idle, 100 half-sent headers): ${loaded}"
