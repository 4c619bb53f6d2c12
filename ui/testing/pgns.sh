#!/bin/sh
# Like netns.sh, for a command that runs PostgreSQL (which refuses root): the caller is mapped to
# `nobody` with its own network, pid namespace and /proc, so port 5432 is private, initdb needs no
# user to be created, the files stay the caller's, and a sweep of processes sees only the command's.
set -eu
if [ "${IN_PGNS:-}" != 1 ]; then
  IN_PGNS=1 exec unshare --map-user=nobody --map-group=nogroup --net --pid --fork --mount-proc --keep-caps "$0" "$@"
fi
ip link set lo up
exec "$@"
