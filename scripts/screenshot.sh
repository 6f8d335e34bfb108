#!/usr/bin/env bash
# Opens the window under a virtual X server on a synthesised, tagged FLAC with
# a cover, and saves a PNG of the whole window once the report is filled.
#   scripts/screenshot.sh [OUT.png] [BUILD_DIR]
# A second picture, OUT-spectrogram.png, shows the same report with the
# spectrogram tab on show; a third, OUT-folder.png, the folder DR summary of
# the same album (three more synthesised tracks beside it). Then the window
# as it opens on screens of 1024×768, 1366×768 and 1600×1000 (pictures of
# the whole screen: OUT-screen-WxH.png, and OUT-empty-1366x768.png before
# any file), at QT_SCALE_FACTOR=2 (OUT-scale2.png), and with tags of 300
# characters at the minimum size and wide (OUT-long-780x700.png,
# OUT-long-1600x1000.png). Last, the "Colección" window: without an index
# (OUT-collection-empty.png), during a scan of a made-up library with an
# album of each verdict (OUT-collection-scanning.png) and after it
# (OUT-collection.png).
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

timeout 300 xvfb-run -a -s "-screen 0 1280x1400x24" "$bin" --screenshot "$out" --screenshot-size 900x1200 "$flac"
echo "$out"
spectrogram_out="${out%.png}-spectrogram.png"
timeout 300 xvfb-run -a -s "-screen 0 1280x1400x24" "$bin" --screenshot "$spectrogram_out" --screenshot-size 900x1200 \
  --screenshot-tab 1 "$flac"
echo "$spectrogram_out"

for t in 2 3 4; do
  ffmpeg -nostdin -v error -f lavfi \
    -i "aevalsrc='0.8*sin(2*PI*$((150 * t))*t)*(0.02+0.98*pow(abs(sin(PI*t/$((t + 1)))),$((t * 2))))':s=44100:d=12" \
    -c:a flac "$album/0$t - Track <$t>.flac"
done
folder_out="${out%.png}-folder.png"
timeout 300 xvfb-run -a -s "-screen 0 1280x1400x24" "$bin" --screenshot "$folder_out" --screenshot-folder "$album"
echo "$folder_out"

# The window as it opens on common screens: the whole screen is pictured.
for screen in 1024x768 1366x768 1600x1000; do
  screen_out="${out%.png}-screen-$screen.png"
  timeout 300 xvfb-run -a -s "-screen 0 ${screen}x24" "$bin" --screenshot "$screen_out" --screenshot-size screen --screenshot-tab 0 "$flac"
  echo "$screen_out"
done
empty_out="${out%.png}-empty-1366x768.png"
timeout 120 xvfb-run -a -s "-screen 0 1366x768x24" "$bin" --screenshot "$empty_out" --screenshot-size screen
echo "$empty_out"

# Twice the pixels per point: text, cover, pictures and axes must all be sharp.
scale_out="${out%.png}-scale2.png"
QT_SCALE_FACTOR=2 timeout 300 xvfb-run -a -s "-screen 0 3200x2400x24" "$bin" --screenshot "$scale_out" \
  --screenshot-size 900x1100 --screenshot-tab 0 "$flac"
echo "$scale_out"

# Tags of 300 characters: words for the title and album, one unbroken word
# for the artist, in a folder with a long name.
long_dir="$work/$(printf 'Carpeta con un nombre muy largo %.0s' 1 2 3 4 5)"
mkdir -p "$long_dir"
long_flac="$long_dir/$(printf 'x%.0s' $(seq 1 120)).flac"
cp "$flac" "$long_flac"
long_words="$(printf 'Armageddon Blues %.0s' $(seq 1 18))"
metaflac --remove-tag=TITLE --remove-tag=ARTIST --remove-tag=ALBUM \
  --set-tag="TITLE=$long_words" --set-tag="ARTIST=$(printf 'W%.0s' $(seq 1 300))" \
  --set-tag="ALBUM=$long_words" "$long_flac"
for size in 780x700 1600x1000; do
  long_out="${out%.png}-long-$size.png"
  timeout 300 xvfb-run -a -s "-screen 0 1700x1400x24" "$bin" --screenshot "$long_out" --screenshot-size "$size" --screenshot-tab 0 "$long_flac"
  echo "$long_out"
done

# The collection's window over a made-up library (scripts/made-up-library.sh),
# its index in a data folder of its own.
export XDG_DATA_HOME="$work/data"
collection_empty_out="${out%.png}-collection-empty.png"
timeout 120 xvfb-run -a -s "-screen 0 1400x1000x24" "$bin" --screenshot "$collection_empty_out" --screenshot-collection none
echo "$collection_empty_out"
scripts/made-up-library.sh "$work/library" 8
collection_out="${out%.png}-collection.png"
timeout 300 xvfb-run -a -s "-screen 0 1400x1000x24" "$bin" --screenshot "$collection_out" --screenshot-collection "$work/library"
echo "${collection_out%.png}-scanning.png"
echo "$collection_out"
