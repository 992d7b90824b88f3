#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux build, with the window under
# Xvfb and openbox, and its Debian package installed and tried; the engine and converter tests
# with AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each fuzz target;
# the same tests with ThreadSanitizer; then the Windows build (cross-built with mingw-w64)
# under Wine, with the Win32 window under Xvfb and openbox, and the zip and the setup program
# installed and removed in a fresh Wine prefix.
set -euo pipefail
cd "$(dirname "$0")"
extra_packages=(libgtest-dev gpsbabel bc time clang libclang-rt-14-dev g++-mingw-w64-x86-64 wine64
  xvfb openbox xdotool x11-utils imagemagick nsis file lintian dosfstools libxml2-utils
  appstream desktop-file-utils zlib1g-dev)
build_tests=ON
KALVORA_CMAKE_OPTIONS=-DKALVORA_WERROR=ON
source scripts/prepare.sh
step() { echo "== $*"; }
step "The Linux tests, the window under Xvfb and openbox among them (about a minute)"
ctest --test-dir build --output-on-failure -j "$(nproc)"
step "The Debian package, installed, tried and checked by lintian (under a minute)"
bash scripts/package_check.sh build
step "A Garmin mounted under /media, written onto by gpi --device (seconds)"
status=0
bash scripts/device_test.sh build/bin || status=$?
[[ $status -eq 0 || $status -eq 77 ]]
step "./run.sh started while another program holds the package lock (under a minute)"
status=0
bash scripts/lock_wait_test.sh || status=$?
[[ $status -eq 0 || $status -eq 77 ]]
BENCH_RUNS=1 bash bench/run.sh 1M

step "AddressSanitizer and UBSan build, its tests and 30 s of each fuzz target (about 4 minutes)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALVORA_SANITIZE=ON -DKALVORA_FUZZ=ON -DKALVORA_BUILD_UI=OFF -DKALVORA_WERROR=ON
cmake --build build-fuzz
ctest --test-dir build-fuzz --output-on-failure -j "$(nproc)"
bash scripts/fuzz.sh build-fuzz "${KALVORA_FUZZ_SECONDS:-30}"

step "ThreadSanitizer build and its tests (about 1 minute)"
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKALVORA_SANITIZE_THREADS=ON -DKALVORA_BUILD_UI=OFF -DKALVORA_WERROR=ON
cmake --build build-tsan
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$(nproc)"

step "Windows build with mingw-w64 and its tests under Wine (about 3 minutes)"
export WINEDEBUG=-all
# A Wine prefix of the build's own, so that the user's ~/.wine stays as it was.
mkdir -p build-win
export WINEPREFIX=$PWD/build-win/wine-prefix
# Wine keeps its servers' folders in TMPDIR; one in the build's folder leaves /tmp as it was.
export TMPDIR=$PWD/build-win/tmp
mkdir -p "$TMPDIR"
# The Wine prefix is made once, before the test programs start in parallel.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
"$wine" wineboot --init </dev/null >/dev/null 2>&1 || true
"$wineserver" -w
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DKALVORA_WERROR=ON
cmake --build build-win
# Now and then a Wine process dies while it starts, before the test runs at all; a test that
# fails three times in a row is a real failure.
ctest --test-dir build-win --output-on-failure -j "$(nproc)" --repeat until-pass:3
bash scripts/windows_checks.sh build build-win
step "The Win32 window under Wine, Xvfb and openbox, at 96 and 144 DPI (about 2 minutes)"
bash scripts/wine_window_test.sh build/bin build-win/bin build-win
step "Both windows on laptop screens above a taskbar, at 96 and 144 DPI (under a minute)"
bash scripts/screen_fit_test.sh build/bin build-win/bin
step "The Windows zip and setup program under Wine (under a minute)"
bash scripts/windows_package_check.sh build build-win
