#!/usr/bin/env bash
# Measures whole unattended runs of the built program (backup copy through
# the bundled interpreter, the backup check, the trim) on synthetic caller
# logs of growing size, against cp of the same log in the same run: wall
# time, the ratio, and the peak resident set size.
#
#   bench/run.sh [SIZE...]      (default: 16M 128M 1G; SIZE as for make_caller_log.sh)
#
# The run commits the backup and the new log to stable storage; the figures
# give cp alone and cp followed by sync of the copy.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=("$@")
[[ ${#sizes[@]} -eq 0 ]] && sizes=(16M 128M 1G)
cutoff=${CUTOFF:-01-01-94}
max_ratio=6

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLOPSHEAR_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target lopshear lopshear_command >/dev/null
program="$PWD/$build/lopshear"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lopshear-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

fresh_log() { rm -f "$scratch/CALLER" "$scratch/CALLER.BAK" "$scratch/COPY"; cp "$scratch/ORIGINAL" "$scratch/CALLER"; }

run_once() { (cd "$scratch" && echo "$cutoff" | "$program" 'C:\CALLER'); }

best_of_three() {
  local best="" t
  for _ in 1 2 3; do
    fresh_log
    t=$(seconds "$@")
    if [[ -z $best ]] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

peak_rss_kb() {
  fresh_log
  /usr/bin/time -v bash -c "cd '$scratch' && echo '$cutoff' | '$program' 'C:\\CALLER'" 2>&1 >/dev/null |
    awk -F': ' '/Maximum resident set size/ { print $2 }'
}

printf "%-8s %12s %8s %10s %8s %11s %10s\n" size bytes cp_s cp+sync_s run_s run/cp peak_KiB
status=0
for size in "${sizes[@]}"; do
  bench/make_caller_log.sh "$size" "$scratch/ORIGINAL"
  bytes=$(stat -c %s "$scratch/ORIGINAL")
  cat "$scratch/ORIGINAL" >/dev/null  # into the page cache for both
  cp_time=$(best_of_three cp "$scratch/CALLER" "$scratch/COPY")
  cp_sync_time=$(best_of_three sh -c 'cp "$1" "$2" && sync "$2"' sh "$scratch/CALLER" "$scratch/COPY")
  run_time=$(best_of_three run_once)
  rss=$(peak_rss_kb)
  ratio=$(awk -v t="$run_time" -v c="$cp_time" 'BEGIN { printf "%.2f", t / c }')
  sync_ratio=$(awk -v t="$run_time" -v c="$cp_sync_time" 'BEGIN { printf "%.2f", t / c }')
  printf "%-8s %12s %8s %10s %8s %5s/%-5s %10s\n" "$size" "$bytes" "$cp_time" "$cp_sync_time" \
    "$run_time" "$ratio" "$sync_ratio" "$rss"
  if awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { exit !(r > m) }'; then status=1; fi
done
echo "run/cp: the whole run against cp alone / against cp and sync (aim: at most ${max_ratio}x cp)"
exit $status
