#!/usr/bin/env bash
# Builds Quorvanelith and runs its main jobs on a Debian machine.
#   ./dev.sh demo   install what is missing, build, render the demo through the effect
#   ./dev.sh test   install what is missing, build everything, run every test
#   ./dev.sh deps   only install the Debian packages the build and tests need
#   ./dev.sh fuzz [SECONDS [LIBFUZZER OPTIONS]]   fuzz every door for longer (default 600 s each)
#   ./dev.sh bench [SIDE_BY_SIDE OPTIONS]   time the module beside peer plugins (bench/side_by_side.sh)
#   ./dev.sh package   build the Debian package, the Windows zip and installer (in build-package/, build-windows/)
set -euo pipefail
cd "$(dirname "$0")"

# Every build is one of the configurations in CMakePresets.json, in the
# build directory its preset names, and each job below runs the workflow
# preset of that name there (configure, build, test or package). What is left
# here is what CMake cannot do: install Debian packages, generate the test
# locale, keep a wine server and an X server up for the Windows checks,
# check the Debian package on this system, and run the fuzzers.
BUILD_DIR=build
JOBS=${JOBS:-$(nproc)}
# A workflow takes no job count of its own: its builds and tests read these.
export CMAKE_BUILD_PARALLEL_LEVEL=$JOBS CTEST_PARALLEL_LEVEL=$JOBS

# What the Linux build needs; the test run adds the Windows cross-build, wine,
# clang's sanitizer and fuzzer runtimes, and the LV2 validator and hosts the
# plugin is checked in.
PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev libmpfr-dev libgmp-dev libebur128-dev help2man
  lv2-dev liblilv-dev ladspa-sdk
  dpf-source patch
  libgl-dev libx11-dev libxcursor-dev libxrandr-dev libxext-dev
)
TEST_PACKAGES=(
  g++-mingw-w64-x86-64-posix wine wine64
  clang libclang-rt-14-dev
  sordi lilv-utils lv2file ffmpeg
  gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  jalv jackd2 jack-tools ardour sox ecasound valgrind
  dpkg-dev lintian nsis locales
  xvfb libgl1-mesa-dri xdotool x11-utils imagemagick libxdamage-dev
  clang-format-14
)
# The side-by-side benchmark: lilv's lv2bench and the peer plugins it times.
BENCH_PACKAGES=(
  lilv-utils calf-plugins mda-lv2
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

# A comma-decimal locale for the plugins' state tests, which save and load as
# a host running in one does.
TEST_LOCALE="de_DE.UTF-8"
ensure_test_locale() {
  locale -a 2>/dev/null | grep -qix 'de_DE.utf8' && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "generating the locale $TEST_LOCALE"
  "${sudo[@]}" sed -i "s/^# *\($TEST_LOCALE UTF-8\)/\1/" /etc/locale.gen
  grep -q "^$TEST_LOCALE UTF-8" /etc/locale.gen || echo "$TEST_LOCALE UTF-8" | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo[@]}" locale-gen >/dev/null
}

workflow() {
  cmake --workflow --preset "$1"
}

# Only the Linux build, without its tests (the demo and the benchmarks).
build_linux() {
  cmake --preset linux
  cmake --build --preset linux
}

demo_linux() {
  "$BUILD_DIR/quorvanelith-render" --demo "$BUILD_DIR/demo.wav"
  echo "demo: $BUILD_DIR/demo.wav"
}

# The Windows DLL and its test suite, cross-built and run under wine, with one
# wine server kept up for the whole run. The digest test compares the DLL's
# output with the digests that the Linux suite left in $BUILD_DIR, and the
# plugin's bundle is compared with the one built there (the windows preset's
# QUORVANELITH_REFERENCE_DIGESTS and QUORVANELITH_REFERENCE_BUNDLE), so the
# linux workflow runs first.
test_windows() {
  local prefix
  prefix="$(realpath -m build-windows)/wineprefix"
  (
    # Wine's desktop belongs to the display its server first saw: the editor
    # checks share one X server, up before the wine server and down after it.
    local xvfb=
    trap 'cmake/wine.sh "$prefix" stop; [ -z "$xvfb" ] || kill "$xvfb"' EXIT
    trap 'exit 130' INT TERM
    if command -v Xvfb >/dev/null; then
      local display_file
      display_file=$(mktemp)
      Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
      xvfb=$!
      for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.05; done
      [ -s "$display_file" ] && export DISPLAY=":$(head -n 1 "$display_file")"
      rm -f "$display_file"
    fi
    cmake/wine.sh "$prefix" start
    workflow windows
  )
}

PACKAGE_BUILD_DIR=build-package

# The Debian package (the package workflow), from a build of its own for
# the prefix /usr, which puts the library into the multiarch folder.
package_linux() {
  workflow package
}

# The Windows zip and installer, from the cross build.
package_windows() {
  workflow windows-package
}

# The Debian package checked by lintian (tests/package/lintian.sh), then
# installed on this machine, looked for by hosts and removed again
# (tests/package/deb.sh). That changes the system, so it runs alone, after
# the test suites, and only as root (as CI runs).
test_package() {
  package_linux
  local deb status=0
  deb=$(ls "$PACKAGE_BUILD_DIR"/quorvanelith_*.deb | head -n 1)
  tests/package/lintian.sh "$deb"
  tests/package/deb.sh "$deb" || status=$?
  if [ "$status" -eq 77 ]; then
    echo "the Debian package was built but not installed (see above)"
  elif [ "$status" -ne 0 ]; then
    return "$status"
  fi
}

# The whole suite once more under ThreadSanitizer, in its own build directory.
# Some kernels randomise addresses more widely than ThreadSanitizer's memory
# layout allows; its executables then die at start-up. Without randomisation
# they run, so the workflow runs under setarch -R where that is allowed (the
# compilers do not mind).
test_tsan() {
  local launcher=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    launcher=(setarch "$(uname -m)" -R)
  fi
  "${launcher[@]}" cmake --workflow --preset tsan && return 0
  local status=$?
  if ! "${launcher[@]}" build-tsan/tests/hostile/concurrency_test --gtest_list_tests >/dev/null 2>&1; then
    echo "ThreadSanitizer executables do not start here${launcher:+, even under ${launcher[*]}};" \
         "try: sysctl vm.mmap_rnd_bits=28" >&2
  fi
  return "$status"
}

# The fuzz targets, each with its seed corpora: the eight exported functions,
# engine instances, the LV2, VST3 and CLAP plugins' entry points, the VST3
# and CLAP plugins' states, and preset files (the factory presets are seeds too).
FUZZ_TARGETS=(
  "quorvanelith_fuzz fuzz/corpus/module"
  "quorvanelith_engine_fuzz fuzz/corpus/engine"
  "quorvanelith_lv2_fuzz fuzz/corpus/lv2"
  "quorvanelith_vst3_fuzz fuzz/corpus/vst3"
  "quorvanelith_clap_fuzz fuzz/corpus/clap"
  "quorvanelith_vst3_state_fuzz fuzz/corpus/vst3-state"
  "quorvanelith_clap_state_fuzz fuzz/corpus/clap-state"
  "quorvanelith_preset_fuzz fuzz/corpus/preset presets"
)

# Builds the libFuzzer targets with clang and runs each for $1 seconds, all at
# once, from the seed corpora; what they learn goes to build-fuzz/corpus-NAME,
# findings to build-fuzz/artifacts/. Any finding fails. Further arguments go
# to libFuzzer (-fork=N to use N processes per target).
fuzz_all() {
  local seconds=$1
  shift
  workflow fuzz
  mkdir -p build-fuzz/artifacts
  local pids=() entry name
  for entry in "${FUZZ_TARGETS[@]}"; do
    read -r name seeds <<<"$entry"
    if [ ! -x "build-fuzz/$name" ]; then
      echo "$name was not built: the fuzz build preset (CMakePresets.json) names the targets" >&2
      return 1
    fi
    mkdir -p "build-fuzz/corpus-$name"
    # Energy goes to quick scripts: most of them are, and the slow ones stay in reach.
    # shellcheck disable=SC2086  # the seed directories are separate words
    build-fuzz/"$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -entropic_scale_per_exec_time=1 \
      -artifact_prefix=build-fuzz/artifacts/"$name"- "$@" "build-fuzz/corpus-$name" $seeds \
      >"build-fuzz/$name.log" 2>&1 &
    pids+=($!)
  done
  local failed=0 i=0
  for entry in "${FUZZ_TARGETS[@]}"; do
    name=${entry%% *}
    if wait "${pids[$i]}"; then
      # The last progress line counts the executions, in one process or many.
      echo "$name: $(grep -oE '^#[0-9]+' "build-fuzz/$name.log" | tail -n 1 | tr -d '#') executions, no finding"
    else
      echo "$name: FINDING (see build-fuzz/$name.log and build-fuzz/artifacts/)" >&2
      tail -n 30 "build-fuzz/$name.log" >&2
      failed=1
    fi
    i=$((i + 1))
  done
  return "$failed"
}

case "${1:-}" in
  deps)
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    ensure_test_locale
    ;;
  test)
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    ensure_test_locale
    # The checked builds fail on a warning in our own code (the presets read it).
    export QUORVANELITH_WARNINGS_AS_ERRORS=ON
    workflow linux
    test_windows
    # The same suite built with clang, whose optimiser must keep the same bits.
    workflow clang
    # ...and once more under ASan+UBSan and under TSan (the test presets hold
    # the sanitizers' options).
    workflow asan
    test_tsan
    test_package
    fuzz_all 60
    ;;
  demo)
    install_missing "${PACKAGES[@]}"
    build_linux
    demo_linux
    ;;
  fuzz)
    install_missing "${PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    shift
    fuzz_all "${1:-600}" "${@:2}"
    ;;
  package)
    install_missing "${PACKAGES[@]}" g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev nsis
    package_linux
    package_windows
    ls -l "$PACKAGE_BUILD_DIR"/quorvanelith_*.deb build-windows/quorvanelith-*.zip build-windows/quorvanelith-*-setup.exe
    ;;
  bench)
    install_missing "${PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
    shift
    build_linux
    bench/side_by_side.sh "$@" "$BUILD_DIR"
    ;;
  *)
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac
