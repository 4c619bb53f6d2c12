#!/usr/bin/env bash
# Murmelle's road from a recording's stop to its injection
# (bench/murmelle/delivery.cpp): 5 s of audio, the whisper-cli stand-in of
# tests/fakes answering at once, 200 entries in the history, the one-second
# tail and the stop sound injected. Goal: from the stand-in's end to the
# injection, a median of at most 5 ms. The whole stop and the stand-in
# started alone in the same run show what the child process itself costs.
set -euo pipefail
build=$(cd "$1" && pwd)
fakes=$(cd "$(dirname "$0")/../tests/fakes/whisper" && pwd)

source "$(dirname "$0")/goal.sh"

out=$("$build/bench/murmelle_delivery" "$fakes")
# The program's own log lines come first; the figures are the named lines.
read -r _ after <<<"$(grep '^exit_to_injection_ms ' <<<"$out")"
read -r _ ours <<<"$(grep '^stop_to_injection_ms ' <<<"$out")"
read -r _ tool <<<"$(grep '^tool_alone_ms ' <<<"$out")"
read -r _ rows <<<"$(grep '^history_rows ' <<<"$out")"
[ "$rows" -eq 200 ] || { echo "the history holds $rows entries, not 200" >&2; exit 1; }
own=$(awk "BEGIN { printf \"%.3f\", $ours - $tool }")
echo "stop to injection: ${ours} ms (median of 300); the stand-in started alone after each stop: ${tool} ms"
echo "the pipeline's own share (the difference of the medians): ${own} ms"
echo "the stand-in's end to the injection: ${after} ms (median of 300)"
goal "the stand-in's end to the injection at most 5 ms (${after} ms)" "$after <= 5"
goals_end
