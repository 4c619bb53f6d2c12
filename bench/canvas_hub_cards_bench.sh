#!/usr/bin/env bash
# The pulse, metrics and events cards on one board in a headless tessaly's page in Chromium, linked
# to the real hub in the same home, in alternating turns of 10 s (medians of two): idle, and while
# the hub receives 500 events a second from a bounded loop on loopback. Figures: the 95th
# percentile of frame times under load against idle, and the list updates a second of the page's
# hub event store (the most of any turn). Goals: p95 frame time under load at most 1.5 x idle, and
# at most 10 list updates a second whatever the rate.
set -euo pipefail
source "$(dirname "$0")/canvas/common.sh" "$1"
pellmoor=$1/bin/pellmoor
[ -e "$pellmoor" ] || { echo "missing $pellmoor (build pellmoor)" >&2; exit 1; }
out=$(run_driver "$root/bench/canvas/hub_cards_driver.mjs" "$tessaly" "$pellmoor")
grep '^turn ' <<< "$out"
idle=$(value idle_p95_ms) load=$(value load_p95_ms)
echo "p95 frame time: idle $idle ms, at 500 events/s $load ms ($(ratio "$load" "$idle") x idle)"
goal "p95 frame time at 500 events/s at most 1.5 x idle" "$load <= 1.5 * $idle"
updates=$(value load_updates_per_s)
echo "store list updates a second: idle $(value idle_updates_per_s), at 500 events/s $updates"
goal "at most 10 store list updates a second at 500 events/s" "$updates <= 10"
goals_end
