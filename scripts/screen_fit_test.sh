#!/usr/bin/env bash
# The main window on the screens travellers' laptops have, each under Xvfb with openbox keeping
# 40 pixels free at the bottom as a taskbar does: 1366 x 768 at 96 DPI and 1920 x 1080 at
# 144 DPI (Windows' 150 %). The whole window, frame included, must lie above the taskbar. The
# Qt window always; the Win32 window under Wine too where WINDOWS_BIN is given. Leaves a screenshot of each screen in
# SCREENSHOT_DIR where given. Exit 77 (skipped) when no X server can be started here.
# Usage: screen_fit_test.sh LINUX_BIN [WINDOWS_BIN] [SCREENSHOT_DIR]
set -uo pipefail

linux_bin=$(cd "$1" && pwd)
win_bin=${2:+$(cd "$2" && pwd)}
shots=${3:-}
skip=77
taskbar=40

source "$(dirname "$0")/x11_session.sh"
need_tools Xvfb openbox xdotool xprop xwininfo
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
export LC_ALL=C.UTF-8 WINEDEBUG=-all
base_prefix=${WINEPREFIX:-$HOME/.wine}

work=$(mktemp -d -t kalvora-screens-XXXXXX)
pids=()
prefixes=()
cleanup() {
  stop_processes
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
title=$(kalvora_title)

# The program's main window, once it is framed: its X window.
main=""
main_framed() {
  main=$(xdotool search --onlyvisible --name "^$title\$" | head -1)
  [[ -n $main ]] && [[ -n $(xprop -id "$main" _NET_FRAME_EXTENTS | sed -n 's/.*= //p') ]]
}
# The outer frame's bottom edge and right edge on the screen: "BOTTOM RIGHT".
frame_edges() {
  local x y w h l r t b
  read -r x y w h < <(client_geometry "$main")
  read -r l r t b < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
  echo "$((y + h + b)) $((x + w + r))"
}
# The window lies above the taskbar of a WIDTH x HEIGHT screen, frame included.
fits_above_taskbar() {  # fits_above_taskbar WIDTH HEIGHT
  local bottom right
  read -r bottom right < <(frame_edges)
  echo "frame's bottom at $bottom, right edge at $right" >>"$work/edges.log"
  ((bottom <= $2 - taskbar && right <= $1))
}

# The checks of one window on one screen, and its screenshot where one is asked for.
expect_fit() {  # expect_fit KIND WIDTH HEIGHT DPI
  local on="$1 window at $2 x $3, $4 DPI"
  check "$on: appears" eventually main_framed
  check "$on: whole above a ${taskbar}-pixel taskbar" eventually fits_above_taskbar "$2" "$3"
  if [[ -n $shots ]]; then
    sleep 2
    import -window root "$shots/${1,,}-$2x$3.png"
  fi
}

# One screen: the Qt window at scale (1 or 1.5), and the Win32 one at dpi.
try_screen() {  # try_screen WIDTH HEIGHT DPI
  local width=$1 height=$2 dpi=$3 scale
  scale=$(awk -v d="$dpi" 'BEGIN { print d / 96 }')
  start_x11_session "${width}x${height}" "$taskbar"
  QT_SCALE_FACTOR=$scale "$linux_bin/kalvora" >"$work/qt-$dpi.log" 2>&1 &
  local qt=$!
  pids+=($qt)
  expect_fit Qt "$width" "$height" "$dpi"
  kill "$qt" 2>/dev/null
  wait "$qt" 2>/dev/null
  if [[ -n $win_bin ]]; then
    local prefix=$work/prefix-$dpi key
    cp -a "$base_prefix" "$prefix"
    prefixes+=("$prefix")
    for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
      WINEPREFIX=$prefix "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f \
        </dev/null >/dev/null 2>&1
    done
    WINEPREFIX=$prefix "$wineserver" -w
    WINEPREFIX=$prefix "$wine" "$win_bin/kalvora.exe" >"$work/win-$dpi.log" 2>&1 &
    local win=$!
    pids+=($win)
    expect_fit Win32 "$width" "$height" "$dpi"
    kill "$win" 2>/dev/null
    WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null
    wait "$win" 2>/dev/null
  fi
  # The session's X server and window manager go before the next screen's.
  stop_processes
  pids=()
}

if [[ -n $win_bin && ! -d $base_prefix ]]; then
  WINEPREFIX=$base_prefix "$wine" wineboot --init </dev/null >/dev/null 2>&1
  WINEPREFIX=$base_prefix "$wineserver" -w
fi
try_screen 1366 768 96
try_screen 1920 1080 144
echo "$passed passed, $failures failed"
if ((failures > 0)); then
  cat "$work/edges.log" 2>/dev/null
  exit 1
fi
