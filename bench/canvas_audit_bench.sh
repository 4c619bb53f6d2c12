#!/usr/bin/env bash
# The terminal audit's cost on a busy pane's output, next to copying the
# same bytes, both in the same run.
set -euo pipefail
build=$1
read -r audit copy < <("$build/bench/canvas_audit_cost")
echo "terminal audit on 100 MB of coloured output in 4096-byte reads: $audit MB/s"
echo "copying the same reads: $copy MB/s"
# A pane's reader hands over at most what a shell prints; 100 MB/s is far
# beyond what a terminal shows.
if awk "BEGIN { exit !($audit >= 100) }"; then echo "goal: terminal audit >= 100 MB/s: met"; else
  echo "goal: terminal audit >= 100 MB/s: NOT met"; fi
