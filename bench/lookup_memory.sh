#!/usr/bin/env bash
# A lookup's peak memory must not grow with the file's length: the peak
# resident size of `lookup --json` (every web service refusing connections)
# on a 5-minute and on a 30-minute 24-bit / 96 kHz FLAC joined from real
# recordings (bench/real_music.sh), and the meter's `redudedid -f` on the
# same files as the peer. Target: the 30-minute lookup within 1.2 times the
# 5-minute one.
#
# Usage: bench/lookup_memory.sh [build-folder]   (default: build)
set -euo pipefail

source "$(dirname "$0")/lookup_common.sh"
source "$here/bench/real_music.sh"
real_music_prepare
services_on_closed_port

# The long files are kept beside the pieces, made once.
long=$REAL_MUSIC/long
mkdir -p "$long"
make_long() {  # minutes
  local out=$long/96k-$1min.flac
  [ -f "$out" ] && return 0
  echo "joining the 96 kHz pieces into $1 minutes ..." >&2
  local list=$work/list.txt piece i
  : >"$list"
  for ((i = 0; i * 3 < $1 + 3; i++)); do
    piece=${REAL_MUSIC_96K[$((i % ${#REAL_MUSIC_96K[@]}))]}
    printf "file '%s'\n" "$piece" >>"$list"
  done
  ffmpeg -nostdin -v error -y -f concat -safe 0 -i "$list" -t "$(($1 * 60))" -c:a flac -sample_fmt s32 \
    "$out.part.flac" && mv "$out.part.flac" "$out"
}
make_long 5
make_long 30

# Peak resident size (kB) of a command, from the kernel's own count.
peak_kb() {
  python3 - "$@" <<'PY'
import os, subprocess, sys
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
if os.waitstatus_to_exitcode(status) not in (0, 1):
    sys.exit("failed: " + " ".join(sys.argv[1:]))
print(usage.ru_maxrss)
PY
}

declare -A lookup_kb meter_kb
for minutes in 5 30; do
  file=$long/96k-${minutes}min.flac
  peaks=() meters=()
  for _ in $(seq "$runs"); do
    peaks+=("$(peak_kb "$build/bin/lookup" --json "$file")")
    meters+=("$(peak_kb "$build/bin/redudedid" -f "$file")")
  done
  lookup_kb[$minutes]=$(printf '%s\n' "${peaks[@]}" | median)
  meter_kb[$minutes]=$(printf '%s\n' "${meters[@]}" | median)
  printf '  %2d min: lookup %7.1f MB   redudedid -f %7.1f MB\n' "$minutes" \
    "$(awk -v k="${lookup_kb[$minutes]}" 'BEGIN {print k / 1024}')" \
    "$(awk -v k="${meter_kb[$minutes]}" 'BEGIN {print k / 1024}')"
done
echo "lookup's peak, 30 min / 5 min: $(awk -v a="${lookup_kb[30]}" -v b="${lookup_kb[5]}" 'BEGIN {printf "%.2f", a / b}') (target <= 1.2)"
echo "redudedid -f's peak, 30 min / 5 min: $(awk -v a="${meter_kb[30]}" -v b="${meter_kb[5]}" 'BEGIN {printf "%.2f", a / b}')"
echo "lookup / redudedid -f at 30 min: $(awk -v a="${lookup_kb[30]}" -v b="${meter_kb[30]}" 'BEGIN {printf "%.2f", a / b}')"
