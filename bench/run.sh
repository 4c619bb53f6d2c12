#!/usr/bin/env bash
# Runs every benchmark (bench/*_bench.sh) against a finished build. Each one
# prints its own figures, with a baseline measured in the same run.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$(dirname "$0")"
status=0
for b in ./*_bench.sh; do
  [ -e "$b" ] || continue
  echo "== ${b#./}"
  bash "$b" "$build" || { echo "${b#./} failed" >&2; status=1; }
done
exit $status
