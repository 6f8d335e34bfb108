#!/usr/bin/env bash
# A whole lookup with every web service refusing connections, against the
# larger of its two parts plus 0.3 s (target: whole <= max + 0.3 s):
#  - the pacing waits: a file tagged with artist and album (and no AcoustID
#    key) makes two release-group searches of two query forms each, 1.1 s
#    between the forms and one second between MusicBrainz requests (3.2 s);
#    measured as the lookup with the decoding pass's results given;
#  - the local part: the same file's decoding pass and tags, measured as the
#    lookup of an untagged copy (which makes no request).
# The two run side by side, so the whole should cost the larger, not the sum.
# Median wall times over RUNS runs on a 3-minute 44.1 kHz FLAC.
#
# Usage: bench/lookup_identify.sh [build-folder]   (default: build)
set -euo pipefail

source "$(dirname "$0")/lookup_common.sh"

services_on_closed_port

build_driver lookup_media_bench.cpp
make_track 180 4
mkdir -p "$work/Plain Folder"
mv "$work/track.flac" "$work/Plain Folder/bare.flac"
cp "$work/Plain Folder/bare.flac" "$work/Plain Folder/tagged.flac"
metaflac --set-tag=ARTIST=Artist --set-tag=ALBUM="Blue Hours" "$work/Plain Folder/tagged.flac"

secs() {  # job file -> median seconds
  for _ in $(seq "$runs"); do
    "$work/bench" "$1" "$2" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p'
  done | median
}
waits=$(secs identify "$work/Plain Folder/tagged.flac")
local_part=$(secs lookup "$work/Plain Folder/bare.flac")
whole=$(secs lookup "$work/Plain Folder/tagged.flac")
printf '  identification alone (pacing waits): %6.2f s (the waits asked for: 3.20 s)\n' "$waits"
printf '  local part (untagged copy):          %6.2f s\n' "$local_part"
printf '  whole lookup, services refused:      %6.2f s\n' "$whole"
awk -v w="$whole" -v a="$waits" -v l="$local_part" 'BEGIN {
  m = a > l ? a : l
  printf "whole lookup - max(waits, local part): %+.2f s (target <= +0.30 s); the sum would be %.2f s\n", w - m, a + l }'
