#!/usr/bin/env bash
# Murmelle's microphone capture (bench/murmelle/capture.cpp): CPU per second
# of audio for 60 s of espeak-ng speech read through ALSA's file device,
# next to arecord reading the same device in the same run, in the same
# blocks as our stream (50 ms periods; at most 2x), and arecord at its own
# 125 ms periods beside it; and 48 kHz stereo blocks on the scripted device
# converted at least 500x faster than real time.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/goal.sh"

text="The quick dictation starts when the key goes down and ends when it comes up again."
long=""
for _ in $(seq 1 40); do long="$long $text"; done
espeak-ng -w "$work/speech.wav" "$long"
sox "$work/speech.wav" -t raw -e floating-point -b 32 -r 16000 -c 1 "$work/speech.f32" trim 0 60
bytes=$(stat -c %s "$work/speech.f32")
[ "$bytes" -eq $((60 * 16000 * 4)) ] || { echo "the speech is not 60 s long ($bytes bytes)" >&2; exit 1; }

out=$("$build/bench/murmelle_capture" "$work")
# The program's own log lines come first; the figures are the named lines.
read -r _ ours _ theirs <<<"$(grep '^alsa_capture_cpu_ms_per_s ' <<<"$out")"
read -r _ own_blocks <<<"$(grep '^arecord_own_blocks_cpu_ms_per_s ' <<<"$out")"
read -r _ thread <<<"$(grep '^alsa_capture_thread_cpu_ms_per_s ' <<<"$out")"
read -r _ factor <<<"$(grep '^fake_48k_stereo_realtime_factor ' <<<"$out")"
echo "capture of 60 s of speech on ALSA: start_capture ${ours} ms, arecord in the same 50 ms blocks ${theirs} ms of CPU per second of audio (median of 9)"
echo "arecord in its own 125 ms blocks: ${own_blocks} ms per second of audio"
echo "of which the capture thread itself (read, convert, measure, append, hand the level over): ${thread} ms per second of audio"
echo "48 kHz stereo on the scripted device: ${factor}x real time"
goal "capture CPU at most 2x arecord's in the same blocks (${ours} against ${theirs} ms/s)" "$ours <= 2 * $theirs"
goal "conversion at least 500x real time (${factor}x)" "$factor >= 500"
goals_end
