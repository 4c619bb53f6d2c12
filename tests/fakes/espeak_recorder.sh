#!/bin/bash
# A recording wrapper around the real espeak-ng, put first on PATH as
# "espeak-ng": it writes its arguments (NUL-separated) to
# $SPEECH_RECORD/args.<its pid>, then runs $REAL_ESPEAK_NG with them, the
# speech going to $SPEECH_RECORD/<its pid>.wav instead of a sound device.
# With $SPEECH_HOLD set it then stays running, as a speech that goes on
# would, until it is killed. "--voices" passes straight through.
if [ "$1" = "--voices" ]; then
  exec "$REAL_ESPEAK_NG" "$@"
fi
printf '%s\0' "$@" > "$SPEECH_RECORD/args.$$"
"$REAL_ESPEAK_NG" -w "$SPEECH_RECORD/$$.wav" "$@"
status=$?
[ -n "$SPEECH_HOLD" ] && exec sleep 600
exit $status
