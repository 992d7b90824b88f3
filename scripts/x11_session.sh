#!/usr/bin/env bash
# Sourced by the window tests: a fresh X server (Xvfb) with the openbox window manager, and the
# checks they count. The caller sets work (a scratch folder), pids
# (processes its cleanup ends) and skip (the exit status that means "skipped").

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# Starts Xvfb with a screen of SIZE (WxH) and openbox on it, and exports DISPLAY. Ends the
# caller with skip when no X server can start here, and with 1 when openbox cannot.
start_x11_session() {  # start_x11_session SIZE
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  if ! eventually test -s "$work/display"; then
    echo "SKIP: Xvfb could not start: $(tail -1 "$work/xvfb.log")"
    exit "$skip"
  fi
  export DISPLAY=:$(head -1 "$work/display")
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
  if ! eventually wm_running; then
    echo "FAIL openbox did not start: $(tail -1 "$work/openbox.log")"
    exit 1
  fi
}
