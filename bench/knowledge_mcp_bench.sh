#!/usr/bin/env bash
# An MCP tools/call round trip (search_knowledge) as Claude Code makes it:
# the SDK's stdio client -> /usr/bin/python3 mcp_proxy.py -> HTTPS POST
# /mcp/ of the real thinkrel-server -> back, against the SDK's Streamable
# HTTP client posting the same call to /mcp/ directly; p50 and p99 of each
# and their ratio (goal <= 4x). Thinkrel's files are made by the kit itself,
# in a private network namespace with a home of its own.
set -euo pipefail
source "$(dirname "$0")/goal.sh"
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn bash "$0" "$@"
fi
ip link set lo up
# bench/run.sh installs it: the namespace has no way to the registry.
[ -d "$root/tests/mcp-client/node_modules" ] || { echo "tests/mcp-client/node_modules is missing (bench/run.sh installs it)" >&2; exit 1; }
calls=400
warmup=30
port=8002
docs=200

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

tls=$("$build/bench/knowledge_mcp_setup" "$port")
token=$(cat "$tls/token")
PORT=$port TLS_CERT_FILE=$tls/server.crt TLS_KEY_FILE=$tls/server.key THINKREL_BEARER_TOKEN=$token \
  "$build/bin/thinkrel-server" > "$work/server.log" 2>&1 &
until curl -sf --cacert "$tls/server.crt" "https://localhost:$port/health" > /dev/null; do sleep 0.01; done

# A knowledge base worth searching: $docs notes, a tenth of them naming the word searched for.
mkdir -p "$work/notes"
for i in $(seq $docs); do
  word=harbour
  [ $((i % 10)) = 0 ] && word=lighthouse
  printf '# Note %d\n\nThe %s keeper wrote entry %d about the tides and the weather.\n' "$i" "$word" "$i" > "$work/notes/n$i.md"
  curl -sf --cacert "$tls/server.crt" -H "Authorization: Bearer $token" -F "file=@$work/notes/n$i.md" \
    "https://localhost:$port/api/upload" > /dev/null
done

call='{"name":"search_knowledge","arguments":{"query":"lighthouse","limit":10}}'
run() {
  MCP_TOKEN=$token NODE_EXTRA_CA_CERTS=$tls/server.crt node "$root/tests/mcp-client/round_trip_bench.mjs" "$@" "$call" $calls $warmup
}
direct=$(run http "https://localhost:$port/mcp/" -)
bridged=$(run stdio /usr/bin/python3 "$tls/mcp_proxy.py")
d50=$(awk '/^p50/ {print $2}' <<< "$direct"); d99=$(awk '/^p99/ {print $2}' <<< "$direct")
b50=$(awk '/^p50/ {print $2}' <<< "$bridged"); b99=$(awk '/^p99/ {print $2}' <<< "$bridged")
echo "search_knowledge over MCP, $calls calls: through mcp_proxy.py p50 $b50 ms, p99 $b99 ms; SDK Streamable HTTP to /mcp/ p50 $d50 ms, p99 $d99 ms"
for q in 50 99; do
  b=b$q d=d$q
  ratio=$(awk "BEGIN { printf \"%.2f\", ${!b} / ${!d} }")
  goal "bridged p$q is ${ratio}x the direct one (goal <= 4x)" "$ratio <= 4"
done
goals_end
