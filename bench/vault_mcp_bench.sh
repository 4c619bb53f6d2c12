#!/usr/bin/env bash
# get_secret through lockmere-mcp: MCP client (the SDK's) -> stdio -> mcp.sock
# -> vault -> back, p50 and p99 over a few hundred calls; next to reading the
# same secret with keepassxc-cli show from a database made in the same run.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
calls=300
kp_runs=15

work=$(mktemp -d)
host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
secret=bench-secret-value

# The vault, at the default location lockmere-mcp looks in.
mkfifo "$work/host_in"
"$build/bench/lockmere_mcp_host" "$HOME/.lockmere" "$secret" < "$work/host_in" > "$work/host_out" &
host_pid=$!
exec 3> "$work/host_in"
for _ in $(seq 100); do grep -q ready "$work/host_out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/host_out"

report() {
  out=$(node "$root/tests/mcp-client/bench.mjs" "$build/bin/lockmere-mcp" "$calls" 20 "$1")
  echo "lockmere-mcp $1 round trip over $calls calls: p50 $(awk '/^p50/ {print $2}' <<< "$out") ms, p99 $(awk '/^p99/ {print $2}' <<< "$out") ms"
}
report get_secret
# The same road without the vault's work (no payload read, no audit row): what the transport costs.
report vault_status
exec 3>&-

# Baseline: keepassxc-cli show, one process per read (database open included).
db=$work/bench.kdbx
printf 'bench password\nbench password\n' | keepassxc-cli db-create -q -p -t 100 "$db" > /dev/null 2>&1
printf 'bench password\n%s\n' "$secret" | keepassxc-cli add -q -p "$db" bench > /dev/null 2>&1
times=()
for _ in $(seq $kp_runs); do
  start=$(date +%s%N)
  got=$(printf 'bench password\n' | keepassxc-cli show -q -a Password "$db" bench)
  end=$(date +%s%N)
  [ "$got" = "$secret" ] || { echo "keepassxc-cli read '$got'" >&2; exit 1; }
  times+=($(( (end - start) / 1000 )))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
p50=$(sed -n "$(( kp_runs / 2 + 1 ))p" <<< "$sorted")
p99=$(tail -n1 <<< "$sorted")
echo "keepassxc-cli show over $kp_runs reads: p50 $(awk "BEGIN {printf \"%.3f\", $p50 / 1000}") ms, p99 (max) $(awk "BEGIN {printf \"%.3f\", $p99 / 1000}") ms"
