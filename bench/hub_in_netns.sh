# Sourced by the hub benchmarks: re-runs the calling script in a private
# network namespace (the hub's fixed ports never collide), starts pellmoor
# there with a fresh data directory, and waits until port $2 answers.
# Sets: work (scratch directory), data (the hub's data directory).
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
"$hub_build/bin/pellmoor" --headless > "$work/out" 2>&1 &
data=$XDG_DATA_HOME/pellmoor
for _ in $(seq 100); do
  [ -f "$data/tls/token" ] && curl -s -o /dev/null --cacert "$data/tls/server.crt" "https://localhost:$hub_port/" && break
  sleep 0.05
done
