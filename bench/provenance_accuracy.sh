#!/usr/bin/env bash
# Provenance analysis on real recordings: the verdict over files of known
# provenance made here from Debian's recordings (bench/real_music.sh) and a
# few made ones, and its cost.
#
# Genuine pieces: General MIDI and drum recordings at 44.1, 48 and 96 kHz,
# wide-band noise at 96 and 192 kHz, 16-bit audio with TPDF and with
# noise-shaped dither, and an analogue-like master whose band ends early on
# a hiss floor. Each is also upsampled from 44.1 or 48 kHz (sox's steep
# resampler and ffmpeg's default one), padded into 24 bits, and passed
# through MP3 (128, 192, 256, 320 kbps and V0), AAC (128, 256 kbps), Vorbis
# (q6) and Opus (160 kbps) back into FLAC.
#
# Prints one line per case, the confusion table, and the share of each kind
# recognised. Targets: every upsampled and padded case and at least 90 % of
# the lossy ones recognised, no genuine piece flagged; the analysis adds at
# most 10 % to a lookup's local processor time (median of RUNS runs; also
# printed against the measuring pass alone).
#
# Usage: bench/provenance_accuracy.sh [build-folder]   (default: build)
#        SECONDS_EACH=30 (the length of each case), COST_ONLY=1 (no verdict table)
set -euo pipefail

source "$(dirname "$0")/lookup_common.sh"
source "$here/bench/real_music.sh"
real_music_prepare
bench_install lame vorbis-tools opus-tools >/dev/null 2>&1 || true
build_driver provenance_bench.cpp

# The analysis' cost on real recordings at 44.1, 48 and 96 kHz.
cost_report() {
  echo "cost of the analysis, processor time, medians of $runs runs: beside a lookup's measuring (its decoding"
  echo "pass) and beside the whole local lookup (the lookup program, web services on a closed port):"
  services_on_closed_port
  for f in "$REAL_MUSIC_TRACK" "${REAL_MUSIC_48K[0]}" "${REAL_MUSIC_96K[0]}"; do
    analysis=() measurements=() locals=()
    for _ in $(seq "$runs"); do
      line=$(nice -n 10 "$work/bench" cost "$f")
      analysis+=("$(sed -n 's/.*analysis_seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
      measurements+=("$(sed -n 's/.*measurements_seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
      nice -n 10 /usr/bin/time -f '%U %S' -o "$work/cpu" "$build/bin/lookup" "$f" >/dev/null 2>&1
      locals+=("$(awk '{print $1 + $2}' "$work/cpu")")
    done
    a=$(printf '%s\n' "${analysis[@]}" | median)
    m=$(printf '%s\n' "${measurements[@]}" | median)
    l=$(printf '%s\n' "${locals[@]}" | median)
    # Both include the analysis: what it adds is a over the rest.
    printf '  %s: analysis %.3f s; measuring %.3f s, adds %.3f to the rest of it; whole lookup %.3f s, adds %.3f to the rest of it (target <= 0.10)\n' \
      "$(basename "$f")" "$a" "$m" "$(awk -v a="$a" -v m="$m" 'BEGIN {printf "%.3f", a / (m - a)}')" \
      "$l" "$(awk -v a="$a" -v l="$l" 'BEGIN {printf "%.3f", a / (l - a)}')"
  done
}
if [ "${COST_ONLY:-0}" = 1 ]; then cost_report; exit 0; fi

seconds=${SECONDS_EACH:-30}
cases=$work/cases
mkdir -p "$cases"
list=$work/list.tsv
: >"$list"
ff() { ffmpeg -nostdin -v error -y "$@"; }

# Genuine pieces: name, then how to make it (30 s from 40 s in).
echo "making the cases ($seconds s each) ..."
cut_piece() {  # source out bits
  sox -q "$1" -b "$3" "$2" trim 40 "$seconds"
}
cut_piece "${REAL_MUSIC_44K[0]}" "$cases/midi-44k.flac" 16
cut_piece "${REAL_MUSIC_44K[$((${#REAL_MUSIC_44K[@]} - 1))]}" "$cases/drums-44k.flac" 16
cut_piece "${REAL_MUSIC_48K[0]}" "$cases/midi-48k.flac" 24
cut_piece "${REAL_MUSIC_48K[$((${#REAL_MUSIC_48K[@]} - 1))]}" "$cases/drums-48k.flac" 24
cut_piece "${REAL_MUSIC_96K[0]}" "$cases/midi-96k.flac" 24
for rate in 96000 192000; do
  ff -f lavfi -i "anoisesrc=color=pink:a=0.2:seed=7:r=$rate:d=$seconds" \
    -af "volume='0.4+0.35*sin(2*PI*t/3.1)':eval=frame,aformat=channel_layouts=stereo" -sample_fmt s32 "$cases/noise-$((rate / 1000))k.flac"
done
sox -q "${REAL_MUSIC_48K[1]}" -b 16 "$cases/tpdf16-48k.flac" trim 40 "$seconds" gain -3 dither
sox -q "${REAL_MUSIC_44K[1]}" -b 16 "$cases/shaped16-44k.flac" trim 40 "$seconds" gain -3 dither -s
# An analogue master: the music's band ends near 12 kHz, tape hiss goes on
# to the top, at 96 kHz.
ff -i "${REAL_MUSIC_96K[1]}" -f lavfi -i "anoisesrc=color=white:seed=3:r=96000:a=0.003" \
  -filter_complex "[0]atrim=40:$((40 + seconds)),asetpts=N/SR/TB,lowpass=f=9000,lowpass=f=11000,aformat=channel_layouts=stereo[m];[1]aformat=channel_layouts=stereo[h];[m][h]amix=inputs=2:normalize=0:duration=first" \
  -sample_fmt s32 "$cases/analogue-96k.flac"
genuine=(midi-44k drums-44k midi-48k drums-48k midi-96k noise-96k noise-192k tpdf16-48k shaped16-44k analogue-96k)

codecs=(
  "mp3-128:mp3:-c:a libmp3lame -b:a 128k"
  "mp3-192:mp3:-c:a libmp3lame -b:a 192k"
  "mp3-256:mp3:-c:a libmp3lame -b:a 256k"
  "mp3-320:mp3:-c:a libmp3lame -b:a 320k"
  "mp3-v0:mp3:-c:a libmp3lame -q:a 0"
  "aac-128:m4a:-c:a aac -b:a 128k"
  "aac-256:m4a:-c:a aac -b:a 256k"
  "vorbis-q6:ogg:-c:a libvorbis -q:a 6"
  "opus-160:opus:-c:a libopus -b:a 160k"
)

for g in "${genuine[@]}"; do
  src=$cases/$g.flac
  printf 'genuine\t%s\t%s\n' "$g" "$src" >>"$list"
  rate=$(soxi -r "$src")
  bits=$(soxi -b "$src")
  # The source of the fakes at 44.1 or 48 kHz.
  base=$rate
  if [ "$rate" != 44100 ] && [ "$rate" != 48000 ]; then base=48000; fi
  sox -q "$src" -b 24 "$work/base.flac" rate -v "$base"
  up=$((base == 44100 ? 88200 : 96000))
  [ "$rate" -ge 96000 ] && up=$rate
  sox -q "$work/base.flac" -b 24 "$cases/$g-up-sox.flac" rate "$up"
  ff -i "$work/base.flac" -ar "$up" -sample_fmt s32 "$cases/$g-up-ffmpeg.flac"
  printf 'upsampled\t%s\t%s\n' "$g-up-sox" "$cases/$g-up-sox.flac" >>"$list"
  printf 'upsampled\t%s\t%s\n' "$g-up-ffmpeg" "$cases/$g-up-ffmpeg.flac" >>"$list"
  sox -q "$src" -b 16 "$work/sixteen.wav"
  sox -q "$work/sixteen.wav" -b 24 "$cases/$g-padded.flac"
  printf 'padded\t%s\t%s\n' "$g-padded" "$cases/$g-padded.flac" >>"$list"
  [ "$bits" -gt 16 ] && fmt=s32 || fmt=s16
  for c in "${codecs[@]}"; do
    IFS=: read -r name ext args <<<"$c"
    # shellcheck disable=SC2086
    ff -i "$work/base.flac" $args "$work/enc.$ext"
    ff -i "$work/enc.$ext" -ar "$base" -sample_fmt "$fmt" "$cases/$g-$name.flac"
    printf 'lossy\t%s\t%s\n' "$g-$name" "$cases/$g-$name.flac" >>"$list"
  done
done

status=0
"$work/bench" table "$list" || status=1

echo
cost_report
exit $status
