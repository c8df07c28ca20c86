#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the C++ tests in the normal build and again
# under AddressSanitizer and UndefinedBehaviorSanitizer, then the page's and end-to-end tests.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" --asan

echo "== C++ tests (normal build)"
ctest --test-dir build --output-on-failure -j"$(nproc)"

echo "== C++ tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

for extra in "$here"/scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $(basename "$extra" .sh)"
  bash "$extra"
done
