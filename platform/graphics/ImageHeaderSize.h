#pragma once
// The size a picture file's header claims, read before any pixel is decoded.

#include <QByteArray>
#include <QSize>
#include <QString>

namespace pv {

// Width and height of the picture the file's decoder makes, read from its
// header (before its orientation tag is applied) where that decoder reads
// them: past bytes between a JPEG's segments and any number of segments
// before its frame, from a GIF's frames where they reach beyond its screen.
// Invalid when the file is missing, is no picture, ends before its size, or
// hides it (below). Only the header's own bytes are read, never a decoder's:
// a chunk or segment claiming gigabytes costs nothing.
QSize ImageHeaderSize(const QString& path);

// The same for a picture's bytes in memory (pasted, or from an archive).
QSize ImageHeaderSizeOfData(const QByteArray& data);

// The size as above, and whether the file is a picture whose header gives
// none where its decoder may find one (a marker or tag this reading does not
// know, a size no picture may have): nothing vouches for the memory its
// decoding takes.
struct TImageHeader {
    QSize Size;
    bool SizeHidden = false;
};
TImageHeader ReadImageHeader(const QString& path);
TImageHeader ReadImageHeaderOfData(const QByteArray& data);

} // namespace pv
