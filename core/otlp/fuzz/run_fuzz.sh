#!/usr/bin/env bash
# Runs a libFuzzer target built by the build (cmake/fuzzing.cmake) for a
# short, bounded time on a seed corpus; a crash, a sanitizer report or a leak
# fails the run.
#
#   run_fuzz.sh FUZZER SECONDS [--built-with=CXX] [--seeds DIR] [--protoc PROTOC FIXTURES]
#       --built-with names the clang++ the build found for its fuzzers (none:
#       empty), --seeds copies a folder of seeds into the corpus, --protoc
#       encodes every FIXTURES/*.txtpb with FIXTURES/exporter.proto
#
# Skips (exit 77) only when the build found no clang++ with libFuzzer and
# C++23: a fuzzer missing although one was found fails.
set -euo pipefail

fuzzer=$1 seconds=$2
shift 2
cxx="" seeds="" protoc="" fixtures=""
while [ $# -gt 0 ]; do
  case $1 in
    --built-with=*) cxx=${1#--built-with=}; shift ;;
    --seeds) seeds=$2; shift 2 ;;
    --protoc) protoc=$2 fixtures=$3; shift 3 ;;
    *) echo "run_fuzz: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ ! -x "$fuzzer" ]; then
  if [ -n "$cxx" ]; then
    echo "run_fuzz: $fuzzer was not built, although the build found $cxx to build it" >&2
    exit 1
  fi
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
# What libFuzzer finds ends it with a status of 77 of its own, the status of a
# skip here: it is asked for 1 instead, as a sanitizer's report has.
"./$name" -error_exitcode=1 -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
