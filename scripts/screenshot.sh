#!/usr/bin/env bash
# Opens the window under a virtual X server on a synthesised, tagged FLAC with
# a cover, and saves a PNG of the whole window once the report is filled.
#   scripts/screenshot.sh [OUT.png] [BUILD_DIR]
# Every web service points at a closed local port, so nothing leaves the
# machine; identification then rests on the file's own tags.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-pellora-window.png}")"
build="${2:-build}"
bin="$build/bin/pellora"
[ -x "$bin" ] || { echo "error: $bin is not built" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
album="$work/1999 - Night Songs [PLATINUM SHM-CD]"
mkdir -p "$album"
flac="$album/01 - Blue Hours.flac"

# 20 s of a 440 Hz tone with a slow swell, 24-bit/96 kHz stereo.
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=96000:duration=20" \
  -af "volume='0.25+0.2*sin(2*PI*t/5)':eval=frame,aformat=channel_layouts=stereo" \
  -sample_fmt s32 -c:a flac "$flac"
ffmpeg -v error -f lavfi -i "testsrc2=size=500x500:duration=1" -frames:v 1 "$work/cover.png"
metaflac --set-tag="TITLE=Blue Hours" --set-tag="ARTIST=Ada Lindqvist" \
  --set-tag="ALBUM=Night Songs" --set-tag="DATE=1999" --set-tag="LABEL=Nordic Tone" \
  --import-picture-from="$work/cover.png" "$flac"

closed="http://127.0.0.1:9"
export PELLORA_ACOUSTID_URL="$closed" PELLORA_MUSICBRAINZ_URL="$closed" PELLORA_COVERART_URL="$closed"
export PELLORA_DISCOGS_URL="$closed" PELLORA_DR_DATABASE_URL="$closed"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

timeout 300 xvfb-run -a -s "-screen 0 1280x1400x24" "$bin" --screenshot "$out" "$flac"
echo "$out"
