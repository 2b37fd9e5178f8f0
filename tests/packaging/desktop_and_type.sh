#!/bin/sh
# The desktop entry and the animation type it opens: both valid, the entry
# naming its icon, the type one that shared-mime-info builds into globs of
# any case and magic for both signatures, and the entry's only type.
#   desktop_and_type.sh SOURCE_DIR SCRATCH_DIR
set -eu
src=$1/packaging
work=$2
desktop-file-validate "$src/kav_colors.desktop"
xmllint --noout "$src/kav_colors.xml"
grep -qx 'Exec=kav_colors %f' "$src/kav_colors.desktop"
grep -qx 'Icon=kav_colors' "$src/kav_colors.desktop"
type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$src/kav_colors.xml")
grep -qx "MimeType=$type;" "$src/kav_colors.desktop"
rm -rf "$work" && mkdir -p "$work/mime/packages"
cp "$src/kav_colors.xml" "$work/mime/packages/"
update-mime-database "$work/mime"
# weight:type:glob, with no ":cs" for a case-sensitive one
grep -qx "[0-9]*:$type:\*\.bam" "$work/mime/globs2"
grep -qx "[0-9]*:$type:\*\.bamc" "$work/mime/globs2"
grep -q "^\[[0-9]*:$type\]" "$work/mime/magic"
grep -qa 'BAM V1  ' "$work/mime/magic"
grep -qa 'BAMCV1  ' "$work/mime/magic"
rm -rf "$work"
