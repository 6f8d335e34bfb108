#!/usr/bin/env bash
# On a 10-minute 44.1 kHz stereo FLAC (median of RUNS runs):
#  1. the spectrogram alone, on a decoding of its own, against the ffmpeg
#     decoding pass that gave its samples before (same format, output thrown
#     away). Target: time ratio <= 1.5.
#  2. the peak memory of a whole lookup (every web service refusing
#     connections) against the decoded samples as 32-bit floats plus the
#     spectrogram's level matrix. Target: <= 1.25.
#
# Usage: bench/lookup_spectrogram.sh [build-folder]   (default: build)
set -euo pipefail

source "$(dirname "$0")/lookup_common.sh"
services_on_closed_port
build_driver lookup_media_bench.cpp
make_track 600 5

decode_times=() spectro_times=() peaks=()
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  ffmpeg -nostdin -v error -i "$work/track.flac" -ac 1 -ar 44100 -f f32le -acodec pcm_f32le - > /dev/null
  decode_times+=("$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN {print e - s}')")
  line=$("$work/bench" spectrogram "$work/track.flac")
  spectro_times+=("$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
  line=$("$work/bench" lookup "$work/track.flac")
  peak=$(sed -n 's/.*peak_rss_kb=\([0-9]*\).*/\1/p' <<<"$line")
  base=$(sed -n 's/.*base_rss_kb=\([0-9]*\).*/\1/p' <<<"$line")
  peaks+=("$((peak - base))")
done
decode=$(printf '%s\n' "${decode_times[@]}" | median)
spectro=$(printf '%s\n' "${spectro_times[@]}" | median)
printf '  ffmpeg decoding pass: %6.2f s\n  spectrogram:          %6.2f s\n' "$decode" "$spectro"
echo "spectrogram / decoding pass: $(awk -v a="$spectro" -v d="$decode" 'BEGIN {printf "%.2f", a / d}') (target <= 1.5)"

# Decoded samples: 600 s at 44100 Hz, two channels, 4 bytes each; the level
# matrix holds 2049 levels of 4 bytes for each of the (N - 2048) / 2048
# segments of the mono signal.
frames=$((600 * 44100))
budget_kb=$(( (frames * 2 * 4 + 2049 * ((frames - 2048) / 2048) * 4) / 1024 ))
used_kb=$(printf '%s\n' "${peaks[@]}" | median)
echo "  lookup's memory: $((used_kb / 1024)) MB above the driver's start, budget $((budget_kb / 1024)) MB"
echo "lookup's peak memory / (samples as floats + level matrix): $(awk -v u="$used_kb" -v b="$budget_kb" 'BEGIN {printf "%.2f", u / b}') (target <= 1.25)"
