#!/usr/bin/env bash
# Times the trimming filter alone (trim_bench: the backup read and the new
# log written and committed on host files, as the last stage of a run does)
# on caller logs of each size, side by side with cp of the same file and
# with cp followed by fsync of the copy, in one run: the median of RUNS runs
# (default 5), the ratios and the peak resident memory; and the trim with
# its commit left out, which shows what the commit to stable storage costs.
# The machine's load before and after is printed with the table.
#
#   bench/trim.sh [SIZE...]     default: 16M 200M 1G
# Environment: BUILD (build directory, default build/release), RUNS, CUTOFF, TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh

sizes=("$@")
[[ ${#sizes[@]} -eq 0 ]] && sizes=(16M 200M 1G)
cutoff=${CUTOFF:-01-01-94}
build=${BUILD:-build/release}
# The trim commits its new log and cp does not: the trim is held to 1.5 x cp
# without its commit, and to 1.5 x (cp + fsync) with it.
max_ratio=1.5
max_peak_kib=$((16 * 1024))

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLOPSHEAR_BENCH=ON -DLOPSHEAR_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target trim_bench >/dev/null
bench=$(realpath "$build/bench/trim_bench")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/trim-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

no_copy() { rm -f "$scratch/COPY" "$scratch/CALLER"; sync "$scratch"; }
copy() { cp "$scratch/CALLER.BAK" "$scratch/COPY"; }
copy_and_sync() { cp "$scratch/CALLER.BAK" "$scratch/COPY" && sync "$scratch/COPY"; }
trim() { "$bench" "$scratch" "$cutoff"; }
# Processor seconds (user + system) of the trim, the median of RUNS runs: less
# moved than the wall time by other programs' use of the disk.
trim_cpu() {
  local times=() t
  for ((i = 0; i < runs; i++)); do
    no_copy
    t=$(/usr/bin/time -f "%U %S" "$bench" "$scratch" "$cutoff" 2>&1 >/dev/null | tail -n 1 |
      awk '{ printf "%.2f", $1 + $2 }')
    times+=("$t")
  done
  printf "%s\n" "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
trim_no_commit() { "$bench" "$scratch" "$cutoff" --no-commit; }

echo "load before: $(uptime)"
echo "| log | bytes | new log bytes | cp s | cp + fsync s | trim s | trim / cp | trim / (cp + fsync) | trim without commit s | that / cp | trim CPU s | peak KiB |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
status=0
for size in "${sizes[@]}"; do
  bench/make_caller_log.sh "$size" "$scratch/CALLER.BAK"
  sync "$scratch/CALLER.BAK"
  bytes=$(stat -c %s "$scratch/CALLER.BAK")
  cat "$scratch/CALLER.BAK" >/dev/null  # in the page cache for every command
  cp_time=$(median_of no_copy copy)
  cp_sync_time=$(median_of no_copy copy_and_sync)
  trim_time=$(median_of no_copy trim)
  uncommitted_time=$(median_of no_copy trim_no_commit)
  cpu_time=$(trim_cpu)
  no_copy
  peak=$(peak_kib "$bench" "$scratch" "$cutoff")
  written=$(stat -c %s "$scratch/CALLER")
  trim_cp=$(ratio "$trim_time" "$cp_time")
  trim_cp_sync=$(ratio "$trim_time" "$cp_sync_time")
  uncommitted_cp=$(ratio "$uncommitted_time" "$cp_time")
  echo "| $size | $bytes | $written | $cp_time | $cp_sync_time | $trim_time | $trim_cp | $trim_cp_sync | $uncommitted_time | $uncommitted_cp | $cpu_time | $peak |"
  if over "$uncommitted_cp" "$max_ratio" || over "$trim_cp_sync" "$max_ratio" ||
    ((peak >= max_peak_kib)); then status=1; fi
done
echo "load after: $(uptime)"
echo
echo "aims: trim without commit / cp and trim / (cp + fsync) at most $max_ratio," \
  "peak under $max_peak_kib KiB"
exit $status
