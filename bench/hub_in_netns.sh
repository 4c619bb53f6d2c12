# Sourced by the hub benchmarks: re-runs the calling script in a private
# network namespace (the hub's fixed ports never collide), starts pellmoor
# there with a fresh data directory, and waits until port $2 answers.
# Sets: work (scratch directory), data (the hub's data directory), hub_pid.
# Defines start_hub / stop_hub (to restart it, e.g. over a prefilled store),
# start_peer (the Node.js hub of bench/peers on port 4101, same certificate
# and token, sets peer_pid), rss_kb PID, post_rate PORT CONNECTIONS SECONDS
# (events/s of POST /events answered 2xx, over HTTPS keep-alive), post_cost PORT PID
# CONNECTIONS SECONDS (the same rate, the server's CPU time per event and the
# machine's busy cores meanwhile), busy_cores SECONDS, median (of lines on
# stdin; median_of COLUMN for another column), alternate CMD1 CMD2, and goal
# and goals_end (bench/goal.sh).
# Usage: source hub_in_netns.sh "$build" <port> "$0" "$@"
hub_build=$1 hub_port=$2
shift 2
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn "$@"
fi
ip link set lo up
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
# Its own runtime directory too, so it never hands over to a hub the user runs.
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
data=$XDG_DATA_HOME/pellmoor

# Waits until https://localhost:$1/ answers with the hub's certificate.
wait_for_port() {
  for _ in $(seq 200); do
    [ -f "$data/tls/token" ] && curl -s -o /dev/null --cacert "$data/tls/server.crt" "https://localhost:$1/" && return 0
    sleep 0.05
  done
  echo "nothing answers on port $1" >&2
  return 1
}

start_hub() {
  "$hub_build/bin/pellmoor" --headless >> "$work/out" 2>&1 &
  hub_pid=$!
  wait_for_port "$hub_port"
}

stop_hub() {
  kill -TERM "$hub_pid" && wait "$hub_pid" || true
}

peer_port=4101
start_peer() {
  local peers
  peers=$(cd "$(dirname "${BASH_SOURCE[0]}")/peers" && pwd)
  # bench/run.sh installs them: the namespace has no way to the registry.
  [ -d "$peers/node_modules" ] || { echo "bench/peers/node_modules is missing (bench/run.sh installs it)" >&2; return 1; }
  mkdir -p "$work/peer"
  node "$peers/node_hub.js" "$peer_port" "$data/tls" "$work/peer" >> "$work/peer.out" 2>&1 &
  peer_pid=$!
  wait_for_port "$peer_port"
}

rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }

post_rate() {
  # wrk runs a thread per connection at most.
  HUB_TOKEN=$(cat "$data/tls/token") wrk -t "$(( $2 < 2 ? $2 : 2 ))" -c "$2" -d "$3s" -s "$(dirname "${BASH_SOURCE[0]}")/hub/post_event.lua" \
    "https://127.0.0.1:$1/events" > "$work/wrk"
  if grep -q Non-2xx "$work/wrk"; then
    echo "port $1 answered: $(grep Non-2xx "$work/wrk")" >&2
  fi
  # Only events answered 2xx count; a run that told no rate fails.
  awk '/requests in/ { n = $1 } /Non-2xx/ { bad = $NF } /Requests\/sec/ { rate = $2 }
       END { if (rate == "" || n == 0) exit 1; print rate * (n - bad) / n }' "$work/wrk" || {
    echo "wrk told no rate for port $1" >&2
    return 1
  }
}

# The processor time (user and system) PID has used, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Busy ticks (everything but idle and I/O wait) and all ticks of the machine.
machine_ticks() { awk '/^cpu / { print $2 + $3 + $4 + $7 + $8 + $9, $2 + $3 + $4 + $5 + $6 + $7 + $8 + $9 }' /proc/stat; }

# Cores busy between two machine_ticks readings.
cores_between() {
  awk -v a="$1" -v b="$2" -v n="$(nproc)" 'BEGIN { split(a, x, " "); split(b, y, " ");
    printf "%.1f", (y[2] > x[2] ? (y[1] - x[1]) / (y[2] - x[2]) * n : 0) }'
}

# How many cores the machine keeps busy over SECONDS.
busy_cores() {
  local before
  before=$(machine_ticks)
  sleep "$1"
  cores_between "$before" "$(machine_ticks)"
}

# post_rate's events/s, then the server's (PID's) CPU time per event in us,
# then the cores the machine kept busy meanwhile (the server and wrk included).
post_cost() {
  local ticks machine rate requests
  ticks=$(cpu_ticks "$2") machine=$(machine_ticks)
  rate=$(post_rate "$1" "$3" "$4")
  requests=$(awk '/requests in/ { print $1 }' "$work/wrk")
  awk -v r="$rate" -v n="$requests" -v t="$(( $(cpu_ticks "$2") - ticks ))" -v hz="$(getconf CLK_TCK)" \
    -v busy="$(cores_between "$machine" "$(machine_ticks)")" 'BEGIN { printf "%s %.1f %s\n", r, (n > 0 ? t / hz / n * 1e6 : 0), busy }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
median_of() { awk -v c="$1" '{ print $c }' | median; }

# Runs the commands $1 and $2 alternately, $3 rounds (three by default), and
# sets first and second to the medians of what each printed.
alternate() {
  : > "$work/first"
  : > "$work/second"
  for _ in $(seq "${3:-3}"); do
    $1 >> "$work/first"
    $2 >> "$work/second"
  done
  first=$(median < "$work/first")
  second=$(median < "$work/second")
}

source "$(dirname "${BASH_SOURCE[0]}")/goal.sh"

start_hub
