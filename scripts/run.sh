#!/usr/bin/env bash
# Sets everything up, builds, and starts CSV Orvel with the given CSV files.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
if [ -x "$here/build/csv-orvel" ]; then
  exec "$here/build/csv-orvel" "$@"
fi
echo "The window is not built yet: the core and its driver are, in build/ (build/orvel-dispatch)."
