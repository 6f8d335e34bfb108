#!/usr/bin/env bash
# Installs what is missing, builds, and opens the window (optionally on FILE).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
if [ -x build/bin/pellora ]; then
  exec build/bin/pellora "$@"
fi
echo "The window is not built yet. Measure a file with the meter:"
echo "  build/bin/redudedid -f FILE"
