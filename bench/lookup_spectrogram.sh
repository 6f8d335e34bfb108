#!/usr/bin/env bash
# The spectrogram of a 10-minute 44.1 kHz file against its own ffmpeg
# decoding pass (same command line, output thrown away), measured in the
# same run (median of RUNS runs); and its peak memory against 3 x its decoded
# samples plus the level matrix. Targets: time ratio <= 1.5, memory <= 1.0.
#
# Usage: bench/lookup_spectrogram.sh [build-folder]   (default: build)
set -euo pipefail

source "$(dirname "$0")/lookup_common.sh"
build_driver lookup_media_bench.cpp
make_track 600 5

decode_times=() spectro_times=() peak_kb=0 base_kb=0
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  ffmpeg -nostdin -v error -i "$work/track.flac" -ac 1 -ar 44100 -f f32le -acodec pcm_f32le - > /dev/null
  decode_times+=("$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN {print e - s}')")
  line=$("$work/bench" spectrogram "$work/track.flac")
  spectro_times+=("$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
  peak_kb=$(sed -n 's/.*peak_rss_kb=\([0-9]*\).*/\1/p' <<<"$line")
  base_kb=$(sed -n 's/.*base_rss_kb=\([0-9]*\).*/\1/p' <<<"$line")
done
decode=$(printf '%s\n' "${decode_times[@]}" | median)
spectro=$(printf '%s\n' "${spectro_times[@]}" | median)
printf '  ffmpeg decoding pass: %6.2f s\n  spectrogram:          %6.2f s\n' "$decode" "$spectro"
echo "spectrogram / decoding pass: $(awk -v a="$spectro" -v d="$decode" 'BEGIN {printf "%.2f", a / d}') (target <= 1.5)"

# Decoded samples: 600 s at 44100 Hz, 4 bytes each; the level matrix holds
# 2049 levels of 4 bytes for each of the (N - 2048) / 2048 segments.
samples=$((600 * 44100))
budget_kb=$(( (3 * samples * 4 + 2049 * ((samples - 2048) / 2048) * 4) / 1024 ))
used_kb=$((peak_kb - base_kb))
echo "  memory: $((used_kb / 1024)) MB above the driver's start, budget $((budget_kb / 1024)) MB"
echo "spectrogram memory / budget: $(awk -v u="$used_kb" -v b="$budget_kb" 'BEGIN {printf "%.2f", u / b}') (target <= 1.0)"
