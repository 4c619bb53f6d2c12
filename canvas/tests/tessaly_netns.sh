#!/usr/bin/env bash
# Runs the tessaly executable in a private network namespace with a fresh
# home and drives it through its UI bridge. Usage: tessaly_netns.sh EXE MODE [PELLMOOR]
#   bridge    the bridge line, the page, the saved board through the commands,
#             the keyring commands without a Secret Service, a second launch
#   no-home   without HOME and XDG_DATA_HOME the board is kept in the working directory
#   hub       with the real hub PELLMOOR beside it: the start-up event and the
#             registration reach the hub, and the bridge reads the event back
#   dictate   the dictation endpoint on port 4000 with curl, its files, and the
#             dictated text arriving on the page's event socket (PAGE_EVENTS)
#   umask     under umask 000 and without XDG_DATA_HOME: the modes of the
#             folders the start made
set -euo pipefail
exe=$1 mode=$2 pellmoor=${3:-} page_events=${4:-}
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn "$0" "$@"
fi
ip link set lo up
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
# No session bus: the keyring cannot be reached.
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
data=$XDG_DATA_HOME/com.tindleworks.tessaly

if [ "$mode" = no-home ]; then
  cd "$work"
  unset HOME XDG_DATA_HOME
  data=$work
fi

if [ "$mode" = umask ]; then
  umask 000
  unset XDG_DATA_HOME
  data=$HOME/.local/share/com.tindleworks.tessaly
fi

if [ "$mode" = hub ]; then
  "$pellmoor" --headless > "$work/hub_out" 2>&1 &
  hub=$!
  hub_config=$XDG_DATA_HOME/pellmoor/tls/client_config.json
  for _ in $(seq 200); do jq -e .token "$hub_config" > /dev/null 2>&1 && break; sleep 0.05; done
  jq -r .cert_pem "$hub_config" > "$work/hub.pem"
  hub_url=https://$(jq -r .host "$hub_config"):$(jq -r .ports.api "$hub_config")
  hub_token=$(jq -r .token "$hub_config")
  hub_get() { curl -s --cacert "$work/hub.pem" -H "Authorization: Bearer $hub_token" "$hub_url$1"; }
  for _ in $(seq 200); do hub_get /health > /dev/null && break; sleep 0.05; done
fi

"$exe" --headless > "$work/out" 2> "$work/err" &
app=$!
for _ in $(seq 200); do grep -q '^ui main ' "$work/out" 2>/dev/null && break; sleep 0.05; done
line=$(grep '^ui main ' "$work/out")
url=${line#ui main }
base=${url%%/index.html#token=*}
token=${url##*#token=}
ipc() {
  curl -s -H "Authorization: Bearer $token" -H 'Content-Type: application/json' --data-binary "$2" "$base/ipc/$1"
  echo
}

case "$mode" in
bridge)
  sed -E 's#:[0-9]+/#:PORT/#; s/token=[0-9a-f]{32}$/token=TOKEN/' <<< "$line"
  [ -d "$data" ] && echo "data directory made"
  curl -s -o "$work/page" -w 'page %{http_code}\n' "$base/index.html"
  grep -o '<title>[^<]*</title>' "$work/page"
  # An asset that is not there is answered with the page.
  curl -s -o "$work/fallback" -w 'missing asset %{http_code}\n' "$base/assets/none.js"
  cmp -s "$work/page" "$work/fallback" && echo "fallback is the page"
  ipc load_canvas_state '{}'
  ipc save_canvas_state '{"state":"{\"cards\":[{\"id\":\"n1\",\"text\":\"Grüße\"}]}"}'
  ipc load_canvas_state '{}'
  cat "$data/canvas_state.json"
  echo
  stat -c 'board file %a' "$data/canvas_state.json"
  ipc hub_get_recent '{"limit":300}'
  ipc get_chat_token '{"cardId":"dict-1"}'
  status=0
  "$exe" --headless > "$work/out2" 2> "$work/err2" || status=$?
  echo "second launch exit $status, $(wc -l < "$work/out2") lines"
  ipc load_canvas_state '{}'
  ;;
umask)
  stat -c '%n %a' "$HOME/.local" "$HOME/.local/share" "$data" | sed "s#$work#WORK#"
  ;;
no-home)
  ipc save_canvas_state '{"state":"{}"}'
  cat "$data/canvas_state.json"
  echo
  ;;
hub)
  for _ in $(seq 200); do grep -qs '^\[hub_ws\] connected' "$work/out" && break; sleep 0.05; done
  # Only what the canvas sent, without the ids and times the hub gives it.
  own='[.[] | select(.source_app == "Tessaly") | {source_app, session_id, hook_event_type, payload}]'
  for _ in $(seq 200); do
    [ "$(hub_get '/events/recent?limit=50' | jq -c "$own")" != '[]' ] && break
    sleep 0.05
  done
  echo "hub: $(hub_get '/events/recent?limit=50' | jq -c "$own")"
  for _ in $(seq 200); do
    registered=$(sqlite3 "$XDG_DATA_HOME/pellmoor/gwk_events.db" \
      "SELECT app, host, ports FROM registered_agents" 2> /dev/null) && [ -n "$registered" ] && break
    sleep 0.05
  done
  echo "registered: $registered"
  # The canvas registers its own endpoint, as its client configuration names it.
  registered_cert=$(sqlite3 "$XDG_DATA_HOME/pellmoor/gwk_events.db" "SELECT cert_pem FROM registered_agents")
  [ "$registered_cert" = "$(jq -r .cert_pem "$data/tls/client_config.json")" ] && echo "registered its own certificate"
  echo "bridge: $(ipc hub_get_recent '{"limit":50}' | jq -c "$own")"
  ;;
dictate)
  cert=$data/tls/server.crt
  # The endpoint writes its identity as it starts, after the bridge's line.
  for _ in $(seq 200); do jq -e .token "$data/tls/client_config.json" > /dev/null 2>&1 && break; sleep 0.05; done
  dictate_token=$(jq -r .token "$data/tls/client_config.json")
  echo "client config: $(jq -c '{host, port_events, port_otlp, note}' "$data/tls/client_config.json")"
  stat -c '%n %a' "$data/tls" "$data/tls/server.crt" "$data/tls/server.key" "$data/tls/token" \
    "$data/tls/client_config.json" | sed "s#$data/##"
  for _ in $(seq 200); do curl -s --cacert "$cert" https://localhost:4000/health > /dev/null && break; sleep 0.05; done
  curl -s --cacert "$cert" https://localhost:4000/health | jq -c 'del(.timestamp)'
  "$page_events" "${base##*:}" "$token" murmelle:inject 2 > "$work/page" &
  page=$!
  for _ in $(seq 200); do grep -q '^ready' "$work/page" 2>/dev/null && break; sleep 0.05; done
  for protocol in --http1.1 --http2-prior-knowledge; do
    curl -s "$protocol" --cacert "$cert" -w ' %{http_code}\n' -H 'Content-Type: application/json' \
      -H "Authorization: Bearer $dictate_token" --data-binary '{"text":"hello there","enter":true}' \
      https://localhost:4000/dictate
  done
  curl -s --cacert "$cert" -w '%{http_code}\n' -H 'Content-Type: application/json' \
    --data-binary '{"text":"no token"}' https://localhost:4000/dictate
  wait $page
  grep -v '^ready' "$work/page"
  ;;
esac
kill -TERM $app
wait $app
echo "exit $?"
if [ "$mode" = hub ]; then
  kill -TERM $hub
  wait $hub || true
fi
# Standard output past the bridge line is the start-up's own lines; nothing on standard error.
grep -v '^ui main ' "$work/out" | sed "s#$work#WORK#g" || true
cat "$work/err"
