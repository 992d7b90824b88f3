#!/usr/bin/env bash
# A Garmin for real: a small FAT disk with Garmin/GarminDevice.xml, mounted under /media as a
# desktop mounts a device (a tmpfs where the kernel has no FAT), and kalvora-convert gpi --device writing onto it. Needs root and
# loop devices; exit 77 (skipped) where they cannot be had. Unmounts on every way out.
# Usage: device_test.sh BIN
set -uo pipefail
bin=$(cd "$1" && pwd)
skip=77
source "$(dirname "$0")/checks.sh"

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: mounting a disk needs root"
  exit $skip
fi
if ! command -v mkfs.vfat >/dev/null; then
  echo "SKIP: mkfs.vfat (dosfstools) is not installed"
  exit $skip
fi

work=$(mktemp -d)
point=""
cleanup() {
  if [[ -n $point ]]; then
    umount "$point" 2>/dev/null
    [[ $point == /media/kalvora-test-* ]] && rmdir "$point" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

truncate -s 8M "$work/garmin.img"
mkfs.vfat -n NUVI "$work/garmin.img" >/dev/null
mkdir -p /media
point=$(mktemp -d /media/kalvora-test-XXXXXX)
if mount -o loop "$work/garmin.img" "$point" 2>"$work/mount.log"; then
  echo "a FAT disk is mounted at $point"
elif mount -t tmpfs -o size=8m tmpfs "$point" 2>>"$work/mount.log"; then
  # Some kernels (containers among them) have no FAT: a tmpfs is a mounted drive all the same.
  echo "FAT cannot be mounted here ($(head -1 "$work/mount.log")); a tmpfs at $point stands in"
else
  echo "SKIP: no disk can be mounted here: $(tail -1 "$work/mount.log")"
  exit $skip
fi
mkdir -p "$point/GARMIN"
printf '<Device/>\n' >"$point/GARMIN/GarminDevice.xml"
printf 'alt' >"$point/GARMIN/andere.gpi"

printf '9.37510, 47.42330,"9000 ST. GALLEN;Parkplatz [WC]"\r\nx,y,"1 A;b"\r\n' \
  >"$work/ch_Original.txt"
SOURCE_DATE_EPOCH=1700000000 "$bin/kalvora-convert" gpi "$work/ch_Original.txt" >/dev/null 2>&1
out=$(SOURCE_DATE_EPOCH=1700000000 "$bin/kalvora-convert" gpi --device "$work/ch_Original.txt" \
  2>"$work/err")
check "--device names the file on the device" test "$out" = "$point/GARMIN/POI/ch.gpi"
check "--device writes the same GPI as beside the list" cmp "$work/ch.gpi" "$point/GARMIN/POI/ch.gpi"
check "--device names the line left out" grep -q 'Zeile 2)' "$work/err"
check "nothing else on the device changes" test "$(cat "$point/GARMIN/andere.gpi")" = alt
check "GPSBabel reads the GPI on the device" \
  eval 'gpsbabel -i garmin_gpi -f "$point/GARMIN/POI/ch.gpi" -o unicsv -F - | grep -q "ST. GALLEN"'
# GPXSee's parser, where the tests built it beside the programs, takes the file whole.
reader=$bin/../gpi-reader/gpi_read
if [[ -x $reader ]]; then
  check "GPXSee reads the GPI on the device" \
    eval 'QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$reader" -s "$point/GARMIN/POI/ch.gpi" |
      grep -q "^#waypoints.1$"'
fi
umount "$point" && rmdir "$point"
point=""
status=0
"$bin/kalvora-convert" gpi --device "$work/ch_Original.txt" >/dev/null 2>"$work/err" || status=$?
check "without the device --device fails" test "$status" -eq 1
check "... and says so" grep -qx 'kalvora-convert: Kein Garmin-Gerät als Laufwerk gefunden: das Gerät per USB anschließen und warten, bis es als Laufwerk erscheint, oder ohne --device neben die Liste schreiben' "$work/err"

# A prepared stick (a tmpfs here) may hold links, which a real Garmin, FAT, has none of.
# Mounts one at $1 with Garmin/GarminDevice.xml; false where none can be mounted.
mount_device() {
  mkdir -p "$1" && mount -t tmpfs -o "size=${2:-8m}" tmpfs "$1" 2>/dev/null || return 1
  point=$1
  mkdir -p "$1/Garmin" && printf '<Device/>\n' >"$1/Garmin/GarminDevice.xml"
}
unmount_device() {
  umount "$point" && rmdir "$point"
  point=""
}
device_gpi() {  # device_gpi LIST...: gpi --device, its status in $status, stderr in $work/err
  status=0
  "$bin/kalvora-convert" gpi --device "$@" >"$work/out" 2>"$work/err" || status=$?
}

if mount_device "$(mktemp -d /media/kalvora-test-XXXXXX)"; then
  device=$point
  # POI is made only by a run that writes into it.
  printf 'x,y,"1 A;b"\r\n' >"$work/leer_Original.txt"
  device_gpi "$work/leer_Original.txt"
  check "a run that fails leaves no POI folder" test ! -e "$device/Garmin/POI"
  # No link leads off the device: not POI, not the file in it.
  mkdir "$work/outside"
  ln -s "$work/outside" "$device/Garmin/POI"
  device_gpi "$work/ch_Original.txt"
  check "a POI folder that links off the device is refused" test "$status" -eq 1
  check "... and says so" grep -q 'Verknüpfung vom Gerät weg' "$work/err"
  check "... and nothing lands beside" test -z "$(ls -A "$work/outside")"
  rm "$device/Garmin/POI"
  mkdir "$device/Garmin/POI"
  printf 'alt' >"$work/outside/victim.gpi"
  ln -s "$work/outside/victim.gpi" "$device/Garmin/POI/ch.gpi"
  device_gpi "$work/ch_Original.txt"
  check "a GPI that links off the device is refused" test "$status" -eq 1
  check "... and the file it leads to stays" test "$(cat "$work/outside/victim.gpi")" = alt
  rm "$device/Garmin/POI/ch.gpi"
  # Two lists of one name in one call: the second would replace the first.
  mkdir -p "$work/a" "$work/b"
  cp "$work/ch_Original.txt" "$work/a/"
  printf '8.1, 47.1,"1 B;c"\r\n' >"$work/b/ch_Original.txt"
  device_gpi "$work/a/ch_Original.txt" "$work/b/ch_Original.txt"
  check "a second list of the same name is refused" test "$status" -eq 1
  check "... and the first stays on the device" \
    eval 'gpsbabel -i garmin_gpi -f "$device/Garmin/POI/ch.gpi" -o unicsv -F - | grep -q "ST. GALLEN"'
  # A POI that is a file: the run names it, not the list.
  rm -rf "$device/Garmin/POI"
  printf 'x' >"$device/Garmin/POI"
  device_gpi "$work/ch_Original.txt"
  check "a POI that is a file fails the run" test "$status" -eq 1
  check "... and names it" grep -q "^kalvora-convert: $device/Garmin/POI: " "$work/err"
  rm "$device/Garmin/POI"
  # A device file that is a folder is no Garmin.
  rm "$device/Garmin/GarminDevice.xml"
  mkdir "$device/Garmin/GarminDevice.xml"
  device_gpi "$work/ch_Original.txt"
  check "a GarminDevice.xml that is a folder is no device" grep -q 'Kein Garmin-Gerät' "$work/err"
  unmount_device
  # A full device fails the run and keeps no part of the file.
  if mount_device "$(mktemp -d /media/kalvora-test-XXXXXX)" 64k; then
    device=$point
    for ((i = 0; i < 20000; i++)); do printf '8.%05d, 47.1,"1 A;Stellplatz Nummer %d"\r\n' "$i" "$i"; done \
      >"$work/voll_Original.txt"
    device_gpi "$work/voll_Original.txt"
    check "a full device fails the run" test "$status" -eq 1
    check "... and names the file on the device" \
      grep -q "^kalvora-convert: $device/Garmin/POI/voll.gpi: Zu wenig Speicherplatz" "$work/err"
    check "... and keeps no part of the GPI" test -z "$(ls -A "$device/Garmin/POI" 2>/dev/null)"
    unmount_device
  fi
else
  echo "SKIP: no tmpfs for the prepared sticks"
fi

# A Garmin mounted right at /mnt, /media or /run/media, as by "mount /dev/sdb1 /mnt", where
# nothing is mounted there yet.
for root in /mnt /media /run/media; do
  made=""
  [[ -d $root ]] || made=$root
  if mountpoint -q "$root" 2>/dev/null || [[ -n $(ls -A "$root" 2>/dev/null) ]]; then
    echo "SKIP: $root is in use"
    continue
  fi
  if mount_device "$root"; then
    device_gpi "$work/ch_Original.txt"
    check "a Garmin mounted at $root is found" test "$(cat "$work/out")" = "$root/Garmin/POI/ch.gpi"
    umount "$root"
    point=""
  fi
  [[ -n $made ]] && rmdir "$made" 2>/dev/null
done

echo "device: $passed passed, $failures failed"
[[ $failures -eq 0 ]]
