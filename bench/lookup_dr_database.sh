#!/usr/bin/env bash
# What the DR database steps add to one lookup when every web service
# answers at once (fakes on 127.0.0.1): the search on its measurement
# thread and the enrichment of the ten kept rows from their detail pages.
# The peer is the same lookup in the same run without the DR database
# steps; the difference should stay within 0.3 s (together with Discogs).
# A second figure shows that the detail pages are read six at a time: with
# each page answering after 100 ms, ten pages take about two rounds
# (0.2 s), where one after the other would take 1.0 s.
#
# Usage: bench/lookup_dr_database.sh [build-folder]   (default: build)
#        RUNS=N for more lookups per variant (default 3)
set -euo pipefail

source "$(dirname "$0")/lookup_common.sh"

build_driver lookup_dr_database_bench.cpp cpp-httplib

mkdir -p "$work/Blue Hours"
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=5" -ac 2 "$work/Blue Hours/01.flac"
metaflac --set-tag=ARTIST=Artist --set-tag=ALBUM="Blue Hours" --set-tag=TITLE=Song "$work/Blue Hours/01.flac"

out=$(nice -n 10 "$work/bench" "$work/Blue Hours/01.flac" "$runs")
echo "$out" | sed 's/^/  /'
without=$(echo "$out" | sed -n 's/.*lookup_without=\([0-9.]*\).*/\1/p')
with=$(echo "$out" | sed -n 's/.*lookup_with=\([0-9.]*\).*/\1/p')
alone=$(echo "$out" | sed -n 's/.*steps_alone=\([0-9.]*\).*/\1/p')
enrich=$(echo "$out" | sed -n 's/.* enrich=\([0-9.]*\).*/\1/p')
at_once=$(echo "$out" | sed -n 's/.*most_at_once=\([0-9]*\).*/\1/p')
awk -v a="$without" -v b="$with" \
  -v s="$alone" 'BEGIN {printf "DR database steps add %.3f s to a lookup (%.3f s -> %.3f s; by themselves %.3f s; target: at most 0.3 s with Discogs)\n", b - a, a, b, s}'
awk -v e="$enrich" -v n="$at_once" \
  'BEGIN {printf "ten detail pages of 100 ms: %.3f s, %d at once (one after the other: 1.000 s, ratio %.2f)\n", e, n, e / 1.0}'
