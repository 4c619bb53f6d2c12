#!/usr/bin/env bash
# Runs the pellmoor executable in a private network namespace (its fixed ports
# never collide) and drives it with real clients. Usage: pellmoor_netns.sh EXE MODE
#   serve      an event posted with curl reaches a WebSocket client on /stream
#   port-taken with 4001 held by another program, 4318 and 4002 still serve
#   bridge     the console's bridge line, commands through it, a second launch
#   no-data-dir without HOME and XDG_DATA_HOME the hub keeps its files in ./data
#   tls-fail   a data directory that cannot be made ends the start with status 101
#   stop       SIGTERM with a live stream and an idle connection open ends in order
#   window     on a virtual X server: the console window starts hidden, a second
#              launch maps it at its size with its page drawn (shot in $SHOT_DIR)
#   shell-block configure_goose through the bridge: a shell that reads the block
#              reaches the OTLP intake with it; the login session's file follows
set -euo pipefail
exe=$1 mode=$2
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn "$0" "$@"
fi
ip link set lo up
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run \
  BELMORIX_LOG=pellmoor=debug SHELL=/bin/bash
mkdir -p "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
tls=$XDG_DATA_HOME/pellmoor/tls

wait_for_port() {
  for _ in $(seq 100); do
    curl -s -o /dev/null --cacert "$tls/server.crt" "https://localhost:$1/" && return 0
    sleep 0.05
  done
  echo "port $1 never answered" >&2
  return 1
}

if [ "$mode" = port-taken ]; then
  /usr/bin/python3 -c 'import socket,time; s=socket.socket(); s.bind(("0.0.0.0",4001)); s.listen(); time.sleep(30)' &
  sleep 0.3
fi

headless=--headless
case "$mode" in
window)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=:$(cat "$work/display") WEBKIT_DISABLE_COMPOSITING_MODE=1
  headless=
  ;;
tls-fail)
  touch "$work/not-a-dir"
  status=0
  XDG_DATA_HOME=$work/not-a-dir "$exe" --headless > "$work/out" 2> "$work/err" || status=$?
  echo "exit $status"
  cut -d: -f1 "$work/err"
  exit 0
  ;;
no-data-dir)
  cd "$work"
  unset HOME XDG_DATA_HOME
  tls=$work/data/tls
  ;;
esac

"$exe" $headless > "$work/out" 2> "$work/err" &
hub=$!
for _ in $(seq 100); do [ -f "$tls/server.crt" ] && break; sleep 0.05; done

case "$mode" in
serve)
  wait_for_port 4001
  token=$(cat "$tls/token")
  /usr/bin/python3 - "$tls/server.crt" "$token" > "$work/frames" <<'PY' &
import asyncio, ssl, sys, websockets
async def main():
    ctx = ssl.create_default_context(cafile=sys.argv[1])
    async with websockets.connect("wss://localhost:4001/stream", ssl=ctx,
                                  extra_headers={"Authorization": "Bearer " + sys.argv[2]}) as ws:
        print("connected", flush=True)
        print(await asyncio.wait_for(ws.recv(), 10), flush=True)
asyncio.run(main())
PY
  reader=$!
  for _ in $(seq 100); do grep -q connected "$work/frames" 2>/dev/null && break; sleep 0.05; done
  curl -s --cacert "$tls/server.crt" -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    -d '{"source_app":"cli","session_id":"s","hook_event_type":"Stop","payload":{"b":2,"a":1},"timestamp":7}' \
    https://localhost:4001/events
  echo
  wait $reader
  tail -n 1 "$work/frames"
  # A plain-HTTP request fails its handshake; the listener keeps serving.
  curl -s -o /dev/null http://localhost:4001/health || true
  curl -s --cacert "$tls/server.crt" https://localhost:4001/health | grep -q '"status":"ok"'
  grep -q 'TLS handshake from 127.0.0.1' "$work/out"
  ;;
port-taken)
  wait_for_port 4318
  token=$(cat "$tls/token")
  curl -s -o /dev/null -w 'otlp %{http_code}\n' --cacert "$tls/server.crt" -H "Authorization: Bearer $token" https://localhost:4318/v1/none
  wait_for_port 4002
  grep '\[pellmoor\] Events API bind 0.0.0.0:4001: ' "$work/err"
  ;;
bridge)
  for _ in $(seq 100); do grep -qs '^ui main ' "$work/out" && break; sleep 0.05; done
  line=$(grep '^ui main ' "$work/out")
  url=${line#ui main }
  base=${url%%/index.html#token=*}
  token=${url##*#token=}
  sed -E 's#:[0-9]+/#:PORT/#; s/token=[0-9a-f]{32}$/token=TOKEN/' <<< "$line"
  ipc() {
    curl -s -H "Authorization: Bearer $token" -H 'Content-Type: application/json' -d "$2" "$base/ipc/$1"
    echo
  }
  curl -s -o /dev/null -w 'page %{http_code}\n' "$base/index.html"
  ipc get_settings '{}'
  ipc 'plugin%3Awindow%7Cis_visible' '{"label":"main"}'
  # Nothing but the hub listens here, so the first round of health checks ends
  # quickly; the Claude row depends on the machine's processes and is left out.
  for _ in $(seq 200); do ipc get_health_status '{}' | grep -q checking || break; sleep 0.05; done
  ipc get_health_status '{}' | /usr/bin/python3 -c 'import json, sys
print(" ".join(r["name"] + "=" + r["status"] + "/" + r["detail"] for r in json.load(sys.stdin) if r["name"] != "Claude Code"))'
  # A second launch hands over to this one, which shows and focuses its window.
  status=0
  "$exe" --headless > "$work/out2" 2> "$work/err2" || status=$?
  echo "second launch exit $status"
  for _ in $(seq 100); do [ "$(ipc 'plugin%3Awindow%7Cis_visible' '{"label":"main"}')" = true ] && break; sleep 0.05; done
  ipc 'plugin%3Awindow%7Cis_visible' '{"label":"main"}'
  ipc 'plugin%3Awindow%7Cis_focused' '{"label":"main"}'
  ;;
window)
  for _ in $(seq 100); do grep -qs '^ui main ' "$work/out" && break; sleep 0.05; done
  viewable() { xwininfo -name Pellmoor 2>/dev/null | grep -q 'Map State: IsViewable'; }
  viewable && echo "shown at start" || echo "hidden at start"
  "$exe" > /dev/null 2>&1
  for _ in $(seq 200); do viewable && break; sleep 0.05; done
  xwininfo -name Pellmoor | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print "window " w "x" h}'
  # The page is drawn once the window shows more than a few colours.
  for _ in $(seq 100); do
    xwd -silent -name Pellmoor -out "$work/shot.xwd"
    [ "$(convert "$work/shot.xwd" -format %k info:)" -gt 16 ] && break
    sleep 0.1
  done
  colours=$(convert "$work/shot.xwd" -format %k info:)
  [ "$colours" -gt 16 ] && echo "page drawn" || echo "blank window ($colours colours)"
  [ -n "${SHOT_DIR:-}" ] && convert "$work/shot.xwd" "$SHOT_DIR/pellmoor.png"
  ;;
shell-block)
  for _ in $(seq 100); do grep -qs '^ui main ' "$work/out" && break; sleep 0.05; done
  url=$(sed -n 's/^ui main //p' "$work/out")
  ipc() {
    curl -s -H "Authorization: Bearer ${url##*#token=}" -H 'Content-Type: application/json' -d '{}' \
      "${url%%/index.html#token=*}/ipc/$1"
    echo
  }
  envd=$XDG_CONFIG_HOME/environment.d/60-pellmoor.conf
  ipc configure_goose
  stat -c 'bashrc %a' "$HOME/.bashrc"
  echo "session file $(grep -c '^[A-Z_]*=' "$envd")"
  wait_for_port 4318
  body='{"resourceMetrics":[{"scopeMetrics":[{"metrics":[{"name":"shell.block.check","gauge":{"dataPoints":[{"asDouble":1}]}}]}]}]}'
  bash -c '. "$HOME/.bashrc"
    curl -s -o /dev/null -w "otlp %{http_code}\n" --cacert "$NODE_EXTRA_CA_CERTS" \
      -H "Authorization: ${OTEL_EXPORTER_OTLP_HEADERS#Authorization=}" -H "Content-Type: application/json" \
      -d "$1" "$OTEL_EXPORTER_OTLP_ENDPOINT/v1/metrics"' bash "$body"
  ipc get_metric_names
  ipc unconfigure_goose
  echo "bashrc $(wc -c < "$HOME/.bashrc") bytes, session file $(grep -c '^[A-Z_]*=' "$envd" || true)"
  ;;
no-data-dir)
  wait_for_port 4001
  grep -c 'Could not determine data dir; using ./data' "$work/err"
  ;;
stop)
  wait_for_port 4001
  /usr/bin/python3 - "$tls/server.crt" "$(cat "$tls/token")" > "$work/frames" <<'PY' &
import asyncio, ssl, sys, websockets
async def main():
    ctx = ssl.create_default_context(cafile=sys.argv[1])
    async with websockets.connect("wss://localhost:4001/stream", ssl=ctx,
                                  extra_headers={"Authorization": "Bearer " + sys.argv[2]}) as ws:
        print("connected", flush=True)
        try:
            while True:
                await asyncio.wait_for(ws.recv(), 20)
        except websockets.ConnectionClosed:
            print("stream ended", flush=True)
asyncio.run(main())
PY
  reader=$!
  # An idle TLS connection that sends nothing, held through the stop.
  sleep 30 | openssl s_client -quiet -connect 127.0.0.1:4001 > /dev/null 2>&1 &
  for _ in $(seq 100); do grep -q connected "$work/frames" 2>/dev/null && break; sleep 0.05; done
  kill -TERM $hub
  for _ in $(seq 200); do kill -0 $hub 2>/dev/null || break; sleep 0.05; done
  kill -0 $hub 2>/dev/null && echo "still running 10 s after SIGTERM"
  wait $hub
  echo "exit $?"
  wait $reader
  tail -n 1 "$work/frames"
  exit 0
  ;;
esac
kill -TERM $hub
wait $hub
echo "exit $?"
