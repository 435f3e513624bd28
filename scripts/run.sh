#!/usr/bin/env bash
# Installs what is missing, builds test_qvx and its two child programs, and runs the
# benchmark: in the window where a display exists, otherwise with the console runner.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

dir=build/release
# Build messages go to standard error, so standard output holds only the result table.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQVX_BUILD_TESTS=OFF -DQVX_BUILD_BENCHMARKS=OFF >&2
cmake --build "$dir" -j"$(nproc)" --target test_qvx_cli bench_std bench_fmm $( [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && echo test_qvx ) >&2

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$dir/bin/test_qvx"
fi
echo "No display found: running the benchmark with test_qvx_cli instead of the window." >&2
exec "$dir/bin/test_qvx_cli"
