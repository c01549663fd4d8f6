# Shared by run.sh and trim.sh (sourced): wall time of a command, the median
# of several runs, peak resident memory, ratios.

# RUNS: how many times each command is timed (the median is taken).
runs=${RUNS:-5}

# Wall seconds of a command, its output discarded. The shell's own clock
# ($EPOCHREALTIME) is read without starting a process, so that the time of
# a short command is not mostly that of a clock program.
seconds() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  end=$EPOCHREALTIME
  awk -v start="$start" -v end="$end" 'BEGIN { printf "%.4f", end - start }'
}

# median_of PREPARE COMMAND...: PREPARE (a shell function) runs untimed
# before each timed run.
median_of() {
  local prepare=$1 times=() t
  shift
  for ((i = 0; i < runs; i++)); do
    "$prepare"
    t=$(seconds "$@")
    times+=("$t")
  done
  printf "%s\n" "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Peak resident set size in KiB of a command.
peak_kib() {
  /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -n 1
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
over() { awk -v r="$1" -v m="$2" 'BEGIN { exit !(r > m) }'; }
