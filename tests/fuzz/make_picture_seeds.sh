#!/usr/bin/env bash
# The seeds of fuzz_picture and fuzz_thumbnail: a small picture in each
# format the readers know, with GPS, date and title tags, made afresh
# rather than kept in the repository, and beside them the damaged inputs
# that fuzzing found and that are kept in corpus/thumbnail.
# Usage: make_picture_seeds.sh FOLDER [--small]
# --small: the thumbnails' seeds, each under 1 KiB: no XMP (exiv2 pads its
# packet to some 2 KiB) and none of ImageMagick's own tags, so that their
# inputs can be bounded to 1 KiB. At 3.3 KiB the thumbnail target's corpus
# filled with TIFFs of some 250 unknown tags, which libtiff reads in time
# that grows with the square of their count: 50 ms each.
set -euo pipefail
folder=${1:?usage: make_picture_seeds.sh FOLDER [--small]}
small=${2:-}
mkdir -p "$folder"
tags=(-M"set Exif.GPSInfo.GPSLatitudeRef S" -M"set Exif.GPSInfo.GPSLatitude 33/1 51/1 2448/100"
      -M"set Exif.GPSInfo.GPSLongitudeRef W" -M"set Exif.GPSInfo.GPSLongitude 151/1 12/1 5508/100"
      -M"set Exif.Photo.DateTimeOriginal 2009:06:03 10:11:12")
strip=()
if [ "$small" = --small ]; then
  strip=(-strip)
else
  tags+=(-M"set Xmp.dc.title lang=x-default Harbour")
fi
for format in jpg png tif webp; do
  convert -size 8x6 gradient:navy-orange "${strip[@]}" "$folder/seed.$format"
  exiv2 "${tags[@]}" "$folder/seed.$format"
done
heif-enc -q 30 -o "$folder/seed.heic" "$folder/seed.jpg" >/dev/null
if [ "$small" != --small ]; then
  # The position in XMP alone, as photo managers write it.
  convert -size 8x6 gradient:navy-orange "$folder/seed-xmp.jpg"
  exiv2 -M"set Xmp.exif.GPSLatitude 33,51.408S" -M"set Xmp.exif.GPSLongitude 151.2153" "$folder/seed-xmp.jpg"
fi
# GIF, which the thumbnails read, and a TIFF carrying a JPEG preview in its
# EXIF, as raw files do.
convert -size 8x6 gradient:navy-orange "${strip[@]}" "$folder/seed.gif"
convert -size 8x6 gradient:navy-orange "${strip[@]}" "tiff:$folder/seed-raw.tif"
convert -size 16x12 gradient:orange-navy "${strip[@]}" "$folder/seed-raw-thumb.jpg"
exiv2 -it "$folder/seed-raw.tif"
rm "$folder/seed-raw-thumb.jpg"
# An RW2: a TIFF under RW2's magic number, the tagged JPEG as its preview
# in tag 0x002e, from which exiv2 reads an RW2's tags.
convert -size 4x3 gradient:navy-orange -endian LSB "${strip[@]}" "tiff:$folder/seed.rw2"
exiv2 -M"set Exif.Image.0x002e Undefined $(od -An -tu1 -v "$folder/seed.jpg" | tr -s ' \n' ' ')" "$folder/seed.rw2"
printf '\x55' | dd of="$folder/seed.rw2" bs=1 seek=2 conv=notrunc status=none
cp "$(dirname "$0")"/corpus/thumbnail/* "$folder"/
