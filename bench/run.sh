#!/usr/bin/env bash
# Runs every benchmark (bench/*_bench.sh) against a finished build. Each one
# prints its own figures, with a baseline measured in the same run, and its
# goals as "goal met: ..." or "goal NOT met: ..." lines (bench/goal.sh); it
# ends with status 0 unless a goal was missed or it could not run. The last
# line lists every goal not met, and a bench that could not run (also one
# that missed a goal, then failed otherwise), or "none"; the status is 0 only
# then.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$(dirname "$0")"
missed=()

# The Node.js packages the benchmarks run: the peer hub and the MCP client.
# They are installed here, outside the private network namespaces the
# benchmarks run in, where no registry answers; a failed install is told
# with npm's own output (and leaves no half-installed tree to be taken for a
# whole one next time).
root=$(cd .. && pwd)
for packages in bench/peers tests/mcp-client; do
  [ -d "$root/$packages/node_modules" ] && continue
  if ! log=$(npm ci --prefix "$root/$packages" --no-audit --no-fund 2>&1); then
    printf 'npm ci in %s failed:\n%s\n' "$packages" "$log" >&2
    rm -rf "$root/$packages/node_modules"
    missed+=("npm ci in $packages failed")
  fi
done

out=$(mktemp)
trap 'rm -f "$out"' EXIT
for b in ./*_bench.sh; do
  [ -e "$b" ] || continue
  name=${b#./}
  echo "== $name"
  status=0
  bash "$b" "$build" | tee "$out" || status=$?
  mapfile -t not_met < <(sed -n 's/^goal NOT met: //p' "$out")
  for goal in "${not_met[@]}"; do missed+=("$name: $goal"); done
  # A missed goal ends a bench with goals_end's status 3; any other failure
  # is told as well, a missed goal before it or not.
  if [ "$status" -ne 0 ] && ! { [ "$status" -eq 3 ] && [ "${#not_met[@]}" -gt 0 ]; }; then
    echo "$name could not run (status $status)" >&2
    missed+=("$name: could not run (status $status)")
  fi
done

if [ "${#missed[@]}" -eq 0 ]; then
  echo "goals not met: none"
  exit 0
fi
summary=$(printf '; %s' "${missed[@]}")
echo "goals not met: ${summary#; }"
exit 1
