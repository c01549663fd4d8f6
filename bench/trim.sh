#!/usr/bin/env bash
# Measures the trimming filter on a synthetic caller log against cp of the
# same file, in one run: wall time (best of three), the ratio, and the peak
# resident set size at a small and at the full size (it must not grow with
# the log). The new log is committed to stable storage when it is closed, so
# cp followed by sync of the copy is measured as well. Uses hyperfine too
# when it is installed.
#
#   bench/trim.sh [SIZE] [CUTOFF]       defaults: 1G 01-01-94
# Environment: BUILD (build directory, default build/bench), TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."

size=${1:-1G}
cutoff=${2:-01-01-94}
build=${BUILD:-build/bench}
max_ratio=4
max_rss_kb=$((16 * 1024))

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLOPSHEAR_BENCH=ON -DLOPSHEAR_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target trim_bench -j2 >/dev/null
bench=$(realpath "$build/bench/trim_bench")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/trim-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Wall seconds of a command (its output discarded).
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

best_of_three() {
  local best="" t
  for _ in 1 2 3; do
    rm -f "$scratch/CALLER" "$scratch/COPY"
    t=$(seconds "$@")
    if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

peak_rss_kb() {
  rm -f "$scratch/CALLER"
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

echo "== caller log of $size, cut-off $cutoff"
bench/make_caller_log.sh 16M "$scratch/CALLER.BAK"
small_rss=$(peak_rss_kb "$bench" "$scratch" "$cutoff")
bench/make_caller_log.sh "$size" "$scratch/CALLER.BAK"
bytes=$(stat -c %s "$scratch/CALLER.BAK")
cat "$scratch/CALLER.BAK" >/dev/null  # into the page cache for both

cp_time=$(best_of_three cp "$scratch/CALLER.BAK" "$scratch/COPY")
cp_sync_time=$(best_of_three sh -c 'cp "$1" "$2" && sync "$2"' sh "$scratch/CALLER.BAK" \
  "$scratch/COPY")
trim_time=$(best_of_three "$bench" "$scratch" "$cutoff")
"$bench" "$scratch" "$cutoff" >/dev/null 2>&1
written=$(stat -c %s "$scratch/CALLER")
full_rss=$(peak_rss_kb "$bench" "$scratch" "$cutoff")
ratio=$(awk -v t="$trim_time" -v c="$cp_time" 'BEGIN { printf "%.2f", t / c }')
sync_ratio=$(awk -v t="$trim_time" -v c="$cp_sync_time" 'BEGIN { printf "%.2f", t / c }')

echo "input bytes:        $bytes"
echo "new log bytes:      $written"
echo "cp:                 $cp_time s"
echo "cp and sync:        $cp_sync_time s"
echo "trim:               $trim_time s"
echo "ratio trim/cp:      $ratio (limit $max_ratio)"
echo "ratio trim/cp+sync: $sync_ratio"
echo "peak RSS, 16M log:  $small_rss KiB"
echo "peak RSS, $size log: $full_rss KiB (limit $max_rss_kb KiB)"

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --prepare "rm -f $scratch/CALLER $scratch/COPY" \
    "cp $scratch/CALLER.BAK $scratch/COPY" "cp $scratch/CALLER.BAK $scratch/COPY && sync $scratch/COPY" \
    "$bench $scratch $cutoff"
fi

status=0
if awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { exit !(r > m) }'; then
  echo "FAIL: trim takes more than ${max_ratio}x the time of cp"; status=1
fi
if ((full_rss >= max_rss_kb)); then
  echo "FAIL: peak RSS not under $max_rss_kb KiB"; status=1
fi
exit $status
