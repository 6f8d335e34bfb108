#!/usr/bin/env bash
# The "Colección" window's speed and size, each figure beside its peer
# measured in the same run (see bench/collection_window_bench.cpp):
#   - the view opened on an index of 1,000 albums / 10,000 tracks, against
#     the engine's query alone (target: shown within 0.5 s);
#   - a key typed in the search box and a filter changed, each drawn
#     (target: 50 ms);
#   - the view's memory above an empty window (target: under 150 MB);
#   - the GUI thread's longest pause during a scan of the made-up library
#     (a 10 ms timer; target: 50 ms), and "Cancelar" to the scan's end
#     (target: 1 s).
# The index is written straight through the collection's store (made-up
# figures of every verdict); the library is scripts/made-up-library.sh
# with tracks of SECONDS (default 20) seconds. Nothing leaves the machine.
#
# Usage: bench/collection_window.sh [build-folder]   (default: build)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
cmake --build "$build" --target pellora_bench_collection_window -j2 >/dev/null
bin=$build/bin/pellora_bench_collection_window

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
closed="http://127.0.0.1:9"
export PELLORA_ACOUSTID_URL=$closed PELLORA_MUSICBRAINZ_URL=$closed PELLORA_COVERART_URL=$closed
export PELLORA_DISCOGS_URL=$closed PELLORA_DR_DATABASE_URL=$closed

echo "making the made-up library in $work ..."
"$here/scripts/made-up-library.sh" "$work/library" "${SECONDS_PER_TRACK:-20}"
"$bin" "$work" "$work/library" "${ALBUMS:-1000}"
