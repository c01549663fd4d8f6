#!/usr/bin/env bash
# Times whole unattended runs of the built program (the shape check, the
# backup copy through the bundled interpreter, the backup check and the trim
# in one pass, the commits and the rename) on caller logs of each size, side
# by side in one run with:
#   cp         cp of the log (into the page cache only),
#   cp+fsync   cp followed by an fsync of the copy,
#   peer       a shell doing the same job with standard tools: cp, sync,
#              cmp, an awk filter of the same rules, sync, mv;
#   piped      the program, its answer piped to the prompt,
#   before     the program, the cut-off given by --before;
# every command once a round, RUNS rounds (default 5), the median wall time
# and the median processor time (user + system, children included) of
# each. Three series: unpinned, all on one processor (taskset -c 0), and
# unpinned under load (a busy loop on every processor), where the worst run
# is shown beside the median. Also the ratios, the peak resident memory and
# the threads a run starts, and the load average before each size.
#
#   bench/run.sh [SIZE...]      default: sample 16M 200M 1G (SIZE as for make_caller_log.sh)
# Environment: BUILD (build directory, default build/release), RUNS, CUTOFF, TMPDIR,
# SERIES (default "quiet one-core loaded").
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh

sizes=("$@")
[[ ${#sizes[@]} -eq 0 ]] && sizes=(sample 16M 200M 1G)
build=${BUILD:-build/release}
read -r -a series <<<"${SERIES:-quiet one-core loaded}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLOPSHEAR_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target lopshear lopshear_command >/dev/null
program="$PWD/$build/lopshear"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lopshear-bench.XXXXXX")
load_pids=()
stop_load() {
  ((${#load_pids[@]} == 0)) || kill "${load_pids[@]}" 2>/dev/null || true
  load_pids=()
}
trap 'stop_load; rm -rf "$scratch"' EXIT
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
piped() { LOPSHEAR_DRIVES="C=$scratch" "$program" 'C:\CALLER' <"$scratch/ANSWER"; }
before() { LOPSHEAR_DRIVES="C=$scratch" "$program" --before "$cutoff" 'C:\CALLER' </dev/null; }
copy() { cp "$scratch/ORIGINAL" "$scratch/COPY"; }
copy_and_sync() { cp "$scratch/ORIGINAL" "$scratch/COPY" && sync "$scratch/COPY"; }

# The peer's filter: CR LF lines; a date line (MM-DD-YY at its head) sets
# the keep flag by its date against the cut-off (years 80-99 in the 1900s,
# 00-79 in the 2000s); a line is written as it stands while the flag is set.
read -r -d '' peer_filter <<'AWK' || true
function day(text,   y) {
  y = substr(text, 7, 2) + 0
  y += (y >= 80) ? 1900 : 2000
  return y * 10000 + substr(text, 1, 2) * 100 + substr(text, 4, 2)
}
BEGIN { RS = "\r\n"; ORS = "\r\n"; keep = 1; limit = day(cutoff) }
{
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

# Wall and processor seconds (user + system of the command and its
# children, to the millisecond) of one command, its output discarded:
# "wall cpu". The wall time is the shell's own clock, read without starting
# a process.
TIMEFORMAT='%U %S'
measure() {
  local start end cpu
  start=$EPOCHREALTIME
  cpu=$({ time "$@" >/dev/null 2>&1; } 2>&1 | tail -n 1)
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v c="$cpu" 'BEGIN { split(c, f, " "); printf "%.4f %.4f", e - s, f[1] + f[2] }'
}

# rounds: every command once per round, RUNS rounds; prints "name wall
# cpu" for every run.
rounds() {
  local round
  for ((round = 0; round < runs; round++)); do
    rm -f "$scratch/COPY"; sync "$scratch"; echo "cp $(measure copy)"
    rm -f "$scratch/COPY"; sync "$scratch"; echo "cp_sync $(measure copy_and_sync)"
    fresh_peer_log; echo "peer $(measure peer)"
    fresh_log; echo "piped $(measure piped)"
    fresh_log; echo "before $(measure before)"
  done
}

# stat NAME COLUMN WHAT <runs: the median (or max) of a column of a command.
stat_of() {
  awk -v n="$1" -v c="$2" '$1 == n { print $c }' | sort -g |
    awk -v what="$3" '{ v[NR] = $1 } END {
      if (what == "max") print v[NR]
      else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

start_load() {
  local i
  for ((i = 0; i < $(nproc); i++)); do
    (while :; do :; done) &
    load_pids+=($!)
  done
  sleep 1
}

# The threads a run starts, as the kernel counts them: the most the process
# had at once, sampled while it runs.
threads_of_a_run() {
  fresh_log
  LOPSHEAR_DRIVES="C=$scratch" "$program" 'C:\CALLER' <"$scratch/ANSWER" >/dev/null &
  local pid=$! most=0 now
  while kill -0 "$pid" 2>/dev/null; do
    now=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    ((now > most)) && most=$now
  done
  wait "$pid" || true
  echo "$most"
}

# The peer's time is mostly its awk's: name the one this machine runs.
echo "The peer's awk is $(readlink -f "$(command -v awk)")."
status=0
for size in "${sizes[@]}"; do
  cutoff=${CUTOFF:-01-01-94}
  if [[ $size == sample ]]; then
    # The sample holds 1992 and 1993: a cut-off that keeps some of it.
    cutoff=${CUTOFF:-01-01-93}
    cp samples/CALLER "$scratch/ORIGINAL"
  else
    bench/make_caller_log.sh "$size" "$scratch/ORIGINAL"
  fi
  sync "$scratch/ORIGINAL"
  bytes=$(stat -c %s "$scratch/ORIGINAL")
  echo "$cutoff" >"$scratch/ANSWER"
  cat "$scratch/ORIGINAL" >/dev/null # in the page cache for every command
  # Both did the same job: the same new log.
  fresh_log && piped >/dev/null && fresh_peer_log && peer
  if ! cmp -s "$scratch/CALLER" "$scratch/peer/CALLER"; then
    echo "the peer's new log differs from the program's for $size" >&2
    status=1
  fi
  fresh_log
  peak=$(cd "$scratch" && LOPSHEAR_DRIVES="C=$scratch" peak_kib "$program" 'C:\CALLER' <"$scratch/ANSWER")
  threads=$(threads_of_a_run)
  echo
  echo "## $size ($bytes bytes), load average $(cut -d' ' -f1-3 /proc/loadavg), peak $peak KiB, $threads thread(s) in a run"
  echo
  echo "| series | cp s | cp + fsync s | peer s | piped s | before s | piped / (cp + fsync) | before / (cp + fsync) | peer / piped | cpu: cp + fsync s | cpu: piped s | cpu: before s | cpu piped / (cp + fsync) | worst piped s | worst before s |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  for name in "${series[@]}"; do
    # One core: this shell and so every command it starts.
    [[ $name == one-core ]] && taskset -cp 0 $$ >/dev/null
    [[ $name == loaded ]] && start_load
    results=$(rounds)
    [[ $name == loaded ]] && stop_load
    [[ $name == one-core ]] && taskset -cp "0-$(($(nproc --all) - 1))" $$ >/dev/null
    m() { stat_of "$1" "$2" "${3:-median}" <<<"$results"; }
    cp_s=$(m cp 2) cps_s=$(m cp_sync 2) peer_s=$(m peer 2) piped_s=$(m piped 2) before_s=$(m before 2)
    cps_cpu=$(m cp_sync 3) piped_cpu=$(m piped 3) before_cpu=$(m before 3)
    worst_piped=$(m piped 2 max) worst_before=$(m before 2 max)
    echo "| $name | $cp_s | $cps_s | $peer_s | $piped_s | $before_s | $(ratio "$piped_s" "$cps_s") | $(ratio "$before_s" "$cps_s") | $(ratio "$peer_s" "$piped_s") | $cps_cpu | $piped_cpu | $before_cpu | $(ratio "$piped_cpu" "$cps_cpu") | $worst_piped | $worst_before |"
  done
  ((peak < 16 * 1024)) || status=1
done
exit $status
