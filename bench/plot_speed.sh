#!/usr/bin/env bash
# Speed of the meter's plots, against peers measured in the same run:
#
#  1. The numbers behind every plot of a 10-minute 44.1 kHz stereo file
#     (RMS and level histograms, vivacity, amplitude distribution, waveform
#     envelope, spectrogram), each on one core: seconds, and the ratio to
#     plain ffmpeg decoding of the same file. Target: each <= 2 s.
#  2. Redraws of the waveform view of a 60-minute stereo track (off-screen,
#     1000 x 750): whole track, a 10-minute span, wheel steps, zoom-outs,
#     a 3-s sample view and back. Target: each < 100 ms.
#
# Usage: bench/plot_speed.sh [build-folder]   (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
core=$build/redudedid/libredudedid_core.a
source "$here/bench/meter_libs.sh"
plot=$build/redudedid/plot/libredudedid_plot.a
[ -f "$core" ] || { echo "no meter library at $core" >&2; exit 1; }
[ -f "$plot" ] || { echo "no plot library at $plot (built without Qt?)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

echo "building the in-process timer ..."
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -fPIC -I"$here" -DREDUDEDID_VERSION='"bench"' "$here/bench/plot_bench.cpp" "$plot" "${meter_libs[@]}" \
  $(pkg-config --cflags --libs Qt6Widgets Qt6PrintSupport libavformat libavcodec libswresample libavutil) -lQCustomPlotQt6 \
  -o "$work/plot_bench"

echo "making a 10-minute track ..."
ffmpeg -nostdin -v error -f lavfi \
  -i "aevalsrc='0.6*sin(2*PI*220*t)*(0.2+0.8*abs(sin(PI*t/7)))|0.5*sin(2*PI*330*t)*(0.3+0.7*abs(cos(PI*t/5)))':s=44100" \
  -f lavfi -i "anoisesrc=a=0.05:seed=3:r=44100" \
  -filter_complex "[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0" \
  -t 600 -sample_fmt s16 "$work/long.flac"

now() { date +%s.%N; }
best=9999
for _ in 1 2 3; do
  s=$(now); ffmpeg -nostdin -v quiet -i "$work/long.flac" -f null -; e=$(now)
  best=$(echo "t = $e - $s; if (t < $best) t else $best" | bc -l)
done
printf 'ffmpeg decode of 10 minutes: %.3f s\n' "$best"

echo "1. numbers of each plot, one core (target <= 2 s each; load average now: $(cut -d' ' -f1 /proc/loadavg)):"
taskset -c 0 "$work/plot_bench" numbers "$work/long.flac" | while read -r name secs; do
  printf '   %-16s %7.3f s   ratio to ffmpeg decode %.2f\n' "$name" "$secs" "$(echo "$secs / $best" | bc -l)"
done

echo "2. waveform view of 60 minutes (target < 100 ms per redraw):"
"$work/plot_bench" view 60 | while read -r name rest; do printf '   %-16s %s\n' "$name" "$rest"; done
echo "   (wall: the redraw as the user waits for it; cpu: this thread's own time, load average now: $(cut -d' ' -f1 /proc/loadavg))"
