#!/usr/bin/env bash
# Thinkrel's restart_server, posted as the page posts it, until the real
# thinkrel-server beside the program answers /health again: p50, p99 and the
# worst of 20 restarts, against the same server's own start (spawned directly
# until /health answers) in the same run. The restart's fixed 800 ms pause
# is the difference to expect. In a private network namespace with a home of
# its own, so port 8002 is free.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn bash "$0" "$@"
fi
ip link set lo up
rounds=20
port=8002
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
unset PORT
tls=$XDG_DATA_HOME/com.thinkrel.app/tls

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

times=$here/knowledge/restart_times.py
read -r _ r50 r99 rmax < <(/usr/bin/python3 "$times" restart "$base" "$token" "$tls/server.crt" $port $rounds)
kill -TERM $app
wait $app || true
# The server's own start: the same program and files, spawned directly.
read -r _ s50 _ _ < <(/usr/bin/python3 "$times" start "$build/bin/thinkrel-server" "$tls" $port $rounds)
echo "restart_server until /health: p50 ${r50} ms, p99 ${r99} ms, worst ${rmax} ms ($rounds restarts)"
echo "thinkrel-server spawned until /health: p50 ${s50} ms; restart p50 less the 800 ms pause: $((r50 - 800)) ms ($(awk -v r="$r50" -v s="$s50" 'BEGIN { printf "%.2fx", (r - 800) / s }') of a bare start)"
