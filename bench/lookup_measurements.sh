#!/usr/bin/env bash
# The local part of one lookup against loudgain on the same 3-minute 44.1 kHz
# stereo FLAC, in the same run (median wall times over RUNS runs). Every web
# service refuses connections, and the file has no tags and there is no
# AcoustID key, so the lookup makes no request and waits for no pacing: its
# wall time is its local part (opening, tags, the decoding pass with DR,
# loudness, pictures and fingerprint). Target: ratio <= 1.0.
# Also prints each measurement alone on a decoding of its own, and the
# processor time of the lookup and of loudgain, which bound the ratio from
# below on 2 cores.
#
# Usage: bench/lookup_measurements.sh [build-folder]   (default: build)
set -euo pipefail

source "$(dirname "$0")/lookup_common.sh"
services_on_closed_port
build_driver lookup_media_bench.cpp
make_track 180 3

seconds_of() {  # job -> median seconds
  for _ in $(seq "$runs"); do
    "$work/bench" "$1" "$work/track.flac" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p'
  done | median
}
loudgain_seconds() {
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    loudgain -q -O "$work/track.flac" >/dev/null 2>&1
    awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN {print e - s}'
  done | median
}

for job in dr loudness waveform spectrogram fingerprint; do
  printf '  %-12s alone:  %6.2f s\n' "$job" "$(seconds_of "$job")"
done
printf '  %-12s        %6.2f s\n' "pass" "$(seconds_of pass)"
local_part=$(seconds_of lookup)
lg=$(loudgain_seconds)
printf '  lookup (local part): %6.2f s\n  loudgain:            %6.2f s\n' "$local_part" "$lg"
echo "local part of lookup / loudgain: $(awk -v a="$local_part" -v b="$lg" 'BEGIN {printf "%.2f", a / b}') (target <= 1.0)"

cpu_of() {
  /usr/bin/time -f '%U %S' -o "$work/cpu" "$@" >/dev/null 2>&1
  awk '{print $1 + $2}' "$work/cpu"
}
lc=$(cpu_of "$work/bench" lookup "$work/track.flac")
gc=$(cpu_of loudgain -q -O "$work/track.flac")
printf '  cpu: lookup %.2f s, loudgain %.2f s\n' "$lc" "$gc"
echo "lower bound on 2 cores (lookup's cpu / 2, over loudgain's wall time): $(awk -v c="$lc" -v g="$lg" 'BEGIN {printf "%.2f", c / 2 / g}')"
