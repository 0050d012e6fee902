#pragma once
// Decoding PNG files with the PNG library itself: every colour type and bit
// depth, with or without a colour key, interlaced or not, into 8-bit pixels.

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstdint>

namespace pv {

// Width and height from a PNG's header chunk (its first 24 bytes suffice);
// invalid for anything else.
QSize PngHeaderSize(const QByteArray& firstBytes);

// Decodes a PNG held in memory. A file that names no colour space other than
// sRGB comes out premultiplied (Format_ARGB32_Premultiplied, or Format_RGB32
// when it has neither alpha nor a colour key); one with a profile, a gamma or
// chromaticities comes out straight (Format_ARGB32 or Format_RGB32) in that
// colour space, for the caller to convert. 16-bit samples are rounded to the
// nearest 8-bit value. Null for a file that is no PNG or is broken before its
// last row. Throws std::bad_alloc when the header's size takes more than
// budgetBytes of pixels, before any pixel memory is taken. damaged, when
// given, is set when the picture is whole but what follows it is not (the
// file ends early or holds a broken chunk there).
QImage DecodePng(const QByteArray& data, int64_t budgetBytes, bool* damaged = nullptr);

} // namespace pv
