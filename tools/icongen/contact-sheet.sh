#!/bin/sh
# Enlarges the eight images of an .ico side by side, on a checkerboard (to
# show transparency) and on a dark ground, into one PNG to look at.
#   tools/icongen/contact-sheet.sh resources/lettrimo.ico build/icon-contact-sheet.png
set -eu
ico=$1
out=$2
tile=288  # a whole multiple of 16, 32 and 48
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
i=0
for label in "32x32 4-bit" "16x16 4-bit" "48x48 8-bit" "32x32 8-bit" "16x16 8-bit" \
            "48x48 32-bit" "32x32 32-bit" "16x16 32-bit"; do
  for ground in checker dark; do
    if [ "$ground" = checker ]; then
      convert -size ${tile}x${tile} pattern:checkerboard -modulate 115 "$tmp/ground.png"
    else
      convert -size ${tile}x${tile} xc:'#203040' "$tmp/ground.png"
    fi
    convert "$ico[$i]" -filter point -resize ${tile}x${tile} "$tmp/big.png"
    convert "$tmp/ground.png" "$tmp/big.png" -composite "$tmp/$ground-$i.png"
  done
  # The image at its own size too, on both grounds.
  convert "$ico[$i]" -background white -alpha remove -gravity center \
    -extent 56x56 "$tmp/one-white-$i.png"
  convert "$ico[$i]" -background '#203040' -alpha remove -gravity center \
    -extent 56x56 "$tmp/one-dark-$i.png"
  montage "$tmp/checker-$i.png" "$tmp/dark-$i.png" "$tmp/one-white-$i.png" "$tmp/one-dark-$i.png" \
    -tile 2x -geometry +2+2 -background '#888888' "$tmp/pair-$i.png"
  convert "$tmp/pair-$i.png" -background '#888888' -fill black -gravity north \
    -splice 0x18 -font DejaVu-Sans -pointsize 14 -annotate +0+2 "$label" "$tmp/cell-$i.png"
  i=$((i + 1))
done
montage "$tmp"/cell-[0-7].png -tile 4x -geometry +6+6 -background '#888888' "$out"
