#!/usr/bin/env bash
# Runs bench/e2e_paging_bench.mjs against build/csv-orvel-webdriver under an Xvfb of its own.
#   ./bench/e2e_paging.sh [rows]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
[ -x "$here/build/csv-orvel-webdriver" ] || { echo "build first (./scripts/build.sh)" >&2; exit 1; }
(cd "$here/tests/e2e" && { [ -d node_modules ] || npm ci --no-audit --no-fund; })

display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
[ -s "$display_file" ] || { echo "Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"
export ORVEL_WEBDRIVER_PROGRAM="$here/build/csv-orvel-webdriver"
node "$here/bench/e2e_paging_bench.mjs" "$@"
