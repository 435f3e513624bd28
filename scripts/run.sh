#!/usr/bin/env bash
# Installs what is missing, builds test_qvx, test_qvx_cli (with its manual page) and
# the two child programs, and runs the benchmark: in the window where a display exists,
# otherwise with the console runner. The window is built either way, so that
# "cmake --install build/release" gives every program, link, entry and icon.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

dir=build/release
# Build messages go to standard error, so standard output holds only the result table.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQVX_BUILD_TESTS=OFF -DQVX_BUILD_BENCHMARKS=OFF >&2
cmake --build "$dir" -j"$(nproc)" --target test_qvx test_qvx_cli test_qvx_cli_man bench_std bench_fmm >&2

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$dir/bin/test_qvx"
fi
echo "No display found: running the benchmark with test_qvx_cli instead of the window." >&2
exec "$dir/bin/test_qvx_cli"
