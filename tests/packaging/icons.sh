#!/bin/sh
# The desktop entry's icons that the build draws: a PNG for each size the
# install puts under hicolor, square, of that many pixels, with alpha.
#   icons.sh ICON_DIR (the build's packaging/icon)
set -eu
for size in 48 256; do
  icon=$1/${size}x$size/kav_colors.png
  # the signature, then IHDR: width, height, bit depth 8, colour type 6 (RGBA)
  want=$(printf '89504e470d0a1a0a0000000d49484452%08x%08x0806' "$size" "$size")
  have=$(od -An -tx1 -N26 "$icon" | tr -d ' \n')
  [ "$have" = "$want" ] || { echo "$icon: $have, not a $size x $size RGBA PNG"; exit 1; }
done
