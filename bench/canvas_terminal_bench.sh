#!/usr/bin/env bash
# The canvas's terminal card in a headless tessaly's page in Chromium, its
# pane running bash: `cat` of 20 MiB of text typed into the card, from Enter
# to the next prompt drawn, next to a bare emulator page with the card's
# options fed the same bytes from memory in 4 096-byte chunks, in alternating
# turns in one run (medians of five each), with the time the same output
# takes to reach a page that only listens to it (on the bridge's bytes stream,
# as the card does) beside them; and the echo of 200 keys typed into the
# card, from each key press to its character drawn, next to the bridge's own
# write_pane to pty-output round trip (on that stream) from the same page;
# and tessaly's CPU time for the card's cat against a detached tmux server's
# for the same cat at the card's size, in the same turns.
# Goals: the cat takes at most 1.5 x the bare page, tessaly at most 1.2 x
# tmux's CPU (the median of the turns' ratios), and the 95th percentile
# of the echo is at most one frame (17 ms) above the round trip's.
set -euo pipefail
source "$(dirname "$0")/canvas/common.sh" "$1"
build_page "$root/bench/canvas/xterm/vite.config.mjs" "$dir/xterm"
# Lines of printable text, as a terminal mostly shows: 272 357 lines of 76
# Base64 characters, 20 MiB with their line feeds.
head -c $((272357 * 57)) /dev/urandom | base64 > "$dir/text"
out=$(run_driver "$root/bench/canvas/terminal_driver.mjs" "$tessaly" "$dir/xterm" "$dir/text")
grep '^turn ' <<< "$out"
card=$(value cat_card_ms) bare=$(value cat_bare_ms)
echo "cat of 20 MiB ($(value cat_bytes) bytes to the emulator), Enter to the next prompt drawn:" \
  "card $card ms, bare xterm $bare ms ($(ratio "$card" "$bare") x bare)"
echo "  the same output to a page of tessaly's with only the bridge's bytes stream read, no emulator:" \
  "$(value cat_bridge_ms) ms"
goal "the card's cat at most 1.5 x the bare emulator's" "$card <= 1.5 * $bare"
echo "CPU of the card's cat in tessaly against the same cat in a detached tmux server, in turns:" \
  "median $(value cat_cpu_ratio) x, worst turn $(value cat_cpu_ratio_worst) x"
goal "the card's pane at most 1.2 x tmux's CPU per MB (median of the turns)" "$(value cat_cpu_ratio) <= 1.2"
echo_card=$(value echo_card_p95_ms) echo_bridge=$(value echo_bridge_p95_ms)
echo "echo of a key, p95 over $(value echo_keys) keys: card $echo_card ms (median $(value echo_card_median_ms) ms;" \
  "its output event reached the page after $(value echo_card_event_median_ms) ms, p95 $(value echo_card_event_p95_ms) ms)," \
  "write_pane to pty-output $echo_bridge ms (median $(value echo_bridge_median_ms) ms)," \
  "$(awk "BEGIN {printf \"%+.1f\", $echo_card - $echo_bridge}") ms ($(ratio "$echo_card" "$echo_bridge") x)"
goal "the card's echo at most 17 ms above the round trip at p95" "$echo_card <= $echo_bridge + 17"
goals_end
