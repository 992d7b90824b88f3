#!/usr/bin/env bash
# Builds the Debian package from BUILD, has lintian check it, installs it with apt-get as a user
# would, and checks what it installed: kalvora-convert on a list, its manual page, the guide
# with its pictures, the software centres' entry, and the menu entry starting the window. A
# package that was not installed before is removed again at the end.
# Usage: package_check.sh BUILD
set -euo pipefail
source "$(dirname "$0")/checks.sh"
build=$(cd "$1" && pwd)

rm -f "$build"/kalvora_*.deb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$build" >/dev/null
package=$(ls "$build"/kalvora_*_amd64.deb)
echo "package: $(basename "$package")"
if command -v lintian >/dev/null; then
  # lintian leaves a database of its own in TMPDIR; one of this check's goes with it.
  lintian_tmp=$(mktemp -d)
  # Run as root, lintian says so; that is no finding about the package.
  if ! TMPDIR=$lintian_tmp lintian --fail-on error,warning "$package" \
    2> >(grep -v 'root privileges' >&2); then
    rm -rf "$lintian_tmp"
    echo "FAIL lintian has errors or warnings for the package"
    exit 1
  fi
  rm -rf "$lintian_tmp"
  echo "ok   lintian: no error and no warning"
fi
if [[ $(id -u) -ne 0 ]] && ! sudo -n true 2>/dev/null; then
  echo "SKIP installing the package: that needs root, or sudo without a password"
  exit 0
fi
installed_before=no
dpkg-query -W -f='${Status}' kalvora 2>/dev/null | grep -q 'install ok installed' &&
  installed_before=yes
source "$(dirname "$0")/apt_get.sh"
# Another install may hold the package lock meanwhile: the install waits for it.
apt_get install -y --reinstall "$package" >/dev/null

work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  if [[ $installed_before == no ]]; then
    apt_get remove -y kalvora >/dev/null 2>&1
  fi
}
trap cleanup EXIT
printf ';Schweiz\n9.37510, 47.42330,"9000 ST. GALLEN Parkplatz Kreuzbleiche [WC]"\n' \
  >"$work/ch.asc"
mkdir "$work/built"
cp "$work/ch.asc" "$work/built/"
/usr/bin/kalvora-convert original "$work/ch.asc" >/dev/null
"$build/bin/kalvora-convert" original "$work/built/ch.asc" >/dev/null
cmp "$work/ch_Original.txt" "$work/built/ch_Original.txt"
echo "ok   the installed kalvora-convert writes the same Original list"

if command -v man >/dev/null; then
  page=$(MANPAGER=cat MANWIDTH=200 LC_ALL=C.UTF-8 man kalvora-convert 2>/dev/null)
  for text in 'original' 'nuvi' '--yes' 'EXIT-STATUS' 'Nüvi zeigt "12345 GARMISCH-PARTE_"'; do
    grep -qF -- "$text" <<<"$page" || { echo "FAIL man kalvora-convert does not show: $text"; exit 1; }
  done
  MANPAGER=cat man kalvora >/dev/null 2>&1
  echo "ok   the manual pages kalvora(1) and kalvora-convert(1) are installed"
  # No word and no file name is broken at the end of a line, at the widths terminals have.
  for name in kalvora kalvora-convert; do
    for width in 80 100; do
      if MANPAGER=cat MANWIDTH=$width LC_ALL=C.UTF-8 man "$name" 2>/dev/null |
        grep -E '[[:alpha:]_.]-$'; then
        echo "FAIL man $name at width $width breaks a word"
        exit 1
      fi
    done
  done
  echo "ok   the manual pages break no word at widths 80 and 100"
fi

guide=/usr/share/doc/kalvora/anleitung.html
[[ -f $guide ]]
# Each picture is there, in the size its tag gives, which the browser would otherwise stretch.
while read -r picture width height; do
  [[ -f /usr/share/doc/kalvora/$picture ]] || { echo "FAIL the guide's $picture is missing"; exit 1; }
  size=$(file -b "/usr/share/doc/kalvora/$picture" | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/\1 \2/p')
  [[ $size == "$width $height" ]] ||
    { echo "FAIL the guide gives $picture as $width x $height, but it is ${size/ / x }"; exit 1; }
done < <(tr '\n' ' ' <"$guide" | grep -o '<img src="[^"]*" width="[0-9]*" height="[0-9]*"' |
  sed 's/<img src="\([^"]*\)" width="\([0-9]*\)" height="\([0-9]*\)"/\1 \2 \3/')
[[ $(grep -o '<img' "$guide" | wc -l) == $(tr '\n' ' ' <"$guide" | grep -o '<img src="[^"]*" width=' | wc -l) ]] ||
  { echo "FAIL an <img> of the guide has no src, width and height in that order"; exit 1; }
echo "ok   the guide and every picture it names are installed, each in the size its tag gives"
if command -v xmllint >/dev/null; then
  if [[ -n $(xmllint --html --noout "$guide" 2>&1) ]]; then
    echo "FAIL xmllint --html finds errors in the guide"
    exit 1
  fi
  echo "ok   xmllint --html finds no error in the guide"
fi
# The guide's commands run as written, in the list's folder and in a user's order: the
# Original list first, then each other one; the one for a connected Garmin runs without
# --device, as the guide says it then writes beside the list, so that no device is touched.
mkdir "$work/guide"
cp "$work/ch.asc" "$work/guide/"
mapfile -t commands < <(grep -o '<code>kalvora-convert [^<]*</code>' "$guide" |
  sed 's/<[^>]*>//g' | awk '!seen[$0]++' |
  awk '/ original /{print; next} {rest[++n]=$0} END {for (i = 1; i <= n; i++) print rest[i]}')
for command in "${commands[@]}"; do
  read -ra words <<<"${command/ --device/}"
  if ! (cd "$work/guide" && /usr/bin/kalvora-convert "${words[@]:1}" >/dev/null 2>"$work/guide-err"); then
    echo "FAIL the guide's \"$command\" fails: $(cat "$work/guide-err")"
    exit 1
  fi
done
[[ -s $work/guide/ch.gpi && -s $work/guide/ch.gpx ]] ||
  { echo "FAIL the guide's commands wrote no GPI or GPX"; exit 1; }
echo "ok   the guide's ${#commands[@]} commands run as written"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net /usr/share/metainfo/org.example.kalvora.metainfo.xml >/dev/null
  echo "ok   the software centres' entry passes appstreamcli validate"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/kalvora.desktop
  echo "ok   the menu entry passes desktop-file-validate"
fi

entry=/usr/share/applications/kalvora.desktop
command=$(sed -n 's/^Exec=//p' "$entry")
[[ $(command -v "$command") == /usr/bin/kalvora ]]
[[ -f /usr/share/icons/hicolor/64x64/apps/$(sed -n 's/^Icon=//p' "$entry").png ]]
echo "ok   the menu entry names the installed program and its icon"

if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
  echo "SKIP starting the menu entry: xvfb-run or xdotool is missing"
  exit 0
fi
# The entry's command, as a menu starts it, must bring up the window.
if ! xvfb-run -a sh -c "$command & pid=\$!
  for i in \$(seq 100); do
    if xdotool search --onlyvisible --name '^$(kalvora_title)\$' >/dev/null; then
      kill \$pid; exit 0
    fi
    sleep 0.1
  done
  kill \$pid; exit 1" >/dev/null 2>&1; then
  echo "FAIL the menu entry's command \"$command\" brought up no window"
  exit 1
fi
echo "ok   the menu entry starts the window"
