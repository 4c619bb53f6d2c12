#!/usr/bin/env bash
# Resident memory of an idle `pellmoor --headless`, from /proc/<pid>/status,
# a few seconds after its start.
set -euo pipefail
build=$1
source "$(dirname "$0")/hub_in_netns.sh" "$build" 4001 "$0" "$@"
sleep 3
kb=$(rss_kb "$hub_pid")
goal "idle pellmoor --headless resident <= 25 MB ($(awk -v k="$kb" 'BEGIN { printf "%.1f MB", k / 1024 }'))" "$kb <= 25 * 1024"
goals_end
