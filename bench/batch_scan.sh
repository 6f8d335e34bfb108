#!/usr/bin/env bash
# Speed of the meter's album scans.
#
#  1. Metadata pass: an album of four 3-minute FLAC files scanned as the
#     album scan does it (scan_mp) and measured alone (run_mp on the same 2
#     threads, no metadata), both timed in-process; prints the ratio,
#     target <= 1.05.
#  2. Folder tree: three such albums scanned with -r -n against the sum of the
#     three single-album scans; prints the ratio, target <= 1.10.
#
# Usage: bench/batch_scan.sh [build-folder]   (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
meter=$build/bin/redudedid
runs=${RUNS:-3}
lib=$build/redudedid/libredudedid_core.a
source "$here/bench/meter_libs.sh"
[ -x "$meter" ] || { echo "no meter at $meter" >&2; exit 1; }
[ -f "$lib" ] || { echo "no meter library at $lib" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

echo "making three albums of four 3-minute FLAC files in $work ..."
for a in 1 2 3; do
  mkdir -p "$work/tree/Album $a"
  for t in 1 2 3 4; do
    ffmpeg -nostdin -v error -f lavfi \
      -i "aevalsrc='0.6*sin(2*PI*(200+50*$t+$a)*t)*(0.2+0.8*abs(sin(PI*t/7)))':s=44100" \
      -f lavfi -i "anoisesrc=a=0.05:seed=$a$t:r=44100" \
      -filter_complex amix=inputs=2:normalize=0 -ac 2 -t 180 \
      -metadata title="Track $t" -metadata album="Album $a" -metadata artist="Bench" \
      "$work/tree/Album $a/0$t track.flac"
  done
done

echo "building the in-process timer ..."
g++ -std=c++20 -O2 -I"$here" -DREDUDEDID_VERSION='"bench"' "$here/bench/meter_bench.cpp" "${meter_libs[@]}" \
  $(pkg-config --libs libavformat libavcodec libswresample libavutil) -o "$work/meter_bench"

# Smallest wall time of $runs runs of the given command, and the processor
# time (user + system, children included) of that run: "wall cpu". On a busy
# machine the processor time is the steadier figure.
best() {
  local best_w="" best_c="" line w u s
  for _ in $(seq "$runs"); do
    line=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1 )
    read -r w u s <<<"$line"
    if [ -z "$best_w" ] || [ "$(echo "$w < $best_w" | bc -l)" = 1 ]; then
      best_w=$w
      best_c=$(echo "$u + $s" | bc -l)
    fi
  done
  echo "$best_w $best_c"
}

ratio() { echo "$1 / $2" | bc -l; }

album="$work/tree/Album 1"
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
with=$(for _ in $(seq "$runs"); do "$work/meter_bench" scan "$album" 2 2>/dev/null | cut -d' ' -f1; done | median)
without=$(for _ in $(seq "$runs"); do "$work/meter_bench" measure "$album" 2 2>/dev/null | cut -d' ' -f1; done | median)
printf 'album scan with metadata pass:    %6.3f s\n' "$with"
printf 'the same files measured alone:    %6.3f s\n' "$without"
printf 'metadata pass ratio: %.3f (target <= 1.05)\n' "$(ratio "$with" "$without")"

sum_w=0
sum_c=0
for a in 1 2 3; do
  read -r w c <<<"$(best "$meter" -n "$work/tree/Album $a")"
  printf 'single album %d: wall %6.2f s, cpu %6.2f s\n' "$a" "$w" "$c"
  sum_w=$(echo "$sum_w + $w" | bc -l)
  sum_c=$(echo "$sum_c + $c" | bc -l)
done
read -r tw tc <<<"$(best "$meter" -r -n "$work/tree")"
printf 'tree scan (-r -n): wall %6.2f s, cpu %6.2f s; sum of single scans: wall %6.2f s, cpu %6.2f s\n' \
  "$tw" "$tc" "$sum_w" "$sum_c"
printf 'tree ratio: wall %.3f, cpu %.3f (target <= 1.10)\n' "$(ratio "$tw" "$sum_w")" "$(ratio "$tc" "$sum_c")"
