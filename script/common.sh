# Shared by the scripts: install what is missing, then build.
# Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# CPUs this process may use: the smaller of nproc and the cgroup's quota
# (v2 cpu.max "quota period", "max" for none; v1 cfs_quota_us -1 for none),
# the quota rounded up.
cpu_count() {
  local n quota period
  n=$(nproc 2>/dev/null || echo 1)
  if [ -r /sys/fs/cgroup/cpu.max ]; then
    read -r quota period </sys/fs/cgroup/cpu.max
  elif [ -r /sys/fs/cgroup/cpu/cpu.cfs_quota_us ] && [ -r /sys/fs/cgroup/cpu/cpu.cfs_period_us ]; then
    quota=$(cat /sys/fs/cgroup/cpu/cpu.cfs_quota_us)
    period=$(cat /sys/fs/cgroup/cpu/cpu.cfs_period_us)
  fi
  if [[ "${quota:-max}" =~ ^[0-9]+$ ]] && [[ "${period:-}" =~ ^[0-9]+$ ]] && [ "$period" -gt 0 ]; then
    local q=$(((quota + period - 1) / period))
    [ "$q" -ge 1 ] && [ "$q" -lt "$n" ] && n=$q
  fi
  echo "$n"
}

# Parallel jobs of the builds, the tests and the fuzz runs; KAV_JOBS=n to
# share the machine.
jobs=${KAV_JOBS:-$(cpu_count)}

build_packages="g++ make cmake pkg-config liballegro4-dev zlib1g-dev libpng-dev libgif-dev libwebp-dev libx11-dev"
# the tests send keys through XTest and check the desktop entry and the animation type
test_packages="git libgtest-dev libxtst-dev chromium desktop-file-utils libxml2-utils shared-mime-info python3-html5lib"
# script/package: CPack's DEB generator (dpkg-shlibdeps, file) and lintian
package_packages="dpkg-dev file lintian"
display_packages="xvfb xdotool"
# fuzz targets (clang with its sanitizer and libFuzzer runtimes) and the memory check
fuzz_packages="clang libclang-rt-14-dev"
check_packages="valgrind"

# Packages of the list that dpkg does not have installed.
missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || echo "$p"
  done
}

# apt-get what is missing; sudo when not root; nothing is reinstalled.
install_missing() {
  local missing
  missing=$(missing_packages "$@" | tr '\n' ' ')
  [ -z "${missing// /}" ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: $missing"
  $sudo apt-get update -qq &&
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

# What script/run builds, no tests: the two programs, the PNG converter of its
# tour and what `cmake --install build` takes besides them (the compressed
# manual pages, the icons).
run_targets="kav_colors kav_render pcx_to_png kav_share_files"

# Configure and build in build/: build [cmake options] [-- targets]
build() {
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  if [ ${#targets[@]} -gt 0 ]; then targets=(--target "${targets[@]}"); fi
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${options[@]+"${options[@]}"} >/dev/null &&
    cmake --build "$root/build" -j "$jobs" ${targets[@]+"${targets[@]}"}
}

# Start a private X server of screen $1 (800x600 when not given); sets
# xvfb_pid and DISPLAY.
start_xvfb() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${1:-800x600}x24" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  local n
  read -r n <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$n"
}
