#!/usr/bin/env bash
# Measures whether the allocator comparison's verdicts hold, on this machine's real
# children:
#   1. identical programs: bench_std.exe copied over bench_fmm.exe in a program
#      directory of its own, five invocations of --repeat 5: how many cells each
#      invocation called faster or slower (it should call none), and its wall time;
#   2. power: fixture children doing a fixed amount of arithmetic, FastMM given 6% more
#      work in one cell and 6% less in another, three invocations of --repeat 5: both
#      must be found in the right direction, no other cell called;
#   3. identical builds: --against a copy of the same build, three invocations of
#      --repeat 5, each next to a --repeat 5 run alone: exit status, cells called, and
#      the wall time of the two;
#   4. builds of fixture children that differ by a known 8% in three cells (this build
#      slower in two, faster in one), three invocations: all three found in the right
#      direction, no other cell called.
# Usage: scripts/measure_verdicts.sh [build-dir] [result-dir]
# The build dir must hold bin/test_qvx_cli, bin/bench_std.exe and fixtures/fake_child
# (the test build does). The JSON of every invocation is kept in result-dir (default: a
# temporary directory, removed at the end) so the figures can be read again with
# --summary result-dir.
set -euo pipefail
cd "$(dirname "$0")/.."

summarize() {
  python3 - "$1" <<'PY'
import glob, json, os, statistics, sys

sys.path.insert(0, "scripts")
from result_layout import kept
out = sys.argv[1]

def comparison(doc):
    return {(c["label"], c["size"]): c for c in kept(doc, "allocators").get("cells", [])}

def show(c):
    return f'{c["ratio"]:.3f} [{c["low"]:.3f}, {c["high"]:.3f}] {c["verdict"]}'

walls = {}
for path in sorted(glob.glob(f"{out}/*.wall")):
    walls[os.path.basename(path)[:-5]] = float(open(path).read())

print("## Identical programs as Default and FastMM, --repeat 5\n")
first = json.load(open(sorted(glob.glob(f"{out}/same-*.json"))[0]))
print(f'method: {kept(first, "allocators").get("rule", {}).get("method", "(not recorded)")}\n')
print("| invocation | cells called | cells \"same\" | pairs set aside | wall s | load at start | largest ratio away from 1 |")
print("|---|---|---|---|---|---|---|")
called_all = 0
for path in sorted(glob.glob(f"{out}/same-*.json")):
    name = os.path.basename(path)[:-5]
    doc = json.load(open(path))
    comp = comparison(doc)
    called = [f"{k[0]} {k[1]}: {show(c)}" for k, c in comp.items()
              if c["verdict"] in ("FastMM faster", "FastMM slower")]
    called_all += len(called)
    worst = max(comp.items(), key=lambda kc: abs(kc[1]["ratio"] - 1))
    same = sum(c["verdict"] == "same" for c in comp.values())
    aside = sum(len(c.get("set_aside", [])) for c in comp.values())
    print(f'| {name} | {len(called)} of {len(comp)} {"; ".join(called)} | {same} | {aside} | {walls.get(name, 0):.1f} | '
          f'{doc["machine"]["load_average_start"]:.2f} | {worst[0][0]} {worst[0][1]}: {show(worst[1])} |')
print(f"\nCells called in all invocations together: {called_all}")

print("\n## Fixture children, FastMM +6% work in Draw (copy) 256x256, -6% in Draw alpha 800x600\n")
print("| invocation | Draw (copy) 256x256 | Draw alpha 800x600 | equal cells called |")
print("|---|---|---|---|")
found = 0
fixtures = sorted(glob.glob(f"{out}/fixture-*.json"))
for path in fixtures:
    comp = comparison(json.load(open(path)))
    more, less = comp[("Draw (copy)", "256x256")], comp[("Draw alpha", "800x600")]
    others = [k for k, c in comp.items()
              if k not in (("Draw (copy)", "256x256"), ("Draw alpha", "800x600"))
              and c["verdict"] in ("FastMM faster", "FastMM slower")]
    found += more["verdict"] == "FastMM slower" and less["verdict"] == "FastMM faster"
    print(f"| {os.path.basename(path)[:-5]} | {show(more)} | {show(less)} | {len(others)} of {len(comp) - 2} |")
print(f"\nBoth differences found in the right direction: {found} of {len(fixtures)}")

def status(name):
    try: return int(open(f"{out}/{name}.status").read())
    except OSError: return None

def against(doc):
    return {(c["allocator"], c["mode"], f'{c["width"]}x{c["height"]}'): c for c in kept(doc, "against").get("cells", [])}

runs = sorted(glob.glob(f"{out}/against-*.json"))
if runs:
    print("\n## Identical builds: --against a copy of the same build, --repeat 5\n")
    print("| invocation | exit | cells called | cells \"same\" | wall s alone | wall s with --against | ratio |")
    print("|---|---|---|---|---|---|---|")
    called_all, ratios = 0, []
    for path in runs:
        name = os.path.basename(path)[:-5]
        i = name.split("-")[1]
        cells = against(json.load(open(path)))
        called = [f"{k[0]} {k[1]} {k[2]}: {show(c)}" for k, c in cells.items() if c["verdict"] in ("faster", "slower")]
        called_all += len(called)
        same = sum(c["verdict"] == "same" for c in cells.values())
        alone, both = walls.get(f"alone-{i}", 0), walls.get(name, 0)
        ratios.append(both / alone if alone else float("nan"))
        print(f'| {name} | {status(name)} | {len(called)} of {len(cells)} {"; ".join(called)} | {same} | {alone:.1f} | {both:.1f} | {ratios[-1]:.2f} |')
    print(f"\nCells called in all invocations together: {called_all}; wall time with --against over alone: median {statistics.median(ratios):.2f}")

runs = sorted(glob.glob(f"{out}/fixbuild-*.json"))
if runs:
    print("\n## Fixture builds, this build +8% work in Default Draw (copy) 256x256 and FastMM Fill SSE 256x256, -8% in Default Draw alpha 800x600\n")
    known = {("Default", "draw", "256x256"): "slower", ("FastMM", "fillsse", "256x256"): "slower", ("Default", "alpha", "800x600"): "faster"}
    print("| invocation | exit | Default Draw (copy) 256x256 | FastMM Fill SSE 256x256 | Default Draw alpha 800x600 | other cells called |")
    print("|---|---|---|---|---|---|")
    found = 0
    for path in runs:
        name = os.path.basename(path)[:-5]
        cells = against(json.load(open(path)))
        others = [k for k, c in cells.items() if k not in known and c["verdict"] in ("faster", "slower")]
        found += all(cells[k]["verdict"] == v for k, v in known.items())
        print(f"| {name} | {status(name)} | " + " | ".join(show(cells[k]) for k in known) + f" | {len(others)} of {len(cells) - 3} |")
    print(f"\nAll three found in the right direction: {found} of {len(runs)}")
PY
}

if [ "${1:-}" = "--summary" ]; then summarize "$2"; exit 0; fi

BUILD=${1:-build/test}
source scripts/measure_lib.sh
measure_setup "$BUILD" "${2:-}" "build the tests first (scripts/test.sh)" bin/test_qvx_cli bin/bench_std.exe fixtures/fake_child

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$OUT/load.txt" >&2

mkdir -p "$WORK/same"
cp "$BUILD/bin/test_qvx_cli" "$WORK/same/"
cp "$BUILD/bin/bench_std.exe" "$WORK/same/bench_std.exe"
cp "$BUILD/bin/bench_std.exe" "$WORK/same/bench_fmm.exe"
for i in 1 2 3 4 5; do invoke "same-$i" "$WORK/same" --repeat 5; done

mkdir -p "$WORK/fixture"
cp "$BUILD/bin/test_qvx_cli" "$WORK/fixture/"
for child in bench_std.exe bench_fmm.exe; do cp "$BUILD/fixtures/fake_child" "$WORK/fixture/$child"; done
printf 'WORK 4000\n' > "$WORK/fixture/bench_std.exe.script"
printf 'MATCH /mode=draw /size=256\nWORK 4240\nMATCH /mode=alpha /size=800\nWORK 3760\nMATCH *\nWORK 4000\n' \
  > "$WORK/fixture/bench_fmm.exe.script"
for i in 1 2 3; do invoke "fixture-$i" "$WORK/fixture" --repeat 5; done

mkdir -p "$WORK/copy"
cp "$BUILD/bin/bench_std.exe" "$BUILD/bin/bench_fmm.exe" "$WORK/copy/"
mkdir -p "$WORK/real"
cp "$BUILD/bin/test_qvx_cli" "$BUILD/bin/bench_std.exe" "$BUILD/bin/bench_fmm.exe" "$WORK/real/"
for i in 1 2 3; do
  invoke "alone-$i" "$WORK/real" --repeat 5
  invoke "against-$i" "$WORK/real" --repeat 5 --against "$WORK/copy"
done

# This build does 8% more work than the other in Default Draw (copy) 256x256 and FastMM
# Fill SSE 256x256, 8% less in Default Draw alpha 800x600.
mkdir -p "$WORK/fixbuild" "$WORK/fixother"
cp "$BUILD/bin/test_qvx_cli" "$WORK/fixbuild/"
for child in bench_std.exe bench_fmm.exe; do
  cp "$BUILD/fixtures/fake_child" "$WORK/fixbuild/$child"
  cp "$BUILD/fixtures/fake_child" "$WORK/fixother/$child"
  printf 'MATCH --version
OUT fixture 1\n
MATCH *
WORK 4000
' > "$WORK/fixbuild/$child.script"
done
printf 'MATCH --version
OUT fixture 1\n
MATCH /mode=draw /size=256
WORK 3704
MATCH /mode=alpha /size=800
WORK 4320
MATCH *
WORK 4000
' \
  > "$WORK/fixother/bench_std.exe.script"
printf 'MATCH --version
OUT fixture 1\n
MATCH /mode=fillsse /size=256
WORK 3704
MATCH *
WORK 4000
' \
  > "$WORK/fixother/bench_fmm.exe.script"
for i in 1 2 3; do invoke "fixbuild-$i" "$WORK/fixbuild" --repeat 5 --against "$WORK/fixother"; done

echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$OUT/load.txt" >&2
summarize "$OUT"
