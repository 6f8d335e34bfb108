#!/usr/bin/env bash
# Loudness figures on real recordings (bench/real_music.sh):
#  1. integrated loudness and loudness range against loudgain's (libebur128
#     at the file's rate) on each piece: at most 0.1 LU apart;
#  2. the processor time of the loudness figures beside the decode's: the
#     bare decode (ffmpeg -i F -f null -, and the in-process decode to
#     doubles), the whole loudness sink as the pass runs it (our gated
#     loudness and range, our true peak, the sample levels), two of its
#     parts (the true peak, the sample levels), and for comparison
#     libebur128's loudness and range and its own true-peak mode. Smallest
#     of RUNS runs. The collection scan's budget is 1.6 x a bare decode for every
#     figure of a file together.
#
# Usage: bench/loudness.sh [build-folder]   (default: build)
set -euo pipefail

source "$(dirname "$0")/lookup_common.sh"
source "$here/bench/real_music.sh"
real_music_prepare
bench_install loudgain
build_driver loudness_bench.cpp

echo "1. against loudgain (LUFS, LRA):"
worst=0
for f in "${REAL_MUSIC_44K[@]}" "${REAL_MUSIC_48K[@]}" "${REAL_MUSIC_96K[@]}"; do
  ours=$("$work/bench" figures "$f")
  theirs=$(loudgain -O "$f" 2>/dev/null | tail -1)
  lufs=$(sed -n 's/.*lufs=\([-0-9.]*\).*/\1/p' <<<"$ours")
  lra=$(sed -n 's/.*lra=\([-0-9.]*\).*/\1/p' <<<"$ours")
  lg_lufs=$(cut -f2 <<<"$theirs" | awk '{print $1}')
  lg_lra=$(cut -f3 <<<"$theirs" | awk '{print $1}')
  d=$(awk -v a="$lufs" -v b="$lg_lufs" -v c="$lra" -v e="$lg_lra" 'BEGIN {x = a - b; y = c - e; if (x < 0) x = -x; if (y < 0) y = -y; printf "%.2f %.2f", x, y}')
  printf '  %-22s ours %6s LUFS %5s LU   loudgain %6s LUFS %5s LU   apart %s LU\n' "$(basename "$f")" "$lufs" "$lra" "$lg_lufs" "$lg_lra" "$d"
  worst=$(awk -v w="$worst" -v d="$d" 'BEGIN {split(d, v, " "); m = v[1] > v[2] ? v[1] : v[2]; print (m > w ? m : w)}')
done
echo "  largest difference: $worst LU (target <= 0.1; the figures are rounded to 0.1)"

cpu() {  # user + system seconds of one run
  /usr/bin/time -f '%U %S' -o "$work/cpu" "$@" >/dev/null 2>&1
  awk '{print $1 + $2}' "$work/cpu"
}
echo
echo "2. processor seconds (smallest of $runs runs):"
for f in "$REAL_MUSIC_TRACK" "${REAL_MUSIC_48K[0]}" "${REAL_MUSIC_96K[0]}"; do
  ffmpeg_c=$(for _ in $(seq "$runs"); do cpu ffmpeg -nostdin -v quiet -threads 1 -i "$f" -f null -; done | sort -g | head -1)
  best=""
  for _ in $(seq "$runs"); do
    line=$("$work/bench" cost "$f")
    m=$(sed -n 's/.*meter=\([0-9.]*\).*/\1/p' <<<"$line")
    if [ -z "$best" ] || awk -v a="$m" -v b="$(sed -n 's/.*meter=\([0-9.]*\).*/\1/p' <<<"$best")" 'BEGIN {exit !(a < b)}'; then best=$line; fi
  done
  meter=$(sed -n 's/.*meter=\([0-9.]*\).*/\1/p' <<<"$best")
  printf '  %s (%s Hz): ffmpeg decode %.3f s; %s\n' "$(basename "$f")" "$(soxi -r "$f")" "$ffmpeg_c" "$best"
  printf '    loudness figures / bare decode: %.2f\n' "$(awk -v a="$meter" -v b="$ffmpeg_c" 'BEGIN {print a / b}')"
done
