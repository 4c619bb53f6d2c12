#!/usr/bin/env bash
# Runs the lockmere executable in a private network namespace (port 5004 is
# free there) with a temporary home, and drives it with real clients.
# Usage: lockmere_netns.sh EXE MCP_CLIENT_DIR MODE
#   serve       health over HTTPS, the vault filled through the bridge's commands, then
#               the MCP SDK's client through lockmere-mcp, and (with the real Claude Code)
#               through the launcher that configure_mcp_client registers; a second launch hands over
#   port-taken  with 5004 held by another program the sockets and commands still serve
#   vault-fail  a vault location below a file ends the start with status 101
#   no-home     without a home directory the start ends with status 101
#   window      on a virtual X server: the window "main" opens at its size
set -euo pipefail
exe=$1 mcp_client=$2 mode=$3
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn "$0" "$@"
fi
ip link set lo up
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
tls=$XDG_DATA_HOME/com.tindleworks.lockmere/tls
vault="$work/my vault"
printf '{"vault_path": "%s"}' "$vault" > "$HOME/.lockmere-prefs.json"

# The start's messages, with the temporary folder named $WORK.
errors() { sed "s#$work#\$WORK#g" "$work/err"; }

case "$mode" in
vault-fail | no-home)
  touch "$work/file"
  [ "$mode" = vault-fail ] && printf '{"vault_path": "%s"}' "$work/file/vault" > "$HOME/.lockmere-prefs.json"
  [ "$mode" = no-home ] && unset HOME
  status=0
  "$exe" --headless > "$work/out" 2> "$work/err" || status=$?
  echo "exit $status"
  errors
  exit 0
  ;;
port-taken)
  /usr/bin/python3 -c 'import socket,time; s=socket.socket(); s.bind(("127.0.0.1",5004)); s.listen(); time.sleep(30)' &
  for _ in $(seq 100); do (: < /dev/tcp/127.0.0.1/5004) 2> /dev/null && break; sleep 0.05; done
  ;;
esac

headless=--headless
if [ "$mode" = window ]; then
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" 2> /dev/null &
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=:$(cat "$work/display") WEBKIT_DISABLE_COMPOSITING_MODE=1
  headless=
fi
"$exe" $headless > "$work/out" 2> "$work/err" &
app=$!
for _ in $(seq 200); do grep -qs '^ui main ' "$work/out" && [ -S "$vault/canvas.sock" ] && break; sleep 0.05; done
line=$(grep '^ui main ' "$work/out")
url=${line#ui main }
base=${url%%/index.html#token=*}
token=${url##*#token=}
ipc() {
  curl -s -H "Authorization: Bearer $token" -H 'Content-Type: application/json' -d "$2" "$base/ipc/$1"
  echo
}
# Only what a table can state: names, origins and the flag.
summary() { /usr/bin/python3 -c 'import json, sys
r = json.load(sys.stdin)
print(" ".join(s["name"] + "/" + s["origin"] + "/" + str(s["ai_accessible"]).lower() for s in (r if isinstance(r, list) else [r])))'; }

case "$mode" in
serve)
  for _ in $(seq 200); do grep -qs 'Listening on' "$work/err" && break; sleep 0.05; done
  curl -s --cacert "$tls/server.crt" https://localhost:5004/health | sed -E 's/"timestamp":[0-9]+/"timestamp":T/'
  echo
  stat -c '%a %n' "$tls"/* | sed "s#$tls/##"
  ipc vault_status '{}'
  ipc unlock_vault '{"password":"correct horse"}'
  ipc add_secret '{"name":"github","kind":"ApiKey","fields":{"token":"ghp_1"},"tags":[],"aiAccessible":true,"notes":""}' | summary
  ipc add_secret '{"name":"bank","kind":"Password","fields":{"password":"p1"},"tags":[],"aiAccessible":false,"notes":""}' | summary
  ipc list_secrets '{}' | summary
  status=0
  "$exe" --headless > "$work/out2" 2> "$work/err2" || status=$?
  echo "second launch exit $status"
  # The agent's road: the SDK's client starts lockmere-mcp, which finds the vault by the preference.
  echo '[{"op":"call","name":"list_secrets","arguments":{}},
         {"op":"call","name":"get_secret","arguments":{"name":"github","field":"token"}},
         {"op":"call","name":"get_secret","arguments":{"name":"bank"}}]' |
    node "$mcp_client/run.mjs" "$(dirname "$exe")/lockmere-mcp" |
    /usr/bin/python3 -c 'import json, sys
for r in json.load(sys.stdin)["results"]: print(json.dumps(r["content"][0]["text"]))'
  ipc list_audit_log '{"limit":1}' | /usr/bin/python3 -c 'import json, sys
e = json.load(sys.stdin)[0]; print(e["secret_name"], e["action"], e["caller"])'
  # Claude Code's road: the entry configure_mcp_client writes, started as Claude Code starts it,
  # through the launcher; then remove leaves the user's other state.
  printf '{"numStartups": 3, "mcpServers": {"other": {"command": "x"}}}' > "$HOME/.claude.json"
  ipc configure_mcp_client '{"clientId":"claude-code"}'
  mapfile -t entry < <(/usr/bin/python3 -c 'import json, sys
e = json.load(open(sys.argv[1]))["mcpServers"]["lockmere"]; print(e["command"]); print(e["args"][0])' "$HOME/.claude.json")
  echo "${entry[@]}" | sed "s#$work#\$WORK#g"
  # The real Claude Code starts it from that file and sees the server connected (it also keeps
  # state of its own in the file, which the remove below must leave).
  (cd "$work" && "$(dirname "$mcp_client")/claude-code/node_modules/.bin/claude" mcp list) | grep '^lockmere:' |
    sed "s#$work#\$WORK#g"
  echo '[{"op":"call","name":"list_secrets","arguments":{}}]' | node "$mcp_client/run.mjs" "${entry[@]}" |
    /usr/bin/python3 -c 'import json, sys
r = json.load(sys.stdin); print(r["server"]["info"]["name"], json.loads(r["results"][0]["content"][0]["text"])[0]["name"])'
  ipc remove_mcp_client '{"clientId":"claude-code"}'
  /usr/bin/python3 -c 'import json, sys
d = json.load(open(sys.argv[1])); print(json.dumps(d["mcpServers"]), d["numStartups"], "firstStartVersion" in d)' "$HOME/.claude.json"
  ;;
port-taken)
  ipc unlock_vault '{"password":"pw"}'
  echo '{"cmd":"vault_status"}' | /usr/bin/python3 -c 'import socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall(sys.stdin.buffer.read().strip())
print(s.recv(4096).decode())' "$vault/mcp.sock"
  ;;
window)
  viewable() { xwininfo -name Lockmere 2>/dev/null | grep -q 'Map State: IsViewable'; }
  for _ in $(seq 200); do viewable && break; sleep 0.05; done
  xwininfo -name Lockmere | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print "window " w "x" h}'
  xprop -name Lockmere WM_NORMAL_HINTS | grep -i "minimum size" | sed "s/^[[:space:]]*//"
  ;;
esac
kill -TERM $app
wait $app
echo "exit $?"
errors
