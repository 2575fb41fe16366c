#!/usr/bin/env bash
# Regenerates the committed PNG icons from the SVG; run after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
command -v rsvg-convert >/dev/null || { echo "render-icons: needs rsvg-convert (apt-get install librsvg2-bin)" >&2; exit 1; }
name=io.github.tessaline.Tessaline
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$size"
  rsvg-convert -w "$size" -h "$size" -o "$size/$name.png" "$name.svg"
done
