# Sourced by the scripts: build tree, Wine prefix and Wine's quiet switches.
ZEP_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ZEP_BUILD_DIR="${ZEP_BUILD_DIR:-$ZEP_ROOT/build}"
export WINEPREFIX="${WINEPREFIX:-$ZEP_BUILD_DIR/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No debugger for a crash: under winedbg a crashed program exits with 0, which a test
# run would count as passed.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"
export WINEARCH=win64

zep_build() {
  cmake -S "$ZEP_ROOT" -B "$ZEP_BUILD_DIR" \
    -DCMAKE_TOOLCHAIN_FILE="$ZEP_ROOT/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$ZEP_BUILD_DIR" -j"${ZEP_JOBS:-$(nproc)}"
}

# A fresh Windows for every run, inside the build tree.
zep_fresh_prefix() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver -w
}

# One server for a whole test run (stopped with wineserver -k): a program starting while
# the previous one's server shuts down can fail before it prints anything. The services
# start with the first program and inherit its output, so they are started here, on no
# terminal; else ctest would wait for the first test's output forever.
zep_hold_server() {
  wineserver -p
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
}
