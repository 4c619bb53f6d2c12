#!/usr/bin/env bash
# Murmelle on a virtual X server with a session bus of its own, a home of
# its own and espeak-ng speech as its microphone (ALSA's file device, fed at
# the pace of speech):
#  - the hotkey (bench/murmelle/hotkey.cpp): an XTest press of F9 to
#    "recording-started" on the event socket of a running `murmelle`, p50 and
#    p99 over 200 presses, each recording cancelled at once, beside a bare
#    XRecord listener hearing the same presses in the same run. Goal: p99 at
#    most 15 ms above the listener's.
#  - the text (bench/murmelle/typing.cpp): 20 bytes typed into a GTK text
#    view by murmelle's injection against `xdotool type --delay 0` of the
#    same text into the same view (goal: a median no slower), and a longer
#    text pasted through the injection's clipboard (goal: every one in the
#    view within 260 ms).
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME/com.tindleworks.murmelle" "$XDG_CONFIG_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
unset BELMORIX_LOG
export NO_COLOR=1 NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
# A stop that slipped through would run the stand-in, which answers nothing.
export PATH=$root/tests/fakes/whisper:$PATH

source "$(dirname "$0")/goal.sh"

Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp > "$work/display" 2> "$work/xvfb.log" &
dbus-daemon --session --nofork --print-address=1 > "$work/bus" 2> "$work/bus.log" &
for _ in $(seq 200); do
  [ -n "$(head -n 1 "$work/display")" ] && [ -n "$(head -n 1 "$work/bus")" ] && break
  sleep 0.05
done
export DISPLAY=:$(head -n 1 "$work/display") DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
[ "$DISPLAY" != : ] && [ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "Xvfb or dbus-daemon did not start" >&2; exit 1; }

espeak-ng -w "$work/speech.wav" "Dictation test."
sox "$work/speech.wav" -t raw -e floating-point -b 32 -r 16000 -c 1 "$work/speech.f32"
cat > "$XDG_DATA_HOME/com.tindleworks.murmelle/settings.json" <<'JSON'
{"settings": {"speechProvider": "whisper-local", "whisperModel": "base.en", "language": "en",
  "dictationMode": "inject", "hotkeyMode": "hold", "hotkeyKey": "F9", "hotkeyModifiers": 0,
  "hotkeyIsMouseButton": false, "hotkeyMouseButton": 0, "hotkeyHoldThresholdMs": 200,
  "autoEnterAfterDictation": false, "smartFormattingEnabled": true, "showOverlay": true,
  "overlayX": 20.0, "overlayY": 60.0, "playSounds": true, "ttsEnabled": false, "ttsProvider": "system",
  "ttsVoice": "", "ttsRate": 0.5, "claudeWorkingDirectory": "", "claudeAutoSend": false,
  "personalDictionary": [], "hallucinationFilterWords": [], "hasCompletedOnboarding": true}}
JSON

target=$root/core/os/input/tests/text_target.py
out=$("$build/bench/murmelle_hotkey" "$build/bin/murmelle" "$work/speech.f32" "$target" 200)
# The programs' own log lines come first; the figures are the named lines.
read -r _ ours50 ours99 <<<"$(grep '^hotkey_event_ms ' <<<"$out")"
read -r _ bare50 bare99 <<<"$(grep '^bare_listener_ms ' <<<"$out")"
out=$("$build/bench/murmelle_typing" "$target" "$work/typing")
read -r _ typed50 typed99 xdo50 xdo99 <<<"$(grep '^typed_ms ' <<<"$out")"
read -r _ paste50 paste_max <<<"$(grep '^pasted_ms ' <<<"$out")"

echo "F9 press to recording-started on murmelle's event socket: p50 ${ours50} ms, p99 ${ours99} ms (200 presses)"
echo "the same presses to a bare XRecord listener: p50 ${bare50} ms, p99 ${bare99} ms"
echo "20 bytes into a GTK text view (50 each): murmelle's injection p50 ${typed50} ms, p99 ${typed99} ms;" \
  "xdotool type --delay 0 p50 ${xdo50} ms, p99 ${xdo99} ms"
echo "61 bytes pasted through the injection's clipboard: p50 ${paste50} ms, max ${paste_max} ms (20 pastes)"
goal "murmelle's p99 at most 15 ms above the bare listener's (${ours99} against ${bare99} ms)" "$ours99 <= $bare99 + 15"
goal "typing no slower than xdotool (p50 ${typed50} against ${xdo50} ms)" "$typed50 <= $xdo50"
goal "every paste in the view within 260 ms (max ${paste_max} ms)" "$paste_max <= 260"
goals_end
