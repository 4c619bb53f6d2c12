#!/usr/bin/env bash
# Neurovel's backup and restore of 100 000 memories against pg_dump and psql
# by hand on the same cluster (bench/neurovel/backup_bench.cpp); the program
# makes its own namespace, home and cluster.
set -euo pipefail
build=$(cd "$1" && pwd)
exec "$build/bench/neurovel_backup_bench"
