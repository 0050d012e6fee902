#include "platform/graphics/ImageHeaderSize.h"

#include "platform/graphics/Codecs.h"
#include "platform/graphics/PngDecoder.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace pv {
namespace {

// Bytes of the file or of memory from an offset: fewer at its end, none past it.
using TReadAt = std::function<QByteArray(qint64 at, qint64 length)>;

// The bytes read forward a block at a time: walking a file of thousands of
// small segments or blocks costs a read per block, not one per segment.
class TBytes {
public:
    explicit TBytes(TReadAt read) : Read(std::move(read)) {}

    // `length` bytes from `at`; fewer at the end, none past it.
    QByteArray Get(qint64 at, qint64 length)
    {
        if (at < 0)
            return QByteArray();
        Fill(at, length);
        return Block.mid(at - Start, length);
    }
    // The byte at `at`; -1 past the end.
    int At(qint64 at)
    {
        if (at < 0)
            return -1;
        Fill(at, 1);
        return at - Start < Block.size() ? int(uint8_t(Block[at - Start])) : -1;
    }
    // Where the next byte `c` stands from `at` on; -1 when none does.
    qint64 Next(qint64 at, char c)
    {
        while (at >= 0) {
            Fill(at, 1);
            if (at - Start >= Block.size())
                return -1;
            const qsizetype found = Block.indexOf(c, at - Start);
            if (found >= 0)
                return Start + found;
            at = Start + Block.size();
        }
        return -1;
    }

private:
    static constexpr qint64 kBlock = 16384;
    void Fill(qint64 at, qint64 length)
    {
        const bool held = at >= Start && at + length <= Start + Block.size();
        const bool pastEnd = at >= Start && Block.size() < Loaded; // the last read ended at the end
        if (!held && !pastEnd) {
            Start = at;
            Loaded = std::max(length, kBlock);
            Block = Read(at, Loaded);
        }
    }
    TReadAt Read;
    QByteArray Block;
    qint64 Start = 0, Loaded = 0;
};

uint32_t Byte(const QByteArray& b, qsizetype at) { return uint8_t(b[at]); }
uint32_t Be16(const QByteArray& b, qsizetype at) { return Byte(b, at) << 8 | Byte(b, at + 1); }
uint32_t Le16(const QByteArray& b, qsizetype at) { return Byte(b, at) | Byte(b, at + 1) << 8; }
uint32_t Le24(const QByteArray& b, qsizetype at) { return Le16(b, at) | Byte(b, at + 2) << 16; }
uint32_t Le32(const QByteArray& b, qsizetype at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

// The bytes end before the size, or the picture is empty: no decoder finds a
// size to set memory aside for.
TImageHeader NoPicture() { return {}; }
TImageHeader Hidden() { return {QSize(), true}; }

TImageHeader Stated(int64_t w, int64_t h)
{
    if (w == 0 || h == 0)
        return NoPicture();
    if (w < 0 || h < 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return Hidden();
    return {QSize(int(w), int(h))};
}

// Segments the JPEG reader has the JPEG library keep in memory: comments,
// Exif and XMP (APP1), colour profiles (APP2).
bool IsKeptJpegSegment(uint32_t marker) { return marker == 0xFE || marker == 0xE1 || marker == 0xE2; }

// The frame header's size, found as the JPEG library finds it: whatever lies
// between segments that is no marker is passed over, as are fill bytes, and
// any number of segments may come first.
TImageHeader JpegSize(TBytes& in)
{
    qint64 pos = 2;
    int kept = 0;
    for (;;) {
        int c = in.At(pos);
        while (c >= 0 && c != 0xFF)
            c = in.At(++pos);
        while (c == 0xFF)
            c = in.At(++pos);
        if (c < 0)
            return NoPicture();
        ++pos;
        const auto marker = uint32_t(c);
        if (marker == 0) // a zero after 0xFF marks no segment
            continue;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        const QByteArray segment = in.Get(pos, 7);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC;
        if (frame)
            return segment.size() < 7 ? NoPicture() : Stated(Be16(segment, 5), Be16(segment, 3));
        // Segments the library passes over; any other marker ahead of the
        // frame (a second start, the first scan, the end) is no size.
        const bool skipped = marker == 0xC4 || marker == 0xCC || (marker >= 0xDB && marker <= 0xDD) ||
                             (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!skipped)
            return Hidden();
        if (segment.size() < 2)
            return NoPicture();
        const uint32_t length = Be16(segment, 0);
        if (length < 2)
            return Hidden();
        if (IsKeptJpegSegment(marker) && ++kept > kMostKeptJpegSegments) // damaged: the decoder refuses it
            return NoPicture();
        pos += length;
    }
}

// Whether the JPEG holds more kept segments or scans than any real file,
// wherever they stand: the library keeps segments between its scans and
// after the last too, up to the end marker. The walk passes over segments by
// their length and over a scan's data to its next marker, as the library does.
bool HoldsMoreThanRealJpegs(TBytes& in)
{
    int kept = 0, scans = 0;
    for (qint64 pos = 2;;) {
        pos = in.Next(pos, char(0xFF));
        if (pos < 0)
            return false;
        int c = in.At(++pos);
        while (c == 0xFF)
            c = in.At(++pos);
        if (c < 0)
            return false;
        ++pos;
        const auto marker = uint32_t(c);
        // Zero after 0xFF is a scan's data, the restarts stand alone.
        if (marker == 0 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD8 || marker == 0xD9) // the library reads no further
            return false;
        const int high = in.At(pos), low = in.At(pos + 1);
        if (low < 0)
            return false;
        const auto n = uint32_t(high << 8 | low);
        // A length under 2 keeps nothing; the library reads on after it.
        if (IsKeptJpegSegment(marker) && n >= 2 && ++kept > kMostKeptJpegSegments)
            return true;
        if (marker == 0xDA && ++scans > kMostJpegScans)
            return true;
        pos += std::max<uint32_t>(n, 2);
    }
}

TImageHeader BmpSize(TBytes& in)
{
    const QByteArray b = in.Get(0, 26);
    if (b.size() < 22)
        return NoPicture();
    if (Le32(b, 14) == 12) // the oldest header: 16-bit sides
        return Stated(Le16(b, 18), Le16(b, 20));
    if (b.size() < 26)
        return NoPicture();
    const auto height = int64_t(int32_t(Le32(b, 22)));
    return Stated(int32_t(Le32(b, 18)), height < 0 ? -height : height);
}

// The logical screen, or as far as a frame reaches beyond it: the reader
// takes a frame's size for a screen of 0 and may take it for one much
// smaller than the frame. Every frame's descriptor is found by walking the
// blocks.
TImageHeader GifSize(TBytes& in)
{
    const QByteArray screen = in.Get(0, 13);
    if (screen.size() < 13)
        return NoPicture();
    int64_t w = Le16(screen, 6), h = Le16(screen, 8);
    const uint32_t flags = Byte(screen, 10);
    qint64 pos = 13 + (flags & 0x80 ? 3 * (2 << (flags & 7)) : 0);
    // Past a run of sub-blocks; false when the bytes end first.
    const auto skipBlocks = [&in, &pos] {
        for (int length = in.At(pos); length > 0; length = in.At(pos))
            pos += 1 + length;
        ++pos;
        return in.At(pos - 1) == 0;
    };
    for (bool more = true; more;) {
        switch (in.At(pos)) {
        case 0x2C: {
            const QByteArray d = in.Get(pos + 1, 9);
            if (d.size() < 9) {
                more = false;
                break;
            }
            w = std::max<int64_t>(w, Le16(d, 0) + Le16(d, 4));
            h = std::max<int64_t>(h, Le16(d, 2) + Le16(d, 6));
            const uint32_t local = Byte(d, 8);
            pos += 10 + (local & 0x80 ? 3 * (2 << (local & 7)) : 0) + 1; // and the code size
            more = skipBlocks();
            break;
        }
        case 0x21:
            pos += 2;
            more = skipBlocks();
            break;
        default: // the trailer, the end of the bytes, or what the reader stops at
            more = false;
            break;
        }
    }
    return Stated(w, h);
}

// Width and height tags of the first directory, wherever they stand in it;
// the first of each counts, as for the TIFF library.
TImageHeader TiffSize(TBytes& in)
{
    const QByteArray head = in.Get(0, 8);
    if (head.size() < 8)
        return NoPicture();
    const bool little = head.startsWith("II");
    auto u16 = [little](const QByteArray& b, qsizetype at) { return little ? Le16(b, at) : Be16(b, at); };
    auto u32 = [&](const QByteArray& b, qsizetype at) {
        return little ? u16(b, at) | u16(b, at + 2) << 16 : u16(b, at) << 16 | u16(b, at + 2);
    };
    const qint64 ifd = u32(head, 4);
    const QByteArray count = in.Get(ifd, 2);
    if (count.size() < 2)
        return NoPicture();
    const qint64 entries = u16(count, 0);
    std::optional<int64_t> w, h;
    for (qint64 e = 0; e < entries && !(w && h); ++e) {
        const QByteArray entry = in.Get(ifd + 2 + 12 * e, 12);
        if (entry.size() < 12)
            return NoPicture();
        const uint32_t tag = u16(entry, 0), type = u16(entry, 2);
        std::optional<int64_t>& side = tag == 256 ? w : h;
        if ((tag != 256 && tag != 257) || side)
            continue;
        // One value of a byte, a short or a long, signed or not, in the entry.
        switch (u32(entry, 4) == 1 ? type : 0) {
        case 1: side = Byte(entry, 8); break;
        case 6: side = int8_t(Byte(entry, 8)); break;
        case 3: side = u16(entry, 8); break;
        case 8: side = int16_t(u16(entry, 8)); break;
        case 4: side = u32(entry, 8); break;
        case 9: side = int32_t(u32(entry, 8)); break;
        default: return Hidden();
        }
    }
    return w && h ? Stated(*w, *h) : Hidden();
}

// The size in the first chunk: a lossy frame's, a lossless bitstream's or
// the extended format's canvas.
TImageHeader WebpSize(TBytes& in)
{
    const QByteArray b = in.Get(0, 30);
    const QByteArray chunk = b.mid(12, 4);
    if (chunk == "VP8L" && b.size() >= 25) {
        if (Byte(b, 20) != 0x2F)
            return Hidden();
        const uint32_t bits = Le32(b, 21);
        return Stated((bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1);
    }
    if (b.size() < 30)
        return NoPicture();
    if (chunk == "VP8 ")
        return Byte(b, 23) == 0x9D && Byte(b, 24) == 0x01 && Byte(b, 25) == 0x2A
                   ? Stated(Le16(b, 26) & 0x3FFF, Le16(b, 28) & 0x3FFF)
                   : Hidden();
    if (chunk == "VP8X")
        return Stated(int64_t(Le24(b, 24)) + 1, int64_t(Le24(b, 27)) + 1);
    return Hidden();
}

TImageHeader HeaderOf(TReadAt read)
{
    TBytes in(std::move(read));
    // Only the formats pictures are read in; anything else gives no picture at all.
    const QByteArray format = PictureFormatOf(in.Get(0, 16));
    if (format == "png") // the PNG decoder reads this header and no other
        return {PngHeaderSize(in.Get(0, 24))};
    if (format == "jpeg")
        return JpegSize(in);
    if (format == "bmp")
        return BmpSize(in);
    if (format == "gif")
        return GifSize(in);
    if (format == "tiff")
        return TiffSize(in);
    if (format == "webp")
        return WebpSize(in);
    return NoPicture();
}

} // namespace

bool JpegHoldsMoreThanRealFiles(QIODevice& device)
{
    const qint64 at = device.pos();
    if (!device.seek(0))
        return false;
    const bool jpeg = PictureFormatOf(device.peek(16)) == "jpeg";
    TBytes in([&device](qint64 from, qint64 length) {
        return from >= 0 && length >= 0 && device.seek(from) ? device.read(length) : QByteArray();
    });
    const bool more = jpeg && HoldsMoreThanRealJpegs(in);
    device.seek(at);
    return more;
}

TImageHeader ReadImageHeader(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return NoPicture();
    return HeaderOf([&file](qint64 at, qint64 length) {
        return at >= 0 && length >= 0 && file.seek(at) ? file.read(length) : QByteArray();
    });
}

TImageHeader ReadImageHeaderOfData(const QByteArray& data)
{
    return HeaderOf([&data](qint64 at, qint64 length) {
        return at >= 0 && length >= 0 && at <= data.size() ? data.mid(at, length) : QByteArray();
    });
}

QSize ImageHeaderSize(const QString& path) { return ReadImageHeader(path).Size; }

QSize ImageHeaderSizeOfData(const QByteArray& data) { return ReadImageHeaderOfData(data).Size; }

} // namespace pv
