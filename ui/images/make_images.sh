#!/usr/bin/env bash
# Draws the window's pictures with ImageMagick; the results are kept beside this script, so a
# build needs neither the script nor ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
magick=/usr/bin/convert

# A blue arrow pointing down, on the window's grey, as the 32 x 30 JPEG of the guide.
"$magick" -size 32x30 xc:'rgb(200,200,200)' -fill '#0000ff' -stroke '#0000c0' \
  -draw 'rectangle 11,1 20,14' -draw 'polygon 2,14 29,14 15.5,28' \
  -quality 95 -sampling-factor 1x1 arrow.jpg

# An open yellow folder with a small bent arrow above it, the 16 x 16 glyph of every button.
"$magick" -size 16x16 xc:none -stroke '#7a5c00' -strokewidth 1 \
  -fill '#d9a800' -draw 'polygon 0.5,6.5 5.5,6.5 6.5,7.5 12.5,7.5 12.5,14.5 0.5,14.5' \
  -fill '#ffe066' -draw 'polygon 3.5,9.5 15.5,9.5 12.5,14.5 0.5,14.5' \
  -stroke '#006000' -fill none -draw 'polyline 5.5,5.5 5.5,2.5 10.5,2.5' \
  -stroke none -fill '#006000' -draw 'polygon 10,0 13.5,2.5 10,5' \
  PNG32:folder.png

# The Windows window draws the same pictures from its resources: the arrow as a bitmap whose
# magenta is the window's colour, whatever colour the system gives the window, and the glyph
# as an icon whose larger sizes keep its pixels sharp at 150 % and 200 %.
"$magick" -size 32x30 xc:'#ff00ff' +antialias -fill '#0000ff' -stroke '#0000c0' \
  -draw 'rectangle 11,1 20,14' -draw 'polygon 2,14 29,14 15.5,28' BMP3:arrow.bmp
"$magick" folder.png \( -clone 0 -filter point -resize 24x24 \) \
  \( -clone 0 -filter point -resize 32x32 \) folder.ico

# The application icon: a white motorhome on a blue disc, under a red map pin.
for size in 64 128; do
  "$magick" -size 128x128 xc:none \
    -fill '#1e5aa8' -draw 'circle 64,64 64,4' \
    -fill white -stroke '#0d2f5c' -strokewidth 3 \
    -draw 'roundrectangle 18,52 92,90 6,6' -draw 'polygon 92,60 104,60 112,76 112,90 92,90' \
    -fill '#9fd3ff' -draw 'rectangle 28,60 46,72' -draw 'rectangle 54,60 72,72' \
    -draw 'polygon 96,64 103,64 108,76 96,76' \
    -fill '#222222' -draw 'circle 38,92 38,82' -draw 'circle 96,92 96,82' \
    -fill '#e02020' -stroke '#7a0000' -draw 'path "M 64,46 C 46,28 46,8 64,8 C 82,8 82,28 64,46 Z"' \
    -fill white -stroke none -draw 'circle 64,22 64,15' \
    -resize "${size}x${size}" PNG32:"kalvora-${size}.png"
done

# The icon of every point of a GPI: a motorhome, 24 x 24 at 8 bits a pixel on magenta, which
# the device leaves out. ImageMagick writes a picture of few colours at 4 bits, which a GPI
# does not hold, so its pixels are written as an 8-bit BMP here.
"$magick" -size 24x24 xc:'#ff00ff' +antialias \
  -fill white -stroke '#0d2f5c' -strokewidth 1 \
  -draw 'rectangle 1,6 16,18' -draw 'polygon 16,9 19,9 22,14 22,18 16,18' \
  -stroke none -fill '#1e5aa8' -draw 'rectangle 2,13 15,14' \
  -fill '#9fd3ff' -draw 'rectangle 3,8 6,11' -draw 'rectangle 9,8 12,11' \
  -draw 'polygon 17,10 19,10 21,14 17,14' \
  -fill '#e02020' -draw 'rectangle 1,3 10,6' \
  -fill '#222222' -draw 'circle 5,19 5,17' -draw 'circle 18,19 18,17' \
  -depth 8 ppm:- | python3 -c '
import struct, sys
data = sys.stdin.buffer.read()
fields = data.split(maxsplit=4)
width, height, pixels = int(fields[1]), int(fields[2]), fields[4]
colours = [pixels[i:i + 3] for i in range(0, len(pixels), 3)]
palette = sorted(set(colours), key=colours.index)
rows = [bytes(palette.index(c) for c in colours[y * width:(y + 1) * width])
        for y in reversed(range(height))]
table = b"".join(bytes((c[2], c[1], c[0], 0)) for c in palette)
body = b"".join(rows)
start = 14 + 40 + len(table)
sys.stdout.buffer.write(b"BM" + struct.pack("<IHHI", start + len(body), 0, 0, start)
                        + struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(body),
                                      2835, 2835, len(palette), 0)
                        + table + body)
' >motorhome.bmp

# The Windows icon of kalvora.exe, in the sizes Explorer and the taskbar ask for.
"$magick" kalvora-128.png -define icon:auto-resize=128,64,48,32,16 kalvora.ico
