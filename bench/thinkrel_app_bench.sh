#!/usr/bin/env bash
# `thinkrel --headless` from its spawn until its page is served and the real
# thinkrel-server beside it answers /health: the first start (which makes the
# identity) and p50, p99 and the worst of the next 10, against the same
# server spawned directly until /health answers, in the same run. Then the
# idle app's resident memory, its server apart (goal 25 MB, as for the hub).
# In a private network namespace with a home of its own, so port 8002 is free.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn bash "$0" "$@"
fi
ip link set lo up
rounds=11
port=8002
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset PORT THINKREL_SERVER_DIR
tls=$XDG_DATA_HOME/com.thinkrel.app/tls

read -r _ first a50 a99 amax < <(/usr/bin/python3 "$here/knowledge/app_start_times.py" "$build/bin/thinkrel" "$tls" $port $rounds)
read -r _ s50 _ _ < <(/usr/bin/python3 "$here/knowledge/restart_times.py" start "$build/bin/thinkrel-server" "$tls" $port 10)
echo "thinkrel --headless until its page is served and its server answers: first ${first} ms, then p50 ${a50} ms, p99 ${a99} ms, worst ${amax} ms ($((rounds - 1)) starts)"
echo "thinkrel-server spawned until /health: p50 ${s50} ms; the app's start p50 is $(awk -v a="$a50" -v s="$s50" 'BEGIN { printf "%.2fx", a / s }') of it"

"$build/bin/thinkrel" --headless > "$work/out" 2>&1 &
app=$!
for _ in $(seq 600); do
  curl -sf -o /dev/null --cacert "$tls/server.crt" "https://localhost:$port/health" && break
  sleep 0.05
done
sleep 3
kb=$(awk '/^VmRSS/ {print $2}' "/proc/$app/status")
mb=$(awk -v k="$kb" 'BEGIN { printf "%.1f MB", k / 1024 }')
if [ "$kb" -le $((25 * 1024)) ]; then met=met; else met="NOT met"; fi
echo "goal: idle thinkrel --headless resident, its server apart, <= 25 MB ($mb): $met"
kill -TERM $app
wait $app || true
