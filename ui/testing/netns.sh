#!/bin/sh
# Runs a command in a private network namespace with only a loopback: an application binds its
# fixed ports there without colliding with anything on this machine, and the browser the command
# starts reaches it on that same loopback.
set -eu
if [ "${IN_NETNS:-}" != 1 ]; then
  IN_NETNS=1 exec unshare -rn "$0" "$@"
fi
ip link set lo up
exec "$@"
