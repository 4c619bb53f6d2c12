#!/usr/bin/env bash
# Events ingested per second over HTTPS keep-alive (wrk, 2 threads) at 1, 16
# and 64 connections, pellmoor against the Node.js hub of bench/peers at the
# same durability, in alternating rounds (medians of three); the latency from
# POST /events to the frame on /stream with one client posting each event
# after the previous one's frame, against the peer's in the same way; then
# that latency at 1 000 events/s, and the store's own insert rate without
# HTTP, with one poster and with 16. Both hubs run in one private network
# namespace with the same certificate and token.
set -euo pipefail
build=$1
source "$(dirname "$0")/hub_in_netns.sh" "$build" 4001 "$0" "$@"
start_peer

# One connection is a single agent's hooks posting one event at a time.
for conns in 1 16 64; do
  alternate "post_rate 4001 $conns 5" "post_rate $peer_port $conns 5"
  hub=$first peer=$second
  echo "POST /events, $conns connections: pellmoor ${hub} events/s, Node.js peer ${peer} events/s"
  times=$([ "$conns" = 1 ] && echo 1.5 || echo 2)
  goal "ingest at $conns connections >= ${times}x the peer ($(awk -v h="$hub" -v p="$peer" 'BEGIN { printf "%.2fx", h / p }'))" \
    "$hub >= $times * $peer"
done

# The p50 of POST -> frame, one client, each event once the previous one's frame arrived.
p50() { "$build/bench/hub_stream_latency" "$data" "$1" 2000 | sed -n 's/.*p50 \([0-9.]*\) ms.*/\1/p'; }
alternate "p50 4001" "p50 $peer_port"
hub=$first peer=$second
echo "POST /events -> /stream frame, one client: pellmoor p50 ${hub} ms, Node.js peer p50 ${peer} ms"
goal "POST -> /stream frame p50 with one client <= the peer's (${hub} ms, peer ${peer} ms)" "$hub <= $peer"

"$build/bench/hub_stream_latency" "$data" 4001 5000 1000 | tee "$work/latency"
p99=$(sed -n 's/.*p99 \([0-9.]*\) ms.*/\1/p' "$work/latency")
goal "POST -> /stream frame p99 < 5 ms at 1 000 events/s (${p99} ms)" "$p99 < 5"

echo "event store inserts without HTTP: one poster $("$build/bench/hub_insert_ceiling" 20000) inserts/s," \
  "16 posters $("$build/bench/hub_insert_ceiling" 20000 16) inserts/s"
goals_end
