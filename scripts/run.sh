#!/usr/bin/env bash
# Starts the hub when it has been built; until then says what was built.
set -euo pipefail
build=${1:-build}
if [ -x "$build/bin/pellmoor" ]; then
  exec "$build/bin/pellmoor" "${@:2}"
fi
echo "The hub executable is not part of the suite yet; built so far:"
find "$build" -name '*.a' -printf '  %f\n' | sort
exit 0
