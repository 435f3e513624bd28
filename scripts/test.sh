#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests and benchmarks, and runs
# the test suite.
#   scripts/test.sh          the ordinary build (build/test)
#   scripts/test.sh --asan   the same under AddressSanitizer + UBSan (build/asan)
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/test.sh [--asan]" >&2
  exit 2
}
dir=build/test
flags=(-DQVX_BUILD_TESTS=ON -DQVX_BUILD_BENCHMARKS=ON)
case "$#:${1:-}" in
  0:) ;;
  1:--asan)
    dir=build/asan
    flags+=(-DQVX_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    ;;
  *) usage ;;
esac

bash scripts/setup.sh
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j2
