# Sourced by the benchmarks that run a server of their own in the background.
#   reap PID   ends the process (when PID is not empty) and waits for it. Its
#              status, a signal's (143), is never the bench's: a clean-up
#              that runs in an EXIT trap under set -e would otherwise end the
#              script with it, goals met or not.
reap() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
