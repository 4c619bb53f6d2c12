#!/usr/bin/env bash
# Vault unlock time, which the Argon2id key derivation (32 MiB, 2 passes,
# 1 lane) dominates, next to the reference argon2 tool with the same costs in
# the same run; then the latency of one secret read once unlocked.
set -euo pipefail
build=$1
runs=5

# Baseline: the argon2 command-line tool, median of $runs.
times=()
for _ in $(seq $runs); do
  start=$(date +%s%N)
  printf 'bench password' | argon2 saltsaltsaltsalt -id -t 2 -k 32768 -p 1 -l 32 -r > /dev/null
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000 )))
done
baseline=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( runs / 2 + 1 ))p")
echo "argon2 tool, same costs (process start included): $(awk "BEGIN {printf \"%.1f\", $baseline / 1000}") ms"

out=$("$build/bench/lockmere_vault_bench" "$runs" 200 2000)
unlock=$(awk '/^unlock_median/ {print $2}' <<< "$out")
echo "vault unlock (200 secrets): $unlock ms, $(awk "BEGIN {printf \"%.2f\", $unlock / ($baseline / 1000)}") x the tool"
awk '/^read_median/ {print "secret read, median: " $2 " us"} /^read_p99/ {print "secret read, p99: " $2 " us"}' <<< "$out"
