#!/usr/bin/env bash
# The page's unit tests (Vitest, run once).
set -euo pipefail
cd "$(dirname "$0")/../../ui"
[ -d node_modules ] || npm ci --no-audit --no-fund
npm test
