#!/usr/bin/env bash
# Installs what is needed, builds the developer configuration (build/dev,
# shared with tools/play.sh) and starts the headless dedicated server.
# Arguments go to the server (for example --config=server.cfg --port=7777;
# --help lists every option and configuration key).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD=${BUILD_DIR:-build/dev}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRIVEZIR_DEV_BUILD=ON -DVIRIVEZIR_WERROR=OFF \
  -DVIRIVEZIR_TESTS=OFF -DVIRIVEZIR_BENCH=ON >/dev/null
cmake --build "$BUILD" --target virivezir-server virivezir-dev-accounts bench_load_pilots
exec "$BUILD/apps/virivezir-server" "$@"
