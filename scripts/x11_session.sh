#!/usr/bin/env bash
# Sourced by the window tests: a fresh X server (Xvfb) with the openbox window manager, the
# checks they count, and what both window tests do alike: the places of the form's controls,
# clicks in a window, and the outputs expected of a list. The caller sets work (a scratch
# folder), pids (processes its cleanup ends) and skip (the exit status that means "skipped");
# dpi, where it sets it, scales the clicks.

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# Ends the processes in pids and the Wine server of each prefix in prefixes (where the caller
# has them), and waits for all of them.
stop_processes() {
  local pid prefix
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for prefix in "${prefixes[@]+"${prefixes[@]}"}"; do
    WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null
  done
  wait 2>/dev/null
}

# Starts Xvfb with a screen of SIZE (WxH) and openbox on it, and exports DISPLAY; openbox keeps
# TASKBAR pixels free at the screen's bottom, as a taskbar does, where TASKBAR is given. Ends
# the caller with skip when no X server can start here, and with 1 when openbox cannot.
start_x11_session() {  # start_x11_session SIZE [TASKBAR]
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  if ! eventually test -s "$work/display"; then
    echo "SKIP: Xvfb could not start: $(tail -1 "$work/xvfb.log")"
    exit "$skip"
  fi
  export DISPLAY=:$(head -1 "$work/display")
  local config=()
  if [[ -n ${2:-} ]]; then
    printf '%s\n' '<?xml version="1.0"?>' '<openbox_config xmlns="http://openbox.org/3.4/rc">' \
      "<margins><top>0</top><bottom>$2</bottom><left>0</left><right>0</right></margins>" \
      '</openbox_config>' >"$work/openbox-rc.xml"
    config=(--config-file "$work/openbox-rc.xml")
  fi
  openbox "${config[@]}" >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
  if ! eventually wm_running; then
    echo "FAIL openbox did not start: $(tail -1 "$work/openbox.log")"
    exit 1
  fi
}

# Reads the places of the form's controls from the program in BIN_DIR that prints them.
load_form_places() {  # load_form_places BIN_DIR
  "$1/kalvora-form-places" >"$work/form-places"
}

# The centre of a control as the form places it, at 96 DPI: "X Y".
centre_of() {  # centre_of WINDOW CONTROL
  awk -v window="$1" -v control="$2" \
    '$1 == window && $2 == control { print $3 + int($5 / 2), $4 + int($6 / 2) }' \
    "$work/form-places"
}

# A control's place as the form gives it, at 96 DPI: "LEFT TOP WIDTH HEIGHT".
place_of() {  # place_of WINDOW CONTROL
  awk -v window="$1" -v control="$2" '$1 == window && $2 == control { print $3, $4, $5, $6 }' \
    "$work/form-places"
}

# The narrow part at the right edge of a split button, as the form places the button.
narrow_part_of() {  # narrow_part_of WINDOW CONTROL
  awk -v window="$1" -v control="$2" \
    '$1 == window && $2 == control { print $3 + $5 - 6, $4 + int($6 / 2) }' \
    "$work/form-places"
}

# True when the GPX at path is valid GPX 1.1, by the schema beside the project where it lies
# there, else well-formed XML.
valid_gpx() {  # valid_gpx PATH
  [[ -s $1 ]] || return 1
  local schema
  schema="$(dirname "${BASH_SOURCE[0]}")/../../shared/schemas/gpx11.xsd"
  if [[ -f $schema ]]; then
    xmllint --noout --schema "$schema" "$1" 2>/dev/null
  else
    xmllint --noout "$1" 2>/dev/null
  fi
}

# Client area of a window: x y width height.
client_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# Clicks at a point of a window's client area, given at 96 DPI.
click_at() {  # click_at WINDOW X Y
  local x y w h scale=${dpi:-96}
  read -r x y w h < <(client_geometry "$1")
  xdotool mousemove $((x + $2 * scale / 96)) $((y + $3 * scale / 96))
  sleep 0.3
  xdotool click 1
}

# Clicks the middle of a control of a window, as the form places it.
click_control() {  # click_control WINDOW FORM_WINDOW CONTROL
  local x y
  read -r x y < <(centre_of "$2" "$3")
  click_at "$1" "$x" "$y"
}

same_bytes() { cmp -s "$1" "$2"; }

# What the converter in BIN_DIR makes of the list at SOURCE, in DIR: ch.asc (the list),
# ch_Original.txt, nuvi.csv, plain.csv, then ch.asc as button 2c writes it, and ch.gpi.
make_expected_outputs() {  # make_expected_outputs BIN_DIR SOURCE DIR
  mkdir -p "$3"
  cp "$2" "$3/ch.asc"
  "$1/kalvora-convert" original "$3/ch.asc" >/dev/null
  "$1/kalvora-convert" nuvi "$3/ch_Original.txt" >/dev/null
  mv "$3/ch.csv" "$3/nuvi.csv"
  "$1/kalvora-convert" csv "$3/ch_Original.txt" >/dev/null
  mv "$3/ch.csv" "$3/plain.csv"
  "$1/kalvora-convert" asc --yes "$3/ch_Original.txt" >/dev/null
  "$1/kalvora-convert" gpi "$3/ch_Original.txt" >/dev/null
}

# Drags FILE from the window of the drag source in BIN_DIR, placed at SOURCE_X, SOURCE_Y of the
# screen, onto the point X, Y (at 96 DPI) of a window's client area, as from a file manager.
# The way in crosses no other button, so that a late position can only miss: from the right
# for the top row, from below for the others. True once the source says that the drop was
# taken; the source goes on in drag_source, as the window may fetch the name from it later.
drag_file_onto() {  # drag_file_onto BIN_DIR WINDOW X Y FILES SOURCE_X SOURCE_Y OUT
  local files
  mapfile -t files <<<"$5"  # one path a line
  "$1/kalvora-drag-source" "$6" "$7" "${files[@]}" >"$8" 2>"$work/drag.log" &
  drag_source=$!
  pids+=("$drag_source")
  local source x y w h tx ty step scale=${dpi:-96}
  source_open() {
    source=$(xdotool search --onlyvisible --name "^kalvora-drag-source $drag_source\$" | head -1)
    [[ -n $source ]]
  }
  eventually source_open || return 1
  sleep 0.5
  read -r x y w h < <(client_geometry "$source")
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.2
  xdotool mousedown 1
  sleep 0.3
  read -r x y w h < <(client_geometry "$2")
  tx=$((x + $3 * scale / 96))
  ty=$((y + $4 * scale / 96))
  for step in 7 6 5 4 3 2 1 0; do
    if (($4 < 300)); then
      xdotool mousemove $((tx + step * 40 * scale / 96)) "$ty"
    else
      xdotool mousemove "$tx" $((ty + step * 25 * scale / 96))
    fi
    sleep 0.1
  done
  # The drag source sends one position at a time and waits for the answer; a few small moves
  # within the button make sure that the last position the button hears is on it.
  for step in 3 -3 2 0; do
    sleep 0.3
    xdotool mousemove $((tx + step)) "$ty"
  done
  sleep 0.5
  xdotool mouseup 1
  eventually grep -q . "$8"
  grep -qx dropped "$8"
}

# The green pixels of a picture, antialiased ones among them: the colour of the window's
# completion texts. Prints "x y" for each.
green_pixels() {  # green_pixels PNG
  convert "$1" -depth 8 txt:- |
    awk -F'[,:() ]+' 'NR > 1 && $4 - $3 > 60 && $4 - $5 > 60 { print $1, $2 }'
}
# True when a picture of a row of the window, up to its right edge, holds green text that ends
# before the edge: the text is not cut by the window.
text_ends_inside() {  # text_ends_inside PNG
  local width right
  width=$(identify -format '%w' "$1")
  right=$(green_pixels "$1" | awk 'BEGIN { m = -1 } $1 > m { m = $1 } END { print m }')
  ((right >= 0 && right < width - 4))
}
# True when a picture of a box holds LINES lines of green text, none of them clipped: the last
# line, which the caller gives the parentheses that reach from the highest to the lowest of a
# line's pixels, is as tall as the tallest and ends above the picture's bottom.
lines_whole() {  # lines_whole PNG LINES
  local height
  height=$(identify -format '%h' "$1")
  green_pixels "$1" | awk -v lines="$2" -v height="$height" '
    { row[$2] = 1 }
    END {
      bands = 0; tallest = 0
      for (y = 0; y < height; y++) {
        if ((y in row) && !((y - 1) in row)) { bands++; top = y }
        if ((y in row) && !((y + 1) in row)) { tall = y - top + 1; if (tall > tallest) tallest = tall; last = y }
      }
      exit !(bands == lines && tall >= tallest && last < height - 1)
    }'
}
