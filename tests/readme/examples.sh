#!/usr/bin/env bash
# The README's commands as a newcomer types them: a fresh clone of this tree
# (its tracked files as they stand, changes not yet committed included),
# script/run's build in it, then every indented command line of the README
# in the clone's folder, as written. Each must end with status 0, a
# "# kav_render: ..." line under a command is the last line it prints, and
# the clone's git status is clean after all of them. HOME is a folder of
# the run's own, so that what a command keeps there (~/.local, a browser's
# profile) stays out of the way. Left out are the lines that are scripts of
# their own (script/...: they install, build and test) and apt-get, which
# would change the machine. One line of the output per check:
# "readme ok: COMMAND" or "readme FAILED: COMMAND (WHY)".
#   tests/readme/examples.sh SOURCE_DIR WORK_DIR
set -uo pipefail
src=$(cd "$1" && pwd)
work=$(mkdir -p "$2" && cd "$2" && pwd)
clone=$work/clone
rm -rf "$clone" "$work/home" && mkdir -p "$work/home"
export HOME=$work/home

if ! git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  echo "readme: $src is not a git checkout, so there is no clone to make; nothing run"
  exit 0
fi
# the working tree's tracked files as a commit that no branch holds, else HEAD;
# a local clone takes every object of the repository, that one too
rev=$(git -C "$src" stash create 2>/dev/null)
git clone -q "$src" "$clone" && git -C "$clone" checkout -q --detach "${rev:-HEAD}" || exit 1
cd "$clone" || exit 1

failed=0
say() {  # say ok|FAILED COMMAND [WHY]
  if [ "$1" = ok ]; then echo "readme ok: $2"; else echo "readme FAILED: $2${3:+ ($3)}"; failed=1; fi
}

# script/run's build, as it makes it; its tour of keys, which writes only
# into build/tour/, is left out
if (. script/common.sh && build -DBUILD_TESTING=OFF -- $run_targets) >"$work/build.log" 2>&1
then say ok "script/run's build"
else say FAILED "script/run's build" "status $?; its output: $work/build.log"; fi

last=""  # the last line the command before printed on standard error
prev=""
while IFS= read -r line; do
  case $line in
    "# kav_render: "*)
      if [ -z "$prev" ]; then say FAILED "$line" "no command above it"
      elif [ "$last" = "${line#\# }" ]; then say ok "$prev, its last line"
      else say FAILED "$prev, its last line" "'$last', where the README says '${line#\# }'"; fi
      continue ;;
    "#"* | script/* | apt-get\ * | sudo\ *) prev=""; continue ;;
  esac
  status=0
  sh -c "$line" </dev/null >"$work/out.txt" 2>"$work/err.txt" || status=$?
  last=$(tail -n 1 "$work/err.txt")
  prev=$line
  if [ "$status" -eq 0 ]; then say ok "$line"
  else say FAILED "$line" "status $status: $(head -c 300 "$work/err.txt")"; fi
done < <(sed -n 's/^    \(.*[^ ]\) *$/\1/p' README.md)

left=$(git status --porcelain --untracked-files=all)
if [ -z "$left" ]; then say ok "git status"
else say FAILED "git status" "left in the clone: $(echo $left)"; fi
exit "$failed"
