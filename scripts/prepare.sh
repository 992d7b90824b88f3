#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs the Debian packages that are missing, then builds
# into build/. Sourced, so that both commands stay one step for the user; a caller that needs
# more sets extra_packages first.
set -euo pipefail
extra_packages=("${extra_packages[@]+"${extra_packages[@]}"}")

packages=(
  cmake g++ ninja-build pkg-config libgtest-dev
  qt6-base-dev qt6-translations-l10n libgl-dev libxcb1-dev fonts-liberation
  gpsbabel bc time
  "${extra_packages[@]}"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
