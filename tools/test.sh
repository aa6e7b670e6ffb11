#!/usr/bin/env bash
# Installs what is needed, builds the test configuration (AddressSanitizer and
# UBSan) and runs the whole test suite, window tests under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD=${BUILD_DIR:-build/test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIRIVEZIR_SANITIZE=ON -DVIRIVEZIR_BENCH=ON >/dev/null
cmake --build "$BUILD"
export ALSOFT_DRIVERS=null
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
cd "$BUILD"
xvfb-run -a -s "-screen 0 1280x720x24" ctest --output-on-failure -j "$(nproc)" "$@"
