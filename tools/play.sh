#!/usr/bin/env bash
# Installs what is needed, builds the game and starts the client.
# Arguments go to the game ("--server" starts the dedicated server instead).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD=${BUILD_DIR:-build/release}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRIVEZIR_TESTS=OFF -DVIRIVEZIR_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target virivezir virivezir-server
exec "$BUILD/apps/virivezir" "$@"
