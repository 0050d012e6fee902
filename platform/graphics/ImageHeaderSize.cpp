#include "platform/graphics/ImageHeaderSize.h"

#include "platform/graphics/Codecs.h"
#include "platform/graphics/PngDecoder.h"

#include <QFile>

#include <cstdint>
#include <functional>

namespace pv {
namespace {

// Bytes of the file or of memory from an offset: fewer at its end, none past it.
using TReadAt = std::function<QByteArray(qint64 at, qint64 length)>;

uint32_t Byte(const QByteArray& b, qsizetype at) { return uint8_t(b[at]); }
uint32_t Be16(const QByteArray& b, qsizetype at) { return Byte(b, at) << 8 | Byte(b, at + 1); }
uint32_t Le16(const QByteArray& b, qsizetype at) { return Byte(b, at) | Byte(b, at + 1) << 8; }
uint32_t Le24(const QByteArray& b, qsizetype at) { return Le16(b, at) | Byte(b, at + 2) << 16; }
uint32_t Le32(const QByteArray& b, qsizetype at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

QSize Valid(int64_t w, int64_t h)
{
    return w > 0 && h > 0 && w <= 0x7FFFFFFF && h <= 0x7FFFFFFF ? QSize(int(w), int(h)) : QSize();
}

// The frame header's size, found by walking the segments before it; invalid
// when the first scan comes first or the height is left to a later marker.
QSize JpegSize(const TReadAt& read)
{
    qint64 pos = 2;
    for (int step = 0; step < 65536; ++step) {
        const QByteArray m = read(pos, 9);
        if (m.size() < 2 || Byte(m, 0) != 0xFF)
            return QSize();
        const uint32_t marker = Byte(m, 1);
        if (marker == 0xFF) { // fill byte
            pos += 1;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA || m.size() < 4)
            return QSize();
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
            return m.size() < 9 ? QSize() : Valid(Be16(m, 7), Be16(m, 5));
        const uint32_t length = Be16(m, 2);
        if (length < 2)
            return QSize();
        pos += 2 + length;
    }
    return QSize();
}

QSize BmpSize(const TReadAt& read)
{
    const QByteArray b = read(0, 26);
    if (b.size() < 22)
        return QSize();
    if (Le32(b, 14) == 12) // the oldest header: 16-bit sides
        return Valid(Le16(b, 18), Le16(b, 20));
    if (b.size() < 26)
        return QSize();
    const auto height = int64_t(int32_t(Le32(b, 22)));
    return Valid(int32_t(Le32(b, 18)), height < 0 ? -height : height);
}

// The logical screen every frame is drawn on.
QSize GifSize(const TReadAt& read)
{
    const QByteArray b = read(0, 10);
    return b.size() < 10 ? QSize() : Valid(Le16(b, 6), Le16(b, 8));
}

// Width and height tags of the first directory.
QSize TiffSize(const TReadAt& read)
{
    const QByteArray head = read(0, 8);
    if (head.size() < 8)
        return QSize();
    const bool little = head.startsWith("II");
    auto u16 = [little](const QByteArray& b, qsizetype at) { return little ? Le16(b, at) : Be16(b, at); };
    auto u32 = [&](const QByteArray& b, qsizetype at) {
        return little ? u16(b, at) | u16(b, at + 2) << 16 : u16(b, at) << 16 | u16(b, at + 2);
    };
    const qint64 ifd = u32(head, 4);
    const QByteArray count = read(ifd, 2);
    if (count.size() < 2)
        return QSize();
    const qint64 entries = u16(count, 0);
    const QByteArray dir = read(ifd + 2, entries * 12);
    int64_t w = 0, h = 0;
    for (qsizetype e = 0; e + 12 <= dir.size(); e += 12) {
        const uint32_t tag = u16(dir, e), type = u16(dir, e + 2);
        if ((tag != 256 && tag != 257) || u32(dir, e + 4) != 1 || (type != 3 && type != 4))
            continue;
        (tag == 256 ? w : h) = type == 3 ? u16(dir, e + 8) : u32(dir, e + 8);
    }
    return Valid(w, h);
}

// The size in the first chunk: a lossy frame's, a lossless bitstream's or
// the extended format's canvas.
QSize WebpSize(const TReadAt& read)
{
    const QByteArray b = read(0, 30);
    if (b.size() < 30)
        return QSize();
    const QByteArray chunk = b.mid(12, 4);
    if (chunk == "VP8 " && Byte(b, 23) == 0x9D && Byte(b, 24) == 0x01 && Byte(b, 25) == 0x2A)
        return Valid(Le16(b, 26) & 0x3FFF, Le16(b, 28) & 0x3FFF);
    if (chunk == "VP8L" && Byte(b, 20) == 0x2F) {
        const uint32_t bits = Le32(b, 21);
        return Valid((bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1);
    }
    if (chunk == "VP8X")
        return Valid(int64_t(Le24(b, 24)) + 1, int64_t(Le24(b, 27)) + 1);
    return QSize();
}

QSize HeaderSize(const TReadAt& read)
{
    // Only the formats pictures are read in; anything else gives no picture at all.
    const QByteArray format = PictureFormatOf(read(0, 16));
    if (format == "png")
        return PngHeaderSize(read(0, 24));
    if (format == "jpeg")
        return JpegSize(read);
    if (format == "bmp")
        return BmpSize(read);
    if (format == "gif")
        return GifSize(read);
    if (format == "tiff")
        return TiffSize(read);
    if (format == "webp")
        return WebpSize(read);
    return QSize();
}

} // namespace

QSize ImageHeaderSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSize();
    return HeaderSize([&file](qint64 at, qint64 length) {
        return at >= 0 && length >= 0 && file.seek(at) ? file.read(length) : QByteArray();
    });
}

QSize ImageHeaderSizeOfData(const QByteArray& data)
{
    return HeaderSize([&data](qint64 at, qint64 length) {
        return at >= 0 && length >= 0 && at <= data.size() ? data.mid(at, length) : QByteArray();
    });
}

} // namespace pv
