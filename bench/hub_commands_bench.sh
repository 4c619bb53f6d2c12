#!/usr/bin/env bash
# The status and metrics pages' commands (get_module_stats, get_metric_buckets)
# with 100 000 and then 1 000 000 events in the store, a fifth of them metric
# points; both must stay well under the pages' 5 s poll. The hub runs in a
# private network namespace.
set -euo pipefail
build=$1
source "$(dirname "$0")/hub_in_netns.sh" "$build" 4001 "$0" "$@"

filled=0
for rows in 100000 1000000; do
  stop_hub
  sqlite3 "$data/gwk_events.db" <<SQL
WITH RECURSIVE n(i) AS (SELECT $filled + 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
INSERT INTO events (source_app, session_id, hook_event_type, payload, timestamp)
SELECT CASE i % 4 WHEN 0 THEN 'Lockmere' WHEN 1 THEN 'Tessaly' ELSE 'app-' || (i % 8) END,
       'session-' || (i % 2000),
       CASE WHEN i % 5 = 0 THEN 'otlp.metric' ELSE 'Type' || (i % 12) END,
       CASE WHEN i % 5 = 0 THEN '{"metric_name":"tokens","value":' || (i % 100) || '}' ELSE '{"i":' || i || '}' END,
       1700000000000 + i * 1000 FROM n;
SQL
  filled=$rows
  start_hub
  echo "with $rows events:"
  "$build/bench/hub_command_times" "$data" 4001 | tee "$work/times"
  for command in get_module_stats get_metric_buckets; do
    ms=$(awk -v c="$command" '$1 == c { print $2 }' "$work/times")
    goal "$command with $rows events well under the 5 s poll (< 1 s: ${ms} ms)" "$ms < 1000"
  done
done
goals_end
