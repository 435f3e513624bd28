#!/usr/bin/env bash
# Measures the comparisons in rounds (--max-time) on this machine, for the docs:
#   1. the allocator comparison of the real children with --max-time 120 beside the
#      fixed --repeat 5, three invocations each: cells called, "same" and undecided,
#      and the median wall time of each;
#   2. identical programs: bench_std.exe copied over bench_fmm.exe, five invocations
#      with --max-time 120: cells called (it should call none) and cells "same";
#   3. identical builds: --against a copy of the same build with --max-time 180, three
#      invocations: exit status, cells called (none expected) and cells "same";
#   4. fixture children doing a fixed amount of arithmetic, FastMM given 3% more work
#      in Draw (copy) 256x256 and 6% less in Draw alpha 800x600, three invocations with
#      --max-time 120: both found, in the right direction, and the time it took.
# Usage: scripts/measure_adaptive.sh [build-dir] [result-dir]
#        scripts/measure_adaptive.sh --summary result-dir
# The build dir must hold bin/test_qvx_cli, bin/bench_std.exe, bin/bench_fmm.exe and
# fixtures/fake_child (the test build does). Every invocation's JSON, standard error
# (with its round lines), exit status and wall time are kept in result-dir (default: a
# temporary directory, removed at the end). The whole takes about an hour.
set -euo pipefail
cd "$(dirname "$0")/.."

summarize() {
  python3 - "$1" <<'PY'
import glob, json, os, statistics, sys

sys.path.insert(0, "scripts")
from result_layout import kept, invocation, allocator_cells as allocators, build_cells as builds
out = sys.argv[1]

def read(name, suffix, kind=str): return invocation(out, name, suffix, kind)



def show(c):
    return f'{c["ratio"]:.3f} [{c["low"]:.3f}, {c["high"]:.3f}] {c["verdict"]}'

CALLED = ("FastMM faster", "FastMM slower", "faster", "slower")

def rounds(name):
    lines = [l for l in (read(name, "err") or "").splitlines() if l.startswith("Round ")]
    return lines[-1] if lines else "(no round line)"

def table(title, pattern, cells_of):
    runs = sorted(glob.glob(f"{out}/{pattern}.json"))
    if not runs: return []
    print(f"\n## {title}\n")
    print("| invocation | exit | cells called | \"same\" | undecided | wall s | last round |")
    print("|---|---|---|---|---|---|---|")
    walls = []
    for path in runs:
        name = os.path.basename(path)[:-5]
        cells = cells_of(json.load(open(path)))
        called = [f"{' '.join(k)}: {show(c)}" for k, c in cells.items() if c["verdict"] in CALLED]
        same = sum(c["verdict"] == "same" for c in cells.values())
        undecided = len(cells) - len(called) - same
        walls.append(read(name, "wall", float) or 0.0)
        print(f'| {name} | {read(name, "status")} | {len(called)} of {len(cells)} {"; ".join(called)} | {same} | '
              f'{undecided} | {walls[-1]:.1f} | {rounds(name)} |')
    print(f"\nMedian wall time: {statistics.median(walls):.1f} s")
    return runs

table("Allocator comparison, real children, --max-time 120", "rounds-*", allocators)
table("Allocator comparison, real children, --repeat 5", "fixed-*", allocators)
table("Identical programs as Default and FastMM, --max-time 120", "same-*", allocators)
table("Identical builds: --against a copy of the same build, --max-time 180", "against-*", builds)
runs = table("Fixture children, FastMM +3% work in Draw (copy) 256x256, -6% in Draw alpha 800x600, --max-time 120",
             "fixture-*", allocators)
found = 0
for path in runs:
    cells = allocators(json.load(open(path)))
    found += cells[("Draw (copy)", "256x256")]["verdict"] == "FastMM slower" and \
             cells[("Draw alpha", "800x600")]["verdict"] == "FastMM faster"
if runs: print(f"\nBoth differences found in the right direction: {found} of {len(runs)}")
PY
}

if [ "${1:-}" = "--summary" ]; then summarize "$2"; exit 0; fi

BUILD=${1:-build/test}
source scripts/measure_lib.sh
measure_setup "$BUILD" "${2:-}" "build the tests first (scripts/test.sh)" bin/test_qvx_cli bin/bench_std.exe bin/bench_fmm.exe fixtures/fake_child

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$OUT/load.txt" >&2

mkdir -p "$WORK/real"
cp "$BUILD/bin/test_qvx_cli" "$BUILD/bin/bench_std.exe" "$BUILD/bin/bench_fmm.exe" "$WORK/real/"
for i in 1 2 3; do
  invoke "rounds-$i" "$WORK/real" --max-time 120
  invoke "fixed-$i" "$WORK/real" --repeat 5
done

mkdir -p "$WORK/same"
cp "$BUILD/bin/test_qvx_cli" "$WORK/same/"
cp "$BUILD/bin/bench_std.exe" "$WORK/same/bench_std.exe"
cp "$BUILD/bin/bench_std.exe" "$WORK/same/bench_fmm.exe"
for i in 1 2 3 4 5; do invoke "same-$i" "$WORK/same" --max-time 120; done

mkdir -p "$WORK/copy"
cp "$BUILD/bin/bench_std.exe" "$BUILD/bin/bench_fmm.exe" "$WORK/copy/"
for i in 1 2 3; do invoke "against-$i" "$WORK/real" --against "$WORK/copy" --max-time 180; done

mkdir -p "$WORK/fixture"
cp "$BUILD/bin/test_qvx_cli" "$WORK/fixture/"
for child in bench_std.exe bench_fmm.exe; do cp "$BUILD/fixtures/fake_child" "$WORK/fixture/$child"; done
printf 'WORK 4000\n' > "$WORK/fixture/bench_std.exe.script"
printf 'MATCH /mode=draw /size=256\nWORK 4120\nMATCH /mode=alpha /size=800\nWORK 3760\nMATCH *\nWORK 4000\n' \
  > "$WORK/fixture/bench_fmm.exe.script"
for i in 1 2 3; do invoke "fixture-$i" "$WORK/fixture" --max-time 120; done

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$OUT/load.txt" >&2
summarize "$OUT"
