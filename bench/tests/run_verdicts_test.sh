#!/usr/bin/env bash
# bench/run.sh over stand-in benchmarks that use bench/goal.sh: each bench's
# status, and make bench's last line and status, for goals met, a goal
# missed, and a bench that cannot run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# scenario NAME EXPECTED-STATUS EXPECTED-LAST-LINE BENCH-BODY...: each body
# becomes <n>_bench.sh in a tree of its own.
scenario() {
  local name=$1 status=$2 last=$3 root=$work/$1 n=0
  shift 3
  mkdir -p "$root/bench" "$root/bench/peers/node_modules" "$root/tests/mcp-client/node_modules" "$root/build"
  cp "$here/run.sh" "$here/goal.sh" "$here/reap.sh" "$root/bench/"
  for body in "$@"; do
    n=$((n + 1))
    printf '#!/usr/bin/env bash\nset -euo pipefail\nsource "$(dirname "$0")/goal.sh"\nsource "$(dirname "$0")/reap.sh"\n%s\n' \
      "$body" > "$root/bench/${n}_bench.sh"
  done
  local got=0
  bash "$root/bench/run.sh" "$root/build" > "$root/out" 2> "$root/err" || got=$?
  local said
  said=$(tail -n 1 "$root/out")
  if [ "$got" != "$status" ] || [ "$said" != "$last" ]; then
    printf '%s: status %s, last line "%s"; wanted %s, "%s"\n' "$name" "$got" "$said" "$status" "$last" >&2
    sed 's/^/  /' "$root/out" "$root/err" >&2
    failures=$((failures + 1))
  fi
}

met='goal "fast (1.0x)" "1 <= 2"
goals_end'
missed='goal "fast (3.0x)" "3 <= 2"
goal "small" "1 < 2"
echo "a figure told after the goals"
goals_end'
# A bench whose clean-up reaps a server it killed, with the benches' own
# reap (bench/reap.sh): its status stays its goals'.
reaps='sleep 30 & server=$!
trap '"'"'reap "$server"'"'"' EXIT
goal "flat" "1 < 2"
goals_end'
broken='echo "the model server did not start" >&2; exit 1'
# Goals told, then a crash: the missed goal and the crash are both reported.
crashed='goal "fast (3.0x)" "3 <= 2"
echo "second round"
exit 1'
killed='goal "fast (3.0x)" "3 <= 2"
kill -TERM $$'

scenario all-met 0 "goals not met: none" "$met" "$reaps" 'echo "figures only"'
scenario one-missed 1 "goals not met: 2_bench.sh: fast (3.0x)" "$met" "$missed"
scenario cannot-run 1 "goals not met: 1_bench.sh: could not run (status 1)" "$broken" "$met"
scenario both 1 "goals not met: 1_bench.sh: fast (3.0x); 2_bench.sh: could not run (status 1)" "$missed" "$broken"
scenario missed-then-crashed 1 \
  "goals not met: 1_bench.sh: fast (3.0x); 1_bench.sh: could not run (status 1); 2_bench.sh: fast (3.0x); 2_bench.sh: could not run (status 143)" \
  "$crashed" "$killed"

[ "$failures" -eq 0 ] && echo "all scenarios as expected"
exit $((failures > 0))
