#!/usr/bin/env bash
# Events ingested per second over HTTPS keep-alive (wrk), the latency from
# POST /events to the frame on /stream, and the store's own insert rate with
# one poster and with as many posters as wrk has connections (the ceiling).
# The hub runs in a private network namespace.
set -euo pipefail
build=$1
source "$(dirname "$0")/hub_in_netns.sh" "$build" 4001 "$0" "$@"

"$build/bench/hub_stream_latency" "$data" 500

HUB_TOKEN=$(cat "$data/tls/token") wrk -t 2 -c 16 -d 10s -s "$(dirname "$0")/hub/post_event.lua" \
  https://127.0.0.1:4001/events > "$work/wrk"
rate=$(awk '/Requests\/sec/ {print $2}' "$work/wrk")
non2xx=$(awk '/Non-2xx/ {print $NF}' "$work/wrk")
single=$("$build/bench/hub_insert_ceiling" 20000)
ceiling=$("$build/bench/hub_insert_ceiling" 20000 16)
echo "POST /events over HTTPS keep-alive (2 threads, 16 connections): ${rate} events/s${non2xx:+, non-2xx: $non2xx}"
echo "event store inserts without HTTP, one poster: ${single} inserts/s"
echo "event store inserts without HTTP, 16 posters: ${ceiling} inserts/s"
awk -v r="$rate" -v c="$ceiling" 'BEGIN { printf "hub ingestion at %.0f%% of the store ceiling\n", 100 * r / c }'
