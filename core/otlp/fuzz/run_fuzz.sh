#!/usr/bin/env bash
# libFuzzer targets, built with clang and run for a short, bounded time on a
# seed corpus; a crash, a sanitizer report or a leak fails the run.
#
#   run_fuzz.sh build WORK_DIR [--include DIR]... -- SOURCES...
#       compiles SOURCES in parallel; each *_fuzz.cpp becomes WORK_DIR/<name>,
#       linked with all the other sources
#   run_fuzz.sh run WORK_DIR NAME SECONDS [--seeds DIR] [--protoc PROTOC FIXTURES]
#       runs WORK_DIR/NAME; --seeds copies a folder of seeds into the corpus,
#       --protoc encodes every FIXTURES/*.txtpb with FIXTURES/exporter.proto
#
# Both skip (exit 77) when no clang with libFuzzer and C++23 is installed.
set -euo pipefail

mode=$1 work=$2
shift 2
mkdir -p "$work"

find_clang() {
  local probe="$work/probe.cpp"
  printf '#include <expected>\nstd::expected<int, int> f() { return 1; }\nextern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return *f() - 1; }\n' > "$probe"
  for c in clang++-19 clang++-18 clang++-17 clang++-16 clang++; do
    command -v "$c" > /dev/null || continue
    if "$c" -std=c++23 -fsanitize=fuzzer,address "$probe" -o "$work/probe" 2> /dev/null; then
      echo "$c"
      return
    fi
  done
}
cxx=$(find_clang)
if [ -z "$cxx" ]; then
  echo "SKIP: no clang++ with libFuzzer and C++23 <expected> found (scripts/install-deps.sh installs clang-19 and libclang-rt-19-dev)"
  exit 77
fi
flags=(-std=c++23 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined)

build() {
  local includes=()
  while [ "$1" != "--" ]; do
    case $1 in
      --include) includes+=("-I$2"); shift 2 ;;
      *) echo "run_fuzz: unknown argument $1" >&2; exit 2 ;;
    esac
  done
  shift
  local objects=() targets=() pids=() i=0
  for src in "$@"; do
    local obj="$work/obj$i-$(basename "$src").o"
    i=$((i + 1))
    "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link "${includes[@]}" -c "$src" -o "$obj" &
    pids+=($!)
    case $src in
      *_fuzz.cpp) targets+=("$obj") ;;
      *) objects+=("$obj") ;;
    esac
  done
  for p in "${pids[@]}"; do wait "$p"; done
  for t in "${targets[@]}"; do
    local name
    name=$(basename "$t" .cpp.o)
    name=${name#obj*-}
    "$cxx" "${flags[@]}" -fsanitize=fuzzer "$t" "${objects[@]}" $(pkg-config --libs protobuf) -o "$work/$name"
    echo "run_fuzz: built $work/$name with $cxx"
  done
}

run() {
  local name=$1 seconds=$2 seeds="" protoc="" fixtures=""
  shift 2
  while [ $# -gt 0 ]; do
    case $1 in
      --seeds) seeds=$2; shift 2 ;;
      --protoc) protoc=$2 fixtures=$3; shift 3 ;;
      *) echo "run_fuzz: unknown argument $1" >&2; exit 2 ;;
    esac
  done
  local corpus="$work/$name.corpus"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  [ -z "$seeds" ] || cp "$seeds"/* "$corpus"/
  if [ -n "$protoc" ]; then
    for f in "$fixtures"/*.txtpb; do
      local base type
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
}

case $mode in
  build) build "$@" ;;
  run) run "$@" ;;
  *) echo "run_fuzz: unknown mode $mode" >&2; exit 2 ;;
esac
