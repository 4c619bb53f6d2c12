#!/usr/bin/env bash
# Thinkrel's app beside the real thinkrel-server, against the same server's
# own start (spawned directly until /health answers) in the same run:
# - `thinkrel --headless` from its spawn until its page is served and its
#   server answers /health: the first start (which makes the identity), then
#   p50, p99 and the worst of 10;
# - the idle app's resident memory, its server apart (goal 25 MB, as the hub's);
# - restart_server, posted as the page posts it, until /health answers again:
#   p50, p99 and the worst of 20; the restart's fixed 800 ms pause is the
#   difference to expect.
# In a private network namespace with a home of its own, so port 8002 is free.
set -euo pipefail
source "$(dirname "$0")/goal.sh"
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn bash "$0" "$@"
fi
ip link set lo up
starts=11
rounds=20
port=8002
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset PORT THINKREL_SERVER_DIR
tls=$XDG_DATA_HOME/com.thinkrel.app/tls
times=$here/knowledge/restart_times.py

read -r _ first a50 a99 amax < <(/usr/bin/python3 "$here/knowledge/app_start_times.py" "$build/bin/thinkrel" "$tls" \
  $port $starts)

healthy() { curl -sf -o /dev/null --cacert "$tls/server.crt" "https://localhost:$port/health"; }

"$build/bin/thinkrel" --headless > "$work/out" 2>&1 &
app=$!
for _ in $(seq 600); do
  grep -q '^ui main ' "$work/out" && healthy && break
  sleep 0.05
done
healthy || { echo "thinkrel's server did not come up:" >&2; cat "$work/out" >&2; exit 1; }
url=$(sed -n 's/^ui main //p' "$work/out" | head -1)
base=${url%%/index.html*}
token=${url##*#token=}

sleep 3
kb=$(awk '/^VmRSS/ {print $2}' "/proc/$app/status")

read -r _ r50 r99 rmax < <(/usr/bin/python3 "$times" restart "$base" "$token" "$tls/server.crt" $port $rounds)
kill -TERM $app
wait $app || true
# The server's own start: the same program and files, spawned directly.
read -r _ s50 _ _ < <(/usr/bin/python3 "$times" start "$build/bin/thinkrel-server" "$tls" $port $rounds)
ratio() { awk -v a="$1" -v s="$s50" 'BEGIN { printf "%.2fx", a / s }'; }
echo "thinkrel-server spawned until /health: p50 ${s50} ms ($rounds starts)"
echo "thinkrel --headless until its page is served and its server answers: first ${first} ms, then p50 ${a50} ms" \
  "($(ratio "$a50") of a bare server start), p99 ${a99} ms, worst ${amax} ms ($((starts - 1)) starts)"
goal "idle thinkrel --headless resident, its server apart, <= 25 MB ($(awk -v k="$kb" 'BEGIN { printf "%.1f MB", k / 1024 }'))" \
  "$kb <= 25 * 1024"
echo "restart_server until /health: p50 ${r50} ms, p99 ${r99} ms, worst ${rmax} ms ($rounds restarts);" \
  "less the 800 ms pause: $((r50 - 800)) ms ($(ratio $((r50 - 800))) of a bare start)"
goals_end
