#!/usr/bin/env bash
# Times whole unattended runs of the built program (backup copy through the
# bundled interpreter, the backup check, the trim, the new log renamed over
# the log) on caller logs of each size, side by side in one run with:
#   cp         cp of the log (into the page cache only),
#   cp+fsync   cp followed by an fsync of the copy,
#   peer       a shell doing the same job with standard tools: cp, sync,
#              cmp, an awk filter of the same rules, sync, mv;
# the median of RUNS rounds (default 5), the commands of a round run one
# after the other so that every command meets the same machine; the ratios
# and the peak resident memory of a run. "sample" stands for the sample log.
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
max_run_cp_sync=2
max_small_cp_sync=1.5
min_peer_run=10
max_peak_kib=$((16 * 1024))

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLOPSHEAR_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target lopshear lopshear_command >/dev/null
program="$PWD/$build/lopshear"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lopshear-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
echo "$cutoff" >"$scratch/ANSWER"
mkdir "$scratch/peer"

# The log as a board leaves it: on disk, nothing of it waiting to be written.
fresh_log() {
  rm -f "$scratch/CALLER" "$scratch/CALLER.BAK" "$scratch/COPY"
  cp "$scratch/ORIGINAL" "$scratch/CALLER"
  sync "$scratch/CALLER" "$scratch"
}
fresh_peer_log() {
  rm -f "$scratch/peer/"*
  cp "$scratch/ORIGINAL" "$scratch/peer/CALLER"
  sync "$scratch/peer/CALLER" "$scratch/peer"
}
# C: is the scratch folder by the drive map, so that the run, like cp, is
# started without a subshell of its own.
run_once() { LOPSHEAR_DRIVES="C=$scratch" "$program" 'C:\CALLER' <"$scratch/ANSWER"; }
copy() { cp "$scratch/ORIGINAL" "$scratch/COPY"; }
copy_and_sync() { cp "$scratch/ORIGINAL" "$scratch/COPY" && sync "$scratch/COPY"; }

# The peer's filter: CR LF lines, trailing blanks dropped; a date line
# (MM-DD-YY at its head) sets the keep flag by its date against the cut-off
# (years 80-99 in the 1900s, 00-79 in the 2000s); a line is written while
# the flag is set.
read -r -d '' peer_filter <<'AWK' || true
function day(text,   y) {
  y = substr(text, 7, 2) + 0
  y += (y >= 80) ? 1900 : 2000
  return y * 10000 + substr(text, 1, 2) * 100 + substr(text, 4, 2)
}
BEGIN { RS = "\r\n"; ORS = "\r\n"; keep = 1; limit = day(cutoff) }
{
  sub(/ +$/, "")
  if ($0 ~ /^[0-9][0-9]-[0-9][0-9]-[0-9][0-9]/) keep = day($0) >= limit
  if (keep) print
}
AWK
peer() {
  local folder=$scratch/peer
  cp "$folder/CALLER" "$folder/CALLER.BAK" &&
    sync "$folder/CALLER.BAK" &&
    cmp -s "$folder/CALLER" "$folder/CALLER.BAK" &&
    LC_ALL=C awk -v cutoff="$cutoff" "$peer_filter" "$folder/CALLER.BAK" >"$folder/NEW" &&
    sync "$folder/NEW" &&
    mv "$folder/NEW" "$folder/CALLER" &&
    sync "$folder"
}

# median_of_rounds: every command once per round, RUNS rounds; prints the
# median seconds of each, in the order given.
median_of_rounds() {
  local -a names=("$@") all=()
  local round name t
  for ((round = 0; round < runs; round++)); do
    for name in "${names[@]}"; do
      case $name in
        cp) rm -f "$scratch/COPY"; sync "$scratch"; t=$(seconds copy) ;;
        cp_sync) rm -f "$scratch/COPY"; sync "$scratch"; t=$(seconds copy_and_sync) ;;
        peer) fresh_peer_log; t=$(seconds peer) ;;
        run) fresh_log; t=$(seconds run_once) ;;
      esac
      all+=("$name $t")
    done
  done
  for name in "${names[@]}"; do
    printf "%s\n" "${all[@]}" | awk -v n="$name" '$1 == n { print $2 }' | sort -g |
      awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
  done
}

echo "| log | bytes | cp s | cp + fsync s | peer s | run s | run / cp | run / (cp + fsync) | peer / run | peak KiB |"
echo "|---|---|---|---|---|---|---|---|---|---|"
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
  mapfile -t medians < <(median_of_rounds cp cp_sync peer run)
  cp_time=${medians[0]} cp_sync_time=${medians[1]} peer_time=${medians[2]} run_time=${medians[3]}
  # Both did the same job: the same new log.
  fresh_log && run_once >/dev/null && fresh_peer_log && peer
  if ! cmp -s "$scratch/CALLER" "$scratch/peer/CALLER"; then
    echo "the peer's new log differs from the program's for $size" >&2
    status=1
  fi
  fresh_log
  peak=$(cd "$scratch" && peak_kib "$program" 'C:\CALLER' <"$scratch/ANSWER")
  run_cp=$(ratio "$run_time" "$cp_time")
  run_cp_sync=$(ratio "$run_time" "$cp_sync_time")
  peer_run=$(ratio "$peer_time" "$run_time")
  echo "| $size | $bytes | $cp_time | $cp_sync_time | $peer_time | $run_time | $run_cp | $run_cp_sync | $peer_run | $peak |"
  limit=$max_run_cp_sync
  [[ $size == sample ]] && limit=$max_small_cp_sync
  if over "$run_cp_sync" "$limit" || ((peak >= max_peak_kib)); then status=1; fi
  if [[ $size == 200M ]] && over "$min_peer_run" "$peer_run"; then status=1; fi
done
echo
echo "aims: run / (cp + fsync) at most $max_run_cp_sync ($max_small_cp_sync for the sample)," \
  "peer / run at least $min_peer_run at 200M, peak under $max_peak_kib KiB"
exit $status
