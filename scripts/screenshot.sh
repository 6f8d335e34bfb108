#!/usr/bin/env bash
# Opens the window under a virtual X server on a synthesised, tagged FLAC with
# a cover, and saves a PNG of the whole window once the report is filled.
#   scripts/screenshot.sh [OUT.png] [BUILD_DIR]
# A second picture, OUT-spectrogram.png, shows the same report with the
# spectrogram tab on show; a third, OUT-folder.png, the folder DR summary of
# the same album (three more synthesised tracks beside it).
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

# 20 s of two tones under slow swells with a little noise, 24-bit/96 kHz stereo.
ffmpeg -nostdin -v error -f lavfi \
  -i "aevalsrc='0.7*sin(2*PI*220*t)*(0.05+0.95*pow(abs(sin(PI*t/6)),3))|0.6*sin(2*PI*330*t)*(0.05+0.95*pow(abs(cos(PI*t/5)),3))':s=96000:d=20" \
  -f lavfi -i "anoisesrc=a=0.02:r=96000:d=20" \
  -filter_complex "[0][1]amix=inputs=2:normalize=0" -sample_fmt s32 -c:a flac "$flac"
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=500x500:duration=1" -frames:v 1 "$work/cover.png"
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
spectrogram_out="${out%.png}-spectrogram.png"
timeout 300 xvfb-run -a -s "-screen 0 1280x1400x24" "$bin" --screenshot "$spectrogram_out" --screenshot-tab 1 "$flac"
echo "$spectrogram_out"

for t in 2 3 4; do
  ffmpeg -nostdin -v error -f lavfi \
    -i "aevalsrc='0.8*sin(2*PI*$((150 * t))*t)*(0.02+0.98*pow(abs(sin(PI*t/$((t + 1)))),$((t * 2))))':s=44100:d=12" \
    -c:a flac "$album/0$t - Track <$t>.flac"
done
folder_out="${out%.png}-folder.png"
timeout 300 xvfb-run -a -s "-screen 0 1280x1400x24" "$bin" --screenshot "$folder_out" --screenshot-folder "$album"
echo "$folder_out"
