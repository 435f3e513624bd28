#!/usr/bin/env bash
# How much the kernels' figures move when nothing but their place in the program moves
# (a measurement for docs/method.md, not a test).
#
#   scripts/measure_layout.sh [--align BYTES] [--repeat K] [--moves "16 48 reverse"] [OUT]
#
# Builds the children in Release once as they are ("unmoved") and once per move: 16 to
# 64 bytes of unused code linked ahead of the kernels (QVX_LAYOUT_PAD), or the kernel
# files linked in the reverse order (QVX_LAYOUT_REVERSE). Every move is measured against
# the unmoved build with the unmoved build's console runner: --plan full --against, K
# paired repetitions a cell, processor time. --align sets the boundary the drawing code
# starts on (QVX_KERNEL_ALIGN; 0 is the build before it had one, default the shipped
# value). Prints, per cell, each move's ratio (moved/unmoved) and the worst of them, the
# ratio furthest from 1; the JSON results stay in OUT (default build/layout-ALIGN).
# Everything runs under nice; a build uses two jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

Align=64 Repeat=5 Moves="16 32 48 64 reverse" Out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --align) Align=$2; shift 2 ;;
    --repeat) Repeat=$2; shift 2 ;;
    --moves) Moves=$2; shift 2 ;;
    -*) echo "usage: scripts/measure_layout.sh [--align BYTES] [--repeat K] [--moves LIST] [OUT]" >&2; exit 2 ;;
    *) Out=$1; shift ;;
  esac
done
Out=${Out:-build/layout-$Align}
mkdir -p "$Out"

# One Release build of the children (and, for the unmoved one, the console runner).
Build() {
  local Dir=$1
  shift
  cmake -S . -B "$Dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVX_BUILD_TESTS=OFF -DQVX_BUILD_BENCHMARKS=OFF \
    -DQVX_BUILD_GUI=OFF -DQVX_KERNEL_ALIGN="$Align" "$@" >/dev/null
  nice -n 10 cmake --build "$Dir" -j2 --target bench_std bench_fmm test_qvx_cli >/dev/null
}

Build "$Out/unmoved" -DQVX_LAYOUT_PAD=0 -DQVX_LAYOUT_REVERSE=OFF
for Move in $Moves; do
  case "$Move" in
    reverse) Build "$Out/$Move" -DQVX_LAYOUT_PAD=0 -DQVX_LAYOUT_REVERSE=ON ;;
    *) Build "$Out/$Move" -DQVX_LAYOUT_PAD="$Move" -DQVX_LAYOUT_REVERSE=OFF ;;
  esac
  echo "measuring: $Move bytes moved (align $Align)" >&2
  nice -n 10 "$Out/unmoved/bin/test_qvx_cli" --plan full --repeat "$Repeat" --clock cpu --format json \
    --against "$Out/$Move/bin" >"$Out/$Move.json" || true
done

python3 - "$Out" $Moves <<'EOF'
import json, math, sys
out, moves = sys.argv[1], sys.argv[2:]
table, order = {}, []
for move in moves:
    doc = json.load(open(f"{out}/{move}.json"))
    # The moved build is the other one: its ratio over the unmoved is 1 / this/other.
    for comparison in doc["comparisons"]:
        if comparison["kind"] != "against":
            continue
        for cell in comparison["cells"]:
            key = (cell["size"], cell["allocator"], cell["label"])
            if key not in table:
                table[key] = {}
                order.append(key)
            ratio = cell.get("ratio")
            table[key][move] = 1.0 / ratio if ratio else float("nan")
print("| Size | Allocator | Mode | " + " | ".join(moves) + " | worst |")
print("|---|---|---|" + "---:|" * (len(moves) + 1))
for key in order:
    ratios = [table[key].get(m, float("nan")) for m in moves]
    known = [r for r in ratios if not math.isnan(r)]
    worst = max(known, key=lambda r: abs(math.log(r))) if known else float("nan")
    print(f"| {key[0]} | {key[1]} | {key[2]} | " + " | ".join(f"{r:.3f}" for r in ratios) + f" | {worst:.3f} |")
EOF
