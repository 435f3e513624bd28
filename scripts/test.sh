#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests, and runs the test suite.
#   scripts/test.sh          the ordinary build (build/test)
#   scripts/test.sh --asan   the same under AddressSanitizer + UBSan (build/asan)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

dir=build/test
flags=()
if [ "${1:-}" = "--asan" ]; then
  dir=build/asan
  flags+=(-DQVX_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi

cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j2
