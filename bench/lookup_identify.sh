#!/usr/bin/env bash
# The identification of one lookup with every web service refusing
# connections: a refused connection must cost no time limit, so the wall
# time is the local work (ffprobe, tags, fpcalc) plus the waits the services
# ask for. For a file tagged with artist and album (and no AcoustID key) those
# are two release-group searches of two query forms each: 1.1 s between the
# forms and one second between MusicBrainz requests, 3.2 s in all. Prints the
# identification's time, the same file's local work (a file without artist
# and album, which makes no MusicBrainz request) and the difference against
# the 3.2 s of waits.
#
# Usage: bench/lookup_identify.sh [build-folder]   (default: build)
set -euo pipefail

source "$(dirname "$0")/lookup_common.sh"

# A port on which nothing listens.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
for name in ACOUSTID MUSICBRAINZ COVERART DISCOGS DR_DATABASE; do
  export "PELLORA_${name}_URL=http://127.0.0.1:$port"
done

build_driver lookup_identify_bench.cpp

mkdir -p "$work/Plain Folder"
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=30" -ac 2 "$work/Plain Folder/bare.flac"
cp "$work/Plain Folder/bare.flac" "$work/Plain Folder/tagged.flac"
metaflac --set-tag=ARTIST=Artist --set-tag=ALBUM="Blue Hours" "$work/Plain Folder/tagged.flac"

secs() { "$work/bench" "$1" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p'; }
local_work=$(secs "$work/Plain Folder/bare.flac")
tagged=$(secs "$work/Plain Folder/tagged.flac")
printf '  local work (no requests):        %6.2f s\n' "$local_work"
printf '  identification, services refused: %6.2f s\n' "$tagged"
awk -v t="$tagged" -v l="$local_work" \
  'BEGIN {printf "added beyond the local work: %.2f s (waits asked for: 3.20 s; a time limit would add 10 s)\n", t - l}'
