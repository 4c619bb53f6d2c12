#!/usr/bin/env bash
# OTLP spans ingested per second over HTTPS keep-alive (wrk, protobuf bodies
# of 100 spans, 16 connections as in the events benchmark: enough to keep
# the store's writer busy), next to the rate at which the same bodies decode
# into rows without HTTP or storage. The hub runs in a private network
# namespace.
set -euo pipefail
build=$1
source "$(dirname "$0")/hub_in_netns.sh" "$build" 4318 "$0" "$@"

"$build/bench/otlp_spans" body "$work/spans.pb"
OTLP_BODY=$work/spans.pb HUB_TOKEN=$(cat "$data/tls/token") wrk -t 2 -c 16 -d 10s \
  -s "$(dirname "$0")/otlp/post_spans.lua" https://127.0.0.1:4318/v1/traces > "$work/wrk"
requests=$(awk '/Requests\/sec/ {print $2}' "$work/wrk")
non2xx=$(awk '/Non-2xx/ {print $NF}' "$work/wrk")
decoded=$("$build/bench/otlp_spans" decode "$work/spans.pb" 3)
awk -v r="$requests" -v d="$decoded" -v bad="$non2xx" 'BEGIN {
  printf "POST /v1/traces over HTTPS keep-alive (2 threads, 16 connections, 100 spans a body): %.0f spans/s%s\n",
    100 * r, bad != "" ? ", non-2xx: " bad : ""
  printf "decoding the same bodies into rows, without HTTP or storage: %.0f spans/s\n", d
  printf "OTLP intake at %.1f%% of the decode-only rate\n", 100 * 100 * r / d
}'
goal "OTLP spans/s into the store >= 50% of the decode-only rate" "100 * $requests >= 0.5 * $decoded"
goals_end
