#!/usr/bin/env bash
# Installs what is missing, builds test_qvx, test_qvx_cli (with its manual page) and
# the two child programs into build/release, installs them where a shell and `man`
# look (/usr/local for root, ~/.local for anyone else; QVX_PREFIX=DIR chooses), and
# runs the benchmark: in the window where a display exists, otherwise with the console
# runner. The window is built either way, so that the install gives every program,
# link, entry and icon.
#   scripts/run.sh               build, install and run
#   scripts/run.sh --build-only  rebuild build/release after a change, nothing else:
#                                build/release/bin/test_qvx_cli runs this build
set -euo pipefail
cd "$(dirname "$0")/.."
case "$#:${1:-}" in
  0:) build_only=false ;;
  1:--build-only) build_only=true ;;
  *) echo "usage: scripts/run.sh [--build-only]" >&2; exit 2 ;;
esac
bash scripts/setup.sh

dir=build/release
if [ "$(id -u)" -eq 0 ]; then
  prefix=${QVX_PREFIX:-/usr/local}
else
  prefix=${QVX_PREFIX:-$HOME/.local}
fi
# Build messages go to standard error, so standard output holds only the result table.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQVX_BUILD_TESTS=OFF -DQVX_BUILD_BENCHMARKS=OFF >&2
cmake --build "$dir" -j"$(nproc)" --target test_qvx test_qvx_cli test_qvx_cli_man bench_std bench_fmm >&2
if $build_only; then
  echo "Built $dir/bin/test_qvx_cli and its children; nothing installed or run." >&2
  exit 0
fi
cmake --install "$dir" --prefix "$prefix" >&2

echo "Installed test_qvx and test_qvx_cli in $prefix/bin, the manual page in $prefix/share/man." >&2
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "$prefix/bin is not on your PATH: add it (a new login does so for ~/.local/bin) to type test_qvx_cli and man test_qvx_cli." >&2 ;;
esac

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$prefix/bin/test_qvx"
fi
echo "No display found: running the benchmark with test_qvx_cli instead of the window." >&2
exec "$prefix/bin/test_qvx_cli"
