# Sourced by the hub benchmarks: re-runs the calling script in a private
# network namespace (the hub's fixed ports never collide), starts pellmoor
# there with a fresh data directory, and waits until port $2 answers.
# Sets: work (scratch directory), data (the hub's data directory), hub_pid.
# Defines start_hub / stop_hub (to restart it, e.g. over a prefilled store),
# start_peer (the Node.js hub of bench/peers on port 4101, same certificate
# and token, sets peer_pid), rss_kb PID, post_rate PORT CONNECTIONS SECONDS
# (events/s of POST /events over HTTPS keep-alive), median (of lines on
# stdin), alternate CMD1 CMD2, and goal and goals_end (bench/goal.sh).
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
  awk '/Requests\/sec/ {print $2}' "$work/wrk"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs the commands $1 and $2 alternately, three rounds, and sets first and
# second to the medians of what each printed.
alternate() {
  : > "$work/first"
  : > "$work/second"
  for _ in 1 2 3; do
    $1 >> "$work/first"
    $2 >> "$work/second"
  done
  first=$(median < "$work/first")
  second=$(median < "$work/second")
}

source "$(dirname "${BASH_SOURCE[0]}")/goal.sh"

start_hub
