#!/usr/bin/env bash
# Thinkrel on a virtual X server, beside the real thinkrel-server, in a private
# network namespace (the server's port 8002 is fixed). Prints what it sees:
# the window hidden at start, a second launch showing it at its size with its
# page drawn (a screenshot in $2), a close hiding it while the server answers
# on, and SIGTERM ending both. Usage: thinkrel_window.sh EXE SHOT_DIR
set -euo pipefail
exe=$1 shots=$2
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn "$0" "$@"
fi
ip link set lo up
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
unset PORT THINKREL_SERVER_DIR
mkdir -p "$HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
tls=$XDG_DATA_HOME/com.thinkrel.app/tls

source "$(dirname "$0")/../../core/shell/desktop/tests/window_script.sh"
start_display

answering() { curl -s -o /dev/null --max-time 2 --cacert "$tls/server.crt" https://localhost:8002/health; }
wait_answering() {
  for _ in $(seq 200); do answering && return 0; sleep 0.05; done
  return 1
}
# The window by its class too: the tray's stand-in icon, without a panel to
# hold the indicator, is a small window named "Thinkrel" as well.
main_window() { window_with '"Thinkrel": ("thinkrel" "Thinkrel")'; }
viewable() { is_viewable "$(main_window)"; }

"$exe" > "$work/out" 2> "$work/err" &
app=$!
for _ in $(seq 200); do grep -qs '^ui main ' "$work/out" && break; sleep 0.05; done
wait_answering && echo "server answering" || echo "server silent"
viewable && echo "shown at start" || echo "hidden at start"
# Without a panel to hold the indicator, its stand-in (made once the indicator
# found no host) is an icon window of the app's identifier.
# A window that goes while the tree is walked makes xwininfo complain; the
# next look finds the tree as it is.
tray_icon() { xwininfo -root -tree 2>/dev/null | grep -q '"Thinkrel": ("com.tindleworks.thinkrel"'; }
for _ in $(seq 100); do tray_icon && break; sleep 0.05; done
tray_icon && echo "tray icon shown" || echo "no tray icon"

status=0
"$exe" > /dev/null 2>&1 || status=$?
echo "second launch exit $status"
for _ in $(seq 200); do viewable && break; sleep 0.05; done
window=$(main_window)
print_size "$window"
shoot "$window" "$shots/thinkrel-window.png"

# The window manager's close: WM_DELETE_WINDOW sent to the window, again
# every 2 s while it stays shown (a loaded machine's app may not have taken it
# in yet).
close_window() {
/usr/bin/python3 - "$window" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
win = int(sys.argv[1], 16)
e = Event()
e.xclient.type = 33  # ClientMessage
e.xclient.window = win
e.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
e.xclient.format = 32
e.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, win, 0, 0, ctypes.byref(e))
x.XFlush(d)
PY
}
for i in $(seq 400); do
  viewable || break
  [ $((i % 40)) -eq 1 ] && close_window
  sleep 0.05
done
viewable && echo "still shown after close" || echo "hidden after close"
kill -0 $app 2>/dev/null && echo "app running" || echo "app ended"
answering && echo "server answering" || echo "server silent"

kill -TERM $app
status=0
wait $app || status=$?
echo "exit $status"
for _ in $(seq 100); do answering || break; sleep 0.05; done
answering && echo "server left running" || echo "server stopped"
