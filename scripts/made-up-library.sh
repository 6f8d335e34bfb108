#!/usr/bin/env bash
# A made-up music library with an album of each provenance verdict, as the
# collection's tests make it (tests/collection/library_fixture.h), for the
# screenshots and benchmarks of the "Colección" window:
#   Ada Lindqvist - Genuino/     three tracks, genuine 96 kHz / 24-bit
#   Bo Ekström - Subido/         44.1 kHz material brought up to 96 kHz
#   Cai Rivera - Relleno/CD1,CD2 16-bit audio in a 24-bit container
#   Dee Okafor - Perdido/        MP3
#   Eli Brandt - Roto/           two genuine tracks and one that is no FLAC
#   scripts/made-up-library.sh FOLDER [SECONDS_PER_TRACK]
set -euo pipefail
root=$1
seconds=${2:-6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$root"

ff() { ffmpeg -nostdin -v error -y "$@"; }
# Pink noise and tones up to 30 kHz under a slow swell, 24-bit/96 kHz.
ff -f lavfi -i "anoisesrc=color=pink:a=0.3:seed=7:r=96000:d=$seconds" -f lavfi \
  -i "aevalsrc='0.15*sin(2*PI*440*t)+0.05*sin(2*PI*3000*t)+0.02*sin(2*PI*15000*t)+0.01*sin(2*PI*30000*t)':s=96000:d=$seconds" \
  -filter_complex "[0]lowpass=f=40000,lowpass=f=40000,aformat=channel_layouts=stereo[n];[1]aformat=channel_layouts=stereo[t];[n][t]amix=inputs=2:normalize=0,volume='0.5+0.4*sin(2*PI*t/1.7)':eval=frame" \
  -sample_fmt s32 "$work/src96.flac"
ff -i "$work/src96.flac" -ar 44100 -sample_fmt s32 "$work/down44.flac"
ff -i "$work/down44.flac" -ar 96000 -sample_fmt s32 "$work/up96.flac"
sox "$work/src96.flac" -b 16 "$work/mid16.wav"
sox "$work/mid16.wav" -b 24 "$work/padded.flac"
sox "$work/src96.flac" -b 16 "$work/cd44.wav" rate -v 44100

# tag SRC OUT ARTIST ALBUM TRACK [CODEC ARGS...]
tag() {
  local src=$1 out=$2 artist=$3 album=$4 track=$5
  shift 5
  mkdir -p "$(dirname "$out")"
  local codec=(-c:a copy)
  [ $# -gt 0 ] && codec=("$@")
  ff -i "$src" -map_metadata -1 "${codec[@]}" -metadata "artist=$artist" -metadata "album=$album" \
    -metadata date=2001 -metadata "title=Pista $track" -metadata "track=$track" "$out"
}
for t in 1 2 3; do
  tag "$work/src96.flac" "$root/Ada Lindqvist - Genuino/0$t.flac" "Ada Lindqvist" "Genuino" "$t"
  tag "$work/up96.flac" "$root/Bo Ekström - Subido/0$t.flac" "Bo Ekström" "Subido" "$t"
  tag "$work/cd44.wav" "$root/Dee Okafor - Perdido/0$t.mp3" "Dee Okafor" "Perdido" "$t" -c:a libmp3lame -b:a 128k
done
for t in 1 2; do
  tag "$work/padded.flac" "$root/Cai Rivera - Relleno/CD$t/0$t.flac" "Cai Rivera" "Relleno" "$t"
  tag "$work/src96.flac" "$root/Eli Brandt - Roto/0$t.flac" "Eli Brandt" "Roto" "$t"
done
head -c 20000 /dev/urandom > "$root/Eli Brandt - Roto/03.flac"
