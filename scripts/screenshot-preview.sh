#!/usr/bin/env bash
# Pictures of the main window under a virtual X server, filled from a
# made-up report that has alternative releases and DR database rows (no
# pipeline, no network): OUT-1.png shows the file's own release, OUT-2.png
# and on each step of "▶".
#   scripts/screenshot-preview.sh [OUT_PREFIX] [STEPS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="$(realpath -m "${1:-pellora-preview}")"
steps="${2:-2}"
build="${3:-build}"
cmake --build "$build" -j2 --target pellora_window_preview >/dev/null
export HOME="$(mktemp -d)"
trap 'rm -rf "$HOME"' EXIT
export XDG_CONFIG_HOME="$HOME/.config"
timeout 120 xvfb-run -a -s "-screen 0 1280x1400x24" "$build/bin/pellora_window_preview" "$prefix" "$steps"
