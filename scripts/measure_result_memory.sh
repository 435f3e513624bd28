#!/usr/bin/env bash
# Peak memory of reading a result file back (--from, and --compare FILE, which runs
# stand-in children beside it) against the file's size, on files crafted from a real
# run's: one start with 3.9 million samples (7.8 MB), and 3.9 million empty warnings
# (11.7 MB); the run's own small file gives the floor. The peak is the runner's maximum
# resident set size as GNU time reports it; "over floor" is the peak less the small
# file's, against the crafted file's size. Where the benchmarks are built, the reader
# alone (bench_result_read) is measured the same way.
#   scripts/measure_result_memory.sh [build-dir]     (default build/release, else build/test)
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/measure_lib.sh
measure_memory_setup "${1:-}"
cli=$CLI
work=$WORK
cp "$cli" "$work/test_qvx_cli"
for child in bench_std.exe bench_fmm.exe; do
  printf '#!/bin/sh\nprintf "0.0050x200000.0@13107.2\\nchecksum 0000000a\\nsamples 3 0.005 0.0051 0.0049\\n"\n' >"$work/$child"
  chmod +x "$work/$child"
done
"$work/test_qvx_cli" --repeat 3 --filter draw,256x256 --cpu-pin none --format json -o "$work/small.json" \
  >/dev/null 2>&1 || true
[[ -s $work/small.json ]] || { echo "the run wrote no result file" >&2; exit 1; }

python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
with open(f"{work}/small.json") as f:
    base = json.load(f)
count = 3_900_000
samples = json.loads(json.dumps(base))
start = samples["cells"][0]["runs"][0]
start["samples"] = [1] * count
start["processor_samples"] = []
start["seconds"] = 1
with open(f"{work}/samples.json", "w") as f:
    json.dump(samples, f, separators=(",", ":"))
warnings = json.loads(json.dumps(base))
warnings["warnings"] = [""] * count
with open(f"{work}/warnings.json", "w") as f:
    json.dump(warnings, f, separators=(",", ":"))
PY

peak() {  # option file -> peak RSS in KiB of reading the file through the option
  local pin=()
  [[ $1 == --compare ]] && pin=(--cpu-pin none)
  /usr/bin/time -f '%M' -o "$work/time" "$work/test_qvx_cli" "$1" "$2" "${pin[@]}" >/dev/null 2>&1 || true
  tail -n 1 "$work/time"
}
# The reader alone, where it is built (QVX_BUILD_BENCHMARKS): the file read into the
# record and nothing drawn.
reader=$(dirname "$cli")/bench_result_read
if [[ -x $reader ]]; then
  read_peak() {
    /usr/bin/time -f '%M' -o "$work/time" "$reader" "$1" >/dev/null 2>&1 || true
    tail -n 1 "$work/time"
  }
  floor=$(read_peak "$work/small.json")
  echo "bench_result_read FILE (the reader alone)"
  printf '%-34s %10s %14s %12s %8s\n' file "file (MB)" "peak RSS (MB)" "over floor" ratio
  for name in small samples warnings; do
    file=$work/$name.json
    awk -v n="$name" -v s="$(stat -c %s "$file")" -v k="$(read_peak "$file")" -v f="$floor" 'BEGIN {
      over = (k - f) * 1024
      ratio = n == "small" ? "-" : sprintf("%.1f", over / s)
      printf "%-34s %10.2f %14.1f %12.1f %8s\n", n, s / 1e6, k / 1024, over / 1e6, ratio }'
  done
fi
# --compare FILE runs the children (the stand-ins above) for the cells the file holds.
for option in --from --compare; do
  floor=$(peak "$option" "$work/small.json")
  echo "test_qvx_cli $option FILE"
  printf '%-34s %10s %14s %12s %8s\n' file "file (MB)" "peak RSS (MB)" "over floor" ratio
  for name in small samples warnings; do
    file=$work/$name.json
    size=$(stat -c %s "$file")
    kib=$(peak "$option" "$file")
    awk -v n="$name" -v s="$size" -v k="$kib" -v f="$floor" 'BEGIN {
      over = (k - f) * 1024
      ratio = n == "small" ? "-" : sprintf("%.1f", over / s)
      printf "%-34s %10.2f %14.1f %12.1f %8s\n", n, s / 1e6, k / 1024, over / 1e6, ratio }'
  done
done
