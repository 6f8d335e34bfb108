#!/usr/bin/env bash
# Provenance analysis: the verdict over files of known provenance made here
# with ffmpeg and sox (confusion table, lossy cut-off errors; targets: every
# upsampled, padded and lossy case recognised, no false alarm on a genuine
# one, cut-off within 500 Hz), and its cost against the lookup's measurement
# phase over a 3-minute 96 kHz / 24-bit file, measured in the same run
# (median of RUNS runs; target: at most 5 %).
#
# Usage: bench/provenance_accuracy.sh [build-folder]   (default: build)
set -euo pipefail

source "$(dirname "$0")/lookup_common.sh"
build_driver provenance_bench.cpp

mkdir -p "$work/cases"
status=0
"$work/bench" accuracy "$work/cases" || status=1

echo
echo "making a 3-minute 96 kHz / 24-bit track ..."
ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=color=pink:a=0.2:seed=4:r=96000:d=180" \
  -f lavfi -i "aevalsrc='0.3*sin(2*PI*(220+40*sin(t/9))*t)*(0.2+0.8*abs(sin(PI*t/7)))':s=96000:d=180" \
  -filter_complex "[0]aformat=channel_layouts=stereo[n];[1]aformat=channel_layouts=stereo[t];[n][t]amix=inputs=2:normalize=0" \
  -sample_fmt s32 "$work/track96.flac"
analysis=() measurements=()
for _ in $(seq "$runs"); do
  line=$(nice -n 10 "$work/bench" cost "$work/track96.flac")
  analysis+=("$(sed -n 's/.*analysis_seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
  measurements+=("$(sed -n 's/.*measurements_seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
done
a=$(printf '%s\n' "${analysis[@]}" | median)
m=$(printf '%s\n' "${measurements[@]}" | median)
printf '  provenance analysis: %6.3f s\n  measurement phase:   %6.3f s\n' "$a" "$m"
echo "analysis / measurement phase: $(awk -v a="$a" -v m="$m" 'BEGIN {printf "%.3f", a / m}') (target <= 0.05)"
exit $status
