#!/usr/bin/env bash
# Measures the saved baselines that keep their programs, on this machine's real
# children:
#   1. the same build against its own baseline: a run saved with --save-baseline, then,
#      at least a minute later, TRIES (default 5) invocations of --compare NAME (--repeat 5 by
#      default): the exit status of each (it should never be 4), the cells of the
#      paired comparison called faster or slower, and, shown for what it is worth, the
#      cells the saved figures alone would call;
#   2. the cost of running another build's programs: --against a copy of this build's
#      children at --repeat 5 against --repeat 5 alone, run one after the other (alone
#      first) PAIRS times (default 2): the wall time of each and their ratio, and what
#      the launcher itself took of it (the wall time less its children's).
# Usage: scripts/measure_saved_baselines.sh [build-dir] [result-dir]
#        scripts/measure_saved_baselines.sh --summary result-dir
# The build dir (default build/release, else build/test) must hold bin/test_qvx_cli and
# both children. The baselines go to a data directory of the script's own
# (XDG_DATA_HOME), never to the user's. The JSON, standard error, exit status and wall
# time of every invocation are kept in result-dir (default: a temporary directory,
# removed at the end).
set -euo pipefail
cd "$(dirname "$0")/.."

summarize() {
  python3 - "$1" <<'PY'
import glob, json, os, statistics, sys

sys.path.insert(0, "scripts")
from result_layout import kept
out = sys.argv[1]

def read(name, suffix):
    path = f"{out}/{name}.{suffix}"
    return open(path).read().strip() if os.path.exists(path) else ""

def called(cells):
    return [c for c in cells if c["verdict"] in ("faster", "slower")]

def show(c):
    return (f'{c["allocator"]} {c["mode"]} {c["width"]}x{c["height"]} '
            f'{c["ratio"]:.3f} [{c["low"]:.3f}, {c["high"]:.3f}] {c["verdict"]}')

tries = sorted(glob.glob(f"{out}/compare-*.json"))
if tries:
    print(f'saved: exit {read("saved", "status")}, {float(read("saved", "wall") or 0):.1f} s; '
          f'first comparison {float(read("waited", "txt") or 0):.0f} s after the save ended\n')
    print("## The same build against its own saved-programs baseline (--compare NAME, --repeat 5)\n")
    print("| invocation | exit | programs: cells called | programs: cells \"same\" | saved figures alone: cells called | wall s | load at start |")
    print("|---|---|---|---|---|---|---|")
exits, called_all = [], 0
for path in tries:
    name = os.path.basename(path)[:-5]
    doc = json.load(open(path))
    cells = kept(doc, "against").get("cells", [])
    figures = kept(doc, "baseline").get("cells", [])
    calls = called(cells)
    called_all += len(calls)
    exits.append(read(name, "status"))
    same = sum(c["verdict"] == "same" for c in cells)
    print(f'| {name} | {exits[-1]} | {len(calls)} of {len(cells)} {"; ".join(show(c) for c in calls)} | {same} | '
          f'{len(called(figures))} of {len(figures)} '
          f'({sum(c["verdict"] == "slower" for c in figures)} slower) | {float(read(name, "wall") or 0):.1f} | '
          f'{doc["machine"]["load_average_start"]:.2f} |')
if tries:
    print(f"\nExit statuses: {', '.join(exits)}; paired cells called in all invocations together: {called_all}")

pairs = sorted(glob.glob(f"{out}/alone-*.wall"))
if pairs:
    print("\n## Wall time: --against a copy of this build at --repeat 5 over --repeat 5 alone\n")
    print("| pair | alone s | with --against s | ratio | launcher's own s, alone / with | load at start, alone / with | exit with --against | cells called |")
    print("|---|---|---|---|---|---|---|---|")
    ratios = []

    def own(doc):
        # The wall time less every child's: what the launcher itself cost.
        starts = [r for c in doc["cells"] for r in c["runs"]] + kept(doc, "against").get("runs", [])
        return doc["wall_seconds"] - sum(r["wall_seconds"] for r in starts)

    for path in pairs:
        i = os.path.basename(path)[len("alone-"):-len(".wall")]
        alone, both = float(read(f"alone-{i}", "wall")), float(read(f"against-{i}", "wall"))
        ratios.append(both / alone)
        single = json.load(open(f"{out}/alone-{i}.json"))
        doc = json.load(open(f"{out}/against-{i}.json"))
        cells = kept(doc, "against").get("cells", [])
        print(f'| {i} | {alone:.1f} | {both:.1f} | {both / alone:.2f} | {own(single):.1f} / {own(doc):.1f} | '
              f'{single["machine"]["load_average_start"]:.1f} / {doc["machine"]["load_average_start"]:.1f} | '
              f'{read(f"against-{i}", "status")} | {len(called(cells))} of {len(cells)} |')
    print(f"\nMedian ratio: {statistics.median(ratios):.2f}")
PY
}

if [ "${1:-}" = "--summary" ]; then
  summarize "${2:?usage: measure_saved_baselines.sh --summary result-dir}"
  exit 0
fi

BUILD=${1:-}
if [ -z "$BUILD" ]; then
  if [ -x build/release/bin/test_qvx_cli ]; then BUILD=build/release; else BUILD=build/test; fi
fi
source scripts/measure_lib.sh
measure_setup "$BUILD" "${2:-}" "build the programs first (scripts/run.sh)" bin/test_qvx_cli bin/bench_std.exe bin/bench_fmm.exe
export XDG_DATA_HOME="$WORK/data"
PAIRS=${PAIRS:-2}
TRIES=${TRIES:-5}

now() { date +%s.%N; }

# Each invocation runs the build's copy in WORK/real, and says how it ended.
run() {
  local name=$1
  shift
  invoke "$name" "$WORK/real" "$@"
  echo "$name: exit $(cat "$OUT/$name.status"), $(cat "$OUT/$name.wall") s" >&2
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" | tee "$OUT/load.txt" >&2
mkdir -p "$WORK/real" "$WORK/copy"
cp "$BUILD/bin/test_qvx_cli" "$BUILD/bin/bench_std.exe" "$BUILD/bin/bench_fmm.exe" "$WORK/real/"
cp "$BUILD/bin/bench_std.exe" "$BUILD/bin/bench_fmm.exe" "$WORK/copy/"

if [ "$TRIES" -gt 0 ]; then
  run saved --save-baseline self
  saved_at=$(now)
  [ "$(cat "$OUT/saved.status")" = 0 ] || { echo "the save failed; see $OUT/saved.err" >&2; exit 1; }
  # At least a minute between the save and the first comparison: the machine's speed
  # moves over minutes, which is what the saved programs must not be fooled by.
  sleep 61
  awk -v a="$saved_at" -v b="$(now)" 'BEGIN { print b - a }' > "$OUT/waited.txt"
  for i in $(seq 1 "$TRIES"); do run "compare-$i" --compare self; done
fi

for i in $(seq 1 "$PAIRS"); do
  run "alone-$i" --repeat 5
  run "against-$i" --repeat 5 --against "$WORK/copy"
done

summarize "$OUT"
