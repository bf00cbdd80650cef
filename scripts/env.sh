# Sourced by the scripts: build tree, Wine prefix and Wine's quiet switches.
ZEP_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ZEP_BUILD_DIR="${ZEP_BUILD_DIR:-$ZEP_ROOT/build}"
export WINEPREFIX="${WINEPREFIX:-$ZEP_BUILD_DIR/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64

zep_build() {
  cmake -S "$ZEP_ROOT" -B "$ZEP_BUILD_DIR" \
    -DCMAKE_TOOLCHAIN_FILE="$ZEP_ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$ZEP_BUILD_DIR" -j"$(nproc)"
}

# A fresh Windows for every run, inside the build tree.
zep_fresh_prefix() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver -w
}
