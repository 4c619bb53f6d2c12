#!/usr/bin/env bash
# Events ingested per second over HTTPS keep-alive (wrk, 2 threads) at 1, 4,
# 16 and 64 connections, pellmoor against the Node.js hub of bench/peers at
# the same durability, in alternating rounds (medians of three), with each
# server's CPU time per event and the machine's busy cores; the latency from
# POST /events to the frame on /stream with 1, 4 and 16 clients each posting
# an event once its previous one's frame arrived, against the peer's in the
# same way (medians of five); a round at 1 and 4 connections once the
# machine is quiet (nothing else running; HUB_QUIET_WAIT seconds at most, 300
# unless set); then the latency at 1 000 events/s (the median p99 of three
# rounds), and the store's own insert rate without HTTP, with one poster and
# with 16. Both hubs run in one private network namespace with the same
# certificate and token.
set -euo pipefail
build=$1
source "$(dirname "$0")/hub_in_netns.sh" "$build" 4001 "$0" "$@"
start_peer

ratio() { awk -v h="$1" -v p="$2" 'BEGIN { printf "%.2fx", (p > 0 ? h / p : 0) }'; }

# Rate and CPU per event at $1 connections, alternating; $2 names the round.
ingest_round() {
  local conns=$1 round=$2 hub peer hub_cpu peer_cpu busy times
  alternate "post_cost 4001 $hub_pid $conns 5" "post_cost $peer_port $peer_pid $conns 5"
  hub=$first peer=$second
  hub_cpu=$(median_of 2 < "$work/first") peer_cpu=$(median_of 2 < "$work/second")
  busy=$(cat "$work/first" "$work/second" | median_of 3)
  echo "POST /events, $conns connections$round: pellmoor ${hub} events/s, ${hub_cpu} us CPU/event;" \
    "Node.js peer ${peer} events/s, ${peer_cpu} us CPU/event ($(ratio "$hub" "$peer"); machine $busy of $(nproc) cores busy)"
  times=$([ "$conns" -ge 64 ] && echo 2 || echo 1)
  goal "ingest at $conns connections$round >= ${times}x the peer ($(ratio "$hub" "$peer"), aim 1.5x)" \
    "$hub >= $times * $peer"
  goal "server CPU per event at $conns connections$round <= the peer's (${hub_cpu} us, peer ${peer_cpu} us)" \
    "$hub_cpu <= $peer_cpu"
}

# One connection is a single agent's hooks posting one event at a time.
for conns in 1 4 16 64; do ingest_round "$conns" ""; done

# The p50 of POST -> frame, each poster's event once its previous one's frame arrived.
p50() { "$build/bench/hub_stream_latency" "$data" "$1" 2000 0 "$2" | sed -n 's/.*p50 \([0-9.]*\) ms.*/\1/p'; }
for posters in 1 4 16; do
  # Five rounds each: a round takes about a second, and at one poster the
  # two differ by less than the rounds do.
  alternate "p50 4001 $posters" "p50 $peer_port $posters" 5
  hub=$first peer=$second
  echo "POST /events -> /stream frame, $posters posters: pellmoor p50 ${hub} ms, Node.js peer p50 ${peer} ms"
  goal "POST -> /stream frame p50 with $posters posters <= the peer's (${hub} ms, peer ${peer} ms)" "$hub <= $peer"
done

# The quiet round: both hubs idle, the machine's other work must have ended.
quiet_wait=${HUB_QUIET_WAIT:-300}
deadline=$((SECONDS + quiet_wait))
while busy=$(busy_cores 2) && awk -v b="$busy" 'BEGIN { exit !(b > 0.5) }' && [ "$SECONDS" -lt "$deadline" ]; do :; done
if awk -v b="$busy" 'BEGIN { exit !(b > 0.5) }'; then
  goal "a quiet machine for the quiet round within ${quiet_wait} s (still $busy cores busy)" 0
else
  echo "quiet machine ($busy cores busy with both hubs idle):"
  for conns in 1 4; do ingest_round "$conns" " (quiet)"; done
fi

# The median of three rounds of 5 s: a round in which the host held a
# processor back for a few milliseconds has them in its p99.
: > "$work/p99s"
for _ in 1 2 3; do
  "$build/bench/hub_stream_latency" "$data" 4001 5000 1000 | tee "$work/latency"
  sed -n 's/.*p99 \([0-9.]*\) ms.*/\1/p' "$work/latency" >> "$work/p99s"
done
p99=$(median < "$work/p99s")
goal "POST -> /stream frame p99 < 5 ms at 1 000 events/s (${p99} ms, median of $(paste -sd/ "$work/p99s") ms)" "$p99 < 5"

echo "event store inserts without HTTP: one poster $("$build/bench/hub_insert_ceiling" 20000) inserts/s," \
  "16 posters $("$build/bench/hub_insert_ceiling" 20000 16) inserts/s"
goals_end
