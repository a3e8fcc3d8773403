#!/usr/bin/env bash
# Renders the checked-in pictures from their SVG drawings: the icon's PNG sizes and the 48 x 48
# flag bitmaps of the language folder. Needs rsvg-convert (librsvg2-bin) and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 256; do
    rsvg-convert -w "$size" -h "$size" icons/corvane.svg -o "icons/corvane-$size.png"
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for svg in flags/*.svg; do
    name=$(basename "$svg" .svg)
    rsvg-convert -w 48 -h 48 -b white "$svg" -o "$tmp/$name.png"
    convert "$tmp/$name.png" -background white -alpha remove -type TrueColor "BMP3:LANGUAGE/$name.bmp"
done
