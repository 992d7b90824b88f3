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
    rmdir "$point" 2>/dev/null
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
umount "$point" && rmdir "$point"
point=""
status=0
"$bin/kalvora-convert" gpi --device "$work/ch_Original.txt" >/dev/null 2>"$work/err" || status=$?
check "without the device --device fails" test "$status" -eq 1
check "... and says so" grep -qx 'kalvora-convert: kein Garmin-Gerät als Laufwerk gefunden' "$work/err"

echo "device: $passed passed, $failures failed"
[[ $failures -eq 0 ]]
