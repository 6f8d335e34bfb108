#!/usr/bin/env bash
# Writes the starting corpus of every fuzz target into OUT/<target>/ (default:
# build-asan/fuzzing/seeds). Every input is made here, from our own text or from
# tiny files that flac, metaflac and ffprobe/ffmpeg make on the spot.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build-asan/fuzzing/seeds}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

corpus_file() {  # corpus_file TARGET NAME: standard input becomes the file
  mkdir -p "$out/$1"
  cat >"$out/$1/$2"
}

# Binary helpers: each prints raw bytes.
be32() { printf "\\x$(printf %02x $(($1 >> 24 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 & 255)))"; }
be64() { be32 $(($1 >> 32)); be32 $(($1 & 0xffffffff)); }
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
le64() { le32 $(($1 & 0xffffffff)); le32 $(($1 >> 32)); }
synchsafe() { be32 $(( ($1 & 0x7f) | (($1 >> 7 & 0x7f) << 8) | (($1 >> 14 & 0x7f) << 16) | (($1 >> 21 & 0x7f) << 24) )); }

# A 1x1 PNG, written out byte by byte.
printf '\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90wS\xde\x00\x00\x00\x0cIDATx\x9cc\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00IEND\xaeB`\x82' >"$work/pic.png"

# ID3v2.3 text frame: id, size, flags, encoding 0 (Latin-1), text.
text_frame() { printf '%s' "$1"; be32 $((${#2} + 1)); printf '\x00\x00\x00%s' "$2"; }
# A user text frame (TXXX): description, NUL, value.
txxx_frame() { printf 'TXXX'; be32 $((${#1} + ${#2} + 2)); printf '\x00\x00\x00%s\x00%s' "$1" "$2"; }
{
  text_frame TIT2 "Blue Hour"
  text_frame TALB "Blue Hours"
  text_frame TPE1 "Artist"
  text_frame TDRC "1999-04-01"
  text_frame TRCK "3/12"
  txxx_frame CATALOGNUMBER "UICY-1234"
  txxx_frame "MusicBrainz Album Id" "b1f1c0d0-0000-4000-8000-000000000002"
  pic_size=$(stat -c %s "$work/pic.png")
  printf 'APIC'; be32 $((1 + 10 + 1 + 1 + 1 + pic_size)); printf '\x00\x00\x00image/png\x00\x03\x00'
  cat "$work/pic.png"
} >"$work/frames"
frames_size=$(stat -c %s "$work/frames")
{ printf 'ID3\x03\x00\x00'; synchsafe "$frames_size"; cat "$work/frames"; } >"$work/id3"
id3_size=$(stat -c %s "$work/id3")

# DSF: "DSD " chunk (28 bytes, file size, tag offset), "fmt " chunk, a
# one-block "data" chunk, then the tag.
{
  fmt_size=52; data_size=$((12 + 4096))
  total=$((28 + fmt_size + data_size + id3_size))
  printf 'DSD '; le64 28; le64 "$total"; le64 $((28 + fmt_size + data_size))
  printf 'fmt '; le64 "$fmt_size"; le32 1; le32 0; le32 2; le32 1; le32 2822400; le32 1; le64 4096; le32 4096; le32 0
  printf 'data'; le64 "$data_size"; head -c 4096 /dev/zero | tr '\0' 'i'
  cat "$work/id3"
} | corpus_file dsd_id3 tagged.dsf
# The same DSF with its tag offset pointing past the end.
{ printf 'DSD '; le64 28; le64 200; le64 9999; printf 'fmt '; le64 52; head -c 40 /dev/zero; } | corpus_file dsd_id3 bad_pointer.dsf
# DSDIFF: FRM8 form, a version chunk, a property chunk, then "ID3 ".
{
  body_size=$((4 + 12 + 4 + 12 + 4 + 12 + id3_size + (id3_size & 1)))
  printf 'FRM8'; be64 "$body_size"; printf 'DSD '
  printf 'FVER'; be64 4; printf '\x01\x05\x00\x00'
  printf 'PROP'; be64 4; printf 'SND '
  printf 'ID3 '; be64 "$id3_size"; cat "$work/id3"
  [ $((id3_size & 1)) -eq 1 ] && printf '\x00'
  true
} | corpus_file dsd_id3 tagged.dff
{ printf 'FRM8'; be64 100; printf 'DSD ID3 '; be64 99999999; printf 'ID3\x04\x00\x00\x7f\x7f\x7f\x7f'; } | corpus_file dsd_id3 huge_chunk.dff

# FLAC files made by the flac tools: tags, a picture, and an ID3v2 tag in front.
if command -v flac >/dev/null && command -v metaflac >/dev/null; then
  head -c 1600 /dev/zero >"$work/raw"
  flac --silent -f --force-raw-format --endian=little --sign=signed --channels=1 --bps=16 \
    --sample-rate=8000 --no-padding -o "$work/a.flac" "$work/raw"
  cp "$work/a.flac" "$work/plain.flac"
  metaflac --set-tag="TITLE=Blue Hour" --set-tag="ALBUM=Blue Hours" --set-tag="ARTIST=Artist" \
    --set-tag="DATE=1999-04-01" --set-tag="LABEL=Universal" --set-tag="CATALOGNUMBER=UICY-1234" \
    --set-tag="BARCODE=4988031000000" --set-tag="TRACKNUMBER=3/12" --set-tag="DISCNUMBER=1" \
    --set-tag="MUSICBRAINZ_ALBUMID=b1f1c0d0-0000-4000-8000-000000000002" \
    --set-tag="MUSICBRAINZ_TRACKID=0f6c0b5e-6a7f-4b5e-9a41-000000000001" "$work/a.flac"
  metaflac --import-picture-from="3|image/png|front||$work/pic.png" "$work/a.flac"
  metaflac --import-picture-from="4|image/png|back||$work/pic.png" "$work/a.flac"
  metaflac --remove --block-type=PADDING --dont-use-padding "$work/a.flac"
  corpus_file flac_tags tagged.flac <"$work/a.flac"
  corpus_file flac_tags plain.flac <"$work/plain.flac"
  { cat "$work/id3"; cat "$work/a.flac"; } | corpus_file flac_tags id3_in_front.flac
  head -c 200 "$work/a.flac" | corpus_file flac_tags truncated.flac
  # Seeds of the child programs' text output, from the same file.
  if command -v ffprobe >/dev/null; then
    ffprobe -hide_banner -show_format -show_streams "$work/a.flac" 2>&1 | corpus_file ffprobe_text flac.txt
  fi
fi
printf 'FRM8' | corpus_file flac_tags not_flac

cat <<'EOF2' | corpus_file ffprobe_text dsf.txt
Input #0, dsf, from 'x.dsf':
  Metadata:
    title           : Blue Hour
    album           : Blue Hours (Blue Hours)
    artist          : Artist
    track           : 3/12
    date            : 1999-04-01
    disc            : 1/2
    genre           : Jazz
  Duration: 00:03:35.00, start: 0.000000, bitrate: 5645 kb/s
  Stream #0:0: Audio: dsd_lsbf_planar, 352800 Hz, stereo, fltp, 5644 kb/s
[STREAM]
codec_name=dsd_lsbf_planar
sample_rate=352800
channels=2
bits_per_sample=8
[/STREAM]
[FORMAT]
size=151844864
bit_rate=5645000
duration=215.000000
[/FORMAT]
EOF2

# Folder names as collectors write them.
i=0
while IFS= read -r line; do
  i=$((i + 1)); printf '%s' "$line" | corpus_file folder_catalog "name$i"
done <<'EOF2'
/music/Artist - Blue Hours (1987) [UICY-1234]
/music/Artist - Blue Hours [1985, Polydor - 821 123-2, Germany]/CD2
/music/Artist - Blue Hours {Japan_VICP-60123} (SHM-CD)
/music/Artist - Blue Hours (Disc 1) (ESCA 7654; Epic; Japan)
/music/Blue Hours [SACD] [CD 1999] [Reissue - 2015]
/music/Artist/Disk-3
EOF2

# Album, year, path and a second title, separated by NUL bytes.
printf '1999 Blue Hours\0\0/music/Artist - Blue Hours (2015 Remaster)/01.flac\0Blue Hours' | corpus_file title_match prefix
printf 'Blue Hours [UICY-1234]\0001999-04\0/music/Blue Hours [SHM-CD]/01.flac\0blue   hours!' | corpus_file title_match catno
printf 'Blaue Stunden – Édition spéciale\0002001\0/x/y/CD1/01.dsf\0Blaue Stunden' | corpus_file title_match unicode

# The meter's settings file as it writes it, and damaged variants.
printf '[config_version]\nnumber = 1\n\n[database]\nenabled = True\npath = /home/u/.config/redudedid/ovra.db\ncollection_dir = /\n' | corpus_file ovra_config default.cfg
printf '[database]\nPATH: /db\n; comment\n# comment\n[database]\nenabled=yes\n[database\n=\n' | corpus_file ovra_config odd.cfg
printf 'no section\nkey = value\n' | corpus_file ovra_config no_section.cfg

# config.json
printf '{\n  "acoustid_key": "abc",\n  "discogs_key": "k",\n  "discogs_secret": "s"\n}\n' | corpus_file config_json keys.json
printf '{"acoustid_key": 5, "discogs_key": null, "extra": {"a": [1, 2.5, "\\u00e9"]}}' | corpus_file config_json odd.json
printf '[1, 2]' | corpus_file config_json array.json

# The shared decoder: the first byte picks the extension (0 .flac, 1 .mp3,
# 7 .dsf, 8 .dff, 9 .wav; see fuzz_decoder.cpp), the rest is a short file.
{ printf '\x07'; cat "$out/dsd_id3/tagged.dsf"; } | corpus_file decoder tagged.dsf
{ printf '\x08'; cat "$out/dsd_id3/tagged.dff"; } | corpus_file decoder tagged.dff
if command -v ffmpeg >/dev/null; then
  for pick in 0:flac 1:mp3 9:wav; do
    ext=${pick#*:}
    ffmpeg -v error -f lavfi -i "sine=frequency=1000:duration=0.05" -ar 8000 -ac 2 -y "$work/tone.$ext"
    { printf "\\x0${pick%%:*}"; cat "$work/tone.$ext"; } | corpus_file decoder "tone.$ext"
  done
fi

# Web service replies.
printf '%s' '{"status":"ok","results":[{"id":"r1","score":0.95,"recordings":[{"id":"0f6c0b5e-6a7f-4b5e-9a41-000000000001","title":"Blue Hour","artists":[{"name":"Artist"},{"name":"Guest"}],"releases":[{"id":"b1f1c0d0-0000-4000-8000-000000000002","title":"Blue Hours","date":{"year":1999,"month":4},"country":"JP","format":"CD"}]}]},{"id":"r2","score":"0.5","recordings":[]}]}' | corpus_file acoustid_reply ok.json
printf '%s' '{"status":"error","error":{"code":4,"message":"invalid API key"}}' | corpus_file acoustid_reply error.json
printf '%s' '{"id":"0f6c0b5e-6a7f-4b5e-9a41-000000000001","title":"Blue Hour","artist-credit":[{"name":"Artist","joinphrase":" feat. "},{"artist":{"name":"Guest"}}],"releases":[{"id":"b1f1c0d0-0000-4000-8000-000000000002","title":"Blue Hours","date":"1999-04-01","country":"JP","media":[{"format":"CD"}],"label-info":[{"catalog-number":"UICY-1234","label":{"name":"Universal"}}]},{"id":"x","title":"blue hours","date":"2015"}]}' | corpus_file mb_recording recording.json
printf '%s' '{"id":"b1f1c0d0-0000-4000-8000-000000000002","title":"Blue Hours","date":"1999-04-01","country":"","release-events":[{"date":"1999","area":{"name":"Japan"}}],"label-info":[{"catalog-number":"UICY-1234","label":{"name":"Universal"}}],"media":[{"format":"CD","track-count":12},{"format":"SACD"},{"format":"CD"}],"release-group":{"id":"c2f1c0d0-0000-4000-8000-000000000003","primary-type":"Album"},"barcode":"4988031000000"}' | corpus_file mb_release release.json
printf '%s' '{"release-groups":[{"id":"c2f1c0d0-0000-4000-8000-000000000003","score":100,"title":"Blue Hours","primary-type":"Album"},{"id":"g2","score":"85","title":"Blue Hours (Live)","primary-type":"Live"}],"releases":[{"id":"b1f1c0d0-0000-4000-8000-000000000002","title":"Blue Hours","date":"1999","country":"JP","media":[{"format":"SACD"}],"label-info":[{"catalog-number":"UICY-1234","label":{"name":"Universal"}}]},{"id":"r3","title":"Blue Hours","date":"2015-01-01","media":[{"format":"Digital Media"}]}]}' | corpus_file mb_release_group groups.json
printf '%s' '{"created":"2024-01-01T00:00:00.000Z","count":2,"offset":0,"releases":[{"id":"b1f1c0d0-0000-4000-8000-000000000002","score":100,"title":"Blue Hours","date":"1999-04-01","country":"JP","barcode":"4988031000000","label-info":[{"catalog-number":"UICY-1234","label":{"name":"Universal"}}],"media":[{"format":"Hybrid SACD","disc-count":1}]},{"id":"r3","score":90,"title":"Blue Hours","date":"2015","media":[{"format":"12\" Vinyl"}]}]}' | corpus_file mb_search releases.json
printf '%s' '{"releases":[]}' | corpus_file mb_search empty.json
cp "$work/pic.png" "$out/cover_art/pic.png" 2>/dev/null || { mkdir -p "$out/cover_art"; cp "$work/pic.png" "$out/cover_art/pic.png"; }
printf '\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9' | corpus_file cover_art tiny.jpg
printf '<html><body>Not found</body></html>' | corpus_file cover_art page.html

# Discogs replies: a database search and a release.
printf '%s' '{"pagination":{"page":1,"pages":1,"per_page":5,"items":2},"results":[{"id":1234,"type":"release","title":"Artist - Blue Hours","country":"Japan","year":"1999","format":["SACD","Hybrid","Album"],"label":["Universal"],"catno":"UICY-1234","barcode":["4988031000000"]},{"id":"99","country":"Taiwan","year":1999,"format":["CD","Unofficial Release"]}]}' | corpus_file discogs_search results.json
printf '%s' '{"pagination":{"items":0},"results":[]}' | corpus_file discogs_search empty.json
printf '%s' '{"message":"You are making requests too quickly."}' | corpus_file discogs_search message.json
printf '%s' '{"id":1234,"title":"Blue Hours","country":"Japan","year":1999,"released":"1999-04-01","labels":[{"name":"Universal","catno":"UICY-1234","id":1},{"name":"Universal Music (2)","catno":"none"}],"formats":[{"name":"SACD","qty":"1","descriptions":["Album","Hybrid","Multichannel"],"text":"MQA-CD"},{"name":"CD","qty":"1"}],"identifiers":[{"type":"Barcode","value":"4988031000000"}],"images":[{"type":"secondary","uri":"http://img.example/s.jpg"},{"type":"primary","uri":"https://img.example/p.jpg","width":600}]}' | corpus_file discogs_release release.json
printf '%s' '{"id":"55","country":"","year":"0","labels":[],"formats":[{"name":"Vinyl","descriptions":["LP"]}],"images":[{"uri":"file:///etc/passwd"}]}' | corpus_file discogs_release vinyl.json

# DR database pages: the Content-Type header value, a NUL byte, the body.
dr_row() {  # dr_row ALBUM HREF YEAR DR MIN MAX SOURCE
  printf '<tr><td>Artist</td><td><a href="%s">%s</a> <small>(Remaster)</small></td><td>%s</td>' "$2" "$1" "$3"
  printf '<td><span class="badge badge-dr dr%s">%s</span></td><td>%s</td><td>%s</td><td>44.1/16</td><td>%s</td></tr>\n' "$4" "$4" "$5" "$6" "$7"
}
{
  printf 'text/html; charset=utf-8\0'
  printf '<!DOCTYPE html><html><head><title>DR database</title></head><body>\n<table class="table"><thead><tr>'
  printf '<th>Artist</th><th>Album</th><th>Year</th><th>DR</th><th>Min</th><th>Max</th><th>Format</th><th>Source</th></tr></thead>\n<tbody>\n'
  dr_row "Blue Hours (Japan)" /album/view/7 1999 13 11 15 SACD
  dr_row "Blaue Stunden" "https://dr.example/album/view/8?x=1&amp;y=2" 2001 9 8 11 Vinyl
  dr_row "Blue Hours" "//other.example/album/view/9" 2015 7 6 8 CD
  printf '</tbody></table></body></html>\n'
} | corpus_file dr_search_page table.html
{
  printf '\0<html><head><meta charset="windows-1252"></head><body><table><tbody><tr><td>A<td><a href=/album/view/1>Caf\xe9'
  printf '<td>1999<td><span class=badge-dr>12<td>10<td>14<td>x<td>CD<tr><td>A<td>Night<td>2003<td>9<td>8<td>11<td>x<td>LP'
} | corpus_file dr_search_page unclosed_latin1.html
printf 'text/html; charset="ISO-8859-1"\0<p>No results for <b>this</b> search.</p>' | corpus_file dr_search_page none.html
{
  printf 'text/html; charset=utf-8\0<!DOCTYPE html><html><body><h1>Album</h1><table>\n'
  for field in "Label:Universal" "Country:Japan" "Catalog number:UICY-1234" "Comment:Mastered by Jane Doe at Studio X" "Year:1999"; do
    printf '<tr><th>%s</th><td>%s</td></tr>\n' "${field%%:*}" "${field#*:}"
  done
  printf '</table></body></html>\n'
} | corpus_file dr_detail_page album.html
printf 'text/html; charset=shift_jis\0<table><tr><th>Label<td>\x83\x7d\x83\x93<th>Country<th>Catalog number<td>VICP-1' | corpus_file dr_detail_page unclosed_sjis.html

echo "starting corpus written to $out"
