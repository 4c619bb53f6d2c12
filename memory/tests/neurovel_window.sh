#!/usr/bin/env bash
# Neurovel on a virtual X server, shipped beside its server without a
# PostgreSQL to unpack (its start says so and goes on), in private network
# and pid namespaces with a home of its own. Prints what it sees: main hidden
# at start, a second launch ending with 0 and showing main at 480 x 600 with
# its page drawn (a screenshot in $3), the window's size fixed (its minimum
# and maximum size hints), and SIGINT ending the app.
# Usage: neurovel_window.sh NEUROVEL NEUROVEL_SERVER SHOT_DIR
set -euo pipefail
exe=$1 server=$2 shots=$3
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn -p -f --mount-proc --kill-child "$0" "$@"
fi
ip link set lo up
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$work/app/bin"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
cp "$exe" "$server" "$work/app/bin/"
app_exe=$work/app/bin/neurovel

source "$(dirname "$0")/../../core/shell/desktop/tests/window_script.sh"
start_display

main_window() { window_with '"Neurovel": ("neurovel" "Neurovel")'; }
viewable() { is_viewable "$(main_window)"; }

"$app_exe" > "$work/out" 2>&1 &
app=$!
for _ in $(seq 400); do grep -qs '^ui main ' "$work/out" && break; sleep 0.05; done
# Started once the memory server's supervisor runs (the setup hook is done).
for _ in $(seq 400); do grep -qs '^\[postgres\] start error: ' "$work/out" && break; sleep 0.05; done
sleep 0.5
viewable && echo "shown at start" || echo "hidden at start"

status=0
"$app_exe" > "$work/second" 2>&1 || status=$?
echo "second launch exit $status"
[ -s "$work/second" ] && { echo "second launch printed:"; cat "$work/second"; }
for _ in $(seq 200); do viewable && break; sleep 0.05; done
window=$(main_window)
print_size "$window"
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
min=$(sed -n 's/.*program specified minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<< "$hints")
max=$(sed -n 's/.*program specified maximum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' <<< "$hints")
[ -n "$min" ] && [ "$min" = "$max" ] && echo "size fixed at $min" || echo "resizable (minimum '$min', maximum '$max')"
shoot "$window" "$shots/neurovel-main.png"

kill -INT $app
status=0
wait $app || status=$?
echo "exit $status"
