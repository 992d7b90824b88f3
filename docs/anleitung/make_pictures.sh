#!/usr/bin/env bash
# Makes the guide's pictures from the screenshots the window tests leave: the Win32 window at
# 96 DPI (scripts/wine_window_test.sh, build-win/kalvora-win32-96.png) whole and each button
# cut out of it, and the Qt window (scripts/window_manager_test.sh BIN SHOT) whole. The
# results are kept beside this script.
# Usage: make_pictures.sh WIN32_SCREENSHOT QT_SCREENSHOT
set -euo pipefail
cd "$(dirname "$0")"
magick=/usr/bin/convert
win=$1
qt=$2
# The client area starts 6 pixels right of and 24 below the screenshot's corner under openbox.
crop() {  # crop NAME LEFT TOP WIDTH HEIGHT, in the window's client pixels
  "$magick" "$win" -crop "$(($4 + 8))x$(($5 + 8))+$(($2 + 2))+$(($3 + 20))" +repage "$1.png"
}
"$magick" "$win" -crop 1009x760+0+0 +repage fenster.png
"$magick" "$qt" -crop 1009x760+0+0 +repage fenster-linux.png
crop knopf-1 64 216 280 80
crop knopf-2a 64 380 280 80
crop knopf-2b 352 380 280 80
crop knopf-2c 640 380 280 80
crop knopf-2d 64 532 280 70
crop fertig 64 632 857 76
