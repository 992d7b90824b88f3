#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs the Debian packages that are missing, then builds
# into build/. Sourced, so that both commands stay one step for the user. What building and
# running the two programs needs is installed always; a caller that needs more sets
# extra_packages, one that builds the tests sets build_tests=ON, and one that builds only some
# targets names them in build_targets.
set -euo pipefail
extra_packages=("${extra_packages[@]+"${extra_packages[@]}"}")
build_targets=("${build_targets[@]+"${build_targets[@]}"}")
build_tests=${build_tests:-OFF}

packages=(
  cmake g++ ninja-build pkg-config libexpat1-dev
  qt6-base-dev qt6-translations-l10n libgl-dev libxcb1-dev fonts-liberation
  "${extra_packages[@]}"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  noun=packages
  ((${#missing[@]} == 1)) && noun=package
  echo "Installing ${#missing[@]} Debian $noun (a few minutes on a fresh machine): ${missing[*]}"
  source "$(dirname "${BASH_SOURCE[0]}")/apt_get.sh"
  apt_get update
  apt_get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKALVORA_BUILD_TESTS="$build_tests" \
  ${KALVORA_CMAKE_OPTIONS:-}
if ((${#build_targets[@]} > 0)); then
  echo "== Building ${build_targets[*]} into build/bin (under a minute on two cores the first time)"
  cmake --build build --target "${build_targets[@]}"
else
  echo "== Building the programs and their tests into build/ (about 2 minutes on two cores the first time)"
  cmake --build build
fi
