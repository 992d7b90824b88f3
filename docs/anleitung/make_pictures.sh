#!/usr/bin/env bash
# Makes the guide's pictures from the screenshots the window tests leave after their first pass
# in a traveller's folder: the Win32 window's client area at 96 DPI (scripts/wine_window_test.sh
# LINUX_BIN WINDOWS_BIN DIR leaves DIR/kalvora-win32-96.png) whole, and each button and the
# green box cut out of it at the form's places, so that no arrow reaches into them; and the Qt
# window (scripts/window_manager_test.sh BIN SHOT) in its openbox frame. The results are kept
# beside this script.
# Usage: make_pictures.sh WIN32_SCREENSHOT QT_SCREENSHOT
set -euo pipefail
cd "$(dirname "$0")"
magick=/usr/bin/convert
win=$1
qt=$2
crop() {  # crop NAME LEFT TOP WIDTH HEIGHT, in the window's client pixels
  "$magick" "$win" -crop "$4x$5+$2+$3" +repage -strip "$1.png"
}
"$magick" "$win" -strip fenster.png
# openbox puts the frame's corner at 2, 1; the frame is 1009 x 760.
"$magick" "$qt" -crop 1009x760+2+1 +repage -strip fenster-linux.png
crop knopf-1 64 216 280 80
crop knopf-2a 64 380 280 80
crop knopf-2b 352 380 280 80
crop knopf-2c 640 380 280 80
crop knopf-2d 64 532 280 70
crop fertig 64 632 857 76
