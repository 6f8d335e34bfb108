#!/usr/bin/env bash
# Speed of one insert session of the local DR database: N synthetic tracks
# (1000 by default) stored in one session, against the sqlite3 shell writing
# the same rows into the same schema in one transaction.
#   bench/database_insert.sh [N]      (BUILD=<build folder>, default build)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$here/build}
N=${1:-1000}
lib=$BUILD/redudedid/libredudedid_core.a
build=$BUILD
source "$here/bench/meter_libs.sh"
[ -f "$lib" ] || { echo "missing $lib (build the meter first)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is needed as the peer" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
echo "building the session timer ..." >&2
# shellcheck disable=SC2046
g++ -std=c++20 -O2 -I"$here" "$here/bench/database_bench.cpp" "${meter_libs[@]}" \
  $(pkg-config --libs libavformat libavcodec libswresample libavutil) -o "$tmp/database_bench"
run_bench() {
    HOME=$tmp XDG_CONFIG_HOME=$tmp/.config "$tmp/database_bench" "$2" "$1"
}
now() { date +%s.%N; }

ours=$(run_bench "$N" "$tmp/ours.db" | awk '/^session_seconds/ {print $2}')

# The peer: an empty database of the same schema and the same rows as SQL text.
run_bench 0 "$tmp/peer.db" >/dev/null
awk -v n="$N" 'BEGIN {
    print "begin;"
    for (d = 0; d < 20; d++) printf "insert into DR (Id, DR) values (%d, %d);\n", d, d
    for (a = 0; a < 40; a++) printf "insert into Artist (Id, Name) values (%d, %cArtist %d%c);\n", a, 39, a, 39
    for (g = 0; g < 12; g++) printf "insert into Genre (Id, Name) values (%d, %cGenre %d%c);\n", g, 39, g, 39
    for (y = 0; y < 50; y++) printf "insert into Date (Id, Date) values (%d, %d);\n", y, 1960 + y
    printf "insert into Album (Id, sha1, Title, disk_nr) values (1, %cbench%c, %cAlbum%c, 1);\n", 39, 39, 39, 39
    for (i = 0; i < n; i++) {
        printf "insert into Track (Id, Title, rms, peak, duration, bit, bitrate, sampling_rate, sha1, size, track_nr) values (%d, %cTrack %d%c, -15.25, -0.5, 180.0, 16, 1411200, 44100, %ct%039d%c, 123456, %d);\n", i, 39, i, 39, 39, i, 39, i
        printf "insert into DR_Track values (%d, %d);\n", i % 20, i
        printf "insert into Codec_Track values (3, %d);\n", i
        printf "insert into Genre_Track values (%d, %d);\n", i % 12, i
        printf "insert into Date_Track values (%d, %d);\n", i % 50, i
        printf "insert into Artist_Track values (%d, %d);\n", i % 40, i
        printf "insert into Album_Track values (1, %d);\n", i
    }
    print "commit;"
}' > "$tmp/peer.sql"
t0=$(now)
sqlite3 -bail "$tmp/peer.db" < "$tmp/peer.sql"
t1=$(now)

awk -v n="$N" -v ours="$ours" -v t0="$t0" -v t1="$t1" 'BEGIN {
    peer = t1 - t0
    printf "tracks:                  %d\n", n
    printf "meter session:           %.3f s (%.1f us per track)\n", ours, ours * 1e6 / n
    printf "sqlite3 shell, same rows: %.3f s (%.1f us per track)\n", peer, peer * 1e6 / n
    printf "ratio meter / peer:      %.2f\n", ours / peer
    printf "target (1000 tracks under 1 s): %s\n", (ours * 1000 / n < 1.0) ? "met" : "NOT met"
}'
