#!/usr/bin/env bash
# The window as a user sees it: under Xvfb with openbox as the window manager, driven with
# xdotool and read with xprop and xwininfo. Checks the main window's frame and stacking, the
# two boxes' title bars, a pass through buttons 1, 2a and 2c, and a real drag of a file onto
# each of the four buttons. Its first pass, 1 then 2d, runs in the folder a traveller has,
# /home/anna/Stellplätze, and leaves the screenshot the guide's picture is made from. Exit 77
# (skipped) when no X server can be started here.
# Usage: window_manager_test.sh BIN_DIR [SCREENSHOT.png]
set -uo pipefail

# As root the test runs in a mount namespace of its own, whose /home has that folder over the
# machine's: nothing of it is left on the machine, and the window shows a real path.
if [[ $(id -u) -eq 0 && -z ${KALVORA_OWN_HOME:-} ]] && unshare --mount true 2>/dev/null; then
  exec env KALVORA_OWN_HOME=1 unshare --mount --propagation private bash "$0" "$@"
fi

bin=$(cd "$1" && pwd)
screenshot=${2:-}
skip=77

source "$(dirname "$0")/x11_session.sh"
need_tools Xvfb openbox xdotool xprop xwininfo

work=$(mktemp -d -t kalvora-XXXXXX)
pids=()
garmin=""
own_home=""
cleanup() {
  stop_processes
  if [[ -n $garmin ]]; then
    umount "$garmin" 2>/dev/null
    rmdir "$garmin" 2>/dev/null
  fi
  if [[ -n $own_home ]]; then
    umount /home 2>/dev/null
    umount "$work/home-layer" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

export LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
start_x11_session 1280x1024

# The typed pass uses a plain folder name, as xdotool cannot type an umlaut into Xvfb's keyboard
# map; the drags bring one.
lists="$work/Listen"
dropped="$work/Stellplätze"
mkdir -p "$lists" "$dropped"
printf ';Schweiz\n9.37510, 47.42330,"9000 ST. GALLEN Parkplatz Kreuzbleiche [WC]"\n' \
  >"$work/source.asc"
cp "$work/source.asc" "$lists/ch.asc"
pitches=$work/home/anna/Stellplätze
if [[ -n ${KALVORA_OWN_HOME:-} ]] && mkdir -p "$work/home-layer" &&
  mount -t tmpfs tmpfs "$work/home-layer" && mkdir "$work/home-layer/up" "$work/home-layer/work" &&
  mount -t overlay overlay \
    -o "lowerdir=/home,upperdir=$work/home-layer/up,workdir=$work/home-layer/work" /home; then
  own_home=1
  pitches=/home/anna/Stellplätze
fi
mkdir -p "$pitches"
cp "$work/source.asc" "$pitches/ch.asc"
make_expected_outputs "$bin" "$work/source.asc" "$work/expected"
load_form_places "$bin"

(cd "$pitches" && exec "$bin/kalvora") >"$work/kalvora.log" 2>&1 &
kalvora=$!
pids+=($kalvora)

# The one visible window whose title is exactly $1.
window_named() { xdotool search --onlyvisible --name "^$1\$" | head -1; }
# The visible modal window of the program (open dialog or box), if there is one.
modal_window() {
  local id
  for id in $(xdotool search --onlyvisible --classname kalvora); do
    if xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
has_modal() { [[ -n $(modal_window) ]]; }
no_modal() { [[ -z $(modal_window) ]]; }
# Frame extents: left right top bottom.
frame_extents() { xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,; }
# The Motif hints: flags functions decorations.
motif_hints() { xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d , | cut -d' ' -f1-3; }
mapped_normal() {
  xwininfo -id "$1" | grep -q IsViewable && xprop -id "$1" WM_STATE | grep -q 'state: Normal'
}

main_title=$(kalvora_title)
main_framed() {
  main=$(window_named "$main_title")
  [[ -n $main ]] && [[ -n $(frame_extents "$main") ]]
}
if ! eventually main_framed; then
  echo "FAIL the main window did not appear: $(tail -3 "$work/kalvora.log")"
  exit 1
fi

outer_frame_is() {  # the frame's place and size as the user sees it
  local x y w h l r t b
  read -r x y w h < <(client_geometry "$main")
  read -r l r t b < <(frame_extents "$main")
  [[ "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))" == "$1" ]]
}
check "main window frame is 1009 x 760 at 2, 1" eventually outer_frame_is "2 1 1009 760"
above() { xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
check "main window stays on top" above

# A box asks for a title bar without buttons: the functions hint holds only "move" (4), and the
# decorations only border and title (2, 8), so no menu, minimise, maximise or close.
title_bar_only() { [[ $(motif_hints "$1") == "0x3 0x4 0xa" ]]; }
# xprop shows a caption in quotes, and an empty one as nothing at all.
caption_is() {
  local expected=${2:+\"$2\"}
  [[ $(xprop -id "$1" _NET_WM_NAME) == "_NET_WM_NAME(UTF8_STRING) = $expected" ]] &&
    [[ $(xprop -id "$1" WM_NAME) == "WM_NAME(STRING) = $expected" ]]
}
# The outer frame's middle is the screen's (1280 x 1024), to the pixel.
frame_centred() {
  local x y w h l r t b
  read -r x y w h < <(client_geometry "$1")
  read -r l r t b < <(frame_extents "$1")
  local cx=$((2 * (x - l) + w + l + r)) cy=$((2 * (y - t) + h + t + b))
  ((cx >= 1279 && cx <= 1281 && cy >= 1023 && cy <= 1025)) && return 0
  echo "frame of $1: client $x $y $w $h, extents $l $r $t $b" >>"$work/centring.log"
  return 1
}
stacked_above_main() {
  local order
  order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr -d , | tr ' ' '\n')
  local main_at box_at
  main_at=$(grep -n -x "$(printf '0x%x' "$main")" <<<"$order" | cut -d: -f1)
  box_at=$(grep -n -x "$(printf '0x%x' "$1")" <<<"$order" | cut -d: -f1)
  [[ -n $main_at && -n $box_at && $box_at -gt $main_at ]]
}
# Minimising a modal box must not take it and its window away.
minimise_comes_back() {
  xdotool windowminimize "$1"
  sleep 1
  eventually mapped_normal "$1" && eventually mapped_normal "$main"
}

# The information box, opened by the mouse over "Info".
read -r mx my _ _ < <(client_geometry "$main")
xdotool mousemove $((mx + 760)) $((my + 14))
sleep 0.2
xdotool mousemove $((mx + 770)) $((my + 16))
about=""
about_open() { about=$(window_named "Programm Kalvora"); [[ -n $about ]]; }
if eventually about_open; then
  check "information box: title bar without buttons" title_bar_only "$about"
  check "information box: its frame is centred on the screen" eventually frame_centred "$about"
  check "information box: caption" caption_is "$about" "Programm Kalvora"
  check "information box: above the main window" stacked_above_main "$about"
  check "information box: minimising leaves it and the window" minimise_comes_back "$about"
  xdotool key Return
  check "information box: \"zurück\" closes it" eventually no_modal
else
  check "information box opens" false
fi

# Clicks a button and waits for its open dialog.
open_dialog_of() {
  xdotool mousemove 1200 900
  sleep 0.2
  click_at "$main" "$1" "$2"
  eventually has_modal
}
# Types a path into the open dialog, which has the focus in its name field.
type_path() {
  sleep 0.3
  xdotool type --delay 10 "$1"
  xdotool key Return
}
# Runs a button through its open dialog: button centre, then the path typed into the dialog.
choose_with_button() {
  open_dialog_of "$1" "$2" && type_path "$3"
}
read -ra button1 < <(centre_of Form1 SpeedButtonOriginal)
read -ra button2a < <(centre_of Form1 SpeedButtonNuvi)
read -ra button2b < <(centre_of Form1 SpeedButtonCsv)
read -ra button2c < <(centre_of Form1 SpeedButtonAsc)
read -ra button2d < <(centre_of Form1 SpeedButtonGpi)

# The first pass, as the guide shows it: the first dialog opens in the folder the window was
# started in, where the list's name alone is typed; 2d's then opens in the list's folder.
if open_dialog_of "${button1[@]}"; then
  dialog=$(modal_window)
  check "open dialog: above the main window" stacked_above_main "$dialog"
  check "open dialog: minimising leaves it and the window" minimise_comes_back "$dialog"
  type_path ch.asc
else
  check "button 1 opens the open dialog" false
fi
check "button 1 in the folder of the lists writes the Original list there" \
  eventually same_bytes "$pitches/ch_Original.txt" "$work/expected/ch_Original.txt"
choose_with_button "${button2d[@]}" ch_Original.txt
check "button 2d then opens in that folder and writes the GPI beside the list" \
  eventually same_points "$pitches/ch.gpi" "$work/expected/ch.gpi"
if [[ -n $screenshot ]] && command -v import >/dev/null; then
  xdotool mousemove 1200 900
  sleep 0.5
  import -window root -crop 1024x768+0+0 +repage "$screenshot"
fi

# A part of the window as on the screen, in client pixels: LEFT TOP WIDTH HEIGHT, a WIDTH of
# 0 reaching to its right edge.
window_part() {  # window_part PNG LEFT TOP WIDTH HEIGHT
  local x y w h
  read -r x y w h < <(client_geometry "$main")
  xdotool mousemove 1200 900
  sleep 0.3
  import -window root -crop "$(($4 > 0 ? $4 : w - $2))x$5+$((x + $2))+$((y + $3))" +repage "$1"
}
# Two runs of button 1 in a row, the second on a path of over 70 characters: its label ends
# inside the window, and is on the screen whole, as the window paints it anew.
long="$lists/Reisen im Sommer 2027 durch Frankreich/Stellplaetze an der Atlantikkueste"
mkdir -p "$long"
cp "$work/source.asc" "$long/lang.asc"
choose_with_button "${button1[@]}" "$lists/ch.asc"
eventually test -s "$lists/ch_Original.txt"
choose_with_button "${button1[@]}" "$long/lang.asc"
check "button 1 once more, on a path of ${#long} characters" eventually test -s "$long/lang_Original.txt"
sleep 0.5
window_part "$work/label-shown.png" 352 248 0 20
check "... its label ends inside the window" text_ends_inside "$work/label-shown.png"
xdotool windowminimize "$main"
sleep 1
xdotool windowactivate "$main" 2>/dev/null || xdotool windowmap "$main"
sleep 1
window_part "$work/label-anew.png" 352 248 0 20
check "... and is on the screen whole, as painted anew" \
  test "$(compare -metric AE "$work/label-shown.png" "$work/label-anew.png" null: 2>&1)" = 0
# 2d on a list with lines left out: all four lines of the green box show whole.
printf '%s\r\n' 'x,1,"a"' '9.37510, 47.42330,"9000 ST. GALLEN;Parkplatz"' '1,x,"b"' \
  >"$lists/vier_Original.txt"
choose_with_button "${button2d[@]}" "$lists/vier_Original.txt"
check "button 2d on a list with lines left out" eventually test -s "$lists/vier.gpi"
sleep 0.5
read -r memo_left memo_top memo_width memo_height < <(place_of Form1 MemoFertig)
window_part "$work/memo.png" "$memo_left" "$memo_top" "$memo_width" "$memo_height"
check "... its four lines show whole" lines_whole "$work/memo.png" 4

rm "$lists/ch_Original.txt"
choose_with_button "${button1[@]}" "$lists/ch.asc"
check "button 1 writes the Original list" \
  eventually same_bytes "$lists/ch_Original.txt" "$work/expected/ch_Original.txt"
choose_with_button "${button2a[@]}" "$lists/ch_Original.txt"
check "button 2a writes the Nuevi CSV" \
  eventually same_bytes "$lists/ch.csv" "$work/expected/nuvi.csv"

# The same list saved in UTF-8 and in UTF-16 reaches the device in the same Windows-1252 bytes.
printf '9.37510, 47.42330,"9000 ST. GALLEN M\xdcHLE Park"\n' >"$work/expected/umlaut.asc"
"$bin/kalvora-convert" original "$work/expected/umlaut.asc" >/dev/null
"$bin/kalvora-convert" nuvi "$work/expected/umlaut_Original.txt" >/dev/null
iconv -f CP1252 -t UTF-8 "$work/expected/umlaut.asc" >"$lists/u8.asc"
{ printf '\xff\xfe'; iconv -f CP1252 -t UTF-16LE "$work/expected/umlaut.asc"; } >"$lists/u16.asc"
iconv -f CP1252 -t UTF-8 "$work/expected/umlaut_Original.txt" >"$lists/u8o_Original.txt"
for list in u8 u16; do
  choose_with_button "${button1[@]}" "$lists/$list.asc"
  check "button 1 on a list in ${list/u/UTF-}: the Original list in Windows-1252" \
    eventually same_bytes "$lists/${list}_Original.txt" "$work/expected/umlaut_Original.txt"
done
choose_with_button "${button2a[@]}" "$lists/u8o_Original.txt"
check "button 2a on an Original list in UTF-8: the Nuevi CSV in Windows-1252" \
  eventually same_bytes "$lists/u8o.csv" "$work/expected/umlaut.csv"

# Answers the overwrite box that is open now with "Ja", after checking its title bar.
answer_ja() {
  local box
  if ! eventually has_modal; then return 1; fi
  box=$(modal_window)
  check "overwrite box: title bar without buttons" title_bar_only "$box"
  check "overwrite box: its frame is centred on the screen" eventually frame_centred "$box"
  check "overwrite box: empty caption" caption_is "$box" ""
  check "overwrite box: above the main window" stacked_above_main "$box"
  click_control "$box" LoeschenBox SpeedButtonJa
}
printf 'alte Liste\n' >"$lists/ch.asc"
choose_with_button "${button2c[@]}" "$lists/ch_Original.txt"
check "button 2c asks first" answer_ja
check "button 2c with \"Ja\" writes the ASC list" \
  eventually same_bytes "$lists/ch.asc" "$work/expected/ch.asc"
# Button 2d, with no Garmin connected here, writes the GPI beside the list: the same points as
# the converter's, read back by GPSBabel (the time of writing differs).
choose_with_button "${button2d[@]}" "$lists/ch_Original.txt"
check "button 2d writes the GPI beside the list" \
  eventually same_points "$lists/ch.gpi" "$work/expected/ch.gpi"
# A GPX chosen in button 1's dialog, then 2d: a GPI with the GPX's names.
write_names_gpx "$lists/osm.gpx"
choose_with_button "${button1[@]}" "$lists/osm.gpx"
check "button 1 on a GPX writes its Original list" eventually test -s "$lists/osm_Original.txt"
choose_with_button "${button2d[@]}" "$lists/osm_Original.txt"
check "button 2d then writes a GPI with the GPX's names" \
  eventually gpx_names_in_gpi "$lists/osm.gpi" "$lists/osm.gpx"
# 2d's menu, from the narrow part at its right edge: its second choice writes the GPX. Its name
# is that of the GPX the list came from, so the window asks first: "Nein" keeps the traveller's
# GPX as it was, "Ja" replaces it.
read -ra menu2d < <(narrow_part_of Form1 SpeedButtonGpi)
gpx_from_menu() {  # gpx_from_menu ORIGINAL_LIST: chooses 2d's GPX and the list in its dialog
  xdotool mousemove 1200 900
  sleep 0.2
  click_at "$main" "${menu2d[@]}"
  sleep 0.8
  xdotool key Down Down Return
  eventually has_modal || return 1
  type_path "$1"
}
answer_nein() {
  local box
  if ! eventually has_modal; then return 1; fi
  box=$(modal_window)
  [[ -n $screenshot ]] && import -window root "${screenshot%.png}-ersetzen.png" 2>/dev/null
  click_control "$box" LoeschenBox SpeedButtonNein
}
cp "$lists/osm.gpx" "$work/osm-source.gpx"
if gpx_from_menu "$lists/osm_Original.txt"; then
  check "the menu of 2d asks before it replaces the GPX the list came from" answer_nein
  sleep 0.5
  check "... and \"Nein\" leaves that GPX byte for byte" same_bytes "$lists/osm.gpx" \
    "$work/osm-source.gpx"
  gpx_from_menu "$lists/osm_Original.txt"
  check "... asked again, \"Ja\" replaces it" answer_ja
  check "... with Kalvora's GPX" eventually grep -q 'creator="Kalvora' "$lists/osm.gpx"
  check "the menu of 2d writes a GPX the GPX 1.1 schema accepts" eventually valid_gpx "$lists/osm.gpx"
else
  check "the menu of 2d opens the open dialog" false
fi
check "the window goes on" kill -0 $kalvora

# Two lists chosen at once in button 1's dialog, their names typed in quotes as the dialog takes
# them: each becomes its Original list, and the label counts them.
mkdir -p "$lists/zwei"
cp "$work/source.asc" "$lists/zwei/ch.asc"
write_names_gpx "$lists/zwei/osm.gpx"
choose_with_button "${button1[@]}" "\"$lists/zwei/ch.asc\" \"$lists/zwei/osm.gpx\""
check "two lists chosen in button 1's dialog: both Original lists" \
  eventually same_bytes "$lists/zwei/ch_Original.txt" "$work/expected/ch_Original.txt"
check "... the GPX's too" eventually test -s "$lists/zwei/osm_Original.txt"
[[ -n $screenshot ]] && sleep 0.5 && import -window root "${screenshot%.png}-zwei.png" 2>/dev/null

# A real drag from a window of another program onto each button.
drags=0
drag_source=""
drag_onto() {  # drag_onto BUTTON_X BUTTON_Y FILE: drags FILE from a source window to the button
  # The last source had to live on: the button fetches the file's name from it after the drop.
  if [[ -n $drag_source ]]; then
    kill "$drag_source" 2>/dev/null
    wait "$drag_source" 2>/dev/null
  fi
  drags=$((drags + 1))
  drag_file_onto "$bin" "$main" "$1" "$2" "$3" 1080 200 "$work/drag-$drags.out"
}

cp "$work/source.asc" "$dropped/ch.asc"
check "drag onto button 1 runs it" drag_onto "${button1[@]}" "$dropped/ch.asc"
check "... and writes the Original list" \
  eventually same_bytes "$dropped/ch_Original.txt" "$work/expected/ch_Original.txt"
check "drag onto button 2a runs it" drag_onto "${button2a[@]}" "$dropped/ch_Original.txt"
check "... and writes the Nuevi CSV" \
  eventually same_bytes "$dropped/ch.csv" "$work/expected/nuvi.csv"
check "drag onto button 2b runs it" drag_onto "${button2b[@]}" "$dropped/ch_Original.txt"
check "... and writes the plain CSV" \
  eventually same_bytes "$dropped/ch.csv" "$work/expected/plain.csv"
printf 'alte Liste\n' >"$dropped/ch.asc"
check "drag onto button 2c runs it" drag_onto "${button2c[@]}" "$dropped/ch_Original.txt"
check "... and asks first" answer_ja
check "... and writes the ASC list" eventually same_bytes "$dropped/ch.asc" "$work/expected/ch.asc"
check "drag onto button 2d runs it" drag_onto "${button2d[@]}" "$dropped/ch_Original.txt"
check "... and writes the GPI" eventually same_points "$dropped/ch.gpi" "$work/expected/ch.gpi"
# Two lists dragged at once onto button 1: each becomes its Original list.
mkdir -p "$dropped/zwei"
cp "$work/source.asc" "$dropped/zwei/ch.asc"
write_names_gpx "$dropped/zwei/osm.gpx"
check "two lists dragged onto button 1 run it" \
  drag_onto "${button1[@]}" "$dropped/zwei/ch.asc"$'\n'"$dropped/zwei/osm.gpx"
check "... and write both Original lists" \
  eventually same_bytes "$dropped/zwei/ch_Original.txt" "$work/expected/ch_Original.txt"
check "... the GPX's too" eventually test -s "$dropped/zwei/osm_Original.txt"
# A Garmin mounted under /media as a desktop mounts one: 2d now writes into its Garmin/POI, and
# two Original lists dragged onto it put both GPIs there.
if [[ $(id -u) -eq 0 ]] && mkdir -p /media && garmin=$(mktemp -d /media/kalvora-window-XXXXXX) &&
  mount -t tmpfs -o size=4m tmpfs "$garmin" 2>/dev/null; then
  mkdir -p "$garmin/GARMIN"
  printf '<Device/>\n' >"$garmin/GARMIN/GarminDevice.xml"
  choose_with_button "${button2d[@]}" "$lists/ch_Original.txt"
  check "button 2d with a Garmin mounted writes into its POI folder" \
    eventually same_points "$garmin/GARMIN/POI/ch.gpi" "$work/expected/ch.gpi"
  check "two Original lists dragged onto 2d with a Garmin mounted" \
    drag_onto "${button2d[@]}" "$dropped/zwei/ch_Original.txt"$'\n'"$dropped/zwei/osm_Original.txt"
  check "... put both GPIs into its POI folder" \
    eventually gpx_names_in_gpi "$garmin/GARMIN/POI/osm.gpi" "$dropped/zwei/osm.gpx"
  check "... the ASC list's too" \
    eventually same_points "$garmin/GARMIN/POI/ch.gpi" "$work/expected/ch.gpi"
  umount "$garmin" && rmdir "$garmin" && garmin=""
else
  [[ -n $garmin ]] && rmdir "$garmin" 2>/dev/null
  garmin=""
  echo "SKIPPED: button 2d with a Garmin mounted (mounting a disk needs root)"
fi
read -ra guide < <(centre_of Form1 Label9)
check "a drag onto the guide text is refused" \
  eval '! drag_onto "${guide[@]}" "$dropped/ch_Original.txt"'
check "the window goes on" kill -0 $kalvora

if ((failures > 0)); then
  echo "$failures check(s) failed; the program said:"
  tail -3 "$work/centring.log" 2>/dev/null
  cat "$work/kalvora.log"
  exit 1
fi
echo "all window checks passed"
