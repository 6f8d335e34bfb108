#!/usr/bin/env bash
# pellora-scan's speed and size, each figure a ratio against its peer
# measured in the same run:
#   1. a cold offline scan of 3 albums (12 real tracks) on 2 cores against
#      the sum of `ffmpeg -i F -f null -` times of the same files (<= 0.75)
#   2. the scan's processor time per file against a bare decode's (<= 1.6)
#   3. a rescan of an unchanged tree of 10,000 small made-up files against
#      its cold scan (<= 0.05, and <= 2 s)
#   4. peak memory of the 10,000-file scan against a 1,000-file one
#      (<= 1.10, and <= 200 MB)
#   5. `--list --only suspicious` on that index (<= 0.2 s)
# The real recordings come from bench/real_music.sh when it is there (three
# albums of four tracks: 44.1 kHz / 16, 48 kHz / 24 and 96 kHz / 24 bits),
# else from the drum recordings of Debian's hydrogen-drumkits, arranged into
# tracks with sox.
#
# Usage: bench/collection_scan.sh [build-folder]   (default: build)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
scan=$build/bin/pellora-scan
[ -x "$scan" ] || { echo "no $scan (build pellora-scan first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
# cpu_of OUT COMMAND...: wall seconds, processor seconds and peak RSS (kB) into OUT
measure() {
  local out=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$out" "$@" >/dev/null 2>&1 || true
}
wall() { awk '{print $1}' "$1"; }
cpu() { awk '{print $2 + $3}' "$1"; }
rss() { awk '{print $4}' "$1"; }

# ---- the real recordings ------------------------------------------------------
music=$work/music
mkdir -p "$music"
if [ -f "$here/bench/real_music.sh" ]; then
  # shellcheck source=real_music.sh
  source "$here/bench/real_music.sh"
  real_music_prepare >/dev/null
  cp -r "$REAL_MUSIC_ALBUMS"/. "$music"/
else
  kits=/usr/share/hydrogen/data/drumkits
  [ -d "$kits" ] || { echo "needs bench/real_music.sh or Debian's hydrogen-drumkits" >&2; exit 1; }
  echo "arranging drum recordings into 3 albums of 4 tracks ..."
  a=0
  for kit in "$kits"/*/; do
    mapfile -t found < <(find "$kit" -maxdepth 1 \( -name '*.wav' -o -name '*.flac' \) | sort | head -12)
    [ "${#found[@]}" -ge 8 ] || continue
    a=$((a + 1))
    mkdir -p "$music/album$a" "$work/hits$a"
    samples=()
    for i in "${!found[@]}"; do
      sox "${found[$i]}" -r 44100 -c 2 -b 16 "$work/hits$a/$i.wav" 2>/dev/null && samples+=("$work/hits$a/$i.wav")
    done
    for t in 1 2 3 4; do
      # Each track: the kit's hits in a rotated order, about 3 minutes of them.
      list=()
      while [ "${#list[@]}" -lt 400 ]; do
        for i in $(seq 0 $((${#samples[@]} - 1))); do
          list+=("${samples[$(((i * 7 + t + ${#list[@]}) % ${#samples[@]}))]}")
        done
      done
      sox "${list[@]}" "$music/album$a/0$t.flac" trim 0 180
    done
    [ "$a" -eq 3 ] && break
  done
fi
mapfile -t tracks < <(find "$music" -type f \( -name '*.flac' -o -name '*.wav' \) | sort)
echo "real recordings: ${#tracks[@]} tracks in $(find "$music" -mindepth 1 -type d | wc -l) albums"

# ---- 1 and 2: the cold scan against bare decodes ----------------------------------
decode_wall=0
decode_cpu=0
for f in "${tracks[@]}"; do
  measure "$work/t" ffmpeg -nostdin -v error -i "$f" -f null -
  decode_wall=$(awk -v a="$decode_wall" -v b="$(wall "$work/t")" 'BEGIN {print a + b}')
  decode_cpu=$(awk -v a="$decode_cpu" -v b="$(cpu "$work/t")" 'BEGIN {print a + b}')
done
measure "$work/t" "$scan" --offline --jobs 2 --index "$work/real.sqlite" "$music"
scan_wall=$(wall "$work/t")
scan_cpu=$(cpu "$work/t")
echo "1. cold scan of ${#tracks[@]} tracks on 2 cores: ${scan_wall} s; sum of ffmpeg decodes: ${decode_wall} s;" \
  "ratio $(ratio "$scan_wall" "$decode_wall") (target <= 0.75)"
echo "2. processor time per file: scan $(ratio "$scan_cpu" "${#tracks[@]}") s, bare decode" \
  "$(ratio "$decode_cpu" "${#tracks[@]}") s; ratio $(ratio "$scan_cpu" "$decode_cpu") (target <= 1.6)"

# ---- 3, 4 and 5: a tree of small made-up files ------------------------------------
make_tree() {  # make_tree FOLDER FILES: albums of ten 0.2-second FLACs
  local folder=$1 files=$2 n=0
  ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.2" -ac 2 -sample_fmt s16 "$work/tiny.flac" -y
  while [ "$n" -lt "$files" ]; do
    local album=$folder/album$((n / 10))
    mkdir -p "$album"
    cp "$work/tiny.flac" "$album/$((n % 10)).flac"
    n=$((n + 1))
  done
}
echo "making 1,000 and 10,000 small files ..."
make_tree "$work/tree1k" 1000
make_tree "$work/tree10k" 10000
measure "$work/t1k" "$scan" --offline --jobs 2 --index "$work/tree1k.sqlite" "$work/tree1k"
measure "$work/cold" "$scan" --offline --jobs 2 --index "$work/tree10k.sqlite" "$work/tree10k"
measure "$work/rescan" "$scan" --offline --jobs 2 --index "$work/tree10k.sqlite" "$work/tree10k"
cold=$(wall "$work/cold")
again=$(wall "$work/rescan")
echo "3. rescan of 10,000 unchanged files: ${again} s; cold scan: ${cold} s; ratio $(ratio "$again" "$cold")" \
  "(target <= 0.05, and <= 2 s)"
echo "4. peak memory: 10,000 files $(($(rss "$work/cold") / 1024)) MB, 1,000 files $(($(rss "$work/t1k") / 1024)) MB;" \
  "ratio $(ratio "$(rss "$work/cold")" "$(rss "$work/t1k")") (target <= 1.10, and <= 200 MB)"
measure "$work/list" "$scan" --index "$work/tree10k.sqlite" --list --only suspicious
echo "5. --list --only suspicious on the 10,000-file index: $(wall "$work/list") s (target <= 0.2 s)"
