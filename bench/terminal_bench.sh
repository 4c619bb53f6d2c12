#!/usr/bin/env bash
# Terminal throughput and cost: 100 MB of text printed by `cat` in a pane,
# through the pseudo-terminal to the pane's output events, next to the same
# `cat` into /dev/null and in a detached tmux session in the same run, and
# again with the terminal audit's processing on the other end of its queue,
# the three in turns over several rounds (medians).
# Goal: the pane, audit included, costs at most 1.2 times the CPU per MB of
# the tmux server, at the median of the rounds' ratios.
set -euo pipefail
source "$(dirname "$0")/goal.sh"
build=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Lines of printable text, as a terminal mostly shows.
head -c 75000000 /dev/urandom | base64 > "$dir/text"
out=$(HOME="$dir" "$build/bench/canvas_pty_throughput" "$dir/text")
grep '^round ' <<< "$out"
value() { awk -v k="$1" '$1 == k {print $2}' <<< "$out"; }
ratio() { awk "BEGIN {printf \"%.2f\", $1 / $2}"; }
baseline=$(value cat_dev_null_mb_s)
pane=$(value pane_events_mb_s)
audited=$(value pane_audited_mb_s)
tmux_cpu=$(value tmux_cpu_ms_per_mb)
pane_cpu=$(value pane_cpu_ms_per_mb)
audited_cpu=$(value pane_audited_cpu_ms_per_mb)
echo "cat into /dev/null: $baseline MB/s"
echo "cat in tmux (detached): $(value tmux_mb_s) MB/s, $tmux_cpu ms CPU per MB"
echo "cat in a pane, to output events: $pane MB/s ($(ratio "$pane" "$baseline") x /dev/null)," \
  "$pane_cpu ms CPU per MB ($(ratio "$pane_cpu" "$tmux_cpu") x tmux)"
echo "the same with the terminal audit processing every chunk: $audited MB/s," \
  "$audited_cpu ms CPU per MB ($(ratio "$audited_cpu" "$tmux_cpu") x tmux;" \
  "the audit adds $(awk "BEGIN {printf \"%+.1f%%\", 100 * ($audited_cpu / $pane_cpu - 1)}") CPU)"
echo "output events: $(value pane_events); Base64 sent: $(value base64_mb) MB;" \
  "handed to the audit queue: $(value audited_mb) MB"
ratio_median=$(value audited_tmux_ratio)
goal "a pane with its audit at most 1.2 x tmux's CPU per MB (median of the rounds $ratio_median x, worst round $(value audited_tmux_ratio_worst) x)" \
  "$ratio_median <= 1.2"
goals_end
