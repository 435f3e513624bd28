#!/usr/bin/env bash
# Runs bench_kernels once per pixman tier (pixman picks its implementation once per
# process from PIXMAN_DISABLE) and prints, per picture size, the median Mpix/s of each
# of our kernels beside pixman's equivalent and memset/memcpy, with their ratios, then
# the blends in cycles per pixel at 256x256.
# Every process runs pinned to the same processor: the two processors of a machine may
# differ in memory speed by up to 2x, which would swamp the ratios. Repetitions of the
# benchmarks are interleaved at random, so that a burst of other load on the machine
# does not fall on one kernel alone.
# Usage: scripts/bench_kernels.sh [--cpu N] [build-dir] [repetitions]
#   --cpu N      processor to pin every run to (default 0)
#   build-dir    a build holding bin/bench_kernels (default: build/release, else build/test)
#   repetitions  runs of each benchmark, medians are reported (default 9)
set -euo pipefail

CPU=0
POSITIONAL=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cpu | -c)
      [ $# -ge 2 ] || { echo "$1 needs a processor number" >&2; exit 2; }
      CPU=$2
      shift 2
      ;;
    --cpu=*) CPU=${1#--cpu=}; shift ;;
    -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1 (try --help)" >&2; exit 2 ;;
    *) POSITIONAL+=("$1"); shift ;;
  esac
done
[ ${#POSITIONAL[@]} -le 2 ] || { echo "too many arguments (try --help)" >&2; exit 2; }
[[ "$CPU" =~ ^[0-9]+$ ]] || { echo "--cpu takes a processor number, not '$CPU'" >&2; exit 2; }

BUILD_DIR=${POSITIONAL[0]:-}
if [ -z "$BUILD_DIR" ]; then
  BUILD_DIR=build/release
  [ -x "$BUILD_DIR/bin/bench_kernels" ] || [ ! -x build/test/bin/bench_kernels ] || BUILD_DIR=build/test
fi
REPS=${POSITIONAL[1]:-9}
BIN="$BUILD_DIR/bin/bench_kernels"
[ -x "$BIN" ] || { echo "no $BIN; build the target bench_kernels first" >&2; exit 1; }
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

# tier name, PIXMAN_DISABLE value, benchmark filter
run_tier() {
  # pixman announces disabled tiers on standard output before main; only the
  # --benchmark_out file is read.
  env ${2:+PIXMAN_DISABLE="$2"} taskset -c "$CPU" "$BIN" --benchmark_filter="$3" \
    --benchmark_repetitions="$REPS" --benchmark_enable_random_interleaving=true ${BENCH_EXTRA:-} --benchmark_report_aggregates_only=true \
    --benchmark_out="$OUT/$1.csv" --benchmark_out_format=csv >/dev/null
}

run_tier default "" '^(FillSSE|FillAVX2|Draw|DrawAlphaMMX|DrawAlphaSSE2|DrawAlphaAVX2|PixmanFill|PixmanBlt|Memset|Memcpy|PixmanOver|ChildAlphaAVX2|ChildPixmanOver)/'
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

echo "Pinned to processor $CPU; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for size in 256/256 800/600; do
  echo
  echo "Size ${size/\//x}: median Mpix/s over $REPS repetitions"
  printf '| %-14s | %-30s | %8s | %8s | %6s |\n' "our kernel" "reference (pixman tier)" "ours" "ref" "ratio"
  printf '|%s|%s|%s|%s|%s|\n' "----------------" "--------------------------------" "----------" "----------" "--------"
  row() { # our name, tier, reference name, reference label
    local ours ref
    ours=$(median "$2" "$1" "$size"); ref=$(median "$2" "$3" "$size")
    printf '| %-14s | %-30s | %8s | %8s | %6s |\n' "$1" "$4" "$ours" "$ref" "$(ratio "$ours" "$ref")"
  }
  row FillSSE default PixmanFill "pixman_fill (default)"
  row FillSSE default Memset "memset"
  row FillAVX2 default Memset "memset"
  row FillMMX mmx PixmanFill "pixman_fill (sse2 ssse3 off)"
  row Draw default PixmanBlt "pixman_blt (default)"
  row Draw default Memcpy "memcpy"
  row DrawAlphaAVX2 default PixmanOver "OVER (default)"
  row DrawAlphaSSE2 default PixmanOver "OVER (default)"
  row DrawAlphaMMX mmx PixmanOver "OVER (sse2 ssse3 off)"
  row DrawAlpha c PixmanOver "OVER (mmx sse2 ssse3 off)"
  row DrawAlphaMMX default PixmanOver "OVER (default), for scale"
  row ChildAlphaAVX2 default ChildPixmanOver "child workload, OVER (default)"
done

# No hardware cycle counter may be readable (perf stat shows none in a virtual
# machine): cycles here are those of the nominal clock in /proc/cpuinfo, which is the
# time-stamp counter's rate, so they count time, not the core's actual clock ticks.
MHZ=$(awk -F: -v cpu="$CPU" '$1 ~ /^processor/ { p = $2 + 0 } $1 ~ /^cpu MHz/ && p == cpu { printf "%.0f", $2; exit }' /proc/cpuinfo)
echo
echo "Blends at 256x256 in cycles per pixel of the nominal ${MHZ:-?} MHz clock (MHz / Mpix/s)"
cycles() { # tier, name, label
  local mpix
  mpix=$(median "$1" "$2" 256/256)
  printf '| %-30s | %8s Mpix/s | %5s cycles/px |\n' "$3" "$mpix" \
    "$(awk -v m="$MHZ" -v p="$mpix" 'BEGIN { if (m + 0 > 0 && p + 0 > 0) printf "%.2f", m / p; else printf "n/a" }')"
}
cycles default DrawAlphaAVX2 "DrawAlphaAVX2"
cycles default DrawAlphaSSE2 "DrawAlphaSSE2"
cycles mmx DrawAlphaMMX "DrawAlphaMMX"
cycles c DrawAlpha "DrawAlpha"
cycles default PixmanOver "pixman OVER (default)"
