#!/usr/bin/env bash
# Installs what is needed, builds the headless server and starts it.
# Arguments go to the server (for example --config=server.cfg --port=7777).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD=${BUILD_DIR:-build/server}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRIVEZIR_CLIENT=OFF -DVIRIVEZIR_TESTS=OFF \
  -DVIRIVEZIR_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target virivezir-server
exec "$BUILD/apps/virivezir-server" "$@"
