#!/usr/bin/env bash
# Measures how soon comparisons in rounds answer, and that they answer right, on this
# machine: a benchmark, not a test.
#   alloc:   the allocator comparison of the real children, --max-time 120;
#   same:    identical programs (bench_std.exe copied over bench_fmm.exe), --max-time 120:
#            no cell may be called, every cell should be "same";
#   against: identical builds, --against a copy of the same build, --max-time 120;
#   slow3:   two builds of fixture children doing a fixed amount of arithmetic, the other
#            build's Draw (copy) 256x256 doing 3% less (this build 3% slower there),
#            --against, --max-time 120: found in exactly its two cells;
# each COUNT times quiet, and alloc and same also under ../shared/tools/busy (a build of
# this project beside them, over and over). The summary gives per invocation its exit
# status, cells called, "same" and undecided, wall time and last round line, the median
# wall time of each group, and where the first quiet allocator comparison's child time
# went: child seconds, pairs and look per cell.
# Usage: scripts/measure_stopping_rule.sh [--quiet|--busy] [build-dir] [result-dir] [count]
#        scripts/measure_stopping_rule.sh --summary result-dir
# COUNT (default 3) is the invocations of each group; the identical programs run
# COUNT + 2 times. The build dir must hold bin/test_qvx_cli, bin/bench_std.exe,
# bin/bench_fmm.exe and fixtures/fake_child (the test build does).
set -euo pipefail
cd "$(dirname "$0")/.."

summarize() {
  python3 - "$1" <<'PY'
import glob, json, os, statistics, sys

sys.path.insert(0, "scripts")
from result_layout import kept, invocation, allocator_cells as allocators, build_cells as builds
out = sys.argv[1]

def read(name, suffix, kind=str): return invocation(out, name, suffix, kind)



def directed(verdict):
    return verdict not in ("same", "no clear difference")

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
        called = [f"{' '.join(k)}: {c['verdict']}" for k, c in cells.items() if directed(c["verdict"])]
        same = sum(c["verdict"] == "same" for c in cells.values())
        undecided = sum(c["verdict"] == "no clear difference" for c in cells.values())
        walls.append(read(name, "wall", float) or 0.0)
        print(f'| {name} | {read(name, "status")} | {len(called)} of {len(cells)}{": " if called else ""}'
              f'{"; ".join(called)} | {same} | {undecided} | {walls[-1]:.1f} | {rounds(name)} |')
    print(f"\nMedian wall time: {statistics.median(walls):.1f} s")
    return runs

table("Allocator comparison, real children, --max-time 120, quiet", "alloc-quiet-*", allocators)
table("Allocator comparison, real children, --max-time 120, busy", "alloc-busy-*", allocators)
table("Identical programs as Default and FastMM, --max-time 120, quiet", "same-quiet-*", allocators)
table("Identical programs as Default and FastMM, --max-time 120, busy", "same-busy-*", allocators)
table("Identical builds: --against a copy of the same build, --max-time 120, quiet", "against-quiet-*", builds)
runs = table("Fixture builds, this build's Draw (copy) 256x256 3% slower, --against, --max-time 120, quiet",
             "slow3-quiet-*", builds)
exact = 0
for path in runs:
    called = {k for k, c in builds(json.load(open(path))).items() if directed(c["verdict"])}
    exact += called == {("Default", "Draw (copy)", "256x256"), ("FastMM", "Draw (copy)", "256x256")}
if runs: print(f"\nFound in exactly its two cells, and only there: {exact} of {len(runs)}")

first = sorted(glob.glob(f"{out}/alloc-quiet-*.json"))
if first:
    doc = json.load(open(first[0]))
    seconds, starts = {}, {}
    for cell in doc["cells"]:
        key = (cell["label"], f'{cell["width"]}x{cell["height"]}')
        for run in cell.get("runs", []):
            seconds[key] = seconds.get(key, 0.0) + (run.get("wall_seconds") or 0.0)
            starts[key] = starts.get(key, 0) + 1
    print(f"\n## Where {os.path.basename(first[0])[:-5]}'s time went (child wall seconds, both allocators)\n")
    print("| cell | pairs | look | child s | verdict |")
    print("|---|---|---|---|---|")
    for key, c in allocators(doc).items():
        print(f'| {" ".join(key)} | {starts.get(key, 0) // 2} | {c.get("look", "-")} | {seconds.get(key, 0.0):.1f} | '
              f'{c["verdict"]} |')
    print(f"\nChild seconds in all: {sum(seconds.values()):.1f} of the run's {doc.get('wall_seconds', 0):.1f} s")
PY
}

if [ "${1:-}" = "--summary" ]; then summarize "$2"; exit 0; fi
groups=both
case "${1:-}" in
  --quiet) groups=quiet; shift ;;
  --busy) groups=busy; shift ;;
esac
BUILD=${1:-build/test}
COUNT=${3:-3}
source scripts/measure_lib.sh
measure_setup "$BUILD" "${2:-}" "build the tests first (scripts/test.sh)" bin/test_qvx_cli bin/bench_std.exe bin/bench_fmm.exe fixtures/fake_child
BUSY=$(cd .. && pwd)/shared/tools/busy

# invoke_busy NAME DIR ARGS...: as invoke, with a build of this project running beside it.
invoke_busy() {
  local name=$1 dir=$2
  shift 2
  echo "$name: busy test_qvx_cli $*" >&2
  local start status=0
  start=$(date +%s.%N)
  "$BUSY" "$dir/test_qvx_cli" "$@" --format json --output "$OUT/$name.json" 2>"$OUT/$name.err" || status=$?
  echo "$status" > "$OUT/$name.status"
  # busy waits 20 s for its build to reach the compilers before the command starts.
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a - 20 }' > "$OUT/$name.wall"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$OUT/load.txt" >&2
mkdir -p "$WORK/real" "$WORK/same" "$WORK/copy" "$WORK/fixture" "$WORK/fixture-other"
cp "$BUILD/bin/test_qvx_cli" "$BUILD/bin/bench_std.exe" "$BUILD/bin/bench_fmm.exe" "$WORK/real/"
cp "$BUILD/bin/test_qvx_cli" "$WORK/same/"
cp "$BUILD/bin/bench_std.exe" "$WORK/same/bench_std.exe"
cp "$BUILD/bin/bench_std.exe" "$WORK/same/bench_fmm.exe"
cp "$BUILD/bin/bench_std.exe" "$BUILD/bin/bench_fmm.exe" "$WORK/copy/"
cp "$BUILD/bin/test_qvx_cli" "$WORK/fixture/"
for child in bench_std.exe bench_fmm.exe; do
  cp "$BUILD/fixtures/fake_child" "$WORK/fixture/$child"
  cp "$BUILD/fixtures/fake_child" "$WORK/fixture-other/$child"
  printf 'MATCH --version\nOUT fake 1\\n\nMATCH *\nWORK 4000\n' > "$WORK/fixture/$child.script"
  printf 'MATCH --version\nOUT fake 1\\n\nMATCH /mode=draw /size=256\nWORK 3883\nMATCH *\nWORK 4000\n' \
    > "$WORK/fixture-other/$child.script"
done

if [ "$groups" != busy ]; then
  for i in $(seq "$COUNT"); do invoke "alloc-quiet-$i" "$WORK/real" --max-time 120; done
  for i in $(seq $((COUNT + 2))); do invoke "same-quiet-$i" "$WORK/same" --max-time 120; done
  for i in $(seq "$COUNT"); do invoke "against-quiet-$i" "$WORK/real" --against "$WORK/copy" --max-time 120; done
  for i in $(seq "$COUNT"); do invoke "slow3-quiet-$i" "$WORK/fixture" --against "$WORK/fixture-other" --max-time 120; done
fi
if [ "$groups" != quiet ]; then
  for i in $(seq "$COUNT"); do invoke_busy "alloc-busy-$i" "$WORK/real" --max-time 120; done
  for i in $(seq $((COUNT + 2))); do invoke_busy "same-busy-$i" "$WORK/same" --max-time 120; done
fi

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$OUT/load.txt" >&2
summarize "$OUT"
