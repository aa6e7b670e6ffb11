#!/usr/bin/env bash
# The browser test: builds the web client and the desktop programs it plays
# against (the test configuration's server, account service and desktop
# pilot), then runs tests/web/browser_test.mjs in headless Chromium. Screens
# and figures land in build/web/test-output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD=${BUILD_DIR:-build/test}
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVIRIVEZIR_SANITIZE=ON -DVIRIVEZIR_BENCH=ON >/dev/null
fi
cmake --build "$BUILD" --target virivezir-server virivezir-dev-accounts virivezir-web-observer
bash tools/build-web.sh
export ALSOFT_DRIVERS=null
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
xvfb-run -a -s "-screen 0 1280x720x24" node tests/web/browser_test.mjs --build="$BUILD" --web=build/web/dist \
  --out=build/web/test-output
