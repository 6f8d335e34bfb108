#!/usr/bin/env bash
# The spectrogram of a 10-minute 44.1 kHz file against its own ffmpeg
# decoding pass (same command line, output thrown away), measured in the
# same run (median of RUNS runs); and its peak memory against 3 x its decoded
# samples plus the level matrix. Targets: time ratio <= 1.5, memory <= 1.0.
#
# Usage: bench/lookup_spectrogram.sh [build-folder]   (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${RUNS:-3}
for lib in lookup/liblookup_core.a redudedid/libredudedid_core.a; do
  [ -f "$build/$lib" ] || { echo "no $lib in $build (build lookup_core first)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

echo "building the driver ..."
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -I"$here" "$here/bench/lookup_media_bench.cpp" -o "$work/bench" \
  "$build/lookup/liblookup_core.a" "$build/redudedid/libredudedid_core.a" \
  $(pkg-config --libs taglib libpcre2-8 fftw3 gumbo libpng libcurl sqlite3) -lpthread

echo "making a 10-minute track ..."
ffmpeg -nostdin -v error -f lavfi \
  -i "aevalsrc='0.6*sin(2*PI*(220+40*sin(t/9))*t)*(0.2+0.8*abs(sin(PI*t/7)))|0.5*sin(2*PI*330*t)':s=44100" \
  -f lavfi -i "anoisesrc=a=0.05:seed=5:r=44100" \
  -filter_complex "[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0" \
  -t 600 -sample_fmt s16 "$work/track.flac"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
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
