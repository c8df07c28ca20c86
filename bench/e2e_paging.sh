#!/usr/bin/env bash
# Runs bench/e2e_paging_bench.mjs against build/csv-orvel-webdriver (the harness gives the program an Xvfb of its own).
#   ./bench/e2e_paging.sh [rows]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
[ -x "$here/build/csv-orvel-webdriver" ] || { echo "build first (./scripts/build.sh)" >&2; exit 1; }
(cd "$here/tests/e2e" && { [ -d node_modules ] || npm ci --no-audit --no-fund; })

export ORVEL_WEBDRIVER_PROGRAM="$here/build/csv-orvel-webdriver"
node "$here/bench/e2e_paging_bench.mjs" "$@"
