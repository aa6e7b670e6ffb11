#!/usr/bin/env bash
# Builds the developer configuration and starts the game, ready to play on
# this machine: when nothing answers on their ports it first starts the
# development account service (7600) and two dedicated servers, the hub
# (7777) and the practice zone (7778), which register with that service
# under a development key, so pilots' tokens are checked for real. What it
# started stops when the client exits; the servers' files live in a
# temporary folder, never in the player's own.
# Arguments go to the game ("--server" starts the dedicated server instead).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
BUILD=${BUILD_DIR:-build/dev}
# A build to play with: warnings are shown but stop nothing (the optimiser
# of some compilers warns falsely at this level; CI's builds keep them fatal).
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIRIVEZIR_DEV_BUILD=ON \
  -DVIRIVEZIR_TESTS=OFF -DVIRIVEZIR_BENCH=OFF -DVIRIVEZIR_WERROR=OFF >/dev/null
cmake --build "$BUILD" --target virivezir virivezir-server virivezir-dev-accounts
BUILD=$(cd "$BUILD" && pwd)

for arg in "$@"; do
  if [[ "$arg" == "--server" ]]; then exec "$BUILD/apps/virivezir" "$@"; fi
done

API_PORT=7600 HUB_PORT=7777 PRACTICE_PORT=7778
answers() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

RUN_DIR=$(mktemp -d "${TMPDIR:-/tmp}/virivezir-play.XXXXXX")
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$RUN_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for_port() {
  for _ in $(seq 1 100); do
    answers "$1" && return 0
    sleep 0.1
  done
  echo "play.sh: nothing answers on port $1; see $2" >&2
  return 1
}

# One development key for the service and the servers it trusts. A service
# already running keeps its own key: then set VIRIVEZIR_API_KEY to match it.
KEY=${VIRIVEZIR_API_KEY:-}
if ! answers "$API_PORT"; then
  KEY=${KEY:-$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')}
  VIRIVEZIR_API_KEY="$KEY" "$BUILD/tools/dev_account_service/virivezir-dev-accounts" --port="$API_PORT" \
    >"$RUN_DIR/dev-accounts.log" 2>&1 &
  PIDS+=($!)
  wait_for_port "$API_PORT" "$RUN_DIR/dev-accounts.log"
  echo "play.sh: development account service on 127.0.0.1:$API_PORT"
fi

start_server() {  # name port label
  local dir="$RUN_DIR/$1"
  mkdir -p "$dir"
  cat >"$dir/server.cfg" <<CFG
{"server": {"name": "$3"}, "network": {"port": $2},
 "api": {"enabled": true, "base_url": "http://127.0.0.1:$API_PORT/api"},
 "rcon": {"enabled": false}}
CFG
  (cd "$dir" && VIRIVEZIR_USER_DIR="$dir" VIRIVEZIR_API_KEY="$KEY" \
    exec "$BUILD/apps/virivezir-server" --config=server.cfg >"$dir/console.log" 2>&1) &
  PIDS+=($!)
  wait_for_port "$2" "$dir/console.log"
  echo "play.sh: $3 on 127.0.0.1:$2"
}
if [[ -z "$KEY" ]]; then
  echo "play.sh: an account service is already running; set VIRIVEZIR_API_KEY to its key to start servers" >&2
else
  answers "$HUB_PORT" || start_server hub "$HUB_PORT" "Virivezir Central"
  answers "$PRACTICE_PORT" || start_server practice "$PRACTICE_PORT" "Practice Zone"
fi

"$BUILD/apps/virivezir" "$@"
