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

# Processor time (user + system, children included) of each job alone and of
# the phase: the jobs' sum spread evenly over 2 cores bounds the phase from
# below, and the phase's own sum shows what running side by side adds.
cpu_of() {
  /usr/bin/time -f '%U %S' -o "$work/cpu" "$work/bench" "$1" "$work/track.flac" >/dev/null
  awk '{print $1 + $2}' "$work/cpu"
}
sum=0
for job in dr loudness waveform spectrogram; do
  c=$(cpu_of "$job")
  printf '  %-12s cpu:   %6.2f s\n' "$job" "$c"
  sum=$(awk -v a="$sum" -v b="$c" 'BEGIN {print a + b}')
done
printf '  %-12s cpu:   %6.2f s (the jobs alone: %.2f s)\n' "all on pool" "$(cpu_of all)" "$sum"
floor=$(awk -v c="$sum" -v s="$slowest" 'BEGIN {f = c / 2; if (f < s) f = s; printf "%.2f", f / s}')
echo "lower bound on 2 cores (the jobs' cpu alone / 2, over the slowest job): $floor"
