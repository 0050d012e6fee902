#pragma once
// The size a picture file's header claims, read before any pixel is decoded.

#include <QByteArray>
#include <QSize>
#include <QString>

class QIODevice;

namespace pv {

// Width and height of the picture the file's decoder makes, read from its
// header (before its orientation tag is applied) where that decoder reads
// them: past bytes between a JPEG's segments and any number of segments
// before its frame, from a GIF's frames where they reach beyond its screen.
// Invalid when the file is missing, is no picture, ends before its size,
// holds more than kMostKeptJpegSegments before its frame (damaged: the
// decoder refuses it) or hides it (below). Only the header's own bytes are read, never a decoder's:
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

// The most segments a JPEG may hold that the JPEG reader has its library keep
// in memory: comments, Exif and XMP (APP1), colour profiles (APP2). The
// library adds each to the end of a list it walks from the start, so its time
// grows with the square of their number: 140,000 empty comments (560 KB) held
// it for a minute. Real files carry a handful; the most any writer makes is a
// colour profile in 255 pieces beside Exif and an XMP packet spread over a
// few hundred segments (an embedded depth map or original photo). 4096 is far
// beyond those, and the library keeps that many in about 20 milliseconds.
inline constexpr int kMostKeptJpegSegments = 4096;

// The most scans a JPEG may have. Each scan of a progressive picture costs
// the library a pass over every block of the components it covers, however
// few bytes it takes: 4000 repeated scans of 26 bytes (a 151 KB file) held it
// 39 s over a 12-megapixel picture. Encoders write 10 for a colour picture (6 for a grey
// one, at most a few dozen when they tune the scans); 100 cost it about a
// second there, as much as decoding a real progressive photo of that size.
inline constexpr int kMostJpegScans = 100;

// Whether the device holds a JPEG of more kept segments or scans than
// kMostKeptJpegSegments and kMostJpegScans allow: its library's time would
// grow with the square of their number or with their number times the
// picture's size, and such a file is refused as damaged before the library
// reads it. Read from the device's start; its position is left as it was.
bool JpegHoldsMoreThanRealFiles(QIODevice& device);

} // namespace pv
