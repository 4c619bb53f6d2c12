#!/usr/bin/env bash
# The memory each idle /stream client costs the hub (resident set before and
# after 1 000 of them, on a fresh hub), beside the Node.js peer's; then ingest
# with 1 000 /stream clients that read every frame, against the rate with none
# (alternating rounds, medians of three). Both hubs run in one private network namespace.
set -euo pipefail
build=$1
source "$(dirname "$0")/hub_in_netns.sh" "$build" 4001 "$0" "$@"
ulimit -n "$(ulimit -Hn)"
start_peer
token=$(cat "$data/tls/token")
clients=1000

# Starts $clients stream clients on port $1 in mode $2 and waits until they are open.
hold_clients() {
  "$build/bench/hub_stream_clients" "$1" "$token" "$clients" "$2" > "$work/held" &
  held_pid=$!
  for _ in $(seq 600); do grep -q '^held' "$work/held" && break; sleep 0.05; done
  [ "$(cat "$work/held")" = "held $clients" ] || { echo "only $(cat "$work/held") stream clients opened" >&2; exit 1; }
}
release_clients() { kill "$held_pid"; wait "$held_pid" 2>/dev/null || true; }

# Memory per idle client: the resident set grown by $clients idle clients.
per_client_kb() {
  local before after
  before=$(rss_kb "$2")
  hold_clients "$1" idle
  sleep 1
  after=$(rss_kb "$2")
  release_clients
  awk -v b="$before" -v a="$after" -v n="$clients" 'BEGIN { printf "%.1f", (a - b) / n }'
}
hub_kb=$(per_client_kb 4001 "$hub_pid")
peer_kb=$(per_client_kb "$peer_port" "$peer_pid")
echo "memory per idle /stream client: pellmoor ${hub_kb} KB, Node.js peer ${peer_kb} KB"

post_beside_readers() {
  hold_clients 4001 read
  post_rate 4001 16 5
  release_clients
}
alternate "post_rate 4001 16 5" post_beside_readers
alone=$first loaded=$second
echo "POST /events, 16 connections: ${alone} events/s alone, ${loaded} events/s with $clients /stream clients"
goal "ingest with $clients /stream clients >= 50% of the rate with none ($(awk -v a="$alone" -v l="$loaded" 'BEGIN { printf "%.0f%%", 100 * l / a }'))" \
  "$loaded >= 0.5 * $alone"
goals_end
