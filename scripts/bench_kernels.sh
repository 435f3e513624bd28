#!/usr/bin/env bash
# Runs bench_kernels once per pixman tier (pixman picks its implementation once per
# process from PIXMAN_DISABLE) and prints, per picture size, the median Mpix/s of each
# of our kernels beside pixman's equivalent and memset/memcpy, with their ratios.
# Repetitions of the benchmarks are interleaved at random, so that a burst of other
# load on the machine does not fall on one kernel alone.
# Usage: scripts/bench_kernels.sh [build-dir] [repetitions]
set -euo pipefail

BUILD_DIR=${1:-build}
REPS=${2:-9}
BIN="$BUILD_DIR/bin/bench_kernels"
[ -x "$BIN" ] || { echo "no $BIN; build the target bench_kernels first" >&2; exit 1; }
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

# tier name, PIXMAN_DISABLE value, benchmark filter
run_tier() {
  # pixman announces disabled tiers on standard output before main; only the
  # --benchmark_out file is read.
  env ${2:+PIXMAN_DISABLE="$2"} "$BIN" --benchmark_filter="$3" \
    --benchmark_repetitions="$REPS" --benchmark_enable_random_interleaving=true ${BENCH_EXTRA:-} --benchmark_report_aggregates_only=true \
    --benchmark_out="$OUT/$1.csv" --benchmark_out_format=csv >/dev/null
}

run_tier default "" '^(FillSSE|Draw|DrawAlphaMMX|PixmanFill|PixmanBlt|Memset|Memcpy|PixmanOver)/'
run_tier mmx "sse2 ssse3" '^(FillMMX|DrawAlphaMMX|PixmanFill|PixmanOver)/'
run_tier c "mmx sse2 ssse3" '^(DrawAlpha|PixmanOver)/'

# Median Mpix/s of one benchmark in one tier's CSV.
median() {
  awk -F, -v want="\"$2/$3_median\"" '
    $1 == "name" { for (i = 1; i <= NF; i++) if ($i ~ /Mpix\/s/) col = i; next }
    $1 == want { printf "%.0f", $col; found = 1 }
    END { if (!found) printf "n/a" }' "$OUT/$1.csv"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else printf "n/a" }'; }

for size in 256/256 800/600; do
  echo
  echo "Size ${size/\//x}: median Mpix/s over $REPS repetitions"
  printf '| %-13s | %-30s | %8s | %8s | %6s |\n' "our kernel" "reference (pixman tier)" "ours" "ref" "ratio"
  printf '|%s|%s|%s|%s|%s|\n' "---------------" "--------------------------------" "----------" "----------" "--------"
  row() { # our name, tier, reference name, reference label
    local ours ref
    ours=$(median "$2" "$1" "$size"); ref=$(median "$2" "$3" "$size")
    printf '| %-13s | %-30s | %8s | %8s | %6s |\n' "$1" "$4" "$ours" "$ref" "$(ratio "$ours" "$ref")"
  }
  row FillSSE default PixmanFill "pixman_fill (default)"
  row FillSSE default Memset "memset"
  row FillMMX mmx PixmanFill "pixman_fill (sse2 ssse3 off)"
  row Draw default PixmanBlt "pixman_blt (default)"
  row Draw default Memcpy "memcpy"
  row DrawAlphaMMX mmx PixmanOver "OVER (sse2 ssse3 off)"
  row DrawAlpha c PixmanOver "OVER (mmx sse2 ssse3 off)"
  row DrawAlphaMMX default PixmanOver "OVER (default), for scale"
done
