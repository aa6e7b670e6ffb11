#!/usr/bin/env bash
# Starts a fresh dedicated server for anonymous play and runs the load tool
# against it, then stops the server.
#   tools/load-test.sh [build dir (build/dev)] [pilots (64)] [seconds (60)] [processes (1)]
# The build dir needs the targets virivezir-server and bench_load_pilots
# (a Release build gives figures worth comparing). KEEP_LOG=<file> keeps the
# server output there.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ "${1:-}" == "-h" || "${1:-}" == "--help" ]]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
  exit 0
fi
BUILD=${1:-build/dev}
PILOTS=${2:-64}
SECONDS_TO_RUN=${3:-60}
PROCESSES=${4:-1}
SERVER="$BUILD/apps/virivezir-server"
TOOL="$BUILD/bench/bench_load_pilots"
for exe in "$SERVER" "$TOOL"; do
  [[ -x "$exe" ]] || { echo "missing $exe (cmake --build $BUILD --target virivezir-server bench_load_pilots)" >&2; exit 1; }
done
SERVER=$(realpath "$SERVER")
TOOL=$(realpath "$TOOL")

WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  if [[ -n "$SERVER_PID" ]] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill -TERM "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  if [[ -n "${KEEP_LOG:-}" ]]; then cp "$WORK/out.log" "$KEEP_LOG"; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

cat >"$WORK/server.cfg" <<'EOF'
{"api": {"enabled": false},
 "security": {"require_auth": false, "max_pending_auth": 100000, "max_pending_per_address": 100000}}
EOF

# Its standard output carries the server log and the network service's
# warnings; line-buffered, so the tool reads them at the end of its run.
(cd "$WORK" && exec env VIRIVEZIR_USER_DIR="$WORK" stdbuf -oL -eL "$SERVER" --config="$WORK/server.cfg" --port=0 --log-level=3 \
  --max-players="$PILOTS" </dev/null >"$WORK/out.log" 2>&1) &
SERVER_PID=$!

PORT=
for _ in $(seq 1 100); do
  PORT=$(grep -o 'started successfully on port [0-9]*' "$WORK/out.log" 2>/dev/null | grep -o '[0-9]*$' || true)
  [[ -n "$PORT" ]] && break
  kill -0 "$SERVER_PID" 2>/dev/null || { cat "$WORK/out.log" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$PORT" ]] || { echo "server did not start" >&2; cat "$WORK/out.log" >&2; exit 1; }

echo "cores: $(nproc), load $(cut -d' ' -f1-3 /proc/loadavg), server port $PORT, $PILOTS pilots, $SECONDS_TO_RUN s"
"$TOOL" --port="$PORT" --pilots="$PILOTS" --seconds="$SECONDS_TO_RUN" --processes="$PROCESSES" --pid="$SERVER_PID" \
  --log="$WORK/out.log"
kill -0 "$SERVER_PID" 2>/dev/null || { echo "the server exited during the run" >&2; tail -20 "$WORK/out.log" >&2; exit 1; }
