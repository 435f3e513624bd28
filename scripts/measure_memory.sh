#!/usr/bin/env bash
# Peak memory of the console runner with children that flood it: each child prints a
# result line, then a megabyte less one byte of line breaks on its error output (a
# million empty lines); and children that write line breaks to their error output
# without end. Every case with one run per cell and with 30, as the plain table, as
# JSON written to a file (its size is shown too) and with the full plan. The peak is
# the runner's maximum resident set size as GNU time reports it.
#   scripts/measure_memory.sh [build-dir]     (default build/release, else build/test)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/measure_lib.sh
measure_memory_setup "${1:-}"
cli=$CLI
work=$WORK
# The runner starts its children from its own directory.
cp "$cli" "$work/test_qvx_cli"

children() {
  for child in bench_std.exe bench_fmm.exe; do
    printf '#!/bin/sh\n%s\n' "$1" >"$work/$child"
    chmod +x "$work/$child"
  done
}

flood='echo 0.0100x100.0@6.5; head -c 1048575 /dev/zero | tr "\\000" "\\n" >&2'
endless='tr "\\000" "\\n" </dev/zero >&2'

printf '%-38s %6s %14s %10s %12s\n' case repeat "peak RSS (MB)" seconds "file (MB)"
measure() {  # name, children's script, repeat, runner arguments...
  local name=$1 script=$2 repeat=$3
  shift 3
  children "$script"
  rm -f "$work/out.json"
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$work/rss" "$work/test_qvx_cli" --repeat "$repeat" "$@" >/dev/null 2>"$work/stderr" || true
  end=$(date +%s.%N)
  local kb size=-
  kb=$(tail -n 1 "$work/rss")
  [[ -f $work/out.json ]] && size=$(awk -v b="$(stat -c %s "$work/out.json")" 'BEGIN { printf "%.2f", b / 1048576 }')
  printf '%-38s %6s %14s %10s %12s\n' "$name" "$repeat" \
    "$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')" \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')" "$size"
}

for repeat in 1 30; do
  measure "result, then 1 MiB of breaks: table" "$flood" "$repeat"
  measure "result, then 1 MiB of breaks: json" "$flood" "$repeat" --format json --output "$work/out.json"
  measure "result, then 1 MiB of breaks: full" "$flood" "$repeat" --plan full
  measure "endless breaks on stderr: table" "$endless" "$repeat"
done
