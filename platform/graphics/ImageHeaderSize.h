#pragma once
// The size a picture file's header claims, read before any pixel is decoded.

#include <QByteArray>
#include <QSize>
#include <QString>

namespace pv {

// Width and height from the file's header (before its orientation tag is
// applied); invalid when the file is missing, is no picture, or its format
// states no size ahead of its pixels. Only the header's own bytes are read,
// never a decoder's: a chunk or segment claiming gigabytes costs nothing.
QSize ImageHeaderSize(const QString& path);

// The same for a picture's bytes in memory (pasted, or from an archive).
QSize ImageHeaderSizeOfData(const QByteArray& data);

} // namespace pv
