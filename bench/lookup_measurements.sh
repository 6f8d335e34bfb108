#!/usr/bin/env bash
# The measurement phase of one lookup (DR, loudness, waveform, spectrogram on
# the pool, all at once) on a 3-minute 44.1 kHz stereo FLAC, against its
# slowest job run alone (the loudness pass) in the same run: median wall
# times over RUNS runs. Target: ratio <= 1.25.
#
# Usage: bench/lookup_measurements.sh [build-folder]   (default: build)
set -euo pipefail

source "$(dirname "$0")/lookup_common.sh"
build_driver lookup_media_bench.cpp
make_track 180 3

seconds_of() {  # job -> median seconds
  for _ in $(seq "$runs"); do
    "$work/bench" "$1" "$work/track.flac" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p'
  done | median
}

declare -A alone
for job in dr loudness waveform spectrogram; do
  alone[$job]=$(seconds_of "$job")
  printf '  %-12s alone: %6.2f s\n' "$job" "${alone[$job]}"
done
all=$(seconds_of all)
slowest=$(printf '%s\n' "${alone[@]}" | sort -n | tail -1)
printf '  %-12s       %6.2f s\n' "all on pool" "$all"
ratio=$(awk -v a="$all" -v s="$slowest" 'BEGIN {printf "%.2f", a / s}')
echo "measurement phase / slowest job alone: $ratio (target <= 1.25)"
