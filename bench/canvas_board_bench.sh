#!/usr/bin/env bash
# The canvas board with a saved board of 200 cards and 300 wires, in a
# headless tessaly's page in Chromium at 1400 x 900, next to a plain React
# Flow page drawing the same cards and wires, in alternating turns in one
# run (medians of three each): the time to the first frame showing every
# card, the 95th percentile of frame times while panning the empty board and
# while dragging a card by its title bar, and the saves one drag causes.
# Goals: loading takes at most 1.5 x the plain page, panning and dragging at
# most 1.25 x its frame time, and each drag saves the board exactly once.
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
tessaly=$build/bin/tessaly
for need in "$tessaly" /usr/bin/chromium "$root/ui/node_modules/playwright-core" "$root/ui/node_modules/vite"; do
  [ -e "$need" ] || { echo "missing $need (build tessaly; npm ci in ui)" >&2; exit 1; }
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The plain page is built for this run only, with the workspace's Vite.
if ! log=$(node "$root/ui/node_modules/vite/bin/vite.js" build --config "$root/bench/canvas/plain/vite.config.mjs" \
  --outDir "$dir/plain" --emptyOutDir 2>&1); then
  printf 'building the plain page failed:\n%s\n' "$log" >&2
  exit 1
fi

# tessaly binds its fixed ports: a private network namespace, with the
# browser inside it to reach its loopback. Its own home and XDG folders too,
# so it never hands over to a tessaly the user runs.
home=$dir/home
mkdir -p -m 700 "$home" "$home/data" "$home/config" "$home/cache" "$home/state" "$home/run"
out=$(HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
  XDG_STATE_HOME=$home/state XDG_RUNTIME_DIR=$home/run \
  "$root/ui/testing/netns.sh" node "$root/bench/canvas/driver.mjs" "$tessaly" "$dir/plain")
grep '^turn ' <<< "$out"
value() { awk -v k="$1" '$1 == k {print $2}' <<< "$out"; }
ratio() { awk "BEGIN {printf \"%.2f\", $1 / $2}"; }
goal() {
  if awk "BEGIN { exit !($2) }"; then echo "goal: $1: met"; else echo "goal: $1: not met"; fi
}
figure() {
  local canvas plain
  canvas=$(value "canvas_$2") plain=$(value "plain_$2")
  echo "$1: canvas $canvas ms, plain React Flow $plain ms ($(ratio "$canvas" "$plain") x plain)"
  goal "$1 at most $3 x the plain page" "$canvas <= $3 * $plain"
}
figure "load to the first frame showing all 200 cards" load_ms 1.5
figure "p95 frame time while panning for 5 s" pan_p95_ms 1.25
figure "p95 frame time while dragging a card for 5 s" drag_p95_ms 1.25
saves=$(value saves_per_drag)
echo "saves of canvas_state.json per drag, in each turn (the drag and 1 s after): $saves"
goal "exactly one save per drag" "\"$saves\" ~ /^1(,1)*\$/"
