#!/usr/bin/env bash
# Times whole unattended runs of the built program (backup copy through the
# bundled interpreter, the backup check, the trim) on caller logs of each
# size, side by side with cp of the same log and with cp followed by fsync
# of the copy, in one run: the median of RUNS runs (default 5), the ratios
# and the peak resident memory. "sample" stands for the sample log.
#
#   bench/run.sh [SIZE...]      default: sample 16M 200M 1G (SIZE as for make_caller_log.sh)
# Environment: BUILD (build directory, default build/release), RUNS, CUTOFF, TMPDIR.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh

sizes=("$@")
[[ ${#sizes[@]} -eq 0 ]] && sizes=(sample 16M 200M 1G)
cutoff=${CUTOFF:-01-01-94}
build=${BUILD:-build/release}
max_run_cp=4
max_run_cp_sync=3
max_small_cp=2.5
max_peak_kib=$((16 * 1024))

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLOPSHEAR_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target lopshear lopshear_command >/dev/null
program="$PWD/$build/lopshear"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lopshear-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
echo "$cutoff" >"$scratch/ANSWER"

# The log as a board leaves it: on disk, nothing of it waiting to be written.
fresh_log() { rm -f "$scratch/CALLER" "$scratch/CALLER.BAK"; cp "$scratch/ORIGINAL" "$scratch/CALLER"; sync "$scratch/CALLER"; }
no_copy() { rm -f "$scratch/COPY"; sync "$scratch"; }
run_once() { (cd "$scratch" && "$program" 'C:\CALLER' <"$scratch/ANSWER"); }
copy() { cp "$scratch/ORIGINAL" "$scratch/COPY"; }
copy_and_sync() { cp "$scratch/ORIGINAL" "$scratch/COPY" && sync "$scratch/COPY"; }

echo "| log | bytes | cp s | cp + fsync s | run s | run / cp | run / (cp + fsync) | peak KiB |"
echo "|---|---|---|---|---|---|---|---|"
status=0
for size in "${sizes[@]}"; do
  if [[ $size == sample ]]; then
    cp samples/CALLER "$scratch/ORIGINAL"
  else
    bench/make_caller_log.sh "$size" "$scratch/ORIGINAL"
  fi
  sync "$scratch/ORIGINAL"
  bytes=$(stat -c %s "$scratch/ORIGINAL")
  cat "$scratch/ORIGINAL" >/dev/null  # in the page cache for every command
  cp_time=$(median_of no_copy copy)
  cp_sync_time=$(median_of no_copy copy_and_sync)
  run_time=$(median_of fresh_log run_once)
  fresh_log
  peak=$(cd "$scratch" && peak_kib "$program" 'C:\CALLER' <"$scratch/ANSWER")
  run_cp=$(ratio "$run_time" "$cp_time")
  run_cp_sync=$(ratio "$run_time" "$cp_sync_time")
  echo "| $size | $bytes | $cp_time | $cp_sync_time | $run_time | $run_cp | $run_cp_sync | $peak |"
  limit=$max_run_cp
  [[ $size == sample ]] && limit=$max_small_cp
  if over "$run_cp" "$limit" || over "$run_cp_sync" "$max_run_cp_sync" || ((peak >= max_peak_kib)); then status=1; fi
done
echo
echo "aims: run / cp at most $max_run_cp ($max_small_cp for the sample), run / (cp + fsync) at most $max_run_cp_sync, peak under $max_peak_kib KiB"
exit $status
