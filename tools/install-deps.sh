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
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
