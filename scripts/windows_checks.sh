#!/usr/bin/env bash
# Runs the Windows converter under Wine as a user would and compares every output byte for
# byte with the Linux build's, and checks that both programs need nothing but Windows.
# Usage: windows_checks.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail

linux_convert=$(realpath "$1/bin/kalvora-convert")
win_build=$(realpath "$2")
win_bin=$win_build/bin
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
export WINEDEBUG=-all LC_ALL=C.UTF-8
prefix=${WINEPREFIX:-$HOME/.wine}

work=$(mktemp -d)
drives=()
holder=
cleanup() {
  [[ -n $holder ]] && kill "$holder" 2>/dev/null || true
  for drive in "${drives[@]}"; do rm -f "$prefix/dosdevices/$drive"; done
  mountpoint -q "$work/small" 2>/dev/null && umount "$work/small"
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/checks.sh"

# A drive letter for a folder of this machine, as a user's own drive would be.
map_drive() {  # map_drive LETTER FOLDER
  ln -sfn "$2" "$prefix/dosdevices/$1:"
  drives+=("$1:")
}

win_convert() { "$wine" "$win_bin/kalvora-convert.exe" "$@"; }

# Lists of every line-end style, with comments, umlauts in Windows-1252, TABs, NUL, Ctrl-Z,
# empty lines, a long line and no final line end.
lists=$work/lists
mkdir -p "$lists"
pitch='9.37510, 47.42330,"9000 ST. GALLEN Parkplatz Kreuzbleiche [WC]"'
muenchen=$'11.57550, 48.13710,"80331 M\xdcNCHEN CP Thalkirchen"'
garmisch=$'11.08550,\t47.49210,\t"82467 GARMISCH-PARTENKIRCHEN Am Hausberg [Strom, WC]"'
printf '%s\n;Kopf\n%s\n%s\n' "$pitch" "$muenchen" "$garmisch" >"$lists/lf.asc"
printf '%s\r\n;Kopf\r\n%s\r\n%s\r\n' "$pitch" "$muenchen" "$garmisch" >"$lists/crlf.asc"
printf '%s\r;Kopf\r%s\r%s' "$pitch" "$muenchen" "$garmisch" >"$lists/cr.asc"
printf '%s\r\r\n\r\n;Kopf\r\r\n%s\n%s' "$pitch" "$muenchen" "$garmisch" >"$lists/mixed.asc"
printf '%s\n\0%s\n\x1a%s\n' "$pitch" "$muenchen" "$garmisch" >"$lists/nul-endmark.asc"
{ printf '1,2,"1234 ORT '; head -c 300000 /dev/zero | tr '\0' 'x'; printf '"\n'; } >"$lists/long.asc"

for style in "$lists"/*.asc; do
  name=$(basename "$style" .asc)
  for side in linux windows; do
    mkdir -p "$work/$side"
    cp "$style" "$work/$side/$name.asc"
  done
  linux_list=$work/linux/$name
  win_list="Z:${work//\//\\}\\windows\\$name"
  "$linux_convert" original "$linux_list.asc" >/dev/null
  win_convert original "$win_list.asc" >/dev/null
  check "$name: Original list" cmp "$linux_list"_Original.txt "$work/windows/$name"_Original.txt
  for kind in nuvi csv asc; do
    extension=csv
    [[ $kind == asc ]] && extension=asc
    "$linux_convert" "$kind" --yes "$linux_list"_Original.txt >/dev/null
    win_convert "$kind" --yes "$win_list"_Original.txt >/dev/null
    check "$name: $kind" cmp "$linux_list.$extension" "$work/windows/$name.$extension"
    cp "$linux_list.$extension" "$linux_list-$kind.out"
  done
  # A GPI says when it was written; with that time fixed, both write the same bytes, and a
  # list without a point fails on both.
  linux_status=0 win_status=0
  SOURCE_DATE_EPOCH=1700000000 "$linux_convert" gpi "$linux_list"_Original.txt >/dev/null \
    2>&1 || linux_status=$?
  SOURCE_DATE_EPOCH=1700000000 win_convert gpi "$win_list"_Original.txt >/dev/null 2>&1 ||
    win_status=$?
  check "$name: gpi status" test "$linux_status" = "$win_status"
  if [[ $linux_status -eq 0 ]]; then
    check "$name: gpi" cmp "$linux_list.gpi" "$work/windows/$name.gpi"
  fi
  "$linux_convert" gpx "$linux_list"_Original.txt >/dev/null 2>&1
  win_convert gpx "$win_list"_Original.txt >/dev/null 2>&1
  check "$name: gpx" cmp "$linux_list.gpx" "$work/windows/$name.gpx"
done

# What is no list is refused on both, and nothing is written.
: >"$lists/empty.asc"
printf '<html><body>404</body></html>' >"$lists/page.gpx"
for name in empty.asc page.gpx; do
  mkdir -p "$work/refused-linux" "$work/refused-windows"
  cp "$lists/$name" "$work/refused-linux/"
  cp "$lists/$name" "$work/refused-windows/"
  linux_status=0 win_status=0
  "$linux_convert" original "$work/refused-linux/$name" >/dev/null 2>&1 || linux_status=$?
  win_convert original "Z:${work//\//\\}\\refused-windows\\$name" >/dev/null 2>&1 ||
    win_status=$?
  check "$name: refused on both" test "$linux_status-$win_status" = 1-1
  check "$name: nothing written" test "$(ls "$work/refused-windows")" = "$(ls "$work/refused-linux")"
done

# GPX, KML and Garmin CSV lists, in the encodings they come in, give the Original list of
# Linux under Windows too: expat there, XmlLite here.
imports=$work/imports
mkdir -p "$imports/linux" "$imports/windows"
gpx_body='<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="47.4233" lon="9.3751"><name>9000 ST. GALLEN; Bahnhof</name>
<desc><![CDATA[Parkplatz & "Kreuzbleiche"]]> [WC] M&#252;ll &#x20AC;</desc></wpt>
<wpt lat="4.7e1" lon="9"><name>left out</name></wpt>
<wpt lat="46.1" lon="7.5"><cmt>nur Kommentar</cmt></wpt>
</gpx>'
printf '<?xml version="1.0" encoding="UTF-8"?>\n%s\n' "$gpx_body" >"$imports/utf8.gpx"
printf '<?xml version="1.0" encoding="UTF-16"?>\n%s\n' "$gpx_body" |
  iconv -f UTF-8 -t UTF-16 >"$imports/utf16.gpx"
printf '<?xml version="1.0" encoding="ISO-8859-1"?>\n<gpx><wpt lat="1" lon="2"><name>M\xfcll</name></wpt></gpx>\n' \
  >"$imports/latin1.gpx"
printf '  \n<gpx><wpt lat="1" lon="2"/></gpx>' >"$imports/white.gpx"
printf '<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Folder><Placemark>
<name>A</name><description><![CDATA[<p>Strom</p><br>WC &amp; Dusche]]></description>
<Point><coordinates> 9.1,47.2,0 </coordinates></Point></Placemark>
<Placemark><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>
</Folder></Document></kml>\n' >"$imports/maps.kml"
printf '8.1,47.1,"Name ""X""","Kommentar, mit Komma"\r\n07.57168,46.17379,Sion,Strom, Wasser\r\n' \
  >"$imports/poi.csv"
for list in "$imports"/*.*; do
  name=$(basename "$list")
  stem=${name%.*}
  mkdir -p "$imports/linux/$stem" "$imports/windows/$stem"
  cp "$list" "$imports/linux/$stem/"
  cp "$list" "$imports/windows/$stem/"
  "$linux_convert" original "$imports/linux/$stem/$name" >/dev/null 2>&1
  win_convert original "Z:${imports//\//\\}\\windows\\$stem\\$name" >/dev/null 2>&1
  check "$name: Original list" cmp "$imports/linux/$stem/${stem}_Original.txt" \
    "$imports/windows/$stem/${stem}_Original.txt"
done

# A drive letter, backslashes and a folder named with an umlaut.
mkdir -p "$work/drive/Listen ü"
cp "$lists/lf.asc" "$work/drive/Listen ü/ch.asc"
map_drive k "$work/drive"
out=$(win_convert original 'K:\Listen ü\ch.asc')
check "drive letter: reported path" test "$out" = 'K:\Listen ü\ch_Original.txt'
check "drive letter: Original list" cmp "$work/linux/lf_Original.txt" \
  "$work/drive/Listen ü/ch_Original.txt"
out=$(win_convert nuvi 'K:\Listen ü\ch_Original.txt')
check "drive letter: nuvi path" test "$out" = 'K:\Listen ü\ch.csv'
check "drive letter: nuvi list" cmp "$work/linux/lf-nuvi.out" "$work/drive/Listen ü/ch.csv"

# A Garmin connected as a drive: gpi --device writes into its POI folder, made where missing,
# and touches nothing else on it.
mkdir -p "$work/garmin/GARMIN"
printf '<Device/>\n' >"$work/garmin/GARMIN/GarminDevice.xml"
map_drive g "$work/garmin"
out=$(SOURCE_DATE_EPOCH=1700000000 win_convert gpi --device 'K:\Listen ü\ch_Original.txt')
check "device: reported path" test "$out" = 'G:\GARMIN\POI\ch.gpi'
cp "$work/drive/Listen ü/ch_Original.txt" "$work/linux/ch_Original.txt"
SOURCE_DATE_EPOCH=1700000000 "$linux_convert" gpi "$work/linux/ch_Original.txt" >/dev/null
check "device: the GPI as on Linux" cmp "$work/linux/ch.gpi" "$work/garmin/GARMIN/POI/ch.gpi"
check "device: nothing else written" test "$(cd "$work/garmin" && find . | sort | tr '\n' ' ')" = \
  ". ./GARMIN ./GARMIN/GarminDevice.xml ./GARMIN/POI ./GARMIN/POI/ch.gpi "
rm -f "$prefix/dosdevices/g:"

# What a failure leaves: the status, the exact text, and no file created.
expect_failure() {  # expect_failure NAME FOLDER STDERR COMMAND...
  local name=$1 folder=$2 text=$3
  shift 3
  local before after err status=0
  before=$(ls -A "$folder")
  err=$("$@" 2>&1 >/dev/null) || status=$?
  after=$(ls -A "$folder")
  check "$name: status 1" test "$status" -eq 1
  check "$name: text" test "$err" = "$text"
  check "$name: nothing created" test "$before" = "$after"
}

expect_failure "missing input" "$work/drive/Listen ü" \
  'kalvora-convert: K:\Listen ü\fehlt.asc: Datei-E/A-Fehler: Datei nicht gefunden' \
  win_convert original 'K:\Listen ü\fehlt.asc'
expect_failure "missing folder" "$work/drive" \
  'kalvora-convert: K:\Fehlt\ch.asc: Datei-E/A-Fehler: Ungültiger Dateiname' \
  win_convert original 'K:\Fehlt\ch.asc'
expect_failure "no device" "$work/drive/Listen ü" \
  'kalvora-convert: Kein Garmin-Gerät als Laufwerk gefunden: das Gerät per USB anschließen und warten, bis es als Laufwerk erscheint, oder ohne --device neben die Liste schreiben' \
  win_convert gpi --device 'K:\Listen ü\ch_Original.txt'

# An input that another program holds without sharing.
cp "$lists/crlf.asc" "$work/drive/Listen ü/locked.asc"
"$wine" "$win_bin/kalvora-hold-file.exe" 'K:\Listen ü\locked.asc' >"$work/held" &
holder=$!
for _ in $(seq 100); do
  grep -q held "$work/held" 2>/dev/null && break
  sleep 0.1
done
check "held input: the helper holds it" grep -q held "$work/held"
expect_failure "held input" "$work/drive/Listen ü" \
  'kalvora-convert: K:\Listen ü\locked.asc: Datei-E/A-Fehler: Dateizugriff verweigert' \
  win_convert original 'K:\Listen ü\locked.asc'
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=

# A full disk: a small tmpfs that Wine sees as drive T:.
mkdir -p "$work/small"
if [[ $(id -u) -eq 0 ]] && mount -t tmpfs -o size=256k tmpfs "$work/small" 2>/dev/null; then
  for _ in $(seq 2000); do printf '%s\n' "$pitch"; done >"$work/small/ch.asc"
  printf 'earlier\r\n' >"$work/small/ch_Original.txt"
  head -c 10M /dev/zero >"$work/small/filler" 2>/dev/null || true
  map_drive t "$work/small"
  expect_failure "full disk" "$work/small" \
    'kalvora-convert: T:\ch_Original.txt: Zu wenig Speicherplatz' win_convert original 'T:\ch.asc'
  check "full disk: earlier output whole" test "$(cat "$work/small/ch_Original.txt")" = \
    $'earlier\r'
else
  echo "SKIPPED: full disk (mounting a small tmpfs needs root)"
fi

# Both programs run on a Windows machine that has nothing installed: they import nothing
# beyond the libraries every Windows has.
windows_dlls=(advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll
  msimg32.dll msvcrt.dll ole32.dll shell32.dll user32.dll uxtheme.dll version.dll)
only_windows_dlls() {  # only_windows_dlls PROGRAM
  local dll
  for dll in $(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z'); do
    if [[ " ${windows_dlls[*]} " != *" $dll "* ]]; then
      echo "$1 imports $dll"
      return 1
    fi
  done
}
for program in kalvora.exe kalvora-convert.exe; do
  check "$program imports only Windows' own libraries" only_windows_dlls "$win_bin/$program"
done

echo "Windows checks under Wine:"
echo "wine: $passed passed, $failures failed"
[[ $failures -eq 0 ]]
