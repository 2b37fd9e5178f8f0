#!/usr/bin/env bash
# Makes docs/screenshot.png from the viewer's own exit screenshot (the sample
# with a gradient chosen for every layer, the palette grid shown and the
# export's count in the corner, on a private X server), and the
# swatch grid docs/sample_swatches_layer3.png.
#   tools/make_screenshot.sh   (after a build)
set -euo pipefail
. "$(dirname "$0")/../script/common.sh"

work="$root/build/screenshot"
rm -rf "$work" && mkdir -p "$work"
cp "$root/samples/sample.bam" "$work/"
# user file: layers on at rows 17, 2, 56, 37, 43; direction 0, frame 2, cross shown
printf '\377\377\377\377\021\000\377\377\377\377\002\000\377\377\377\377\070\000\377\377\377\377\045\000\377\377\377\377\053\000\000\000\000\000\002\000\000\000\377\377\377\377' \
  >"$work/sample_user.bin"
start_xvfb
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
# opened by its bare name, so the file line reads "file = sample.bam"
cd "$work"
KAV_GRADIENTS="$root/data" "$root/build/kav_colors" sample.bam &
viewer=$!
sleep 2
for k in c s Escape; do
  xdotool keydown $k sleep 0.15 keyup $k
  sleep 0.5
done
wait $viewer
"$root/build/tools/pcx_to_png" "$work/sample_screen.pcx" "$root/docs/screenshot.png"
echo "wrote docs/screenshot.png"

# and the swatch grid of the README, by kav_render itself
"$root/build/src/render/kav_render" "$root/samples/sample.bam" --swatches 3 --scale 2 \
  --layer 1=17 --layer 2=2 --layer 4=37 --layer 5=43 --out "$root/docs"
echo "wrote docs/sample_swatches_layer3.png"
