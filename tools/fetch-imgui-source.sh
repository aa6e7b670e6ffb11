#!/usr/bin/env bash
# Fetches and unpacks Debian's source package of the UI library into a folder
# of the build, for the web build (the system's package ships only a desktop
# archive). Uses a private apt configuration: the system's sources, lists and
# caches stay untouched. Quick when the sources are already there.
set -euo pipefail
DEST=${1:?usage: fetch-imgui-source.sh DEST}
if [ -f "$DEST/src/imgui.cpp" ]; then exit 0; fi
mkdir -p "$DEST"
DEST=$(cd "$DEST" && pwd)
APT="$DEST/apt"
mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial" "$APT/etc/preferences.d" "$APT/download"
# Same mirror as the system's binary sources, as a source entry.
MIRROR=$(grep -hE '^(URIs:|deb )' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null \
  | grep -m1 -o 'http[s]*://[^ ]*debian/*' || true)
MIRROR=${MIRROR:-http://deb.debian.org/debian}
SUITE=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $MIRROR $SUITE main" > "$APT/etc/sources.list"
OPTS=(-o "Dir::Etc::SourceList=$APT/etc/sources.list" -o "Dir::Etc::SourceParts=-"
      -o "Dir::Etc::Preferences=$APT/etc/preferences" -o "Dir::Etc::PreferencesParts=$APT/etc/preferences.d"
      -o "Dir::State::Lists=$APT/lists" -o "Dir::Cache=$APT/cache"
      -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
apt-get "${OPTS[@]}" -qq update
# The same upstream version as the desktop's library, where the package is installed.
VER=$(dpkg-query -W -f='${source:Version}' libimgui-dev 2>/dev/null || true)
PKG=imgui${VER:+=$VER}
(cd "$APT/download" && apt-get "${OPTS[@]}" -qq --download-only source "$PKG" >/dev/null 2>&1 \
  || apt-get "${OPTS[@]}" -qq --download-only source imgui >/dev/null)
ORIG=$(ls "$APT/download"/imgui_*.orig.tar.* | head -1)
rm -rf "$DEST/src.tmp" && mkdir -p "$DEST/src.tmp"
tar -xf "$ORIG" -C "$DEST/src.tmp" --strip-components=1
rm -rf "$DEST/src" && mv "$DEST/src.tmp" "$DEST/src"
echo "fetch-imgui-source: $(basename "$ORIG")"
