#!/usr/bin/env bash
# neurovel-server on its own PostgreSQL 15, in user, network and pid
# namespaces of its own (PostgreSQL refuses root, so the caller is mapped to
# nobody):
# - the idle server's resident memory (goal <= 25 MB);
# - search at 100 000 memories: GET /memories?search= p50 and p99 over one
#   kept-alive connection, less the /health round trip, against the same
#   listing run through libpq directly (goal <= 1.5x).
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/companion/await_health.sh"
if [ "${IN_NAMESPACES:-}" != 1 ]; then
  IN_NAMESPACES=1 exec unshare --map-user=nobody --map-group=nogroup --keep-caps -n -p -f --mount-proc --kill-child bash "$0" "$@"
fi
ip link set lo up
work=$(mktemp -d)
pg=/usr/lib/postgresql/15/bin
trap 'kill $(jobs -p) 2>/dev/null || true; "$pg/pg_ctl" stop -D "$work/pg" -m immediate -s 2>/dev/null || true; rm -rf "$work"' EXIT
tool=$build/bench/memory_tool
port=8776
password=bench-pw
url="postgresql://neurovel:$password@localhost:5432/neurovel"

source "$(dirname "$0")/goal.sh"

# The database as the memory app makes it: superuser postgres with trust,
# the role and database neurovel.
"$pg/initdb" -D "$work/pg" -U postgres -A trust -E UTF8 --no-locale --no-sync --no-instructions > "$work/initdb.log"
"$pg/pg_ctl" start -D "$work/pg" -l "$work/pg.log" -w -s -o "-k $work -p 5432 -c listen_addresses=localhost"
psql() { "$pg/psql" -X -q -v ON_ERROR_STOP=1 -h localhost -U postgres "$@"; }
psql -d postgres -c "CREATE ROLE neurovel LOGIN PASSWORD '$password'" -c "CREATE DATABASE neurovel OWNER neurovel"
psql -d neurovel -c 'CREATE EXTENSION IF NOT EXISTS "uuid-ossp"' -c "GRANT ALL ON SCHEMA public TO neurovel"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
  -days 1 -subj /CN=localhost -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
token=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')

start_server() {
  PORT=$port TLS_CERT_FILE=$work/cert.pem TLS_KEY_FILE=$work/key.pem NEUROVEL_BEARER_TOKEN=$token \
    DB_BACKEND=postgres DATABASE_URL=$url EMBEDDING_BACKEND=fastembed DATA_DIR=$work \
    "$build/bin/neurovel-server" >> "$work/out" 2>&1 &
  server_pid=$!
  await_health neurovel-server "$port" "$work/cert.pem" "$work/out"
}

t0=$(date +%s.%N)
"$tool" fill "$url" ${MEMORY_BENCH_ROWS:-100000}
echo "100 000 memories stored in $(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
mapfile -t words < <("$tool" words 40)

start_server
sleep 3
kb=$(awk '/^VmRSS/ {print $2}' "/proc/$server_pid/status" 2>/dev/null) || { echo "neurovel-server ended:" >&2; cat "$work/out" >&2; exit 1; }
goal "idle neurovel-server resident <= 25 MB ($(awk -v k="$kb" 'BEGIN { printf "%.1f MB", k / 1024 }'))" "$kb <= 25 * 1024"

rounds=1000
"$tool" http $port "$work/cert.pem" "$token" 100 "${words[@]}" > /dev/null  # warm both sides
"$tool" direct "$url" 100 "${words[@]}" > /dev/null
read -r _ d50 d99 < <("$tool" direct "$url" $rounds "${words[@]}")
http=$("$tool" http $port "$work/cert.pem" "$token" $rounds "${words[@]}")
read -r _ s50 s99 < <(grep '^search' <<< "$http")
read -r _ h50 _ < <(grep '^health' <<< "$http")
echo "search: libpq directly p50 ${d50} µs p99 ${d99} µs; GET /memories?search= p50 ${s50} µs p99 ${s99} µs, /health p50 ${h50} µs"
goal "search p50 less /health <= 1.5x libpq's ($(awk -v s="$s50" -v h="$h50" -v q="$d50" 'BEGIN { printf "%.2fx", (s - h) / q }'))" "($s50 - $h50) <= 1.5 * $d50"
goal "search p99 less /health <= 1.5x libpq's ($(awk -v s="$s99" -v h="$h50" -v q="$d99" 'BEGIN { printf "%.2fx", (s - h) / q }'))" "($s99 - $h50) <= 1.5 * $d99"
kb=$(awk '/^VmRSS/ {print $2}' "/proc/$server_pid/status" 2>/dev/null) || { echo "neurovel-server ended:" >&2; cat "$work/out" >&2; exit 1; }
echo "neurovel-server resident after the searches: $(awk -v k="$kb" 'BEGIN { printf "%.1f MB", k / 1024 }')"
goals_end
