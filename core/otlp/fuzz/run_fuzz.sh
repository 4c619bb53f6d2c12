#!/usr/bin/env bash
# Runs a libFuzzer target built by the build (cmake/fuzzing.cmake) for a
# short, bounded time on a seed corpus; a crash, a sanitizer report or a leak
# fails the run.
#
#   run_fuzz.sh FUZZER SECONDS [--seeds DIR] [--protoc PROTOC FIXTURES]
#       --seeds copies a folder of seeds into the corpus, --protoc encodes
#       every FIXTURES/*.txtpb with FIXTURES/exporter.proto
#
# Skips (exit 77) when the fuzzer was not built: no clang with libFuzzer and
# C++23 was found when the build was configured.
set -euo pipefail

fuzzer=$1 seconds=$2
shift 2
seeds="" protoc="" fixtures=""
while [ $# -gt 0 ]; do
  case $1 in
    --seeds) seeds=$2; shift 2 ;;
    --protoc) protoc=$2 fixtures=$3; shift 3 ;;
    *) echo "run_fuzz: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ ! -x "$fuzzer" ]; then
  echo "SKIP: $fuzzer was not built: no clang++ with libFuzzer and C++23 <expected> at configure time (scripts/install-deps.sh installs clang-19 and libclang-rt-19-dev)"
  exit 77
fi

work=$(dirname "$fuzzer") name=$(basename "$fuzzer")
corpus="$work/$name.corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
[ -z "$seeds" ] || cp "$seeds"/* "$corpus"/
if [ -n "$protoc" ]; then
  for f in "$fixtures"/*.txtpb; do
    base=$(basename "$f" .txtpb)
    case $base in
      traces*) type=ExportTraceServiceRequest ;;
      metrics*) type=ExportMetricsServiceRequest ;;
      logs*) type=ExportLogsServiceRequest ;;
      *) continue ;;
    esac
    "$protoc" --encode="fixture.$type" -I "$fixtures" exporter.proto < "$f" > "$corpus/$base.bin"
  done
fi
echo "run_fuzz: running $name for ${seconds}s on $(ls "$corpus" | wc -l) seeds"
cd "$work"
"./$name" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
