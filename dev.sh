#!/usr/bin/env bash
# Builds Quorvanelith and runs its main jobs on a Debian machine.
#   ./dev.sh demo   install what is missing, build, render the demo through the effect
#   ./dev.sh test   install what is missing, build everything, run every test
#   ./dev.sh deps   only install the Debian packages the build and tests need
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${BUILD_DIR:-build}
JOBS=$(nproc)

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev libmpfr-dev libgmp-dev
  g++-mingw-w64-x86-64-posix wine wine64
)

install_missing() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build_linux() {
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$BUILD_DIR" -j "$JOBS"
}

test_linux() {
  ctest --test-dir "$BUILD_DIR" -j "$JOBS" --output-on-failure
}

demo_linux() {
  "$BUILD_DIR/quorvanelith-render" --demo "$BUILD_DIR/demo.wav"
  echo "demo: $BUILD_DIR/demo.wav"
}

WINDOWS_BUILD_DIR=${WINDOWS_BUILD_DIR:-build-windows}

# The Windows DLL and its test suite, cross-built and run under wine, with one
# wine server kept up for the whole run. The digest test compares the DLL's
# output with the digests that the Linux suite left in $BUILD_DIR.
test_windows() {
  cmake -S . -B "$WINDOWS_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DQUORVANELITH_REFERENCE_DIGESTS="$(realpath -m "$BUILD_DIR")/cross_platform_digests.txt"
  cmake --build "$WINDOWS_BUILD_DIR" -j "$JOBS"
  local prefix
  prefix="$(realpath -m "$WINDOWS_BUILD_DIR")/wineprefix"
  (
    trap 'cmake/wine.sh "$prefix" stop' EXIT
    trap 'exit 130' INT TERM
    cmake/wine.sh "$prefix" start
    ctest --test-dir "$WINDOWS_BUILD_DIR" -j "$JOBS" --output-on-failure
  )
}

case "${1:-}" in
  deps)
    install_missing "${PACKAGES[@]}"
    ;;
  test)
    install_missing "${PACKAGES[@]}"
    build_linux
    test_linux
    test_windows
    ;;
  demo)
    install_missing "${PACKAGES[@]}"
    build_linux
    demo_linux
    ;;
  *)
    sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
