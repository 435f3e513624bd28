#!/usr/bin/env bash
# The 20,000-cell redraw: a saved run of 1,250 picture sizes, both allocators and the
# eight modes (one start each) with its comparison against a saved run of the same
# cells, drawn again by `test_qvx_cli --from` as the plain table and as the HTML page.
# Shows the in-process benchmark (read, summarize, draw; bench_summary's BM_Redraw)
# and, for the runner itself, processor time and peak memory as GNU time reports them.
#   scripts/measure_redraw.sh [build-dir]     (default build/release, else build/test)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-}
if [[ -z $build ]]; then
  build=build/release
  [[ -x $build/bin/bench_summary ]] || build=build/test
fi
for program in test_qvx_cli bench_summary; do
  [[ -x $build/bin/$program ]] || { echo "no $build/bin/$program: build with the benchmarks first" >&2; exit 2; }
done
[[ -x /usr/bin/time ]] || { echo "GNU time (/usr/bin/time) is needed: apt-get install time" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QVX_LARGE_RUN=$work/large.json "$build/bin/bench_summary" --benchmark_filter=BM_Redraw
echo "large.json: $(stat -c %s "$work/large.json") bytes"
for format in table html; do
  /usr/bin/time -f "--from, $format: %U s user + %S s system, %e s wall, %M KB peak" \
    "$build/bin/test_qvx_cli" --from "$work/large.json" --format "$format" -o "$work/out.$format"
done
