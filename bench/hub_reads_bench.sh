#!/usr/bin/env bash
# With 1 000 000 events in the store: the latency of GET /events/filter-options
# and GET /events/recent (one client in a loop, wrk, medians of three rounds),
# and what one client reading filter options in a loop costs ingest (16
# connections, 50 pairs of windows of 2 s with and without it). The hub runs
# in a private network namespace.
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
# The median of three rounds: a round in which the host held a processor
# back for a few milliseconds has them in its p99.
for route in /events/filter-options /events/recent; do
  for _ in 1 2 3; do read_p99 "$route"; done > "$work/p99s"
  p99=$(median < "$work/p99s")
  goal "GET $route p99 < 10 ms with $rows events (${p99} ms, median of $(paste -sd/ "$work/p99s") ms)" "$p99 < 10"
done

# What one client reading filter options in a loop costs ingest. Ingest runs
# on at 16 connections while the reader comes and goes in windows of 2 s; a
# pair of windows (alone and reading, the order turning each pair, so that a
# drift of the machine's speed falls on both sides) gives the ratio of their
# rates, counted from the store's newest id; the cost is one less the median
# ratio of 50 pairs. This machine's host takes processors from it at times
# (steal time), the more the more of its threads run: then two busy threads
# of any kind cost ingest 10-40% in a window, on a quiet host nothing. Short
# windows side by side, many of them, keep those swings out of the median;
# the pairs in which the host took under 1% in both windows are told apart.
window=2 pairs=50
steal_ticks() { awk '/^cpu / { print $9 }' /proc/stat; }
newest_id() { sqlite3 "file:$data/gwk_events.db?mode=ro" "SELECT max(id) FROM events"; }
# Runs the command; prints the events/s committed meanwhile and the share of
# the processors' time the host took.
in_window() {
  local id t steal
  id=$(newest_id) t=$(date +%s%N) steal=$(steal_ticks)
  "$@"
  awk -v i0="$id" -v i1="$(newest_id)" -v t0="$t" -v t1="$(date +%s%N)" -v s="$(( $(steal_ticks) - steal ))" \
    -v n="$(nproc)" -v hz="$(getconf CLK_TCK)" 'BEGIN { d = (t1 - t0) / 1e9; printf "%.0f %.4f\n", (i1 - i0) / d, s / (n * hz * d) }'
}
read_filter_options() {
  wrk -t 1 -c 1 -d "${window}s" -H "Authorization: Bearer $token" https://127.0.0.1:4001/events/filter-options > /dev/null
}
HUB_TOKEN=$token wrk -t 2 -c 16 -d "$((pairs * 3 * window + 30))s" -s "$(dirname "$0")/hub/post_event.lua" \
  https://127.0.0.1:4001/events > /dev/null &
ingest=$!
sleep 1
: > "$work/pairs"
for pair in $(seq "$pairs"); do
  if [ $((pair % 2)) -eq 1 ]; then
    read -r alone alone_steal < <(in_window sleep "$window")
    read -r reading reading_steal < <(in_window read_filter_options)
  else
    read -r reading reading_steal < <(in_window read_filter_options)
    read -r alone alone_steal < <(in_window sleep "$window")
  fi
  echo "$alone $reading $alone_steal $reading_steal" >> "$work/pairs"
done
kill "$ingest"
# One less the median of reading/alone over the pairs that pass the
# condition, in percent.
cost() { awk "$1"' { print ($1 > 0 ? $2 / $1 : 0) }' "$work/pairs" | median | awk '{ printf "%.1f", 100 * (1 - $1) }'; }
quiet='$3 < 0.01 && $4 < 0.01'
quiet_pairs=$(awk "$quiet" "$work/pairs" | wc -l)
echo "POST /events, 16 connections: $(median < "$work/pairs") events/s alone (median of $pairs windows of ${window} s)," \
  "a filter-options reader in a loop in the other $pairs;" \
  "$quiet_pairs pairs with the host under 1%$( [ "$quiet_pairs" -eq 0 ] || echo ", cost over them $(cost "$quiet")%")"
all=$(cost 1)
goal "a reader in a loop costs ingest < 10% ($all%)" "$all < 10"
goals_end
