#!/usr/bin/env bash
# Starts the hub. It has no window yet, so it serves headless and logs.
set -euo pipefail
build=${1:-build}
exec "$build/bin/pellmoor" --headless "${@:2}"
