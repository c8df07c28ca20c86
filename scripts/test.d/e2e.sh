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

# A display of our own: Xvfb picks a free number and writes it to the pipe.
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
cleanup() {
  kill "$xvfb_pid" 2>/dev/null || true
  rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "e2e: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$display_file" ] || { echo "e2e: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"

export ORVEL_WEBDRIVER_PROGRAM="$program"
export ORVEL_E2E_ARTIFACTS="$here/build/e2e"
npm test
