#!/usr/bin/env bash
# What the Discogs steps add to one lookup when every service answers at
# once (loopback fakes in the driver). The file carries a Japanese catalogue
# number, so the lookup makes the catalogue search with and without the
# label, reads the release and downloads its picture. The peer is the same
# lookup with Discogs on a closed port; the driver also times the Discogs
# steps alone (on an empty cache), which the machine's load disturbs less. Each run is a fresh process (an
# empty Discogs cache); prints the medians and their difference against the
# target of 0.30 s (no rate-limit waits happen here). MusicBrainz is not
# paced in either mode, its spacing being the same in both.
#
# Usage: bench/lookup_discogs.sh [build-folder]   (default: build; RUNS=3)
set -euo pipefail

source "$(dirname "$0")/lookup_common.sh"

echo "building the driver ..."
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -I"$here" $(pkg-config --cflags cpp-httplib) "$here/bench/lookup_discogs_bench.cpp" -o "$work/bench" \
  -Wl,--start-group "${lookup_libs[@]}" -Wl,--end-group \
  $(pkg-config --libs cpp-httplib taglib libpcre2-8 fftw3 nettle gumbo libpng libcurl sqlite3 libchromaprint \
    libavformat libavcodec libswresample libavutil libjpeg libebur128 libxxhash) -lpthread

folder="$work/Artist - Blue Hours [SHM-CD]"
mkdir -p "$folder"
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=5" -ac 2 "$folder/01.flac"
metaflac --set-tag=TITLE=Song --set-tag=ARTIST=Artist --set-tag=ALBUM="Blue Hours" \
  --set-tag=CATALOGNUMBER=UICY-1234 --set-tag=LABEL=Universal "$folder/01.flac"

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p"; }
"$work/bench" with "$folder/01.flac" | sed -n 's/.*media=/  medium found: /p'
for _ in $(seq "$runs"); do "$work/bench" with "$folder/01.flac"; done > "$work/with.txt"
with=$(field seconds < "$work/with.txt" | median)
steps=$(field discogs < "$work/with.txt" | median)
without=$(for _ in $(seq "$runs"); do "$work/bench" without "$folder/01.flac"; done | field seconds | median)
printf '  lookup, Discogs answering:   %6.3f s\n' "$with"
printf '  lookup, Discogs closed:      %6.3f s\n' "$without"
printf '  Discogs steps timed alone:   %6.3f s\n' "$steps"
awk -v a="$with" -v b="$without" -v s="$steps" \
  'BEGIN {printf "the Discogs steps add: %.3f s by difference, %.3f s timed alone (target <= 0.300 s; ratio to the peer %.2f)\n", a - b, s, a / b}'
