#!/usr/bin/env bash
# Serves a web build over https on this machine through nginx, with a
# self-signed certificate: the deployment's site in a local variant, run as
# the calling user with every file in one run folder.
#
#   tools/web-serve.sh [--root=DIR] [--port=8443] [--api-port=7600]
#                      [--game-port=7777] [--run-dir=DIR] [--listen=127.0.0.1]
#
# Runs in the foreground until stopped. The certificate is made once per run
# folder; browsers warn about it (tests tell theirs to accept it).
set -euo pipefail
HERE=$(cd "$(dirname "$0")/.." && pwd)
ROOT="$HERE/build/web/dist" PORT=8443 API_PORT=7600 GAME_PORT=7777 LISTEN=127.0.0.1 RUN_DIR=""
for arg in "$@"; do
  case "$arg" in
    --root=*) ROOT=${arg#*=} ;;
    --port=*) PORT=${arg#*=} ;;
    --api-port=*) API_PORT=${arg#*=} ;;
    --game-port=*) GAME_PORT=${arg#*=} ;;
    --run-dir=*) RUN_DIR=${arg#*=} ;;
    --listen=*) LISTEN=${arg#*=} ;;
    *) echo "web-serve.sh: unknown argument '$arg'" >&2; exit 2 ;;
  esac
done
for n in "$PORT" "$API_PORT" "$GAME_PORT"; do
  [[ "$n" =~ ^[0-9]{1,5}$ ]] || { echo "web-serve.sh: bad port '$n'" >&2; exit 2; }
done
[ -f "$ROOT/index.html" ] || { echo "web-serve.sh: no web build in $ROOT (run tools/build-web.sh)" >&2; exit 1; }
ROOT=$(cd "$ROOT" && pwd)
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$NGINX" ] || { echo "web-serve.sh: nginx is not installed (tools/install-deps.sh)" >&2; exit 1; }
RUN_DIR=${RUN_DIR:-$HERE/build/web/serve}
mkdir -p "$RUN_DIR/tmp"
RUN_DIR=$(cd "$RUN_DIR" && pwd)

if [ ! -f "$RUN_DIR/cert.pem" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
    -keyout "$RUN_DIR/key.pem.tmp" -out "$RUN_DIR/cert.pem.tmp" 2>/dev/null
  chmod 600 "$RUN_DIR/key.pem.tmp"
  mv "$RUN_DIR/key.pem.tmp" "$RUN_DIR/key.pem"
  mv "$RUN_DIR/cert.pem.tmp" "$RUN_DIR/cert.pem"
fi

sed -e "s|@RUN_DIR@|$RUN_DIR|g" -e "s|@WEB_ROOT@|$ROOT|g" -e "s|@DEPLOY_DIR@|$HERE/deploy/nginx|g" \
    -e "s|@HTTPS_PORT@|$PORT|g" -e "s|@API_PORT@|$API_PORT|g" -e "s|@GAME_PORT@|$GAME_PORT|g" \
    -e "s|@LISTEN@|$LISTEN|g" "$HERE/deploy/nginx/local.conf.in" > "$RUN_DIR/nginx.conf.tmp"
mv "$RUN_DIR/nginx.conf.tmp" "$RUN_DIR/nginx.conf"
"$NGINX" -t -q -p "$RUN_DIR" -c "$RUN_DIR/nginx.conf" -e "$RUN_DIR/error.log"
echo "web-serve.sh: https://localhost:$PORT/ (api -> $API_PORT, ws -> $GAME_PORT)"
exec "$NGINX" -p "$RUN_DIR" -c "$RUN_DIR/nginx.conf" -e "$RUN_DIR/error.log"
