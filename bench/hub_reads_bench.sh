#!/usr/bin/env bash
# With 1 000 000 events in the store: the latency of GET /events/filter-options
# and GET /events/recent (one client in a loop, wrk), and what one client
# reading filter options in a loop costs ingest (16 connections, alternating
# rounds, medians of five). The hub runs in a private network namespace.
set -euo pipefail
build=$1
source "$(dirname "$0")/hub_in_netns.sh" "$build" 4001 "$0" "$@"
token=$(cat "$data/tls/token")
rows=1000000

# The hub has made its store; fill it while it is stopped: 8 apps, 2 000
# sessions, 12 event types, one event per millisecond.
stop_hub
sqlite3 "$data/gwk_events.db" <<SQL
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO events (source_app, session_id, hook_event_type, payload, timestamp)
SELECT 'app-' || (i % 8), 'session-' || (i % 2000), 'Type' || (i % 12), '{"i":' || i || '}', 1700000000000 + i FROM n;
SQL
start_hub

# p99 in milliseconds of GET $1 from one client for 5 s.
read_p99() {
  wrk -t 1 -c 1 -d 5s --latency -H "Authorization: Bearer $token" "https://127.0.0.1:4001$1" > "$work/reads"
  awk '$1 == "99%" { v = $2; if (v ~ /us$/) { sub(/us$/, "", v); v /= 1000 } else if (v ~ /ms$/) { sub(/ms$/, "", v) }
                     else if (v ~ /s$/) { sub(/s$/, "", v); v *= 1000 } print v }' "$work/reads"
}
for route in /events/filter-options /events/recent; do
  p99=$(read_p99 "$route")
  goal "GET $route p99 < 10 ms with $rows events (${p99} ms)" "$p99 < 10"
done

post_beside_reader() {
  wrk -t 1 -c 1 -d 7s -H "Authorization: Bearer $token" https://127.0.0.1:4001/events/filter-options > /dev/null &
  local reader=$!
  post_rate 4001 16 5
  wait "$reader"
}
# Five rounds: the rate alone swings by more than the goal's 10% between
# rounds of three.
alternate "post_rate 4001 16 5" post_beside_reader 5
alone=$first reading=$second
echo "POST /events, 16 connections: ${alone} events/s alone, ${reading} events/s with a filter-options reader in a loop"
goal "a reader in a loop costs ingest < 10% ($(awk -v a="$alone" -v r="$reading" 'BEGIN { printf "%.1f%%", 100 * (1 - r / a) }'))" \
  "$reading > 0.9 * $alone"
goals_end
