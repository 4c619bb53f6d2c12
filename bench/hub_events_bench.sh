#!/usr/bin/env bash
# Events ingested per second over HTTPS keep-alive (wrk, 2 threads) at 16 and
# 64 connections, pellmoor against the Node.js hub of bench/peers at the same
# durability, in alternating rounds (medians of three); then the latency from
# POST /events to the frame on /stream at 1 000 events/s, and the store's own
# insert rate without HTTP, with one poster and with 16. Both hubs run in one
# private network namespace with the same certificate and token.
set -euo pipefail
build=$1
source "$(dirname "$0")/hub_in_netns.sh" "$build" 4001 "$0" "$@"
start_peer

for conns in 16 64; do
  alternate "post_rate 4001 $conns 5" "post_rate $peer_port $conns 5"
  hub=$first peer=$second
  echo "POST /events, $conns connections: pellmoor ${hub} events/s, Node.js peer ${peer} events/s"
  goal "ingest at $conns connections >= 2x the peer ($(awk -v h="$hub" -v p="$peer" 'BEGIN { printf "%.2fx", h / p }'))" \
    "$hub >= 2 * $peer"
done

"$build/bench/hub_stream_latency" "$data" 5000 1000 | tee "$work/latency"
p99=$(sed -n 's/.*p99 \([0-9.]*\) ms.*/\1/p' "$work/latency")
goal "POST -> /stream frame p99 < 5 ms at 1 000 events/s (${p99} ms)" "$p99 < 5"

echo "event store inserts without HTTP: one poster $("$build/bench/hub_insert_ceiling" 20000) inserts/s," \
  "16 posters $("$build/bench/hub_insert_ceiling" 20000 16) inserts/s"
