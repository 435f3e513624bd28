#!/usr/bin/env bash
# Measures what timing the children by their processor time changes, for the docs:
#   1. the scatter of ln(FastMM/Default) per cell of --plan full, 12 pairs, on both
#      clocks of the same starts (the standard deviation of the pair log ratios);
#   2. identical programs (bench_std.exe copied over bench_fmm.exe), five invocations
#      with --max-time 120: cells called (none expected), cells "same", wall time;
#   3. the allocator comparison of the real children, --max-time 120, three invocations:
#      cells settled and wall time;
#   4. identical builds: --against a copy of the same build, --max-time 120: cells
#      called (none expected) and "same";
#   5. fixture builds doing a fixed amount of arithmetic, the second one 3% more work in
#      Draw (copy) 256x256 (both allocators), --against, --max-time 120: found in exactly
#      those two cells;
#   6. a fixture FastMM that sleeps 20 ms in every batch besides the same work as
#      Default, Draw alpha 256x256 only, --repeat 8, once with --clock cpu (the clocks'
#      disagreement is told) and once with --clock wall (the sleep is called).
# Run it as it is for a quiet machine, and under ../shared/tools/busy for a busy one.
# Usage: scripts/measure_clock.sh [build-dir] [result-dir]
#        scripts/measure_clock.sh --summary result-dir
# The build dir must hold bin/test_qvx_cli, bin/bench_std.exe, bin/bench_fmm.exe and
# fixtures/fake_child (the test build does). About 25 minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

summarize() {
  python3 - "$1" <<'PY'
import glob, json, math, os, statistics, sys

sys.path.insert(0, "scripts")
from result_layout import kept, invocation, allocator_cells as allocators, build_cells as builds
out = sys.argv[1]

def read(name, suffix, kind=str): return invocation(out, name, suffix, kind)

print(open(f"{out}/load.txt").read().strip() if os.path.exists(f"{out}/load.txt") else "")

# 1. Scatter per cell on both clocks.
path = f"{out}/scatter.json"
if os.path.exists(path):
    doc = json.load(open(path))
    by = {}
    for cell in doc["cells"]:
        key = (cell["label"], f'{cell["width"]}x{cell["height"]}')
        for run in cell["runs"]:
            by.setdefault(key, {}).setdefault(cell["allocator"], {})[run["repetition"]] = run
    print("\n## Scatter of ln(FastMM/Default), --plan full, 12 pairs: wall / processor time\n")
    print("| cell | pairs | wall | processor time | mean wall | mean processor time |")
    print("|---|---|---|---|---|---|")
    for key, sides in by.items():
        if "Default" not in sides or "FastMM" not in sides: continue
        wall, cpu = [], []
        for rep, a in sides["Default"].items():
            b = sides["FastMM"].get(rep)
            if not b: continue
            if a.get("seconds_precise") and b.get("seconds_precise"):
                wall.append(math.log(b["seconds_precise"] / a["seconds_precise"]))
            if a.get("processor_seconds") and b.get("processor_seconds"):
                cpu.append(math.log(b["processor_seconds"] / a["processor_seconds"]))
        if len(wall) < 2 or len(cpu) < 2: continue
        print(f"| {key[0]} {key[1]} | {len(wall)} | {100*statistics.stdev(wall):.1f}% | {100*statistics.stdev(cpu):.1f}% | "
              f"{100*statistics.mean(wall):+.2f}% | {100*statistics.mean(cpu):+.2f}% |")
    print(f"\nWall time: {read('scatter', 'wall', float) or 0:.0f} s")

CALLED = ("FastMM faster", "FastMM slower", "faster", "slower")



def table(title, pattern, cells_of):
    runs = sorted(glob.glob(f"{out}/{pattern}.json"))
    if not runs: return []
    print(f"\n## {title}\n")
    print("| invocation | exit | clock | cells called | \"same\" | settled | wall s | answer |")
    print("|---|---|---|---|---|---|---|---|")
    walls = []
    for path in runs:
        name = os.path.basename(path)[:-5]
        doc = json.load(open(path))
        cells = cells_of(doc)
        rule = kept(doc, "against" if cells_of is builds else "allocators").get("rule")
        called = [f"{' '.join(k)} {c['ratio']:.3f} [{c['low']:.3f}, {c['high']:.3f}] {c['verdict']}"
                  for k, c in cells.items() if c["verdict"] in CALLED]
        same = sum(c["verdict"] == "same" for c in cells.values())
        settled = sum(bool(c.get("settled")) for c in cells.values())
        walls.append(read(name, "wall", float) or 0.0)
        print(f'| {name} | {read(name, "status")} | {(rule or {}).get("clock")} | {len(called)} of {len(cells)} '
              f'{"; ".join(called)} | {same} | {settled} | {walls[-1]:.0f} | {doc.get("answer", "")} |')
    print(f"\nMedian wall time: {statistics.median(walls):.0f} s")
    return runs

table("Identical programs as Default and FastMM, --max-time 120", "same-*", allocators)
table("Allocator comparison, real children, --max-time 120", "rounds-*", allocators)
table("Identical builds: --against a copy of the same build, --max-time 120", "against-*", builds)
table("Fixture builds, the second 3% more work in Draw (copy) 256x256, --against, --max-time 120",
      "slower-*", builds)
runs = table("Fixture FastMM sleeping 20 ms a batch, Draw alpha 256x256, --repeat 8", "sleep-*", allocators)
for path in runs:
    for c in allocators(json.load(open(path))).values():
        print(f'{os.path.basename(path)}: ratio {c["ratio"]:.3f}, verdict {c["verdict"]}, wall ratio {c.get("wall_ratio")}')
PY
}

if [ "${1:-}" = "--summary" ]; then summarize "$2"; exit 0; fi

BUILD=${1:-build/test}
source scripts/measure_lib.sh
measure_setup "$BUILD" "${2:-}" "build the tests first (scripts/test.sh)" bin/test_qvx_cli bin/bench_std.exe bin/bench_fmm.exe fixtures/fake_child

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$OUT/load.txt" >&2

mkdir -p "$WORK/real" "$WORK/copy" "$WORK/same"
for dir in real copy; do
  cp "$BUILD/bin/test_qvx_cli" "$BUILD/bin/bench_std.exe" "$BUILD/bin/bench_fmm.exe" "$WORK/$dir/"
done
cp "$BUILD/bin/test_qvx_cli" "$WORK/same/"
cp "$BUILD/bin/bench_std.exe" "$WORK/same/bench_std.exe"
cp "$BUILD/bin/bench_std.exe" "$WORK/same/bench_fmm.exe"

invoke scatter "$WORK/real" --plan full --repeat 12
for i in 1 2 3 4 5; do invoke "same-$i" "$WORK/same" --max-time 120; done
for i in 1 2 3; do invoke "rounds-$i" "$WORK/real" --max-time 120; done
invoke against-1 "$WORK/real" --against "$WORK/copy" --max-time 120

for dir in base slower; do
  mkdir -p "$WORK/$dir"
  cp "$BUILD/bin/test_qvx_cli" "$WORK/$dir/"
  for child in bench_std.exe bench_fmm.exe; do cp "$BUILD/fixtures/fake_child" "$WORK/$dir/$child"; done
done
for child in bench_std.exe bench_fmm.exe; do
  printf 'WORK 4000\n' > "$WORK/base/$child.script"
  printf 'MATCH /mode=draw /size=256\nWORK 4120\nMATCH *\nWORK 4000\n' > "$WORK/slower/$child.script"
done
invoke slower-1 "$WORK/slower" --against "$WORK/base" --max-time 120

mkdir -p "$WORK/sleep"
cp "$BUILD/bin/test_qvx_cli" "$WORK/sleep/"
for child in bench_std.exe bench_fmm.exe; do cp "$BUILD/fixtures/fake_child" "$WORK/sleep/$child"; done
printf 'WORK 4000\n' > "$WORK/sleep/bench_std.exe.script"
printf 'WORK 4000 20\n' > "$WORK/sleep/bench_fmm.exe.script"
invoke sleep-cpu "$WORK/sleep" --filter 'Draw alpha,256x256' --repeat 8 --clock cpu
invoke sleep-wall "$WORK/sleep" --filter 'Draw alpha,256x256' --repeat 8 --clock wall

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$OUT/load.txt" >&2
summarize "$OUT"
