#!/usr/bin/env bash
# Makes the README's picture of a report: one real comparison in rounds on this machine
# (test_qvx_cli --max-time 120), or a run saved before with --format json, written as
# the HTML report page (docs/report.html) and drawn by headless Chromium into
# docs/report.png.
#   bash scripts/report_picture.sh [BUILD_DIR [SAVED_RUN.json]]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

dir=${1:-build/release}
saved=${2:-}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >&2
cmake --build "$dir" -j2 --target test_qvx_cli bench_std bench_fmm >&2

browser=""
for candidate in chromium-headless-shell chromium; do
  if command -v "$candidate" >/dev/null; then browser=$(command -v "$candidate"); break; fi
done
[ -n "$browser" ] || { echo "no headless Chromium found" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "$saved" ]; then
  "$dir/bin/test_qvx_cli" --from "$saved" --format html --output docs/report.html
else
  "$dir/bin/test_qvx_cli" --max-time 120 --format html --output docs/report.html
fi
timeout 120 "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --hide-scrollbars \
  --screenshot="$PWD/docs/report.png" --window-size=1000,1400 "file://$PWD/docs/report.html" 2>/dev/null
echo "docs/report.html and docs/report.png written" >&2
