#!/usr/bin/env bash
# thinkrel-server, in a private network namespace with a home of its own:
# - search at 100 000 documents: GET /api/search p50 and p99 over one
#   kept-alive connection, less the /health round trip, against the same
#   FTS5 statement on the same file through SQLite directly (goal <= 1.5x);
# - the inbox's import of 20 000 files moved in at once, against reading
#   them and inserting their texts into FTS5 in one transaction (goal >= 0.5x);
# - the idle server's resident memory (goal <= 25 MB).
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/companion/await_health.sh"
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn bash "$0" "$@"
fi
ip link set lo up
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
tool=$build/bench/knowledge_tool
port=8802
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
  -days 1 -subj /CN=localhost -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
token=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')

source "$(dirname "$0")/goal.sh"

# Starts the server on a fresh home $1 and waits for /health.
start_server() {
  mkdir -p "$1/home" "$1/data"
  HOME=$1/home XDG_DATA_HOME=$1/data PORT=$port TLS_CERT_FILE=$work/cert.pem TLS_KEY_FILE=$work/key.pem \
    THINKREL_BEARER_TOKEN=$token "$build/bin/thinkrel-server" >> "$work/out" 2>&1 &
  server_pid=$!
  await_health thinkrel-server "$port" "$work/cert.pem" "$work/out"
}
stop_server() { kill -TERM "$server_pid" && wait "$server_pid" || true; }

# Search at 100 000 documents.
mkdir -p "$work/s/data/thinkrel-server"
db=$work/s/data/thinkrel-server/knowledge.db
t0=$(date +%s.%N)
"$tool" fill "$db" 100000
echo "100 000 documents stored in $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
mapfile -t words < <("$tool" words 40)
start_server "$work/s"
sleep 2
kb=$(awk '/^VmRSS/ {print $2}' "/proc/$server_pid/status")
goal "idle thinkrel-server resident <= 25 MB at 100 000 documents ($(awk -v k="$kb" 'BEGIN { printf "%.1f MB", k / 1024 }'))" "$kb <= 25 * 1024"
rounds=2000
"$tool" compare $port "$work/cert.pem" "$token" "$db" 200 "${words[@]}" > /dev/null  # warm both sides
times=$("$tool" compare $port "$work/cert.pem" "$token" "$db" $rounds "${words[@]}")
read -r _ sq50 sq99 < <(grep '^sqlite' <<< "$times")
read -r _ s50 s99 < <(grep '^search' <<< "$times")
read -r _ h50 _ < <(grep '^health' <<< "$times")
echo "search, in turns: SQLite directly p50 ${sq50} µs p99 ${sq99} µs; GET /api/search p50 ${s50} µs p99 ${s99} µs, /health p50 ${h50} µs"
goal "search p50 less /health <= 1.5x SQLite's ($(awk -v s="$s50" -v h="$h50" -v q="$sq50" 'BEGIN { printf "%.2fx", (s - h) / q }'))" "($s50 - $h50) <= 1.5 * $sq50"
goal "search p99 less /health <= 1.5x SQLite's ($(awk -v s="$s99" -v h="$h50" -v q="$sq99" 'BEGIN { printf "%.2fx", (s - h) / q }'))" "($s99 - $h50) <= 1.5 * $sq99"
stop_server

# The inbox's import of 20 000 files.
"$tool" files "$work/files" 20000
baseline=$("$tool" fts "$work/files" "$work/fts.db")
start_server "$work/i"
rate=$("$tool" inbox $port "$work/cert.pem" "$work/files" "$work/i/home/KnowledgeBase/inbox" 20000)
echo "inbox: ${rate} files/s; read and inserted into FTS5 in one transaction: ${baseline} files/s"
goal "inbox import >= 0.5x FTS5 in one transaction ($(awk -v r="$rate" -v b="$baseline" 'BEGIN { printf "%.2fx", r / b }'))" "$rate >= 0.5 * $baseline"
stop_server
goals_end
