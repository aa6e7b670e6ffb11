#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Virivezir need.
# Idempotent: prints nothing when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libglm-dev libfmt-dev libboost-dev
  libcurl4-openssl-dev libssl-dev libsecret-1-dev
  libglfw3-dev libepoxy-dev libimgui-dev libstb-dev libfreetype-dev
  libopenal-dev libmpg123-dev
  libcpp-httplib-dev openssl
  fonts-dejavu-core
  xvfb xauth xdotool imagemagick sox lame netcat-openbsd
  libgl1-mesa-dri libglx-mesa0
  # The web client's build, its local site and its browser test.
  emscripten nginx chromium xz-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The browser test's driver, from npm at the version its lock file names
# (Node.js itself may come from elsewhere than Debian, so it is only checked).
WEB_TEST="$(cd "$(dirname "$0")/.." && pwd)/tests/web"
if [ ! -f "$WEB_TEST/node_modules/playwright-core/package.json" ]; then
  command -v npm >/dev/null || { echo "install-deps: npm (Node.js) is needed for the browser test" >&2; exit 1; }
  echo "install-deps: installing the browser test's npm packages"
  (cd "$WEB_TEST" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
