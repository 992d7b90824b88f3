#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Linux build, then the Windows
# build (cross-built with mingw-w64) under Wine.
set -euo pipefail
cd "$(dirname "$0")"
extra_packages=(g++-mingw-w64-x86-64 wine64)
source scripts/prepare.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"

export WINEDEBUG=-all
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build build-win
ctest --test-dir build-win --output-on-failure -j "$(nproc)"
bash scripts/windows_checks.sh build build-win
