#!/usr/bin/env bash
# Measures the comparison with a saved run across time, on this machine's real children:
#   1. the same build against its own JSON saved at least a minute earlier, five tries:
#      exit status, cells called faster or slower, and the drift and threshold the
#      comparison printed; and the same files compared again with steady references and
#      the whole processor for every start in place of what was measured, which is what
#      the comparison calls without the guard;
#   2. the cost of the reference workloads: the wall time of a default run of this build
#      and of the build just before the references were added (built into
#      build/before-references from that commit's sources), alternating, eight each.
# Usage: scripts/measure_drift.sh [build-dir] [result-dir]
#        scripts/measure_drift.sh --summary result-dir
# The build dir must hold bin/test_qvx_cli, bin/bench_std.exe and bin/bench_fmm.exe. The
# JSON of every invocation is kept in result-dir (default: a temporary directory, removed
# at the end).
set -euo pipefail
cd "$(dirname "$0")/.."

summarize() {
  python3 - "$1" <<'PY'
import glob, json, os, statistics, sys

sys.path.insert(0, "scripts")
from result_layout import kept
out = sys.argv[1]

def status(name):
    return int(open(f"{out}/{name}.status").read())

def wall(name):
    return float(open(f"{out}/{name}.wall").read())

def unguarded(name):
    other = name.replace("try", "unguarded")
    try:
        cells = kept(json.load(open(f"{out}/{other}.json")), "baseline")["cells"]
    except OSError:
        return "-"
    return f'{status(other)}, {sum(c["verdict"] in ("faster", "slower") for c in cells)} of {len(cells)}'

print("## The same build against its own JSON saved earlier\n")
saved = json.load(open(f"{out}/saved.json"))
print(f'saved at {saved["time"]}, load {saved["machine"]["load_average_start"]:.2f}\n')
print("| try | minutes after the save | exit | cells called | measures this run/saved (spread now, saved) | moved | threshold or why none | cell ratios | without the guard: exit, cells called |")
print("|---|---|---|---|---|---|---|---|---|")
for path in sorted(glob.glob(f"{out}/try-*.json")):
    name = os.path.basename(path)[:-5]
    doc = json.load(open(path))
    base = kept(doc, "baseline")
    drift = base["drift"]
    called = [f'{c["allocator"]} {c["label"]} {c["size"]} {c["ratio"]:.2f} {c["verdict"]}'
              for c in base["cells"] if c["verdict"] in ("faster", "slower")]
    refs = "; ".join(f'{r["name"]} {r["ratio"]:.2f} ({100 * r["spread"]:.0f}%, {100 * r["baseline_spread"]:.0f}%)'
                     for r in drift["measures"])
    ratios = [c["ratio"] for c in base["cells"]]
    verdict = (f'{100 * drift["threshold"]:.1f}%' if drift["state"] == "judged" else drift["state"])
    minutes = float(open(f"{out}/{name}.after").read()) / 60
    moved = f'{100 * drift["moved"]:.1f}%' if drift["moved"] is not None else "-"
    print(f'| {name} | {minutes:.1f} | {status(name)} | {len(called)} of {len(base["cells"])} {"; ".join(called)} | '
          f'{refs} | {moved} | {verdict} | {min(ratios):.2f}-{max(ratios):.2f} | {unguarded(name)} |')

costs = sorted(glob.glob(f"{out}/with-*.wall"))
if costs:
    print("\n## Cost of the reference workloads: wall time of a default run\n")
    with_refs = [wall(os.path.basename(p)[:-5]) for p in costs]
    without = [wall(os.path.basename(p)[:-5]) for p in sorted(glob.glob(f"{out}/without-*.wall"))]
    print(f'with the references: {", ".join(f"{w:.2f}" for w in with_refs)} s; median {statistics.median(with_refs):.2f} s')
    print(f'before them: {", ".join(f"{w:.2f}" for w in without)} s; median {statistics.median(without):.2f} s')
    print(f'ratio of the medians: {statistics.median(with_refs) / statistics.median(without):.3f}')
    measured = []
    for p in sorted(glob.glob(f"{out}/with-*.json")):
        doc = json.load(open(p))
        measured.append(sum(sum(w["seconds"]) for w in doc["references"]["workloads"]) * 3)
    print(f'time inside the reference measurements (3 times the best tries): median {1000 * statistics.median(measured):.0f} ms per run')
PY
}

if [ "${1:-}" = "--summary" ]; then summarize "$2"; exit 0; fi

BUILD=${1:-build/test}
source scripts/measure_lib.sh
measure_setup "$BUILD" "${2:-}" "build the programs first (scripts/test.sh)" bin/test_qvx_cli bin/bench_std.exe bin/bench_fmm.exe

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$OUT/load.txt" >&2
mkdir -p "$WORK/real"
cp "$BUILD/bin/test_qvx_cli" "$BUILD/bin/bench_std.exe" "$BUILD/bin/bench_fmm.exe" "$WORK/real/"

invoke saved "$WORK/real"
SAVED_AT=$(date +%s)
sleep 60
for i in 1 2 3 4 5; do
  echo $(( $(date +%s) - SAVED_AT )) > "$OUT/try-$i.after"
  invoke "try-$i" "$WORK/real" --compare "$OUT/saved.json"
done

# The same files with every reference replaced by one steady time and every start given
# the whole processor, which leaves the guard nothing to widen: what the comparison would
# call without it. No child starts.
steady() {
  python3 - "$1" "$2" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
doc.pop("baseline", None)
doc["comparisons"] = [c for c in doc.get("comparisons", []) if c["kind"] != "baseline"]
doc["references"] = {"version": doc["references"]["version"], "method": "steady",
                     "workloads": [{"name": w["name"], "seconds": [0.001] * len(w["seconds"])}
                                   for w in doc["references"]["workloads"]]}
for cell in doc["cells"]:
    for run in cell["runs"]:
        run["cpu_user_seconds"], run["cpu_system_seconds"] = run["wall_seconds"], 0.0
json.dump(doc, open(sys.argv[2], "w"))
PY
}
steady "$OUT/saved.json" "$WORK/saved-steady.json"
for i in 1 2 3 4 5; do
  steady "$OUT/try-$i.json" "$WORK/try-steady.json"
  invoke "unguarded-$i" "$WORK/real" --from "$WORK/try-steady.json" --compare "$WORK/saved-steady.json"
done

# The build before the references, from that commit's sources.
ADDED=$(git log --format=%H --diff-filter=A -1 -- run/reference_work.cpp)
if [ -n "$ADDED" ]; then
  BEFORE=build/before-references
  if [ ! -x "$BEFORE/bin/test_qvx_cli" ]; then
    rm -rf "$BEFORE/src"
    mkdir -p "$BEFORE/src"
    git archive "$ADDED^" | tar -x -C "$BEFORE/src"
    LAUNCHER=()
    if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
    cmake -S "$BEFORE/src" -B "$BEFORE" -DQVX_BUILD_TESTS=OFF -DQVX_BUILD_BENCHMARKS=OFF -DQVX_BUILD_GUI=OFF \
      "${LAUNCHER[@]}" >/dev/null
    cmake --build "$BEFORE" -j2 --target test_qvx_cli >/dev/null
  fi
  mkdir -p "$WORK/before"
  cp "$BEFORE/bin/test_qvx_cli" "$WORK/before/"
  cp "$BUILD/bin/bench_std.exe" "$BUILD/bin/bench_fmm.exe" "$WORK/before/"
  for i in 1 2 3 4 5 6 7 8; do
    invoke "without-$i" "$WORK/before"
    invoke "with-$i" "$WORK/real"
  done
fi

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$OUT/load.txt" >&2
summarize "$OUT"
