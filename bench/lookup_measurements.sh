#!/usr/bin/env bash
# The measurement phase of one lookup (DR, loudness, waveform, spectrogram on
# the pool, all at once) on a 3-minute 44.1 kHz stereo FLAC, against its
# slowest job run alone (the loudness pass) in the same run: median wall
# times over RUNS runs. Target: ratio <= 1.25.
#
# Usage: bench/lookup_measurements.sh [build-folder]   (default: build)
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

echo "making a 3-minute track ..."
ffmpeg -nostdin -v error -f lavfi \
  -i "aevalsrc='0.6*sin(2*PI*220*t)*(0.2+0.8*abs(sin(PI*t/7)))|0.5*sin(2*PI*330*t)*(0.3+0.7*abs(cos(PI*t/5)))':s=44100" \
  -f lavfi -i "anoisesrc=a=0.05:seed=3:r=44100" \
  -filter_complex "[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0" \
  -t 180 -sample_fmt s16 "$work/track.flac"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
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
