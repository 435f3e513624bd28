#!/usr/bin/env bash
# Measures, in one run, how far the figures of test_qvx_cli can be trusted:
#   1. the allocator verdict's power and false alarms, on fixture children that do a
#      fixed amount of arithmetic (FastMM given 6% more work in one cell, 6% less in
#      another, equal work elsewhere), three invocations of --repeat 5;
#   2. the real children, three invocations of --repeat 5: each cell's ratio, interval
#      and verdict, and the spread of each cell's sec between the invocations;
#   3. the spread of sec over 8 whole default runs, built from BEFORE (unpinned, one
#      timing per child) and from the working tree (pinned, batched timing);
#   4. the wall time of one default run, before and after.
# Usage: scripts/measure_figures.sh [build-dir] [before-revision]
# The build dir must hold test_qvx_cli, the two children and fixtures/fake_child (the
# test build does). BEFORE's programs are built into build/before.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/test}
BEFORE_REV=${2:-331b112}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"; git worktree remove --force "$OUT/src" 2>/dev/null || true' EXIT

for f in bin/test_qvx_cli bin/bench_std.exe bin/bench_fmm.exe fixtures/fake_child; do
  [ -x "$BUILD/$f" ] || { echo "no $BUILD/$f: build the tests first (scripts/test.sh)" >&2; exit 1; }
done

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

# --- BEFORE's programs -------------------------------------------------------------
if [ ! -x build/before/bin/test_qvx_cli ]; then
  echo "building $BEFORE_REV into build/before ..." >&2
  git worktree add --detach "$OUT/src" "$BEFORE_REV" >/dev/null 2>&1
  cmake -S "$OUT/src" -B build/before -DCMAKE_BUILD_TYPE=Release -DQVX_BUILD_TESTS=OFF -DQVX_BUILD_GUI=OFF >/dev/null
  cmake --build build/before -j"$(nproc)" --target test_qvx_cli bench_std bench_fmm >/dev/null
fi

# --- 1. verdict power on steady fixture children ----------------------------------
mkdir -p "$OUT/fixture"
cp "$BUILD/bin/test_qvx_cli" "$OUT/fixture/"
for child in bench_std.exe bench_fmm.exe; do cp "$BUILD/fixtures/fake_child" "$OUT/fixture/$child"; done
printf 'WORK 4000\n' > "$OUT/fixture/bench_std.exe.script"
printf 'MATCH /mode=draw /size=256\nWORK 4240\nMATCH /mode=alpha /size=800\nWORK 3760\nMATCH *\nWORK 4000\n' \
  > "$OUT/fixture/bench_fmm.exe.script"
for i in 1 2 3; do
  "$OUT/fixture/test_qvx_cli" --repeat 5 --format json --output "$OUT/fixture-$i.json" 2>/dev/null || true
done

# --- 2. the real children ---------------------------------------------------------
for i in 1 2 3; do
  "$BUILD/bin/test_qvx_cli" --repeat 5 --format json --output "$OUT/real-$i.json" 2>/dev/null || true
done

# --- 3 and 4. eight whole default runs, before and after ----------------------------
for side in before after; do
  dir=$([ $side = before ] && echo build/before/bin || echo "$BUILD/bin")
  for i in $(seq 1 8); do
    start=$(date +%s.%N)
    if [ $side = before ]; then
      "$dir/test_qvx_cli" > "$OUT/$side-$i.txt" 2>/dev/null || true
    else
      "$dir/test_qvx_cli" --format json --output "$OUT/$side-$i.json" 2>/dev/null || true
    fi
    awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }' >> "$OUT/$side-wall.txt"
  done
done

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
python3 - "$OUT" <<'PY'
import json, statistics, sys, glob, os

sys.path.insert(0, "scripts")
from result_layout import kept
out = sys.argv[1]

def cells(doc):
    return {(c["allocator"], c["label"], f'{c["width"]}x{c["height"]}'): [r["seconds"] for r in c["runs"] if r["seconds"] is not None]
            for c in doc["cells"]}

def cv(values):
    return statistics.stdev(values) / statistics.mean(values) if len(values) > 1 else 0.0

print("## 1. Verdict power: fixture children, fixed arithmetic, --repeat 5\n")
print("| invocation | Draw (copy) 256x256 (FastMM +6% work) | Draw alpha 800x600 (FastMM -6%) | equal cells flagged |")
print("|---|---|---|---|")
for i in (1, 2, 3):
    doc = json.load(open(f"{out}/fixture-{i}.json"))
    comp = {(c["label"], c["size"]): c for c in kept(doc, "allocators")["cells"]}
    more, less = comp[("Draw (copy)", "256x256")], comp[("Draw alpha", "800x600")]
    flagged = [k for k, c in comp.items() if k not in (("Draw (copy)", "256x256"), ("Draw alpha", "800x600")) and c["verdict"] != "no clear difference"]
    f = lambda c: f'{c["ratio"]:.3f} [{c["low"]:.3f}, {c["high"]:.3f}] {c["verdict"]}'
    print(f"| {i} | {f(more)} | {f(less)} | {len(flagged)} of {len(comp) - 2} {flagged if flagged else ''} |")

print("\n## 2. Real children, three invocations of --repeat 5\n")
docs = [json.load(open(f"{out}/real-{i}.json")) for i in (1, 2, 3)]
print("| cell | " + " | ".join(f"invocation {i}: ratio [95% interval] verdict" for i in (1, 2, 3)) + " | within ±3% |")
print("|---|---|---|---|---|")
within = [0, 0, 0]
keys = [(c["label"], c["size"]) for c in kept(docs[0], "allocators")["cells"]]
for key in keys:
    row = []
    verdicts = set()
    for n, doc in enumerate(docs):
        c = {(x["label"], x["size"]): x for x in kept(doc, "allocators")["cells"]}[key]
        row.append(f'{c["ratio"]:.3f} [{c["low"]:.3f}, {c["high"]:.3f}] {c["verdict"]}')
        verdicts.add(c["verdict"])
        if c["low"] >= 0.97 * c["ratio"] and c["high"] <= 1.03 * c["ratio"]:
            within[n] += 1
    flip = "FLIP" if {"FastMM faster", "FastMM slower"} <= verdicts else ""
    print(f"| {key[0]} {key[1]} | " + " | ".join(row) + f" | {flip} |")
print(f"\nCells whose interval lies within ±3% of the ratio: {within[0]}, {within[1]}, {within[2]} of {len(keys)}")
spreads = []
print("\n| cell | median sec per invocation | spread between invocations (CV) |")
print("|---|---|---|")
for key in cells(docs[0]):
    medians = [statistics.median(cells(d)[key]) for d in docs]
    spreads.append(cv(medians))
    print(f"| {key[0]} {key[1]} {key[2]} | " + ", ".join(f"{m:.4f}" for m in medians) + f" | {cv(medians)*100:.1f}% |")
print(f"\nMedian over cells of the spread between invocations: {statistics.median(spreads)*100:.2f}%")

print("\n## 3. Spread of sec over 8 whole default runs\n")
def table_seconds(path):
    result, test = {}, None
    for line in open(path):
        parts = [p.strip() for p in line.strip().strip("|").split("|")]
        if len(parts) == 1 and parts[0].startswith("Test "):
            alloc = "Default" if "Default" in parts[0] else "FastMM"
            test = (alloc, parts[0].split(", ")[2])
        elif len(parts) == 4 and test and parts[0] not in ("Test name",):
            result[(test[0], parts[0], test[1])] = float(parts[1])
    return result
before = [table_seconds(p) for p in sorted(glob.glob(f"{out}/before-*.txt"))]
after = [cells(json.load(open(p))) for p in sorted(glob.glob(f"{out}/after-*.json"))]
print("| cell | before (unpinned, one timing) | after (pinned, batched) |")
print("|---|---|---|")
bs, as_ = [], []
for key in after[0]:
    b = [r[key] for r in before if key in r]
    a = [r[key][0] for r in after if r.get(key)]
    bs.append(cv(b)); as_.append(cv(a))
    print(f"| {key[0]} {key[1]} {key[2]} | {cv(b)*100:.1f}% | {cv(a)*100:.1f}% |")
print(f"| median over cells | {statistics.median(bs)*100:.1f}% | {statistics.median(as_)*100:.1f}% |")

print("\n## 4. Wall time of one default run (median of 8)\n")
for side in ("before", "after"):
    walls = [float(x) for x in open(f"{out}/{side}-wall.txt")]
    print(f"- {side}: {statistics.median(walls):.2f} s (min {min(walls):.2f}, max {max(walls):.2f})")
PY
