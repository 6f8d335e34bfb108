#!/usr/bin/env bash
# Speed and memory of the meter's measuring core, as ratios against peers
# measured in the same run:
#
#  1. redudedid -f on a 3-minute 44.1 kHz/16-bit stereo FLAC of real music: median wall
#     time over ffmpeg's own decode-only time (ffmpeg -i F -f null -); <= 1.10.
#  2. redudedid -n on an album of four such tracks over the sum of the four
#     decode-only times; <= 0.60.
#  3. Peak resident memory of redudedid -f on a 10-minute 44.1 kHz stereo
#     file over 1.25 x its float matrix + 40 MB; <= 1.0.
#  4. compute_ovra + sha1_track_v1 on an in-memory matrix, on one core:
#     audio seconds per second of computing; >= 300.
#
# Usage: bench/meter_speed.sh [build-folder]   (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
meter=$build/bin/redudedid
lib=$build/redudedid/libredudedid_core.a
source "$here/bench/meter_libs.sh"
runs=${RUNS:-5}
[ -x "$meter" ] || { echo "no meter at $meter" >&2; exit 1; }
[ -f "$lib" ] || { echo "no meter library at $lib" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$work/album"

echo "building the in-process timer ..."
g++ -std=c++20 -O2 -I"$here" -DREDUDEDID_VERSION='"bench"' "$here/bench/meter_bench.cpp" "${meter_libs[@]}" \
  $(pkg-config --libs libavformat libavcodec libswresample libavutil) -o "$work/meter_bench"

# Real recordings (synthetic tones and noise decode faster than music and
# hide the meter's own share): the 44.1 kHz/16-bit album of
# bench/real_music.sh, and its four pieces joined and cut to 10 minutes.
source "$here/bench/real_music.sh"
real_music_prepare
cp "$REAL_MUSIC_ALBUMS"/album-1/*.flac "$work/album/"
sox -q "$REAL_MUSIC_ALBUMS"/album-1/*.flac "$work/long.flac" trim 0 600

now() { date +%s.%N; }
wall() {  # wall seconds of one run of the command
  local s e
  s=$(now); "$@" >/dev/null 2>&1; e=$(now)
  echo "$e - $s" | bc -l
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

track="$work/album/01.flac"
meter_t=$(for _ in $(seq "$runs"); do wall "$meter" -f "$track"; done | median)
ffmpeg_t=$(for _ in $(seq "$runs"); do wall ffmpeg -nostdin -v quiet -i "$track" -f null -; done | median)
printf '1. redudedid -f: %.3f s, ffmpeg decode: %.3f s, ratio %.3f (target <= 1.10)\n' \
  "$meter_t" "$ffmpeg_t" "$(echo "$meter_t / $ffmpeg_t" | bc -l)"

cpu() {  # user + system seconds of one run, children included
  /usr/bin/time -f '%U %S' -o "$work/cpu" "$@" >/dev/null 2>&1
  awk '{print $1 + $2}' "$work/cpu"
}
# Processor time, the steadier figure on a busy machine: smallest of the runs.
meter_c=$(for _ in $(seq "$runs"); do cpu "$meter" -f "$track"; done | sort -g | head -1)
ffmpeg_c=$(for _ in $(seq "$runs"); do cpu ffmpeg -nostdin -v quiet -i "$track" -f null -; done | sort -g | head -1)
printf '   CPU time: redudedid -f %.3f s, ffmpeg decode %.3f s, ratio %.3f; load average %s\n' \
  "$meter_c" "$ffmpeg_c" "$(echo "$meter_c / $ffmpeg_c" | bc -l)" "$(cut -d' ' -f1 /proc/loadavg)"

decode_sum=0
decode_cpu=0
for f in "$work"/album/*.flac; do
  t=$(for _ in $(seq 3); do wall ffmpeg -nostdin -v quiet -i "$f" -f null -; done | median)
  decode_sum=$(echo "$decode_sum + $t" | bc -l)
  decode_cpu=$(echo "$decode_cpu + $(cpu ffmpeg -nostdin -v quiet -i "$f" -f null -)" | bc -l)
done
scan_t=$(for _ in $(seq 3); do wall "$meter" -n "$work/album"; done | median)
scan_cpu=$(cpu "$meter" -n "$work/album")
printf '2. redudedid -n on the 4 tracks: %.3f s, sum of decodes: %.3f s, ratio %.3f (target <= 0.60)\n' \
  "$scan_t" "$decode_sum" "$(echo "$scan_t / $decode_sum" | bc -l)"
# On a busy machine the wall ratio cannot show the two threads; the CPU ratio
# says what the scan costs beyond decoding (wall ratio on idle cores ~ half of it).
printf '   CPU time of the scan: %.3f s, of the decodes: %.3f s, ratio %.3f; load average %s\n' \
  "$scan_cpu" "$decode_cpu" "$(echo "$scan_cpu / $decode_cpu" | bc -l)" "$(cut -d' ' -f1 /proc/loadavg)"
# The decodes' processor time spread evenly over 2 cores: what no scan of
# these files can beat, as a ratio to the same sum.
floor=$(echo "$decode_cpu / 2" | bc -l)
printf '   the decodes alone on 2 cores take at least %.3f s, ratio %.3f\n' \
  "$floor" "$(echo "$floor / $decode_sum" | bc -l)"

peak_kb=$(/usr/bin/time -f %M "$meter" -f "$work/long.flac" 2>&1 >/dev/null | tail -1)
frames=$(ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 "$work/long.flac")
matrix_mb=$(echo "$frames * 2 * 4 / 1048576" | bc -l)
limit_mb=$(echo "1.25 * $matrix_mb + 40" | bc -l)
printf '3. peak memory of -f on 10 minutes: %.1f MB, limit 1.25 x %.1f MB + 40 MB = %.1f MB, ratio %.3f (target <= 1.0)\n' \
  "$(echo "$peak_kb / 1024" | bc -l)" "$matrix_mb" "$limit_mb" "$(echo "$peak_kb / 1024 / $limit_mb" | bc -l)"

read -r secs best _ < <(taskset -c 0 "$work/meter_bench" compute "$work/long.flac" 5)
printf '4. compute_ovra + sha1_track_v1: %.1f s of audio in %.4f s on one core, %.0f x real time (target >= 300)\n' \
  "$secs" "$best" "$(echo "$secs / $best" | bc -l)"
