#!/usr/bin/env bash
# The canvas board with a saved board of 200 cards and 300 wires, in a
# headless tessaly's page in Chromium at 1400 x 900, next to a plain React
# Flow page drawing the same cards and wires, in alternating turns in one
# run (medians of three each): the time to the first frame showing every
# card, the 95th percentile of frame times while panning the empty board and
# while dragging a card by its title bar, and the saves one drag causes.
# Goals: loading takes at most 1.5 x the plain page, panning and dragging at
# most 1.25 x its frame time, and each drag saves the board exactly once.
# Last in each turn the pan again with the page's processor slowed (no goal):
# a page that fits a frame only just misses frames there, as it does when the
# host takes processors from the machine.
set -euo pipefail
source "$(dirname "$0")/canvas/common.sh" "$1"
build_page "$root/bench/canvas/plain/vite.config.mjs" "$dir/plain"
out=$(run_driver "$root/bench/canvas/board_driver.mjs" "$tessaly" "$dir/plain")
grep '^turn ' <<< "$out"
figure() {
  local canvas plain
  canvas=$(value "canvas_$2") plain=$(value "plain_$2")
  echo "$1: canvas $canvas ms, plain React Flow $plain ms ($(ratio "$canvas" "$plain") x plain)"
  goal "$1 at most $3 x the plain page" "$canvas <= $3 * $plain"
}
figure "load to the first frame showing all 200 cards" load_ms 1.5
figure "p95 frame time while panning for 5 s" pan_p95_ms 1.25
figure "p95 frame time while dragging a card for 5 s" drag_p95_ms 1.25
canvas=$(value canvas_slowed_pan_p95_ms) plain=$(value plain_slowed_pan_p95_ms)
echo "p95 frame time while panning for 5 s, the processor slowed $(value slowed_rate) x (no goal): canvas $canvas ms, plain React Flow $plain ms ($(ratio "$canvas" "$plain") x plain)"
saves=$(value saves_per_drag)
echo "saves of canvas_state.json per drag, in each turn (the drag and 1 s after): $saves"
goal "exactly one save per drag" "\"$saves\" ~ /^1(,1)*\$/"
goals_end
