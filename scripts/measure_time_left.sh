#!/usr/bin/env bash
# How good the progress lines' time left is: one run of the real children with
# --repeat K, each progress line stamped when it arrives; for every line from a quarter
# of the run on, the estimate it printed over the time the rest of the run really took.
#   scripts/measure_time_left.sh [repeat] [build-dir]   (default 5, build/release, else build/test)
set -euo pipefail
cd "$(dirname "$0")/.."

repeat=${1:-5}
build=${2:-}
if [[ -z $build ]]; then
  build=build/release
  [[ -x $build/bin/test_qvx_cli ]] || build=build/test
fi
cli=$build/bin/test_qvx_cli
[[ -x $cli ]] || { echo "no $cli: build the programs first" >&2; exit 2; }

stamps=$(mktemp)
trap 'rm -f "$stamps"' EXIT
# Progress goes to standard error, a plain line per start when it is not a terminal.
"$cli" --repeat "$repeat" 2>&1 >/dev/null | while IFS= read -r line; do
  printf '%s\t%s\n' "$(date +%s.%N)" "$line"
done >"$stamps"
end=$(date +%s.%N)

awk -F'\t' -v end="$end" '
  $2 ~ /^\[[0-9]+\/[0-9]+\]/ {
    split($2, a, /[\[\/\]]/); index_ = a[2]; count = a[3]
    left = -1
    if (match($2, /about [0-9.]+ s left/)) { t = substr($2, RSTART + 6, RLENGTH - 6); sub(/ s left/, "", t); left = t + 0 }
    n++; at[n] = $1; idx[n] = index_; est[n] = left
  }
  END {
    printf "%-8s %12s %12s %8s\n", "start", "estimate s", "real rest s", "ratio"
    worst = 1; shown = 0
    for (i = 1; i <= n; i++) {
      if (idx[i] < count / 4 || est[i] < 0) continue
      rest = end - at[i]
      ratio = rest > 0 ? est[i] / rest : 0
      if (ratio > 0 && (ratio < 1 ? 1 / ratio : ratio) > (worst < 1 ? 1 / worst : worst)) worst = ratio
      if (i % int(n / 16 + 1) == 0) printf "%-8s %12.1f %12.1f %8.2f\n", idx[i] "/" count, est[i], rest, ratio
      shown++
    }
    printf "lines judged: %d; worst estimate / real rest: %.2f\n", shown, worst
  }' "$stamps"
