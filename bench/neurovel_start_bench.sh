#!/usr/bin/env bash
# neurovel --headless from its spawn until get_health answers through its
# bridge, next to the same steps by hand in the same run (medians of the
# rounds, bench/neurovel/start_times.py): a first launch (unpack, initdb), a
# later one (cluster kept, PostgreSQL stopped), one finding PostgreSQL up;
# goal <= 1.25x of the steps by hand for the first two. Then the idle app's
# resident memory, its server apart (goal 25 MB). In private namespaces as
# `nobody` (PostgreSQL refuses root), so port 5432 and 8076 are its own.
set -euo pipefail
source "$(dirname "$0")/goal.sh"
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if [ "${IN_PGNS:-}" != 1 ]; then
  IN_PGNS=1 exec unshare --map-user=nobody --map-group=nogroup --keep-caps -n -p -f --mount-proc --kill-child \
    bash "$0" "$@"
fi
ip link set lo up
rounds=3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -f "$build/resources/postgres.tar.gz" ] || { echo "no $build/resources/postgres.tar.gz: build neurovel" >&2; exit 1; }

read -r app_first hand_first app_later hand_later app_up hand_up kb < <(
  /usr/bin/python3 "$here/neurovel/start_times.py" "$build" "$work" $rounds)
of_hand() { awk -v a="$1" -v h="$2" 'BEGIN { printf "%.2fx", a / h }'; }
echo "first launch (unpack, initdb, start, serve) until get_health: ${app_first} ms;" \
  "by hand (tar, initdb, pg_ctl start, neurovel-server until /health): ${hand_first} ms"
goal "first launch <= 1.25x of by hand ($(of_hand "$app_first" "$hand_first"))" "$app_first <= 1.25 * $hand_first"
echo "later launch (cluster kept, PostgreSQL stopped) until get_health: ${app_later} ms;" \
  "by hand (pg_ctl start, neurovel-server until /health): ${hand_later} ms"
goal "later launch <= 1.25x of by hand ($(of_hand "$app_later" "$hand_later"))" "$app_later <= 1.25 * $hand_later"
echo "launch finding PostgreSQL up until get_health: ${app_up} ms; neurovel-server alone until /health:" \
  "${hand_up} ms ($(awk -v a="$app_up" -v h="$hand_up" 'BEGIN { printf "%.2fx", a / h }'))"
goal "idle neurovel --headless resident, its server apart, <= 25 MB ($(awk -v k="$kb" 'BEGIN { printf "%.1f MB", k / 1024 }'))" \
  "$kb <= 25 * 1024"
echo "(medians of $rounds rounds each)"
goals_end
