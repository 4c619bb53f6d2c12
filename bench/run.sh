#!/usr/bin/env bash
# Runs every benchmark (bench/*_bench.sh) against a finished build. Each one
# prints its own figures, with a baseline measured in the same run.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$(dirname "$0")"
status=0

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
    status=1
  fi
done

for b in ./*_bench.sh; do
  [ -e "$b" ] || continue
  echo "== ${b#./}"
  bash "$b" "$build" || { echo "${b#./} failed" >&2; status=1; }
done
exit $status
