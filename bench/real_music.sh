# Real recordings for the benchmarks, made once from Debian's packages into a
# cache folder and kept there for later runs; sourced, not run:
#
#   source bench/real_music.sh
#   real_music_prepare            installs what it needs, makes what is missing
#
# then
#   $REAL_MUSIC                   the cache folder ($PELLORA_BENCH_CACHE, else
#                                 /var/tmp/pellora-bench/real-music-v1)
#   REAL_MUSIC_44K, _48K, _96K    arrays of pieces of about three minutes, FLAC:
#                                 General MIDI pieces rendered by fluidsynth with
#                                 the FluidR3 sound font and drum pieces joined
#                                 from the hydrogen-drumkits samples (44.1 kHz /
#                                 16 bits, 48 kHz / 24 bits); at 96 kHz / 24 bits
#                                 the MIDI pieces played with cymbals recorded at
#                                 96 kHz (wide-band noise hits), as a hi-res
#                                 recording of a band has them
#   $REAL_MUSIC_TRACK             one 3-minute 44.1 kHz / 16-bit piece
#   $REAL_MUSIC_ALBUMS            three folders of four tracks each: album-1
#                                 (44.1 kHz / 16 bits), album-2 (48 kHz / 24
#                                 bits, MIDI and drums), album-3 (96 kHz / 24 bits)
#
# The packages are installed on demand (as root, or through sudo): the
# benchmarks are not run by the test suite, whose packages
# scripts/install-deps.sh installs.

REAL_MUSIC=${PELLORA_BENCH_CACHE:-/var/tmp/pellora-bench}/real-music-v1
REAL_MUSIC_ALBUMS=$REAL_MUSIC/albums
REAL_MUSIC_TRACK=$REAL_MUSIC/pieces/midi-44k-1.flac
_real_music_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Installs the Debian packages named, those that are missing.
bench_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing ${missing[*]} ..." >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null >&2 ||
    { "${sudo[@]}" apt-get update -q </dev/null >&2 &&
      DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null >&2; }
}

# A General MIDI piece of SECONDS rendered at RATE into OUT (a float WAV).
_real_music_render() {  # seed seconds rate out
  local mid=${4%.wav}.mid
  python3 "$_real_music_here/make_midi.py" "$mid" "$1" "$2"
  fluidsynth -ni -q -g 0.5 -R 1 -C 1 -r "$3" -O float -F "$4" /usr/share/sounds/sf2/FluidR3_GM.sf2 "$mid" >/dev/null 2>&1
  rm -f "$mid"
}

# Cymbals and hats of a band recorded at 96 kHz: white-noise hits, high-passed,
# on the eighths of TEMPO (beats a minute), for SECONDS, into OUT.
_real_music_cymbals() {  # seed seconds tempo out
  ffmpeg -nostdin -v error -y -f lavfi -i "anoisesrc=color=white:seed=$1:r=96000:a=0.5:d=$2" \
    -af "highpass=f=5000,highpass=f=5000,aeval='val(0)*exp(-mod(t*$3/30,1)*9)*(0.35+0.65*lt(mod(floor(t*$3/30),4),1))',aformat=channel_layouts=stereo,volume=0.12" \
    -c:a pcm_f32le "$4"
}

# A drum piece of about SECONDS from the samples of KIT at RATE: the kit's
# hits in a seeded pattern, a quarter of a second each with a short fade, and
# a room around them; into OUT.
_real_music_drums() {  # kit seed seconds rate out
  local tmp samples=() hits=() i n
  tmp=$(mktemp -d)
  while IFS= read -r -d '' f; do samples+=("$f"); done < <(find "/usr/share/hydrogen/data/drumkits/$1" -type f \
    \( -name '*.wav' -o -name '*.flac' -o -name '*.aiff' \) -print0 | sort -z)
  n=0
  local f
  for f in "${samples[@]}"; do
    sox -q "$f" -r "$4" -c 2 -b 24 "$tmp/s$n.wav" trim 0 0.25 pad 0 0.25 trim 0 0.25 fade 0 0.25 0.04 2>/dev/null && n=$((n + 1))
  done
  [ "$n" -gt 0 ] || { echo "no samples of the kit $1 could be read" >&2; rm -rf "$tmp"; return 1; }
  RANDOM=$2
  for ((i = 0; i < $3 * 4; i++)); do
    hits+=("$tmp/s$(((RANDOM * (i % 8 == 0 ? 1 : 7)) % n)).wav")
  done
  # sox opens every input at once: join in rows of 200.
  local rows=() r=0
  for ((i = 0; i < ${#hits[@]}; i += 200)); do
    sox -q "${hits[@]:i:200}" "$tmp/row$r.wav" && rows+=("$tmp/row$r.wav") && r=$((r + 1))
  done
  sox -q "${rows[@]}" -b 24 "$5" reverb 25 50 60 gain -n -3 2>/dev/null
  rm -rf "$tmp"
}

real_music_prepare() {
  bench_install fluidsynth fluid-soundfont-gm hydrogen-drumkits sox ffmpeg flac python3
  local pieces=$REAL_MUSIC/pieces
  if [ ! -f "$REAL_MUSIC/complete" ]; then
    echo "making real recordings in $REAL_MUSIC (once; a few minutes) ..." >&2
    mkdir -p "$pieces" "$REAL_MUSIC_ALBUMS"
    local tmp
    tmp=$(mktemp -d)
    # Each piece is written under a temporary name and renamed when whole,
    # so that an interrupted run goes on where it stopped.
    local seed out
    for seed in 1 2 3 4; do
      out=$pieces/midi-44k-$seed.flac
      [ -f "$out" ] || { _real_music_render "$seed" 180 44100 "$tmp/m.wav" &&
        sox -q "$tmp/m.wav" -b 16 "$out.part.flac" gain -n -1 dither -s && mv "$out.part.flac" "$out"; }
      out=$pieces/midi-48k-$seed.flac
      [ -f "$out" ] || { _real_music_render "$((seed + 10))" 180 48000 "$tmp/m.wav" &&
        sox -q "$tmp/m.wav" -b 24 "$out.part.flac" gain -n -1 && mv "$out.part.flac" "$out"; }
      out=$pieces/midi-96k-$seed.flac
      [ -f "$out" ] || { _real_music_render "$((seed + 20))" 180 96000 "$tmp/m.wav" &&
        _real_music_cymbals "$seed" 184 "$(( (seed * 17) % 40 + 90 ))" "$tmp/c.wav" &&
        sox -q -m "$tmp/m.wav" "$tmp/c.wav" -b 24 "$out.part.flac" trim 0 180 gain -n -1 && mv "$out.part.flac" "$out"; }
    done
    local kit bits name rate
    for kit in "BJA_Pacific:1:44100:16:drums-44k-1" "The Black Pearl 1.0:2:44100:16:drums-44k-2" \
      "ForzeeStereo:3:48000:24:drums-48k-1" "rumpf_kit_z01_h2:4:48000:24:drums-48k-2"; do
      IFS=: read -r name seed rate bits out <<<"$kit"
      out=$pieces/$out.flac
      [ -f "$out" ] && continue
      _real_music_drums "$name" "$seed" 180 "$rate" "$tmp/d.wav" || return 1
      if [ "$bits" = 16 ]; then
        sox -q "$tmp/d.wav" -b 16 "$out.part.flac" dither -s
      else
        sox -q "$tmp/d.wav" -b 24 "$out.part.flac"
      fi
      mv "$out.part.flac" "$out"
    done
    rm -rf "$tmp"
    local a
    for a in 1 2 3; do mkdir -p "$REAL_MUSIC_ALBUMS/album-$a"; done
    for seed in 1 2 3 4; do
      cp "$pieces/midi-44k-$seed.flac" "$REAL_MUSIC_ALBUMS/album-1/0$seed.flac"
      cp "$pieces/midi-96k-$seed.flac" "$REAL_MUSIC_ALBUMS/album-3/0$seed.flac"
    done
    cp "$pieces/midi-48k-1.flac" "$REAL_MUSIC_ALBUMS/album-2/01.flac"
    cp "$pieces/drums-48k-1.flac" "$REAL_MUSIC_ALBUMS/album-2/02.flac"
    cp "$pieces/midi-48k-2.flac" "$REAL_MUSIC_ALBUMS/album-2/03.flac"
    cp "$pieces/drums-48k-2.flac" "$REAL_MUSIC_ALBUMS/album-2/04.flac"
    touch "$REAL_MUSIC/complete"
  fi
  REAL_MUSIC_44K=("$pieces"/midi-44k-*.flac "$pieces"/drums-44k-*.flac)
  REAL_MUSIC_48K=("$pieces"/midi-48k-*.flac "$pieces"/drums-48k-*.flac)
  REAL_MUSIC_96K=("$pieces"/midi-96k-*.flac)
}
