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

case "${1:-}" in
  deps)
    install_missing "${PACKAGES[@]}"
    ;;
  test)
    install_missing "${PACKAGES[@]}"
    build_linux
    test_linux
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
