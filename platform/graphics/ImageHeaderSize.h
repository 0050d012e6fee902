#pragma once
// The size a picture file's header claims, read before any pixel is decoded.

#include <QSize>
#include <QString>

namespace pv {

// Width and height from the file's header (before its orientation tag is
// applied); invalid when the file is missing, is no picture, or its format
// states no size ahead of its pixels.
QSize ImageHeaderSize(const QString& path);

} // namespace pv
