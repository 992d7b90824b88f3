#!/usr/bin/env bash
# Makes the Windows packages and tries them under Wine as an administrator would, in a fresh
# prefix: the zip's contents; the setup program's silent install, its files, its Start-menu
# entry and its entry under "Apps"; the installed converter against the Linux one; an upgrade in
# place; and the silent uninstall, which leaves nothing behind.
# Usage: windows_package_check.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail

linux_convert=$(realpath "$1/bin/kalvora-convert")
win_build=$(realpath "$2")
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$win_build/CPackConfig.cmake")

work=$(mktemp -d)
export WINEDEBUG=-all LC_ALL=C.UTF-8 WINEPREFIX=$work/prefix
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/checks.sh"

(cd "$win_build" && cpack -G ZIP >/dev/null && cpack -G NSIS >/dev/null)
zip=$win_build/kalvora-$version-win64.zip
setup=$win_build/kalvora-$version-win64-setup.exe

# The zip unpacks into one folder with both programs and the German guide with its pictures.
contents=$(cmake -E tar tf "$zip" | grep -v '/$' | sort | tr '\n' ' ')
check "zip contents" test "$contents" = \
  "Kalvora/Anleitung.html Kalvora/LICENSE.txt Kalvora/anleitung/fenster-linux.png Kalvora/anleitung/fenster.png Kalvora/anleitung/fertig.png Kalvora/anleitung/knopf-1.png Kalvora/anleitung/knopf-2a.png Kalvora/anleitung/knopf-2b.png Kalvora/anleitung/knopf-2c.png Kalvora/anleitung/knopf-2d.png Kalvora/kalvora-convert.exe Kalvora/kalvora.exe "
check "setup program is a 64-bit program" sh -c "file -b '$setup' | grep -q '^PE32+ .*x86-64'"

"$wine" wineboot --init </dev/null >/dev/null 2>&1
"$wineserver" -w
drive_c=$WINEPREFIX/drive_c
installed=$drive_c/Program\ Files/Kalvora
link=$drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Kalvora.lnk
guide_link="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kalvora – Anleitung.lnk"
prompt_link="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kalvora-Konverter (Eingabeaufforderung).lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kalvora'

# Runs a Windows program and waits until every process it started has ended, as an NSIS
# uninstaller goes on in a copy of itself.
run_and_wait() {
  "$wine" "$@" </dev/null >/dev/null 2>&1 || return 1
  "$wineserver" -w
}
registry_value() {  # registry_value NAME: the value of the entry under "Apps"
  "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z]* *//p"
}
installed_files() { (cd "$installed" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' '); }
files="Anleitung.html LICENSE.txt Uninstall.exe anleitung/fenster-linux.png anleitung/fenster.png anleitung/fertig.png anleitung/knopf-1.png anleitung/knopf-2a.png anleitung/knopf-2b.png anleitung/knopf-2c.png anleitung/knopf-2d.png kalvora-convert.exe kalvora.exe "

run_and_wait "$setup" /S
check "silent install" test -d "$installed"
check "installed files" test "$(installed_files)" = "$files"
check "Start-menu entry \"Kalvora\"" test -f "$link"
check "Start-menu entry starts the window" grep -qa 'kalvora.exe' "$link"
check "Start-menu entry \"Kalvora – Anleitung\"" test -f "$guide_link"
check "Start-menu entry opens the guide" grep -qa 'Anleitung.html' "$guide_link"
check "Start-menu entry \"Kalvora-Konverter (Eingabeaufforderung)\"" test -f "$prompt_link"
check "... a command prompt with Kalvora's folder on its PATH" \
  grep -qaF 'PATH=C:\Program Files\Kalvora;' <(tr -d '\0' <"$prompt_link")
check "installed guide as in the sources" cmp "$installed/Anleitung.html" \
  "$(dirname "$0")/../docs/anleitung.html"
check "Apps: name" test "$(registry_value DisplayName)" = "Kalvora"
check "Apps: version" test "$(registry_value DisplayVersion)" = "$version"
check "Apps: publisher" test "$(registry_value Publisher)" = "Das Projekt Kalvora"
check "Apps: icon" test "$(registry_value DisplayIcon)" = 'C:\Program Files\Kalvora\kalvora.exe,0'
check "Apps: silent uninstall" test "$(registry_value QuietUninstallString)" = \
  '"C:\Program Files\Kalvora\Uninstall.exe" /S'

# The installed converter writes the same bytes as the Linux one.
printf '%s\n;Kopf\n%s\n' '9.37510, 47.42330,"9000 ST. GALLEN Parkplatz Kreuzbleiche [WC]"' \
  $'11.57550, 48.13710,"80331 M\xdcNCHEN CP Thalkirchen"' >"$work/linux.asc"
cp "$work/linux.asc" "$work/windows.asc"
"$linux_convert" original "$work/linux.asc" >/dev/null
"$wine" 'C:\Program Files\Kalvora\kalvora-convert.exe' original "Z:${work//\//\\}\\windows.asc" \
  >/dev/null
check "installed converter: Original list as on Linux" \
  cmp "$work/linux_Original.txt" "$work/windows_Original.txt"
"$linux_convert" nuvi "$work/linux_Original.txt" >/dev/null
"$wine" 'C:\Program Files\Kalvora\kalvora-convert.exe' nuvi \
  "Z:${work//\//\\}\\windows_Original.txt" >/dev/null
check "installed converter: Nuevi CSV as on Linux" cmp "$work/linux.csv" "$work/windows.csv"

# The guide's commands run as written in a prompt like the Start-menu one: in the folder that
# holds the lists' folder, with Kalvora's folder on the PATH.
mkdir -p "$work/Dokumente/Stellplätze"
cp "$work/linux.asc" "$work/Dokumente/Stellplätze/ch.asc"
prompt() {
  LC_ALL=C.UTF-8 "$wine" cmd /c "cd /d Z:${work//\//\\}\\Dokumente&& set PATH=C:\\Program Files\\Kalvora;%PATH%&& $1" \
    >/dev/null 2>&1
}
for command in 'kalvora-convert original Stellplätze\ch.asc' \
  'kalvora-convert nuvi Stellplätze\ch_Original.txt' 'kalvora-convert gpx Stellplätze\ch_Original.txt' \
  'kalvora-convert check Stellplätze\ch_Original.txt' 'kalvora-convert --help'; do
  check "the guide's \"$command\" runs in the Start-menu prompt" prompt "$command"
done
check "... and writes what the guide says" test -s "$work/Dokumente/Stellplätze/ch.gpx"

# A second install over the first upgrades in place: the same files, one entry.
printf 'older\r\n' >"$installed/Anleitung.html"
run_and_wait "$setup" /S
check "upgrade: the same files" test "$(installed_files)" = "$files"
check "upgrade: files replaced" cmp "$installed/Anleitung.html" \
  "$(dirname "$0")/../docs/anleitung.html"
check "upgrade: one entry under Apps" test "$(registry_value DisplayVersion)" = "$version"

run_and_wait 'C:\Program Files\Kalvora\Uninstall.exe' /S
check "silent uninstall: no program file left" test ! -e "$installed"
check "silent uninstall: no Start-menu entry left" test ! -e "$link"
check "silent uninstall: no guide entry left" test ! -e "$guide_link"
check "silent uninstall: no command prompt entry left" test ! -e "$prompt_link"
check "silent uninstall: no entry under Apps left" test -z "$(registry_value DisplayName)"

echo "Windows packages under Wine:"
echo "packages: $passed passed, $failures failed"
[[ $failures -eq 0 ]]
