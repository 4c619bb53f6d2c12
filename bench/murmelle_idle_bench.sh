#!/usr/bin/env bash
# Resident memory of an idle `murmelle --headless` on a fresh home of its
# own, from /proc/<pid>/status a few seconds after its start-up has ended
# (goal 25 MB, as the hub's). The anonymous part, the program's own heap and
# stacks, is shown beside the whole.
set -euo pipefail
source "$(dirname "$0")/goal.sh"
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset BELMORIX_LOG

"$build/bin/murmelle" --headless > "$work/out" 2>&1 &
app=$!
for _ in $(seq 200); do
  grep -q 'Murmelle setup complete' "$work/out" && break
  sleep 0.05
done
grep -q 'Murmelle setup complete' "$work/out" || { echo "murmelle did not start:" >&2; cat "$work/out" >&2; exit 1; }
sleep 3
kb=$(awk '/^VmRSS/ {print $2}' "/proc/$app/status")
anon=$(awk '/^RssAnon/ {print $2}' "/proc/$app/status")
kill -TERM $app
wait $app || true
mb() { awk -v k="$1" 'BEGIN { printf "%.1f MB", k / 1024 }'; }
goal "idle murmelle --headless resident <= 25 MB ($(mb "$kb"), of which anonymous $(mb "$anon"))" "$kb <= 25 * 1024"
goals_end
