#!/usr/bin/env bash
# End-to-end tests: the program's test build (build/csv-orvel-webdriver) under its own Xvfb,
# driven through WebKitWebDriver by the tests in tests/e2e (node's test runner).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"

program="$here/build/csv-orvel-webdriver"
if [ ! -x "$program" ]; then
  echo "e2e: $program is not built; build first (./scripts/build.sh)" >&2
  exit 1
fi
for tool in Xvfb WebKitWebDriver xdotool node npm; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing; run ./scripts/setup.sh" >&2; exit 1; }
done

cd "$here/tests/e2e"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi

# Each program the tests start runs under an Xvfb of its own (tests/e2e/harness.mjs).
export ORVEL_WEBDRIVER_PROGRAM="$program"
export ORVEL_E2E_ARTIFACTS="$here/build/e2e"
npm test
