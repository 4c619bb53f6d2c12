#!/bin/bash
# A stand-in for the Claude command-line tool. It records how it was started
# into $FAKE_CLAUDE_RECORD (a directory): argv (NUL-separated), env
# (NUL-separated), cwd, stdin (what its standard input is); then writes the
# bytes of $FAKE_CLAUDE_STDOUT and $FAKE_CLAUDE_STDERR (files) to its two
# streams, sleeps $FAKE_CLAUDE_SLEEP seconds when set, and exits with
# $FAKE_CLAUDE_EXIT (default 0).
if [ -n "$FAKE_CLAUDE_RECORD" ]; then
  printf '%s\0' "$@" > "$FAKE_CLAUDE_RECORD/argv"
  env -0 > "$FAKE_CLAUDE_RECORD/env"
  pwd > "$FAKE_CLAUDE_RECORD/cwd"
  readlink /proc/$$/fd/0 > "$FAKE_CLAUDE_RECORD/stdin"
fi
[ -n "$FAKE_CLAUDE_STDOUT" ] && cat "$FAKE_CLAUDE_STDOUT"
[ -n "$FAKE_CLAUDE_STDERR" ] && cat "$FAKE_CLAUDE_STDERR" >&2
if [ -n "$FAKE_CLAUDE_SLEEP" ]; then
  echo "sleeping" > "$FAKE_CLAUDE_RECORD/sleeping"
  sleep "$FAKE_CLAUDE_SLEEP"
fi
exit "${FAKE_CLAUDE_EXIT:-0}"
