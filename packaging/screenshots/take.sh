#!/usr/bin/env bash
# Takes the pictures that the metainfo shows in software centres, with the
# project's screenshot scripts, after the window changed: the report of a
# made-up file and its second release (the preview, which needs no
# network), and the folder summary of a synthesised album.
#   packaging/screenshots/take.sh [BUILD_DIR]
# The metainfo names them by their address in the repository (the main
# branch's packaging/screenshots/), so they are kept here.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../.."
build="${1:-build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
scripts/screenshot-preview.sh "$work/preview" 2 "$build" >/dev/null
scripts/screenshot.sh "$work/window.png" "$build" >/dev/null
cp "$work/preview-1.png" "$here/window.png"
cp "$work/preview-2.png" "$here/alternatives.png"
cp "$work/window-folder.png" "$here/folder.png"
ls -l "$here"/*.png
