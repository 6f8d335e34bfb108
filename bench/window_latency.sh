#!/usr/bin/env bash
# The window's share of a lookup and the GUI thread's longest pause.
#
#  1. Drop to filled report minus the time spent in `lookup` in the same run
#     (target <= 0.2 s), with `lookup` alone in the same process as the peer.
#  2. The longest gap between ticks of a 5 ms GUI timer while the lookup runs
#     and while a folder summary of three files runs (target <= 50 ms).
# Median over RUNS runs (default 3). Web services point at a closed local
# port; the file is a 60 s 24-bit/96 kHz FLAC with tags and a 1500 px cover.
#
# Usage: bench/window_latency.sh [build-folder]   (default: build)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
runs=${RUNS:-3}
cmake --build "$build" --target pellora_bench_window -j2 >/dev/null
bin=$build/bin/pellora_bench_window

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$work/album"
closed="http://127.0.0.1:9"
export PELLORA_ACOUSTID_URL=$closed PELLORA_MUSICBRAINZ_URL=$closed PELLORA_COVERART_URL=$closed
export PELLORA_DISCOGS_URL=$closed PELLORA_DR_DATABASE_URL=$closed

echo "making the fixtures in $work ..."
flac=$work/album/01\ -\ Track.flac
ffmpeg -nostdin -v error -f lavfi \
  -i "aevalsrc='0.6*sin(2*PI*220*t)*(0.2+0.8*abs(sin(PI*t/7)))|0.5*sin(2*PI*330*t)*(0.3+0.7*abs(cos(PI*t/5)))':s=96000:d=60" \
  -sample_fmt s32 -c:a flac "$flac"
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=1500x1500" -frames:v 1 -q:v 3 "$work/cover.jpg"
metaflac --set-tag=TITLE=Track --set-tag=ARTIST=Bench --set-tag=ALBUM=Window \
  --import-picture-from="$work/cover.jpg" "$flac"
for t in 2 3 4; do
  ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=$((200 * t)):sample_rate=44100:duration=20" \
    -c:a flac "$work/album/0$t - Tone.flac"
done

"$bin" "$flac" "$work/album" "$runs"
