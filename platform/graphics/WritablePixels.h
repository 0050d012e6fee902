#pragma once
// Writing into a QImage's pixels.
//
// A QImage shares its pixels with its copies (a reader keeps one of the
// picture it decoded, a cache or a caller another) and copies them at the
// first write: bits(), scanLine(), a painter begun on it or a conversion in
// place. When that copy cannot be allocated, QImage hands back null and
// leaves the image null, and the write that follows crashes. Every write into
// a picture goes through here: the image is made its own once, before the
// write, and a copy that cannot be made throws std::bad_alloc, which the
// program reports as out of memory.

#include "platform/graphics/SkTypes.h"

#include <QImage>

namespace pv {

// The image's own pixels, to write into (after a copy when it shared them);
// null for a null image. Rows are then written through scanLine() without
// another copy, as long as no copy of the image is taken meanwhile.
uchar* WritableBits(QImage& image);

// The same as a pixel map, for 32-bit images.
SkPixmap WritablePixmap(QImage& image);

// Converts the image to `format`: in place when its pixels are its own and
// the conversion allows it (no second picture is allocated), else into a new
// picture. std::bad_alloc when the memory for it cannot be allocated.
void ConvertOwnTo(QImage& image, QImage::Format format);

} // namespace pv
