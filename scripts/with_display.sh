#!/usr/bin/env bash
# Runs a command with a display of its own: a fresh Xvfb that ends with it. Windows programs
# under Wine need one to create any window. Exit 77 (skipped) when Xvfb cannot start here.
# Usage: with_display.sh COMMAND...
set -uo pipefail

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed"
  exit 77
fi
work=$(mktemp -d -t kalvora-display-XXXXXX)
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
if [[ ! -s $work/display ]]; then
  echo "SKIP: Xvfb could not start: $(tail -1 "$work/xvfb.log")"
  exit 77
fi
export DISPLAY=:$(head -1 "$work/display")
"$@"
