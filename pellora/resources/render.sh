#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from pellora.svg, after the
# SVG changed: pellora/resources/render.sh. The window carries 32, 64 and
# 256 (its window icon); the package installs all of them but 32 into the
# desktop's icon theme. Needs rsvg-convert (Debian's librsvg2-bin; the build
# does not, the PNGs are kept in the repository).
set -euo pipefail
cd "$(dirname "$0")"
for size in 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --output "pellora-$size.png" pellora.svg
done
