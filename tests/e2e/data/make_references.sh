#!/usr/bin/env bash
# Makes the reference screens of screen_outside_test.cpp: the Esc screenshot
# of a viewer built before the bottom-left corner had anything in it, for
# each case of keys below, each run as the test runs it (a scratch folder
# with a copy of data/ and the animation, opened by its bare name).
#   tests/e2e/data/make_references.sh OLD_KAV_COLORS
set -euo pipefail
old=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
. "$root/script/common.sh"
start_xvfb
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT

# name, animation, keys (the test's table has the same)
cases=(
  "sample_idle|$root/samples/sample.bam|"
  "sample_keys|$root/samples/sample.bam|Next Next End Right Right Down Right F2 p s"
  "big_idle|$here/big_frame.bam|"
  "big_keys|$here/big_frame.bam|Next Down Down Right Home"
)

# as viewer_key: keys that repeat while held are let go after 35 ms
press() {
  local hold=0.150
  case "$1" in Left|Right|Next|Prior|End|Home) hold=0.035 ;; esac
  xdotool keydown "$1" sleep "$hold" keyup "$1"
  sleep 0.25
}

for c in "${cases[@]}"; do
  IFS='|' read -r name anim keys <<<"$c"
  work=$(mktemp -d)
  mkdir "$work/data"
  cp "$root/data/pal32.bmp" "$root/data/pal32idx.txt" "$work/data/"
  base=$(basename "$anim")
  cp "$anim" "$work/$base"
  (cd "$work" && exec "$old" "$base" >/dev/null 2>&1) &
  viewer=$!
  until xdotool search --onlyvisible --name . >/dev/null 2>&1; do sleep 0.1; done
  sleep 0.3
  for k in $keys; do press "$k"; done
  press Escape
  wait $viewer
  cp "$work/${base%????}_screen.pcx" "$here/$name.pcx"
  rm -rf "$work"
  echo "wrote $name.pcx"
done
