#!/usr/bin/env bash
# kav_render --jobs 1 against --jobs 14 over 3,000 real files (the corpus's
# animations named again and again through a folder of links), as PNG into
# a new folder each run: on the disk the build folder is on, and on a
# tmpfs. Each figure is the median of RUNS runs (at least five), the two
# job counts taken in turn so that a change of load falls on both; every
# run's time goes to standard error with the load average at its start.
# The floor is the ideal speed-up, min(jobs, cores) times --jobs 1. Below
# each row, its share of ideal split in two (their product, near enough):
# the cores the batch kept busy (its start, its last files, its parent's
# waits), and the CPU time of --jobs 1 over that of --jobs N (what N at
# once cost the work itself: the processor's shared caches and clock, and
# the kernel's locks, as the output folder's on a disk). That second share
# has its own floor: the same files as N batches of --jobs 1 at once, each
# into a folder of its own, so that only the machine is shared.
#   bench/jobs_scaling.sh KAV_RENDER [RUNS]
#     KAV_BENCH_DISK  folder on the disk to measure (default: build-bench/)
#     KAV_BENCH_JOBS  jobs of the parallel run (default 14)
set -euo pipefail

render=$1
runs=${2:-5}
[ "$runs" -ge 5 ] || runs=5
root=$(cd "$(dirname "$0")/.." && pwd)
corpus="$root/../shared/corpus"
jobs=${KAV_BENCH_JOBS:-14}
files=3000
if [ ! -d "$corpus" ]; then
  echo "--jobs $jobs over $files real files: no corpus beside the project"
  exit 0
fi

disk=${KAV_BENCH_DISK:-$root/build-bench}
mkdir -p "$disk"
work=$(mktemp -d "$disk/jobs-scaling.XXXXXX")
mem=""
cleanup() {
  [ -n "$mem" ] && { umount "$mem" 2>/dev/null || true; rmdir "$mem" 2>/dev/null || true; }
  rm -rf "$work"
}
trap cleanup EXIT

# the inputs: links named 0000_x.bam ... so that every output name is new
mkdir "$work/in"
anims=("$corpus"/*.bam "$corpus"/*.BAM)
for ((i = 0; i < files; i++)); do
  a=${anims[i % ${#anims[@]}]}
  ln -s "$a" "$work/in/$(printf '%04d' "$i")_$(basename "$a")"
done

# a tmpfs of our own where we may mount one, else /dev/shm when it is one
if mem=$(mktemp -d /tmp/kav-jobs-mem.XXXXXX) && mount -t tmpfs -o size=2g tmpfs "$mem" 2>/dev/null; then
  mem_place=$mem
else
  rmdir "$mem" 2>/dev/null || true
  mem=""
  mem_place=""
  [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && mem_place=$(mktemp -d /dev/shm/kav-jobs.XXXXXX)
fi

cores=$(nproc)
ideal=$((jobs < cores ? jobs : cores))

# Seconds of one run into a new folder under $1 with --jobs $2, and the
# CPU seconds it and its children took.
one_run() {
  local out="$1/out" times TIMEFORMAT='%4R %4U %4S'
  rm -rf "$out"
  times=$({ time (cd "$root" && "$render" --gradients data --jobs "$2" --out "$out" "$work"/in/* \
    >/dev/null 2>&1) || true; } 2>&1)
  rm -rf "$out"
  awk -v t="$times" 'BEGIN { split(t, v, " "); printf "%.4f %.4f\n", v[1], v[2] + v[3] }'
}

# The same, but as $2 batches of --jobs 1 at once, each on its share of
# the files (in a row, so each holds the corpus's mix) into a folder of its
# own: what $2 at once cost the work where nothing is shared but the
# machine.
apart_run() {
  local out="$1/out" times TIMEFORMAT='%4R %4U %4S' in=("$work"/in/*)
  local share=$(((${#in[@]} + $2 - 1) / $2))
  rm -rf "$out"
  times=$({ time (cd "$root" && for ((k = 0; k < $2; k++)); do
    "$render" --gradients data --jobs 1 --out "$out/$k" "${in[@]:$((k * share)):$share}" >/dev/null 2>&1 &
  done; wait); } 2>&1)
  rm -rf "$out"
  awk -v t="$times" 'BEGIN { split(t, v, " "); printf "%.4f %.4f\n", v[1], v[2] + v[3] }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The row of the file system under $1, named $2, held to $3 of ideal.
measure() {
  local place=$1 name=$2 target=$3 one="" many="" cpu_one="" cpu_many="" cpu_apart="" r t cpu
  for ((r = 1; r <= runs; r++)); do
    read -r t cpu < <(apart_run "$place" "$jobs")
    echo "  $name $jobs batches of --jobs 1 apart, run $r: $t s, $cpu s of CPU" >&2
    cpu_apart="$cpu_apart $cpu"
    for j in 1 "$jobs"; do
      local load
      load=$(cut -d' ' -f1 /proc/loadavg)
      read -r t cpu < <(one_run "$place" "$j")
      echo "  $name --jobs $j run $r: $t s, $cpu s of CPU (load $load)" >&2
      if [ "$j" = 1 ]; then
        one="$one $t" cpu_one="$cpu_one $cpu"
      else
        many="$many $t" cpu_many="$cpu_many $cpu"
      fi
    done
  done
  local m1 mn c1 cn ca
  m1=$(tr ' ' '\n' <<<"$one" | grep . | median)
  mn=$(tr ' ' '\n' <<<"$many" | grep . | median)
  c1=$(tr ' ' '\n' <<<"$cpu_one" | grep . | median)
  cn=$(tr ' ' '\n' <<<"$cpu_many" | grep . | median)
  ca=$(tr ' ' '\n' <<<"$cpu_apart" | grep . | median)
  awk -v m1="$m1" -v mn="$mn" -v c1="$c1" -v cn="$cn" -v ca="$ca" -v ideal="$ideal" -v jobs="$jobs" -v n="$name" \
    -v t="$target" -v files="$files" 'BEGIN {
      s = m1 / mn; q = s / ideal
      printf "%-38s %10.2fx  %-40s %10dx %7.3f  %-13s %s\n", "--jobs " jobs ", " files " files, " n, s,
             "ideal: min(jobs, cores)", ideal, q, sprintf(">= %.2f", t), (q >= t ? "met" : "NOT MET")
      printf "%-38s %10.3fs  %-40s %10.3fs\n", "  median --jobs " jobs, mn, "median --jobs 1", m1
      printf "  cores busy %.2f of %d (%.3f); CPU time of --jobs 1 over --jobs %d: %.3f (%.2f s, %.2f s)\n",
             cn / mn, ideal, cn / mn / ideal, jobs, c1 / cn, c1, cn
      printf "  its floor, the same files as %d batches of --jobs 1 into folders of their own: %.3f (%.2f s)\n",
             jobs, c1 / ca, ca }'
}

echo "kav_render --jobs 1 against --jobs $jobs, $files real files as PNG, $runs runs each, $cores cores"
measure "$work" "$(findmnt -n -o FSTYPE -T "$work" 2>/dev/null || stat -f -c %T "$work")" 0.8
if [ -n "$mem_place" ]; then
  measure "$mem_place" tmpfs 0.85
  [ -z "$mem" ] && rm -rf "$mem_place"
else
  echo "--jobs $jobs, tmpfs: no tmpfs to measure on"
fi
