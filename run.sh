#!/usr/bin/env bash
# Installs what is missing, builds the two programs, and starts the window.
set -euo pipefail
cd "$(dirname "$0")"
build_targets=(kalvora kalvora-convert)
source scripts/prepare.sh
# Qt wants a private runtime folder, and says so on every start where the session has none.
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
  export XDG_RUNTIME_DIR=/tmp/runtime-$(id -u)
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
exec build/bin/kalvora
