#!/usr/bin/env bash
# The lockmere program: its start-up to a serving mcp.sock; get_secret through
# lockmere-mcp (MCP client (the SDK's) -> stdio -> mcp.sock -> vault -> back),
# p50 and p99 over a few hundred calls, next to reading the same secret with
# keepassxc-cli show from a database made in the same run; the CPU time of one
# get_secret (the vault and lockmere-mcp together) against that of one show in
# keepassxc-cli's open database, in short turns within each round, with the goal of at
# most twice as much at the median of the rounds' ratios; and
# the vault's resident memory when idle and unlocked with a thousand secrets.
set -euo pipefail
source "$(dirname "$0")/goal.sh"
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
# The vault's health server binds its fixed port: in a private network namespace.
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn "$0" "$@"
fi
ip link set lo up
# bench/run.sh installs it: the namespace has no way to the registry.
[ -d "$root/tests/mcp-client/node_modules" ] || { echo "tests/mcp-client/node_modules is missing (bench/run.sh installs it)" >&2; exit 1; }
calls=300
rounds=5
kp_runs=15
secrets=1000

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
secret=bench-secret-value

# The real program, at the default location lockmere-mcp looks in: from its
# start to the first answer on mcp.sock.
mcp_answers() {
  /usr/bin/python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall(b"{\"cmd\":\"vault_status\"}")
sys.exit(0 if s.recv(4096) else 1)' "$HOME/.lockmere/mcp.sock" 2> /dev/null
}
start=$(date +%s%N)
"$build/bin/lockmere" --headless > "$work/out" 2> "$work/err" &
vault_pid=$!
until mcp_answers; do sleep 0.002; done
end=$(date +%s%N)
echo "lockmere start-up to a serving mcp.sock: $(( (end - start) / 1000000 )) ms"

# Unlocked and filled through the bridge's commands, as the interface does.
line=$(grep '^ui main ' "$work/out")
url=${line#ui main }
base=${url%%/index.html#token=*}
token=${url##*#token=}
ipc() { curl -s -o /dev/null -H "Authorization: Bearer $token" -H 'Content-Type: application/json' -d "$2" "$base/ipc/$1"; }
ipc unlock_vault '{"password":"bench password"}'
ipc add_secret '{"name":"bench","kind":"Password","fields":{"password":"'$secret'"},"tags":[],"aiAccessible":true,"notes":""}'

# keepassxc-cli's database, with the same secret.
db=$work/bench.kdbx
printf 'bench password\nbench password\n' | keepassxc-cli db-create -q -p -t 100 "$db" > /dev/null 2>&1
printf 'bench password\n%s\n' "$secret" | keepassxc-cli add -q -p "$db" bench > /dev/null 2>&1

# One lockmere-mcp, `$calls` calls of the tool $1; with a keepassxc-cli
# database in $2 also as many `show`s in its open database, in short turns
# with the calls.
report() {
  out=$(node "$root/tests/mcp-client/bench.mjs" "$build/bin/lockmere-mcp" "$calls" 20 "$1" "$vault_pid" ${2:+"$2" 'bench password' bench "$secret"})
  cpu=$(awk '/^cpu_us/ {print $2}' <<< "$out")
  kp_cpu=$(awk '/^kp_cpu_us/ {print $2}' <<< "$out")
  echo "lockmere-mcp $1 round trip over $calls calls: p50 $(awk '/^p50/ {print $2}' <<< "$out") ms, p99 $(awk '/^p99/ {print $2}' <<< "$out") ms, CPU $cpu us per call (vault and lockmere-mcp)"
}
# The CPU goal's rounds: get_secret beside show in keepassxc-cli's open
# database, in turns of a few calls each, so that both meet the machine's
# load alike; the median of the rounds' ratios is the figure.
ratios=()
for round in $(seq $rounds); do
  report get_secret "$db"
  ratio=$(awk -v o="$cpu" -v t="$kp_cpu" 'BEGIN {printf "%.2f", o / t}')
  echo "  round $round: keepassxc-cli show in its open database over $calls reads: CPU $kp_cpu us per read;" \
    "get_secret $ratio x"
  ratios+=("$ratio")
done
read_ratio=$(printf '%s\n' "${ratios[@]}" | sort -n | sed -n "$(( (rounds + 1) / 2 ))p")
# The same road without the vault's work (no payload read, no audit row): what the transport costs.
report vault_status

for i in $(seq 2 $secrets); do
  ipc add_secret '{"name":"s'$i'","kind":"ApiKey","fields":{"key":"k'$i'"},"tags":[],"aiAccessible":false,"notes":""}'
done
sleep 1
echo "lockmere resident memory, idle and unlocked with $secrets secrets: $(awk '/VmRSS/ {print $2}' /proc/$vault_pid/status) kB"

# Baseline: keepassxc-cli show, one process per read (database open included).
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

rounds_shown=$(printf '%s\n' "${ratios[@]}" | sort -n | paste -sd' ')
goal "get_secret CPU at most 2 x show's in its open database (median of $rounds rounds in turns: $read_ratio x; rounds $rounds_shown)" \
  "$read_ratio <= 2"
goals_end
