#!/usr/bin/env bash
# The fuzz targets (fuzz/): built with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/, then run once over each seed of their corpus.
# Not a fuzzing campaign; the README tells how to run one.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$here"
command -v clang >/dev/null && command -v clang++ >/dev/null ||
  { echo "fuzz: clang is missing; run ./scripts/setup.sh" >&2; exit 1; }

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DORVEL_FUZZ=ON -DORVEL_TESTS=OFF \
  -DORVEL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target fuzz_command fuzz_import -j"$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in command import; do
  echo "fuzz_$target over fuzz/corpus/$target"
  # Each seed once; the run fails at the first crash, leak, sanitizer report or timeout.
  "build-fuzz/fuzz_$target" -timeout=60 "$here/fuzz/corpus/$target"/* 2>"build-fuzz/fuzz_$target.log" ||
    { tail -n 60 "build-fuzz/fuzz_$target.log" >&2; exit 1; }
  grep -c '^Executed ' "build-fuzz/fuzz_$target.log" | sed 's/$/ seeds, no finding/'
done
