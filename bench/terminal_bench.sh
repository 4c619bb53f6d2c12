#!/usr/bin/env bash
# Terminal throughput: 100 MB of text printed by `cat` in a pane, through the
# pseudo-terminal to the pane's output events, next to the same `cat` into
# /dev/null in the same run, and again with the terminal audit's processing
# on the other end of its queue.
set -euo pipefail
build=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Lines of printable text, as a terminal mostly shows.
head -c 75000000 /dev/urandom | base64 > "$dir/text"
out=$(HOME="$dir" "$build/bench/canvas_pty_throughput" "$dir/text")
baseline=$(awk '/^cat_dev_null_mb_s/ {print $2}' <<< "$out")
pane=$(awk '/^pane_events_mb_s/ {print $2}' <<< "$out")
audited=$(awk '/^pane_audited_mb_s/ {print $2}' <<< "$out")
echo "cat into /dev/null: $baseline MB/s"
echo "cat in a pane, to output events: $pane MB/s ($(awk "BEGIN {printf \"%.3f\", $pane / $baseline}") x /dev/null)"
echo "the same with the terminal audit processing every chunk: $audited MB/s" \
  "(the audit costs $(awk "BEGIN {printf \"%.1f%%\", 100 * (1 - $audited / $pane)}"))"
awk '/^pane_events / {print "output events: " $2} /^base64_mb/ {print "Base64 sent: " $2 " MB"} /^audited_mb/ {print "handed to the audit queue: " $2 " MB"}' <<< "$out"
