# Shared set-up of the lookup benchmarks; sourced, not run.
# Sets `here`, `build`, `runs` and a private `work` folder (removed on exit,
# also the benchmark's HOME), and offers:
#   build_driver SOURCE [MODULE...] compiles bench/SOURCE against the build's libraries (and the
#                                  pkg-config MODULEs given) into $work/bench
#   make_track SECONDS NOISE_SEED  writes a music-like 44.1 kHz stereo FLAC to $work/track.flac
#   median                         the median of the numbers on standard input
#   services_on_closed_port        points every web service at a local port on which nothing listens

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
runs=${RUNS:-3}
# The pipeline's libraries, linked as one group (some call each other both ways).
lookup_libs=()
for lib in lookup/liblookup_pipeline.a lookup/liblookup_services.a lookup/liblookup_measuring.a lookup/liblookup_file.a \
  lookup/liblookup_record.a lookup/liblookup_provenance.a redudedid/libredudedid_core.a redudedid/libredudedid_measuring.a \
  redudedid/libredudedid_decoding.a common/libpellora_fft.a common/libpellora_common.a; do
  [ -f "$build/$lib" ] || { echo "no $lib in $build (build lookup_core first)" >&2; exit 1; }
  lookup_libs+=("$build/$lib")
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

build_driver() {
  echo "building the driver ..."
  # shellcheck disable=SC2046
  local source=$1
  shift
  g++ -std=c++20 -O2 -I"$here" $(pkg-config --cflags "$@" 2>/dev/null) "$here/bench/$source" -o "$work/bench" \
    -Wl,--start-group "${lookup_libs[@]}" -Wl,--end-group \
    $(pkg-config --libs taglib libpcre2-8 fftw3 nettle gumbo libpng libcurl sqlite3 libchromaprint \
      libavformat libavcodec libswresample libavutil libjpeg libebur128 libxxhash "$@") -lpthread
}

make_track() {
  echo "making a $1-second track ..."
  ffmpeg -nostdin -v error -f lavfi \
    -i "aevalsrc='0.6*sin(2*PI*(220+40*sin(t/9))*t)*(0.2+0.8*abs(sin(PI*t/7)))|0.5*sin(2*PI*330*t)*(0.3+0.7*abs(cos(PI*t/5)))':s=44100" \
    -f lavfi -i "anoisesrc=a=0.05:seed=$2:r=44100" \
    -filter_complex "[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0" \
    -t "$1" -sample_fmt s16 "$work/track.flac"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

services_on_closed_port() {
  local port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
  for name in ACOUSTID MUSICBRAINZ COVERART DISCOGS DR_DATABASE; do
    export "PELLORA_${name}_URL=http://127.0.0.1:$port"
  done
}
