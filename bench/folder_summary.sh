#!/usr/bin/env bash
# The window's folder summary of an album of four 3-minute 44.1 kHz stereo
# FLACs against the sum of four `ffmpeg -i F -f null -` decodes of the same
# files, in the same run (median wall times over RUNS runs). Target: ratio
# <= 0.65.
#
# Usage: bench/folder_summary.sh [build-folder]   (default: build)
set -euo pipefail

source "$(dirname "$0")/lookup_common.sh"
cmake --build "$build" --target pellora_bench_folder -j2 >/dev/null
driver=$build/bin/pellora_bench_folder
[ -x "$driver" ] || driver=$build/tests/pellora_bench_folder
export QT_QPA_PLATFORM=offscreen

mkdir -p "$work/album"
for t in 1 2 3 4; do
  make_track 180 "$t"
  mv "$work/track.flac" "$work/album/0$t - Track.flac"
done

summary=$(for _ in $(seq "$runs"); do
  "$driver" "$work/album" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p'
done | median)
decodes=$(for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  for f in "$work"/album/*.flac; do ffmpeg -nostdin -v error -i "$f" -f null -; done
  awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN {print e - s}'
done | median)
printf '  folder summary:      %6.2f s\n  four ffmpeg decodes: %6.2f s\n' "$summary" "$decodes"
echo "folder summary / four decodes: $(awk -v a="$summary" -v d="$decodes" 'BEGIN {printf "%.2f", a / d}') (target <= 0.65)"
# On a busy machine the wall ratio cannot show the two files measured side by
# side: the processor times say what the summary costs beyond decoding (its
# wall time on idle cores is about half its processor time).
cpu_of() {
  /usr/bin/time -f '%U %S' -o "$work/cpu" "$@" >/dev/null 2>&1
  awk '{print $1 + $2}' "$work/cpu"
}
summary_cpu=$(cpu_of "$driver" "$work/album")
decodes_cpu=0
for f in "$work"/album/*.flac; do
  decodes_cpu=$(awk -v a="$decodes_cpu" -v b="$(cpu_of ffmpeg -nostdin -v error -i "$f" -f null -)" 'BEGIN {print a + b}')
done
printf '  cpu: folder summary %.2f s, four decodes %.2f s; load average %s\n' "$summary_cpu" "$decodes_cpu" "$(cut -d' ' -f1 /proc/loadavg)"
# A decode runs on about one core, so on idle cores its wall time is about
# its processor time; the summary's spreads over two.
echo "  half the summary's cpu over the decodes' cpu (about the wall ratio on idle cores): $(awk -v c="$summary_cpu" -v d="$decodes_cpu" 'BEGIN {printf "%.2f", c / 2 / d}')"
