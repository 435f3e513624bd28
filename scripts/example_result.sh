#!/usr/bin/env bash
# Makes docs/result-example.json from real runs: a --repeat 2 run saved, a second one
# compared with it, and of the second run's file the two Draw (copy) 256x256 cells kept
# with their comparisons; everything else of the run (its references, the drift guard,
# the rules, the warnings) stays as the run wrote it.
# Usage: scripts/example_result.sh [build-dir]   (default build/test)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/test}
[ -x "$BUILD/bin/test_qvx_cli" ] || { echo "no $BUILD/bin/test_qvx_cli: build the programs first" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BUILD/bin/test_qvx_cli" --repeat 2 --format json --output "$WORK/saved.json" 2>/dev/null
status=0
"$BUILD/bin/test_qvx_cli" --repeat 2 --compare "$WORK/saved.json" --format json --output "$WORK/run.json" \
  2>/dev/null || status=$?
# A comparison that called a cell slower is a result too.
[ "$status" = 0 ] || [ "$status" = 4 ] || { echo "the run ended with status $status" >&2; exit 1; }
python3 - "$WORK/run.json" docs/result-example.json <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
keep = lambda c: c["mode"] == "draw" and c["width"] == 256
doc["cells"] = [c for c in doc["cells"] if keep(c)]
kept = lambda c: c["mode"] == "draw" and c["size"] == "256x256"
for comparison in doc.get("comparisons", []):
    comparison["cells"] = [c for c in comparison["cells"] if kept(c)]
    if comparison["kind"] != "baseline":
        continue
    comparison["file"] = "saved.json"
    saved = comparison.get("saved")
    if saved:
        saved["file"] = "saved.json"
        saved["cells"] = [c for c in saved["cells"] if c["mode"] == "draw" and c["width"] == 256]
with open(sys.argv[2], "w") as out:
    json.dump(doc, out, indent=2, ensure_ascii=False)
    out.write("\n")
PY
echo "docs/result-example.json written" >&2
