#!/usr/bin/env bash
# run_fuzz.sh's status, which CTest reads with 77 as a skip: a finding of the
# fuzzer fails, a fuzzer the build should have built and did not fails, and
# only a build that found no clang++ for fuzzers skips, saying why.
#
#   run_fuzz_test.sh RUN_FUZZ FINDS_FUZZ --built-with=CXX
set -euo pipefail
runner=$1 finds=$2 cxx=${3#--built-with=}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# scenario NAME EXPECTED-STATUS EXPECTED-TEXT ARGS...: run_fuzz.sh ARGS, its
# status, and a line of its output that holds the text.
scenario() {
  local name=$1 status=$2 text=$3 got=0
  shift 3
  bash "$runner" "$@" > "$work/$name.out" 2>&1 || got=$?
  if [ "$got" != "$status" ] || ! grep -qF -- "$text" "$work/$name.out"; then
    printf '%s: status %s; wanted %s and a line with "%s"\n' "$name" "$got" "$status" "$text" >&2
    sed 's/^/  /' "$work/$name.out" >&2
    failures=$((failures + 1))
  fi
}

scenario none-found 77 "SKIP: $work/absent_fuzz was not built: no clang++ with libFuzzer" "$work/absent_fuzz" 1 --built-with=
scenario not-built 1 "was not built, although the build found /usr/bin/clang++-19" \
  "$work/absent_fuzz" 1 --built-with=/usr/bin/clang++-19
if [ -x "$finds" ]; then
  # A copy of its own, so that its corpus and what it finds stay in $work.
  cp "$finds" "$work/finds_fuzz"
  mkdir "$work/seeds"
  printf 'boom' > "$work/seeds/boom"
  scenario finding 1 "ERROR: libFuzzer: deadly signal" "$work/finds_fuzz" 5 --built-with="$cxx" --seeds "$work/seeds"
elif [ -n "$cxx" ]; then
  echo "$finds was not built, although the build found $cxx to build it" >&2
  failures=$((failures + 1))
fi

[ "$failures" = 0 ] || exit 1
if [ ! -x "$finds" ]; then
  echo "SKIP: a finding not tried: $finds was not built (no clang++ with libFuzzer and C++23 at configure time)"
  exit 77
fi
