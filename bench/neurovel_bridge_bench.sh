#!/usr/bin/env bash
# get_memories as the page calls it, through `neurovel --headless`'s bridge
# to the real neurovel-server on the app's own PostgreSQL, next to curl
# asking the server for the same page of 50 memories directly, in the same
# run: p50 and p99 of curl's total time over the same number of calls, the
# two kinds interleaved (goal: the bridge's p50 <= 1.2x the direct one).
# In user, network and pid namespaces of their own (PostgreSQL refuses root,
# so the caller is mapped to nobody), with a home of its own.
set -euo pipefail
build=$(cd "$1" && pwd)
if [ "${IN_NAMESPACES:-}" != 1 ]; then
  IN_NAMESPACES=1 exec unshare --map-user=nobody --map-group=nogroup --keep-caps -n -p -f --mount-proc --kill-child bash "$0" "$@"
fi
ip link set lo up
rounds=${NEUROVEL_BRIDGE_ROUNDS:-300}
work=$(mktemp -d)
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset PORT
data=$HOME/Neurovel
base=$data/postgres_bin/postgres-$(gcc -dumpmachine)
cluster=$data/postgres_data
trap 'kill $(jobs -p) 2>/dev/null || true; /usr/lib/postgresql/15/bin/pg_ctl stop -D "$cluster" -m immediate -s 2>/dev/null || true; rm -rf "$work"' EXIT

source "$(dirname "$0")/goal.sh"

# Debian's PostgreSQL laid out as the app's own installation, and a cluster
# secured as the app secures a new one.
mkdir -p "$base/lib" "$base/share"
cp -a /usr/lib/postgresql/15/bin "$base/bin"
find /usr/lib/postgresql/15/lib -maxdepth 1 -type f -exec cp {} "$base/lib/" \;
cp -L /usr/lib/x86_64-linux-gnu/libpq.so.5 "$base/lib/"
cp -a /usr/share/postgresql/15 "$base/share/postgresql"
/usr/lib/postgresql/15/bin/initdb -D "$cluster" -U postgres -A trust -E UTF8 --no-locale --no-sync --no-instructions > "$work/initdb.log"
printf "listen_addresses = 'localhost'\nunix_socket_directories = '%s'\n" "$cluster" >> "$cluster/postgresql.conf"
printf 'local all all trust\nhost all all 127.0.0.1/32 scram-sha-256\nhost all all ::1/128 scram-sha-256\n' > "$cluster/pg_hba.conf"

"$build/bin/neurovel" --headless > "$work/app.out" 2>&1 &
for _ in $(seq 600); do grep -q '^ui main ' "$work/app.out" && break; sleep 0.1; done
line=$(grep -m1 '^ui main ' "$work/app.out") || { echo "neurovel did not start:" >&2; cat "$work/app.out" >&2; exit 1; }
url=${line#ui main }
bridge=${url%%/index.html*}
bridge=${bridge%/}
window_token=${url##*#token=}
tls=$XDG_DATA_HOME/com.neurovel.app/tls
port=$(sed -n 's/.*"api": *\([0-9]*\).*/\1/p' "$tls/client_config.json")
port=${port:-8076}
token=$(cat "$tls/token")
direct() { curl -s -o /dev/null -w '%{time_total}\n' --cacert "$tls/server.crt" -H "Authorization: Bearer $token" \
  "https://localhost:$port/memories?limit=50&offset=0"; }
via_bridge() { curl -s -o /dev/null -w '%{time_total}\n' -X POST -H "Authorization: Bearer $window_token" \
  -H 'Content-Type: application/json' --data-binary '{}' "$bridge/ipc/get_memories"; }
for _ in $(seq 300); do
  curl -s --cacert "$tls/server.crt" "https://localhost:$port/health" 2>/dev/null | grep -q '"reached"' && break
  sleep 0.1
done
"$build/bench/memory_tool" fill "postgresql://neurovel:quorbiltamex@localhost:5432/neurovel" 10000
answer=$(curl -s -X POST -H "Authorization: Bearer $window_token" -H 'Content-Type: application/json' \
  --data-binary '{}' "$bridge/ipc/get_memories")
items=$(python3 -c 'import json,sys; print(len(json.loads(sys.argv[1])["items"]))' "$answer") || {
  echo "get_memories answered: $answer" >&2; cat "$work/app.out" >&2; exit 1; }
[ "$items" = 50 ] || { echo "get_memories gave $items memories" >&2; exit 1; }

for _ in $(seq 20); do direct > /dev/null; via_bridge > /dev/null; done  # warm both sides
: > "$work/direct"; : > "$work/bridge"
for _ in $(seq "$rounds"); do direct >> "$work/direct"; via_bridge >> "$work/bridge"; done
pct() { sort -n "$1" | awk -v p="$2" '{ v[NR] = $1 } END { i = int(NR * p + 0.999); if (i < 1) i = 1; printf "%.0f", v[i] * 1e6 }'; }
d50=$(pct "$work/direct" 0.5); d99=$(pct "$work/direct" 0.99)
b50=$(pct "$work/bridge" 0.5); b99=$(pct "$work/bridge" 0.99)
echo "get_memories (50 of 10 000): curl to the server p50 ${d50} µs p99 ${d99} µs; through the bridge p50 ${b50} µs p99 ${b99} µs ($rounds calls each)"
goal "get_memories through the bridge p50 <= 1.2x curl's ($(awk -v b="$b50" -v d="$d50" 'BEGIN { printf "%.2fx", b / d }'))" "$b50 <= 1.2 * $d50"
goals_end
