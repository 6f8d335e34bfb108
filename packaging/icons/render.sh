#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from its SVG, after the SVG
# changed: packaging/icons/render.sh. Needs rsvg-convert (Debian's
# librsvg2-bin; the build does not, the PNGs are kept in the repository).
set -euo pipefail
cd "$(dirname "$0")"
id=io.github.pellora.Pellora
for size in 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --output "$id-$size.png" "$id.svg"
done
