#!/usr/bin/env bash
# Runs the pellmoor executable in a private network namespace over a home
# that the hub's Claude Code connection configured, then prints the hub's
# /events/recent on the last line. Usage: claude_code_netns.sh EXE ROOT MODE ARG [HOME]
#   ROOT  holds home/ (configured; HOME when given instead) and data/ (the
#         hub's data directory's parent)
#   relay CASES   runs the relay hook as Claude Code does (the hook's command
#         from settings.json through bash, the settings' `env` members in its
#         environment) once per case in the directory CASES: N.in is the hook's
#         standard input, N.env changes to the environment, one a line
#         (NAME=VALUE sets, -NAME unsets); prints "case N exit S stdout B"
#         (B: bytes the relay printed there) and leaves its standard error in
#         N.err. The whole of 127.0.0.0/8 is on loopback here, so a hub
#         advertised at 127.0.0.2 is reached there.
#   claude BIN    runs Claude Code's program BIN in print mode ("-p hi") in
#         ROOT/project and waits for its telemetry; prints "claude ran"
set -euo pipefail
exe=$1 root=$2 mode=$3 arg=$4 home=${5:-$2/home}
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn "$0" "$@"
fi
ip link set lo up
export HOME=$home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run
# The system's interpreter, as a login session finds it.
export PATH=/usr/bin:/bin
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
tls=$XDG_DATA_HOME/pellmoor/tls

"$exe" --headless > "$root/hub.out" 2> "$root/hub.err" &
hub=$!
trap 'kill $hub 2>/dev/null || true' EXIT
for _ in $(seq 200); do
  curl -s -o /dev/null --cacert "$tls/server.crt" https://localhost:4001/health && break
  sleep 0.05
done
recent() {
  curl -s --cacert "$tls/server.crt" -H "Authorization: Bearer $(cat "$tls/token")" \
    "https://localhost:4001/events/recent?limit=1000"
}

settings=$HOME/.claude/settings.json
case "$mode" in
relay)
  command=$(python3 -c 'import json, sys
print(json.load(open(sys.argv[1]))["hooks"]["PostToolUse"][-1]["hooks"][0]["command"])' "$settings")
  mapfile -t settings_env < <(python3 -c 'import json, sys
for name, value in json.load(open(sys.argv[1]))["env"].items(): print(name + "=" + value)' "$settings")
  for n in $(seq "$(ls "$arg" | grep -c '\.in$')"); do
    (
      for assignment in "${settings_env[@]}"; do export "$assignment"; done
      while IFS= read -r change; do
        case "$change" in
        -*) unset "${change#-}" ;;
        ?*) export "$change" ;;
        esac
      done < "$arg/$n.env"
      status=0
      bash -c "$command" < "$arg/$n.in" > "$root/relay.out" 2> "$arg/$n.err" || status=$?
      echo "case $n exit $status stdout $(wc -c < "$root/relay.out")"
    )
  done
  ;;
claude)
  # It stops for want of a login; its hooks have run and its exporter
  # flushes on the way out, though the rows may land just after it ends.
  (cd "$root/project" && timeout 120 "$arg" -p hi > "$root/claude.out" 2>&1) || true
  echo "claude ran"
  for _ in $(seq 100); do
    recent | grep -q '"otlp.metric"' && break
    sleep 0.1
  done
  ;;
esac
recent
echo
