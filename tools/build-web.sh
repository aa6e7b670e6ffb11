#!/usr/bin/env bash
# Builds the web client with Debian's emscripten into a folder of static
# files: index.html, virivezir.js, virivezir.wasm and virivezir.data (the
# packed assets). Serve the folder over https with the site in deploy/nginx
# (tools/web-serve.sh runs a local one).
#
#   tools/build-web.sh            -> build/web/dist
#   WEB_BUILD_DIR=DIR JOBS=N tools/build-web.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
OUT=${WEB_BUILD_DIR:-build/web}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
# The toolchain's own scripts need Node.js's Debian modules.
export NODE_PATH=/usr/share/nodejs

# The UI library from its source package, and the header-only libraries
# through a folder of links (never the whole system include folder).
bash tools/fetch-imgui-source.sh "$OUT/deps/imgui"
mkdir -p "$OUT/deps/include"
for lib in nlohmann glm fmt stb; do
  [ -d "/usr/include/$lib" ] || { echo "build-web.sh: /usr/include/$lib is missing" >&2; exit 1; }
  ln -sfn "/usr/include/$lib" "$OUT/deps/include/$lib"
done

# Warnings stay warnings here: the web's compiler (clang) is not the one the
# desktop build and CI hold to -Werror.
if [ ! -f "$OUT/cmake/build.ninja" ]; then
  emcmake cmake -S . -B "$OUT/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVIRIVEZIR_WERROR=OFF \
    -DVIRIVEZIR_WEB_DEPS="$OUT/deps" -DVIRIVEZIR_TESTS=OFF -DVIRIVEZIR_BENCH=OFF >/dev/null
fi
cmake --build "$OUT/cmake" --target virivezir -j "${JOBS:-3}"

# The served folder, replaced whole so a half-copied build is never served.
rm -rf "$OUT/dist.tmp"
mkdir -p "$OUT/dist.tmp"
cp "$OUT/cmake/apps/virivezir.html" "$OUT/dist.tmp/index.html"
cp "$OUT/cmake/apps/virivezir.js" "$OUT/cmake/apps/virivezir.wasm" "$OUT/cmake/apps/virivezir.data" "$OUT/dist.tmp/"
rm -rf "$OUT/dist.old"
[ -d "$OUT/dist" ] && mv "$OUT/dist" "$OUT/dist.old"
mv "$OUT/dist.tmp" "$OUT/dist"
rm -rf "$OUT/dist.old"
echo "build-web.sh: $(du -sh "$OUT/dist" | cut -f1) in $OUT/dist"
ls -l "$OUT/dist"
