#!/usr/bin/env bash
# The Win32 window as a Windows user sees it, under Wine with Xvfb and openbox: clicks on the
# buttons with paths typed into the open dialog, outputs compared byte for byte with the Linux
# converter's, both boxes and their keys, the "Fehler" box and the general error report, a real
# drag of a file onto a button, and all of it again at 144 DPI. Its first pass, 1 then 2d onto a
# Garmin, runs in the folder a traveller has, C:\Users\Anna\Documents\Stellplätze, and leaves a
# screenshot of the window's client area at each DPI, which the guide's pictures are made from.
# Exit 77 (skipped) when Wine or an X server is missing.
# Usage: wine_window_test.sh LINUX_BIN WINDOWS_BIN [SCREENSHOT_DIR]
set -uo pipefail

linux_bin=$(cd "$1" && pwd)
win_bin=$(cd "$2" && pwd)
shots=${3:-}
skip=77

wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
source "$(dirname "$0")/x11_session.sh"
need_tools "$wine" Xvfb openbox xdotool xprop xwininfo
export WINEDEBUG=-all LC_ALL=C.UTF-8
base_prefix=${WINEPREFIX:-$HOME/.wine}

work=$(mktemp -d -t kalvora-wine-XXXXXX)
pids=()
prefixes=()
cleanup() {
  stop_processes
  mountpoint -q "$work/small" 2>/dev/null && umount "$work/small"
  rm -rf "$work"
}
trap cleanup EXIT

start_x11_session 1920x1200

# Each DPI gets a prefix of its own, copied from the one the test command made, so that the
# user's own prefix keeps its settings and drives.
make_prefix() {  # make_prefix DPI: prints the prefix
  local prefix=$work/prefix-$1
  if [[ -d $base_prefix ]]; then
    cp -a "$base_prefix" "$prefix"
  else
    WINEPREFIX=$prefix "$wine" wineboot --init </dev/null >/dev/null 2>&1
  fi
  prefixes+=("$prefix")
  WINEPREFIX=$prefix "$wineserver" -w
  local key
  for key in 'HKCU\Control Panel\Desktop' 'HKCC\Software\Fonts'; do
    WINEPREFIX=$prefix "$wine" reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f \
      </dev/null >/dev/null 2>&1
  done
  WINEPREFIX=$prefix "$wineserver" -w
  echo "$prefix"
}

# Windows of the program: the visible ones whose X class is kalvora.exe.
program_windows() { xdotool search --onlyvisible --classname 'kalvora\.exe' 2>/dev/null; }
# The program's visible window whose caption is exactly $1 (which may be empty).
window_named() {
  local id
  for id in $(program_windows); do
    if [[ $(xdotool getwindowname "$id") == "$1" ]]; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
has_window() { [[ -n $(window_named "$1") ]]; }
no_window() { [[ -z $(window_named "$1") ]]; }
client_size_is() {  # client_size_is WINDOW "W H"
  local x y w h
  read -r x y w h < <(client_geometry "$1")
  [[ "$w $h" == "$2" ]]
}
box_wider_than() {  # box_wider_than WINDOW W: its client area is wider than W pixels
  local x y w h
  read -r x y w h < <(client_geometry "$1")
  ((w > $2))
}
# The Windows name of a file here, on Wine's drive Z:.
win_path() { local path=${1//\//\\}; echo "Z:$path"; }
# Types a path into the open dialog that is open now and confirms it.
type_into_dialog() {
  eventually has_window Open || return 1
  sleep 0.5
  xdotool type --delay 15 "$1"
  xdotool key Return
  eventually no_window Open
}
# Clicks a button and chooses the file at path in its open dialog.
choose_with_button() {  # choose_with_button X Y PATH
  xdotool mousemove 5 1190
  sleep 0.2
  click_at "$main" "$1" "$2"
  type_into_dialog "$(win_path "$3")"
}
# Clicks a button and types names into its open dialog as they stand, in the folder it opens in.
choose_names_with_button() {  # choose_names_with_button X Y NAMES
  xdotool mousemove 5 1190
  sleep 0.2
  click_at "$main" "$1" "$2"
  type_into_dialog "$3"
}
key_to() {  # key_to WINDOW KEY: a key press in a window that has the keyboard
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.2
  xdotool key "$2"
  sleep 0.5
}

load_form_places "$linux_bin"
read -ra button1 < <(centre_of Form1 SpeedButtonOriginal)
read -ra button2a < <(centre_of Form1 SpeedButtonNuvi)
read -ra button2b < <(centre_of Form1 SpeedButtonCsv)
read -ra button2c < <(centre_of Form1 SpeedButtonAsc)
read -ra button2d < <(centre_of Form1 SpeedButtonGpi)

# The expected outputs, from the Linux converter.
printf ';Schweiz\n9.37510, 47.42330,"9000 ST. GALLEN Parkplatz Kreuzbleiche [WC]"\n%s\n' \
  $'11.57550, 48.13710,"80331 M\xdcNCHEN CP Thalkirchen"' >"$work/source.asc"
make_expected_outputs "$linux_bin" "$work/source.asc" "$work/expected"

main=""
kalvora=""
start_window() {  # start_window PREFIX FOLDER: the program started in FOLDER
  (cd "$2" && WINEPREFIX=$1 exec "$wine" "$win_bin/kalvora.exe") >"$work/kalvora-$dpi.log" 2>&1 &
  kalvora=$!
  pids+=($kalvora)
  main_open() { main=$(window_named "$(kalvora_title)"); [[ -n $main ]]; }
  eventually main_open
}
stop_window() {
  kill "$kalvora" 2>/dev/null
  WINEPREFIX=$1 "$wineserver" -k 2>/dev/null
  wait "$kalvora" 2>/dev/null
}

run_at_dpi() {  # run_at_dpi DPI
  dpi=$1
  local prefix lists pitches scale
  prefix=$(make_prefix "$dpi")
  lists=$work/Listen-$dpi
  mkdir -p "$lists"
  cp "$work/source.asc" "$lists/ch.asc"
  # Wine's C: drive is the prefix's drive_c; Windows spells its users' folder "Users".
  pitches=$prefix/drive_c/Users/Anna/Documents/Stellplätze
  mkdir -p "$pitches"
  cp "$work/source.asc" "$pitches/ch.asc"
  echo "--- at $dpi DPI"
  if ! start_window "$prefix" "$pitches"; then
    check "the main window appears" false
    cat "$work/kalvora-$dpi.log"
    return
  fi
  # The client area is what is left of the 1009 x 760 frame, scaled.
  read -r _ _ w h < <(client_geometry "$main")
  scaled_main() { ((w > (990 * dpi / 96) && w < 1009 * dpi / 96 && h > 700 * dpi / 96 && h < 760 * dpi / 96)); }
  check "main window: client area $w x $h fits the scaled frame" scaled_main
  above() { xprop -id "$main" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
  check "main window: stays on top" above

  # The information box, opened by the mouse moving over "Info".
  local x y
  read -r x y _ _ < <(client_geometry "$main")
  xdotool mousemove $((x + 760 * dpi / 96)) $((y + 14 * dpi / 96))
  sleep 0.3
  xdotool mousemove $((x + 770 * dpi / 96)) $((y + 18 * dpi / 96))
  if eventually has_window "Programm Kalvora"; then
    local about
    about=$(window_named "Programm Kalvora")
    check "information box: client area" client_size_is "$about" \
      "$(((723 * dpi + 48) / 96)) $(((507 * dpi + 48) / 96))"
    key_to "$about" Escape
    check "information box: Escape does nothing" has_window "Programm Kalvora"
    key_to "$about" Return
    check "information box: \"zurück\" (Enter) closes it" eventually no_window "Programm Kalvora"
  else
    check "information box opens over \"Info\"" false
  fi

  # The first pass, as the guide shows it: the first dialog opens in the folder the window was
  # started in, where the list's name alone is typed (xdotool cannot type an umlaut into Wine);
  # 2d's then opens in the list's folder, and writes onto a Garmin.
  local pictured=$work/garmin-pictured-$dpi
  mkdir -p "$pictured/Garmin"
  printf '<Device/>\n' >"$pictured/Garmin/GarminDevice.xml"
  ln -sfn "$pictured" "$prefix/dosdevices/g:"
  xdotool mousemove 5 1190
  sleep 0.2
  click_at "$main" "${button1[@]}"
  check "button 1: the first dialog opens in the folder the window was started in" \
    type_into_dialog ch.asc
  check "button 1 there: the Original list beside the list" \
    eventually same_bytes "$pitches/ch_Original.txt" "$work/expected/ch_Original.txt"
  xdotool mousemove 5 1190
  sleep 0.2
  click_at "$main" "${button2d[@]}"
  check "button 2d: the dialog opens in the list's folder" type_into_dialog ch_Original.txt
  check "button 2d there: the GPI on the Garmin" \
    eventually same_points "$pictured/Garmin/POI/ch.gpi" "$work/expected/ch.gpi"
  if [[ -n $shots ]]; then
    xdotool mousemove 5 1190
    sleep 0.5
    read -r x y w h < <(client_geometry "$main")
    import -window root -crop "${w}x${h}+$x+$y" +repage "$shots/kalvora-win32-$dpi.png"
  fi
  rm "$prefix/dosdevices/g:"

  check "button 1: the open dialog takes a typed path" \
    choose_with_button "${button1[@]}" "$lists/ch.asc"
  check "button 1: Original list as on Linux" \
    eventually same_bytes "$lists/ch_Original.txt" "$work/expected/ch_Original.txt"
  check "button 2a" choose_with_button "${button2a[@]}" "$lists/ch_Original.txt"
  check "button 2a: Nuevi CSV as on Linux" \
    eventually same_bytes "$lists/ch.csv" "$work/expected/nuvi.csv"
  check "button 2b" choose_with_button "${button2b[@]}" "$lists/ch_Original.txt"
  check "button 2b: plain CSV as on Linux" \
    eventually same_bytes "$lists/ch.csv" "$work/expected/plain.csv"
  # The same lists saved in UTF-8 and UTF-16 reach the device in the same Windows-1252 bytes.
  iconv -f CP1252 -t UTF-8 "$work/source.asc" >"$lists/u8.asc"
  { printf '\xff\xfe'; iconv -f CP1252 -t UTF-16LE "$work/source.asc"; } >"$lists/u16.asc"
  iconv -f CP1252 -t UTF-8 "$work/expected/ch_Original.txt" >"$lists/u8o_Original.txt"
  for list in u8 u16; do
    check "button 1 on a list in ${list/u/UTF-}" choose_with_button "${button1[@]}" "$lists/$list.asc"
    check "button 1 on a list in ${list/u/UTF-}: Windows-1252 as from the list in Windows-1252" \
      eventually same_bytes "$lists/${list}_Original.txt" "$work/expected/ch_Original.txt"
  done
  check "button 2a on an Original list in UTF-8" \
    choose_with_button "${button2a[@]}" "$lists/u8o_Original.txt"
  check "button 2a on an Original list in UTF-8: the Nuevi CSV in Windows-1252" \
    eventually same_bytes "$lists/u8o.csv" "$work/expected/nuvi.csv"

  # 2c asks first; Enter and Escape do not answer; "Nein" writes nothing, "Ja" the list.
  printf 'alte Liste\n' >"$lists/ch.asc"
  local box
  for answer in Nein Ja; do
    check "button 2c ($answer)" choose_with_button "${button2c[@]}" "$lists/ch_Original.txt"
    if eventually has_window ""; then
      box=$(window_named "")
      check "overwrite box: client area" client_size_is "$box" \
        "$(((265 * dpi + 48) / 96)) $(((155 * dpi + 48) / 96))"
      key_to "$box" Return
      key_to "$box" Escape
      check "overwrite box: Enter and Escape do not answer" has_window ""
      click_control "$box" LoeschenBox "SpeedButton$answer"
      check "overwrite box: \"$answer\" closes it" eventually no_window ""
    else
      check "button 2c asks first" false
    fi
    if [[ $answer == Nein ]]; then
      check "\"Nein\" writes nothing" eventually same_bytes "$lists/ch.asc" <(printf 'alte Liste\n')
    fi
  done
  check "\"Ja\" writes the ASC list as on Linux" \
    eventually same_bytes "$lists/ch.asc" "$work/expected/ch.asc"

  # 2d writes beside the list while no Garmin is connected, and onto one once a drive letter
  # leads to a folder with Garmin\GarminDevice.xml, making its POI folder.
  check "button 2d without a device" choose_with_button "${button2d[@]}" "$lists/ch_Original.txt"
  check "button 2d without a device: the GPI beside the list, points as on Linux" \
    eventually same_points "$lists/ch.gpi" "$work/expected/ch.gpi"
  local garmin=$work/garmin-$dpi
  mkdir -p "$garmin/Garmin"
  printf '<Device/>\n' >"$garmin/Garmin/GarminDevice.xml"
  ln -sfn "$garmin" "$prefix/dosdevices/g:"
  check "button 2d with a device" choose_with_button "${button2d[@]}" "$lists/ch_Original.txt"
  check "button 2d with a device: the GPI in Garmin\\POI, points as on Linux" \
    eventually same_points "$garmin/Garmin/POI/ch.gpi" "$work/expected/ch.gpi"
  check "button 2d with a device: nothing else on it" \
    test "$(cd "$garmin" && find . | sort | tr '\n' ' ')" = \
    ". ./Garmin ./Garmin/GarminDevice.xml ./Garmin/POI ./Garmin/POI/ch.gpi "

  # A GPX chosen in button 1's dialog, then 2d: a GPI with the GPX's names.
  write_names_gpx "$lists/osm.gpx"
  check "button 1 on a GPX" choose_with_button "${button1[@]}" "$lists/osm.gpx"
  check "button 1 on a GPX: its Original list" eventually test -s "$lists/osm_Original.txt"
  check "button 2d on it" choose_with_button "${button2d[@]}" "$lists/osm_Original.txt"
  check "button 2d on it: a GPI with the GPX's names" \
    eventually gpx_names_in_gpi "$garmin/Garmin/POI/osm.gpi" "$lists/osm.gpx"

  # Two lists chosen at once in button 1's dialog, their names typed in quotes as the dialog
  # takes them in the folder it opens in, then both Original lists at once through 2d onto the
  # Garmin.
  cp "$work/source.asc" "$lists/zwei.asc"
  write_names_gpx "$lists/drei.gpx"
  check "two lists chosen in button 1's dialog" \
    choose_names_with_button "${button1[@]}" '"zwei.asc" "drei.gpx"'
  check "... both Original lists" eventually test -s "$lists/drei_Original.txt"
  check "... the ASC list's as on Linux" \
    eventually same_bytes "$lists/zwei_Original.txt" "$work/expected/ch_Original.txt"
  check "both Original lists chosen in 2d's dialog" \
    choose_names_with_button "${button2d[@]}" '"zwei_Original.txt" "drei_Original.txt"'
  check "... both GPIs on the Garmin" \
    eventually gpx_names_in_gpi "$garmin/Garmin/POI/drei.gpi" "$lists/drei.gpx"
  check "... the ASC list's points as on Linux" \
    eventually same_points "$garmin/Garmin/POI/zwei.gpi" "$work/expected/ch.gpi"

  # 2d's menu, from the narrow part at its right edge: its second choice writes the GPX. Its name
  # is that of the GPX the list came from, so the window asks first, in a box wider than the
  # form's: "Nein" keeps the traveller's GPX as it was, "Ja" replaces it.
  read -ra menu2d < <(narrow_part_of Form1 SpeedButtonGpi)
  cp "$lists/osm.gpx" "$work/osm-source-$dpi.gpx"
  for answer in Nein Ja; do
    xdotool mousemove 5 1190
    sleep 0.2
    click_at "$main" "${menu2d[@]}"
    sleep 0.8
    xdotool key Down Down Return
    check "the menu of 2d opens the open dialog ($answer)" \
      type_into_dialog "$(win_path "$lists/osm_Original.txt")"
    if eventually has_window ""; then
      box=$(window_named "")
      check "the menu of 2d asks before it replaces the GPX the list came from" \
        box_wider_than "$box" "$(((265 * dpi + 48) / 96))"
      if [[ $answer == Nein && -n $shots ]]; then
        import -window root "$shots/kalvora-win32-ersetzen-$dpi.png"
      fi
      click_control "$box" LoeschenBox "SpeedButton$answer"
      check "overwrite box: \"$answer\" closes it" eventually no_window ""
    else
      check "the menu of 2d asks before it replaces the GPX the list came from" false
    fi
    if [[ $answer == Nein ]]; then
      sleep 0.5
      check "\"Nein\" leaves that GPX byte for byte" same_bytes "$lists/osm.gpx" "$work/osm-source-$dpi.gpx"
    fi
  done
  check "\"Ja\" writes Kalvora's GPX" eventually grep -q 'creator="Kalvora' "$lists/osm.gpx"
  check "the menu of 2d writes a GPX the GPX 1.1 schema accepts" \
    eventually valid_gpx "$lists/osm.gpx"

  # Two runs of button 1 in a row, the second with the longer path: its label on the screen is
  # the label painted anew whole, nothing of it missing where the shorter text ended.
  mkdir -p "$lists/Stellplaetze einer langen Reise"
  cp "$lists/ch.asc" "$lists/Stellplaetze einer langen Reise/lang.asc"
  check "button 1 on a shorter path" choose_with_button "${button1[@]}" "$lists/ch.asc"
  eventually test -s "$lists/ch_Original.txt"
  check "button 1 once more, on a longer path" \
    choose_with_button "${button1[@]}" "$lists/Stellplaetze einer langen Reise/lang.asc"
  eventually test -s "$lists/Stellplaetze einer langen Reise/lang_Original.txt"
  sleep 1
  label_row() {  # the label's row of the client area, from its left to the window's right edge
    local x y w h
    read -r x y w h < <(client_geometry "$main")
    xdotool mousemove 5 1190
    sleep 0.3
    import -window root -crop "$((w - 352 * dpi / 96))x$((20 * dpi / 96))+$((x + 352 * dpi / 96))+$((y + 248 * dpi / 96))" \
      +repage "$1"
  }
  label_row "$work/label-$dpi-shown.png"
  # Minimised and shown again, the window paints all of itself.
  xdotool windowminimize "$main"
  sleep 1
  xdotool windowactivate "$main" 2>/dev/null || xdotool windowmap "$main"
  sleep 1.5
  label_row "$work/label-$dpi-anew.png"
  check "the second label is on the screen whole, as painted anew" \
    test "$(compare -metric AE "$work/label-$dpi-shown.png" "$work/label-$dpi-anew.png" null: 2>&1)" = 0
  check "the second label ends inside the window" text_ends_inside "$work/label-$dpi-shown.png"

  # 2d on a list with lines left out: all four lines of the green box show whole, inside its
  # border of two pixels at any DPI.
  printf '%s\r\n' 'x,1,"a"' '9.37510, 47.42330,"9000 ST. GALLEN;Parkplatz"' '1,x,"b"' \
    >"$lists/vier_Original.txt"
  check "button 2d on a list with lines left out" \
    choose_with_button "${button2d[@]}" "$lists/vier_Original.txt"
  eventually test -s "$garmin/Garmin/POI/vier.gpi"
  sleep 1
  local memo_left memo_top memo_width memo_height border=2
  read -r memo_left memo_top memo_width memo_height < <(place_of Form1 MemoFertig)
  read -r x y w h < <(client_geometry "$main")
  xdotool mousemove 5 1190
  sleep 0.3
  local inside="$((memo_width * dpi / 96 - 2 * border))x$((memo_height * dpi / 96 - 2 * border))"
  import -window root -crop \
    "$inside+$((x + memo_left * dpi / 96 + border))+$((y + memo_top * dpi / 96 + border))" \
    +repage "$work/memo-$dpi.png"
  check "... its four lines show whole" lines_whole "$work/memo-$dpi.png" 4

  # An input that cannot be opened: the "Fehler" box, and the window goes on.
  check "a missing input" choose_with_button "${button2a[@]}" "$lists/fehlt_Original.txt"
  if eventually has_window Fehler; then
    check "missing input: nothing written" test ! -e "$lists/fehlt.csv"
    key_to "$(window_named Fehler)" Return
    check "missing input: OK closes the \"Fehler\" box" eventually no_window Fehler
  else
    check "missing input: the \"Fehler\" box" false
  fi

  # A full disk: the general error report captioned "Kalvora"; the earlier list stays whole.
  if [[ $dpi -eq 96 && $(id -u) -eq 0 ]] && mkdir -p "$work/small" &&
    mount -t tmpfs -o size=256k tmpfs "$work/small" 2>/dev/null; then
    for _ in $(seq 2000); do printf '%s\n' "$(sed -n 2p "$work/source.asc")"; done \
      >"$work/small/ch.asc"
    printf 'earlier\r\n' >"$work/small/ch_Original.txt"
    head -c 10M /dev/zero >"$work/small/filler" 2>/dev/null
    ln -sfn "$work/small" "$prefix/dosdevices/t:"
    xdotool mousemove 5 1190
    click_at "$main" "${button1[@]}"
    check "full disk: the dialog takes T:" type_into_dialog 'T:\ch.asc'
    if eventually has_window Kalvora; then
      key_to "$(window_named Kalvora)" Return
      check "full disk: OK closes the general error report" eventually no_window Kalvora
    else
      check "full disk: the general error report \"Kalvora\"" false
    fi
    check "full disk: the earlier list is whole" same_bytes "$work/small/ch_Original.txt" \
      <(printf 'earlier\r\n')
    check "full disk: no file left behind" test "$(ls -A "$work/small" | tr '\n' ' ')" = \
      "ch.asc ch_Original.txt filler "
  elif [[ $dpi -eq 96 ]]; then
    echo "SKIPPED: full disk (mounting a small tmpfs needs root)"
  fi

  # A real drag of a file from a program of this machine onto button 2a.
  if [[ -x $linux_bin/kalvora-drag-source ]]; then
    rm -f "$lists/ch.csv"
    check "drag onto button 2a: taken" drag_file_onto "$linux_bin" "$main" "${button2a[@]}" \
      "$lists/ch_Original.txt" $((1100 * dpi / 96)) 100 "$work/drag-$dpi.out"
    check "drag onto button 2a: Nuevi CSV as on Linux" \
      eventually same_bytes "$lists/ch.csv" "$work/expected/nuvi.csv"
    kill "$drag_source" 2>/dev/null
    # Two lists dragged at once onto button 1.
    mkdir -p "$lists/gezogen"
    cp "$work/source.asc" "$lists/gezogen/ch.asc"
    write_names_gpx "$lists/gezogen/osm.gpx"
    check "two lists dragged onto button 1: taken" drag_file_onto "$linux_bin" "$main" \
      "${button1[@]}" "$lists/gezogen/ch.asc"$'\n'"$lists/gezogen/osm.gpx" $((1100 * dpi / 96)) 100 \
      "$work/drag2-$dpi.out"
    check "... both Original lists" eventually test -s "$lists/gezogen/osm_Original.txt"
    check "... the ASC list's as on Linux" \
      eventually same_bytes "$lists/gezogen/ch_Original.txt" "$work/expected/ch_Original.txt"
    kill "$drag_source" 2>/dev/null
  fi

  check "the window goes on" kill -0 "$kalvora"
  stop_window "$prefix"
}

run_at_dpi 96
run_at_dpi 144

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all Win32 window checks passed"
