#!/usr/bin/env bash
# Writes a synthetic caller log of the given size: entries of a date line and
# a few detail lines, each record padded with spaces to 62 characters and
# ended by CR LF, between separator lines of asterisks. The dates run day by
# day from 01-01-92 over four years, several calls a day; a block of these
# is repeated until the size is reached.
#
#   make_caller_log.sh SIZE OUTPUT     (SIZE in bytes, or with K, M, G: 1G)
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 SIZE OUTPUT" >&2
  exit 2
fi
size=$(numfmt --from=iec "$1")
output=$2

block=$(mktemp "${TMPDIR:-/tmp}/caller-block.XXXXXX")
trap 'rm -f "$block"' EXIT

awk 'BEGIN {
  split("31 28 31 30 31 30 31 31 30 31 30 31", month_days, " ")
  split("JUDY MARKHAM|ANNE LITCHFIELD|RAY ZWICK|KAREN HOLLIS|DAVE OKAFOR|SUE PARAMORE", names, "|")
  split("NORTH HAVEN, CT|BRANDT, MN|OSAGE BEND, MO|MILLBROOK, OH|TWIN FORKS, PA|EASTON, MD", towns, "|")
  split("2400|9600|14400|LOCAL", speeds, "|")
  split("ASTRO.ARJ|GARDEN.ZIP|CHESS12.ZIP|RECIPES.TXT", uploads, "|")
  stars = sprintf("%62s", ""); gsub(/ /, "*", stars)
  call = 0
  for (year = 1992; year <= 1995; year++) {
    for (month = 1; month <= 12; month++) {
      days = month_days[month] + (month == 2 && year % 4 == 0)
      for (day = 1; day <= days; day++) {
        for (n = 0; n < 4; n++) {
          call++
          who = call % 6 + 1
          printf "%-62s\r\n", stars
          printf "%-62s\r\n", sprintf("%02d-%02d-%02d (%02d:%02d) %s (%s)", month, day, year % 100,
                                      (call * 7) % 24, (call * 13) % 60, names[who], towns[who])
          printf "%-62s\r\n", sprintf("  Node %d   %s bps   Security %d", call % 2 + 1,
                                      speeds[call % 4 + 1], 10 + (call % 3) * 10)
          for (u = 0; u < call % 3; u++)
            printf "%-62s\r\n", sprintf("  (U) Uploaded: %s", uploads[(call + u) % 4 + 1])
          printf "%-62s\r\n", sprintf("  Logoff (%d min used)", call % 60 + 1)
        }
      }
    }
  }
}' >"$block"

block_size=$(stat -c %s "$block")
: >"$output"
for ((written = 0; written < size; written += block_size)); do
  cat "$block" >>"$output"
done
truncate -s "$size" "$output"
