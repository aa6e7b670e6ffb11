#!/usr/bin/env bash
# Draws the game's logo (virivezir.png) with ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
convert -size 512x512 xc:none \
  \( -size 512x512 radial-gradient:'rgba(60,140,255,0.55)-rgba(0,0,0,0)' \) -compose over -composite \
  -fill none -stroke '#6fb8ff' -strokewidth 10 -draw "circle 256,230 256,70" \
  -stroke '#bfe3ff' -strokewidth 3 -draw "circle 256,230 256,86" \
  -stroke none -fill '#e8f4ff' -draw "polygon 256,110 316,300 256,262 196,300" \
  -fill '#3a8dff' -draw "polygon 256,150 290,280 256,258 222,280" \
  -fill '#ff9a3c' -draw "polygon 240,268 256,340 272,268" \
  -font "$FONT" -pointsize 70 -fill '#e8f4ff' -stroke '#2a6fd0' -strokewidth 2 \
  -gravity south -annotate +0+36 'VIRIVEZIR' \
  virivezir.png
