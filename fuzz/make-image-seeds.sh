#!/usr/bin/env bash
# Writes the seed pictures of the image-decoding fuzz target into
# fuzz/corpus/image_decode/: small pictures (a few KB at most) of every layout
# the decoders read, made with ImageMagick, jpegtran (libjpeg-turbo-progs, for
# arithmetic coding) and the Adobe RGB profile of ghostscript's colour files.
#   fuzz/make-image-seeds.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/fuzz/corpus/image_decode"
icc=/usr/share/color/icc/ghostscript/a98.icc
for tool in convert jpegtran python3; do
  command -v "$tool" >/dev/null || { echo "make-image-seeds: $tool is missing" >&2; exit 1; }
done
[[ -f "$icc" ]] || { echo "make-image-seeds: $icc is missing (package libgs-common)" >&2; exit 1; }
mkdir -p "$out"
rm -f "$out"/*
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# A 24 x 16 picture with colour, edges and (for the alpha layouts) a ramp of alpha.
convert -size 24x16 gradient:'#e03020-#2040d0' -fill '#30c040' -draw 'rectangle 6,4 13,11' \
  -depth 8 -strip "$tmp/rgb.png"
convert "$tmp/rgb.png" \( -size 16x24 gradient:white-'#00000010' -rotate 90 \) \
  -alpha off -compose CopyOpacity -composite -depth 8 -strip "$tmp/rgba.png"
# Only the colours of a small palette, with one of them transparent.
convert "$tmp/rgb.png" -colors 6 -fill none -draw "color 0,0 floodfill" -depth 8 -strip "$tmp/palette.png"

# Without the dates ImageMagick writes, so that the seeds come out the same every time.
im() { convert "${@:1:$#-1}" -define png:exclude-chunks=date,time +set date:create +set date:modify "${@: -1}"; }
# PNG
im "$tmp/rgb.png" -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 "$out/png_gray.png"
im "$tmp/rgba.png" -colorspace Gray -define png:color-type=4 "$out/png_gray_alpha.png"
im "$tmp/rgb.png" -colors 6 PNG8:"$out/png_palette.png"
im "$tmp/palette.png" PNG8:"$out/png_palette_trns.png"
im "$tmp/palette.png" -define png:color-type=2 PNG24:"$out/png_rgb_trns.png"
im "$tmp/rgba.png" -depth 16 PNG64:"$out/png_16bit_rgba.png"
im "$tmp/rgb.png" -depth 16 -define png:color-type=2 PNG48:"$out/png_16bit_rgb.png"
im "$tmp/rgba.png" -interlace PNG PNG32:"$out/png_interlaced.png"
im "$tmp/rgb.png" -colorspace Gray -depth 1 -define png:bit-depth=1 -define png:color-type=0 "$out/png_gray_1bit.png"
# JPEG
im "$tmp/rgb.png" -quality 70 "$out/jpeg_baseline.jpg"
im "$tmp/rgb.png" -quality 70 -interlace JPEG "$out/jpeg_progressive.jpg"
jpegtran -arithmetic -outfile "$out/jpeg_arithmetic.jpg" "$out/jpeg_baseline.jpg"
im "$tmp/rgb.png" -quality 70 -colorspace CMYK "$out/jpeg_cmyk.jpg"
im "$tmp/rgb.png" -quality 70 -colorspace Gray "$out/jpeg_gray.jpg"
im "$tmp/rgb.png" -quality 70 -orient RightTop "$out/jpeg_orientation6.jpg"
im "$tmp/rgb.png" -quality 70 -profile "$icc" "$out/jpeg_icc.jpg"
# GIF
im "$tmp/palette.png" "$out/gif_transparent.gif"
im "$tmp/rgb.png" -colors 16 -interlace GIF "$out/gif_interlaced.gif"
im -delay 10 "$tmp/rgb.png" \( "$tmp/rgb.png" -flop \) -colors 16 "$out/gif_two_frames.gif"
# BMP
# Run-length 4-bit, and 8-bit with a delta escape that skips pixels.
python3 - "$out" <<'EOF'
import struct, sys
def bmp(path, bits, palette, rle):
    at = 14 + 40 + 4 * len(palette)
    head = b'BM' + struct.pack('<IIIIiiHHIIiiII', at + len(rle), 0, at, 40, 8, 6, 1, bits, 2 if bits == 4 else 1,
                               len(rle), 2835, 2835, len(palette), 0)
    open(path, 'wb').write(head + b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette) + rle)
colours = [(0, 0, 0), (230, 40, 30), (30, 60, 220), (40, 200, 60)]
bmp(sys.argv[1] + '/bmp_rle4.bmp', 4, colours,
    bytes.fromhex('0812 0000 0423 0400 0000 0831 0000 0008 12303123 0000 0421 0411 0000 0813 0001'))
bmp(sys.argv[1] + '/bmp_rle8_delta.bmp', 8, colours,
    bytes.fromhex('0801 0000 0302 00020201 0203 0000 0803 0000 0004 02030201 0000 0001'))
EOF
im "$tmp/rgb.png" -colors 40 -type Palette -compress RLE BMP3:"$out/bmp_rle8.bmp"
im "$tmp/rgb.png" -type TrueColor BMP3:"$out/bmp_24.bmp"
im "$tmp/rgba.png" -type TrueColorAlpha BMP:"$out/bmp_32_alpha.bmp"
# TIFF
im "$tmp/rgb.png" -define tiff:rows-per-strip=4 -compress None "$out/tiff_strips.tif"
im "$tmp/rgb.png" -define tiff:tile-geometry=16x16 -compress LZW "$out/tiff_tiles.tif"
im "$tmp/rgba.png" -depth 16 -compress Zip "$out/tiff_16bit_rgba.tif"
im "$tmp/rgba.png" -depth 16 -define tiff:alpha=associated -compress None "$out/tiff_16bit_associated.tif"
im "$tmp/rgba.png" -define tiff:alpha=associated -profile "$icc" -compress LZW "$out/tiff_associated_icc.tif"
im "$tmp/rgb.png" -profile "$icc" -compress None "$out/tiff_icc.tif"
im "$tmp/rgb.png" -colorspace CMYK -compress None "$out/tiff_cmyk.tif"
im "$tmp/rgba.png" -depth 32 -define quantum:format=floating-point -compress Zip "$out/tiff_float.tif"
# 16-bit associated alpha with colour far above its alpha, and a profile: the
# file ImageMagick never writes but others do.
python3 - "$out/tiff_16bit_associated_over_alpha_icc.tif" "$icc" <<'EOF'
import struct, sys
w, h = 8, 4
icc = open(sys.argv[2], 'rb').read()
pixels = struct.pack('<4H', 65535, 65535, 65535, 1) * (w * h)
entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 4, None), (259, 3, 1, 1), (262, 3, 1, 2),
           (273, 4, 1, None), (277, 3, 1, 4), (278, 3, 1, h), (279, 4, 1, len(pixels)), (284, 3, 1, 1),
           (338, 3, 1, 1), (34675, 7, len(icc), None)]
bits_at = 8 + 2 + 12 * len(entries) + 4
icc_at = bits_at + 8
pixels_at = icc_at + len(icc)
value = {258: bits_at, 273: pixels_at, 34675: icc_at}
ifd = struct.pack('<H', len(entries))
for tag, kind, count, v in entries:
    ifd += struct.pack('<HHII', tag, kind, count, value.get(tag, v))
data = b'II*\0' + struct.pack('<I', 8) + ifd + struct.pack('<I', 0) + struct.pack('<4H', 16, 16, 16, 16) + icc + pixels
open(sys.argv[1], 'wb').write(data)
EOF
# Bit-mask BMPs: 10-10-10-2 with a V5 header, 5-6-5 top row first, and
# 4-4-4-4 with the alpha mask after the colour masks (BI_ALPHABITFIELDS).
python3 - "$out" <<'EOF'
import struct, sys
def bmp(path, header, compression, bits, masks, pixels, w, h):
    alpha = header >= 56 or compression == 6
    info = struct.pack('<IiiHHIIiiII', header, w, h, 1, bits, compression, 0, 2835, 2835, 0, 0)
    info += struct.pack('<4I' if alpha else '<3I', *masks[:4 if alpha else 3])
    info += bytes(max(0, header - len(info)))
    row_bytes = (w * bits + 31) // 32 * 4
    rows = b''
    for y in range(abs(h)):
        row = b''.join(struct.pack('<I' if bits == 32 else '<H', pixels(x, y)) for x in range(w))
        rows += row + bytes(row_bytes - len(row))
    at = 14 + len(info)
    open(path, 'wb').write(b'BM' + struct.pack('<III', at + len(rows), 0, at) + info + rows)
bmp(sys.argv[1] + '/bmp_bitfields_1010102.bmp', 124, 3, 32, (0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000),
    lambda x, y: 3 << 30 | (x * 40) << 20 | (y * 60) << 10 | (x * y * 9), 24, 16)
bmp(sys.argv[1] + '/bmp_bitfields_565_top_down.bmp', 40, 3, 16, (0xF800, 0x7E0, 0x1F, 0),
    lambda x, y: x << 11 | (y * 4) << 5 | (x + y), 24, -16)
bmp(sys.argv[1] + '/bmp_alphabitfields_4444.bmp', 40, 6, 16, (0xF00, 0xF0, 0xF, 0xF000),
    lambda x, y: (y % 16) << 12 | (x % 16) << 8 | (y % 16) << 4 | 7, 24, 16)
EOF
# A 16-bit RGB PNG with a colour key (a red rectangle on black, the black
# transparent), a PNG whose text chunk claims 2 GiB in a file of 54 bytes, and
# TIFFs of signed 16-bit grey and of floating-point RGB samples.
python3 - "$out" <<'EOF'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)
def ihdr(w, h, depth, colour):
    return chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, colour, 0, 0, 0))
png = b'\x89PNG\r\n\x1a\n'
w, h = 64, 32
rows = b''.join(b'\0' + b''.join(struct.pack('>3H', 65535, 0, 0) if 16 <= x < 48 and 8 <= y < 24
                                    else struct.pack('>3H', 0, 0, 0) for x in range(w)) for y in range(h))
open(sys.argv[1] + '/png_16bit_rgb_colour_key.png', 'wb').write(
    png + ihdr(w, h, 16, 2) + chunk(b'tRNS', struct.pack('>3H', 0, 0, 0)) + chunk(b'IDAT', zlib.compress(rows))
    + chunk(b'IEND', b''))
open(sys.argv[1] + '/png_text_chunk_claiming_2gib.png', 'wb').write(
    png + ihdr(1, 1, 8, 0) + struct.pack('>I', 0x7FFFFFFF) + b'tEXt' + b'Title\0Example')
def tiff(path, w, h, spp, bits, sample_format, photometric, pixels):
    entries = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 1, bits), (259, 3, 1, 1), (262, 3, 1, photometric),
               (273, 4, 1, None), (277, 3, 1, spp), (278, 3, 1, h), (279, 4, 1, len(pixels)), (284, 3, 1, 1),
               (339, 3, 1, sample_format)]
    at = 8 + 2 + 12 * len(entries) + 4
    ifd = struct.pack('<H', len(entries))
    for tag, kind, count, v in entries:
        ifd += struct.pack('<HHII', tag, kind, count, at if v is None else v)
    open(path, 'wb').write(b'II*\0' + struct.pack('<I', 8) + ifd + struct.pack('<I', 0) + pixels)
tiff(sys.argv[1] + '/tiff_signed_16bit_gray.tif', 24, 16, 1, 16, 2, 1,
     b''.join(struct.pack('<h', -32768 + x * 2840 + y * 7) for y in range(16) for x in range(24)))
tiff(sys.argv[1] + '/tiff_float_rgb.tif', 24, 16, 3, 32, 3, 2,
     b''.join(struct.pack('<3f', x / 23, y / 15, 1.5 - x / 10) for y in range(16) for x in range(24)))
EOF
# A JPEG whose orientation is stored as a 32-bit number.
python3 - "$out/jpeg_baseline.jpg" "$out/jpeg_orientation_long.jpg" <<'EOF'
import struct, sys
jpeg = open(sys.argv[1], 'rb').read()
exif = b'Exif\0\0II' + struct.pack('<HIH', 42, 8, 1) + struct.pack('<HHII', 0x112, 4, 1, 6) + struct.pack('<I', 0)
open(sys.argv[2], 'wb').write(jpeg[:2] + b'\xff\xe1' + struct.pack('>H', len(exif) + 2) + exif + jpeg[2:])
EOF
# A JPEG of many comment, Exif and colour profile segments, which the JPEG
# library keeps (the most a file may hold is beyond a seed's size), and a
# progressive one of one scan more than a file may have.
python3 - "$out/jpeg_baseline.jpg" "$out/jpeg_progressive.jpg" "$out" <<'EOF'
import sys
baseline, progressive = (open(path, 'rb').read() for path in sys.argv[1:3])
segments = b''.join(marker + b'\0\2' for marker in (b'\xff\xfe', b'\xff\xe1', b'\xff\xe2')) * 250
open(sys.argv[3] + '/jpeg_many_segments.jpg', 'wb').write(baseline[:2] + segments + baseline[2:])
last, end = progressive.rindex(b'\xff\xda'), len(progressive) - 2
repeats = 101 - progressive.count(b'\xff\xda')
open(sys.argv[3] + '/jpeg_scans_beyond_the_most.jpg', 'wb').write(
    progressive[:end] + progressive[last:end] * repeats + progressive[end:])
EOF
# Formats that are no picture here, some named like pictures: drawings (one
# naming itself, one naming a picture beside it, one only drawing), an icon,
# portable bitmaps, an X pixmap and a Targa picture.
svg() { printf '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="24" height="16">%s</svg>\n' "$1"; }
svg '<image xlink:href="refused_svg_self.jpg" width="24" height="16"/>' >"$out/refused_svg_self.jpg"
svg '<image xlink:href="png_gray.png" width="24" height="16"/><text x="2" y="12">a</text>' >"$out/refused_svg_picture.jpg"
svg '<rect width="24" height="8" fill="red"/><text x="2" y="12">a</text>' >"$out/refused_svg_plain.svg"
im "$tmp/rgba.png" ICO:"$out/refused_ico.ico"
im "$tmp/rgb.png" -monochrome PBM:"$out/refused_pbm.pbm"
im "$tmp/rgb.png" PPM:"$out/refused_ppm.jpg"
im "$tmp/rgb.png" -colors 6 XPM:"$out/refused_xpm.xpm"
im "$tmp/rgb.png" TGA:"$out/refused_tga.jpg"
# An MNG whose reader reports success without giving a picture.
printf '\x8aMNG\r\n\x1a\n\0\0\0\0\0\0\0\0\x3e\x5f\x69\x14' >"$out/mng_no_picture.mng"
# WebP
im "$tmp/rgb.png" -quality 50 "$out/webp_lossy.webp"
im "$tmp/rgb.png" -define webp:lossless=true "$out/webp_lossless.webp"
im "$tmp/rgba.png" -quality 50 "$out/webp_lossy_alpha.webp"
im "$tmp/rgba.png" -define webp:lossless=true "$out/webp_lossless_alpha.webp"

ls -l "$out" | awk 'NR > 1 { n++; total += $5; if ($5 > max) max = $5 } END { printf "%d seeds, %d bytes, the largest %d\n", n, total, max }'
