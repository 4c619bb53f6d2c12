#!/usr/bin/env bash
# Starts the hub: tray and console window on a desktop; without a display it
# serves headless and prints its console's address.
set -euo pipefail
build=${1:-build}
exec "$build/bin/pellmoor" "${@:2}"
