#include "platform/graphics/Codecs.h"

#include "platform/graphics/ImageHeaderSize.h"
#include "platform/graphics/PngDecoder.h"
#include "platform/graphics/PngEncoder.h"
#include "platform/graphics/SkImage.h"
#include "platform/graphics/WritablePixels.h"
#include "platform/system/Files.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRgba64>
#include <QTransform>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <new>
#include <optional>
#include <vector>

namespace pv {
namespace {

std::atomic<int64_t> gDecodeBudgetBytes{kDecodeBudgetBytes};

// The budget as the readers' allocation limit, in megabytes.
int AllocationLimitMB()
{
    return int(std::clamp<int64_t>(DecodeBudgetBytes() >> 20, 1, std::numeric_limits<int>::max()));
}

// The memory one picture of at most maxPixels (0: any number) may take at
// bytesPerPixel.
int64_t BudgetBytes(int64_t maxPixels, int64_t bytesPerPixel)
{
    const int64_t budget = DecodeBudgetBytes();
    return maxPixels > 0 && maxPixels <= budget / bytesPerPixel ? maxPixels * bytesPerPixel : budget;
}

// Bits a pixel takes in a reader's format; 0 when the reader cannot tell
// (after a header cut short it may say any number).
int FormatBits(QImage::Format format)
{
    const bool known = format > QImage::Format_Invalid && format < QImage::NImageFormats;
    return known ? QImage::toPixelFormat(format).bitsPerPixel() : 0;
}

// The format the reader decodes to, Format_Invalid where it gives none. A
// reader that has not understood its file (a JPEG without a scan) may give
// any number at all, which no code may take for a format.
QImage::Format ReaderFormat(const QImageReader& reader)
{
    const int format = int(reader.imageFormat());
    return format > QImage::Format_Invalid && format < QImage::NImageFormats ? QImage::Format(format)
                                                                             : QImage::Format_Invalid;
}

// Bytes the reader's picture takes in the format it decodes to (the most a
// 64-bit number holds for a size beyond it).
int64_t DecodedBytes(QSize size, QImage::Format format)
{
    const int bits = FormatBits(format);
    const int64_t pixels = int64_t(size.width()) * size.height(), bytesPerPixel = std::max(bits, 32) / 8;
    return pixels > std::numeric_limits<int64_t>::max() / bytesPerPixel ? std::numeric_limits<int64_t>::max()
                                                                        : pixels * bytesPerPixel;
}

// Holds every premultiplied colour sample to its pixel's alpha.
template <typename Pixel, typename Fix>
void ClampRows(QImage& image, Fix fix)
{
    const int w = image.width();
    uchar* bits = nullptr; // the picture's own, taken at the first row that needs a fix
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const Pixel*>(image.constScanLine(y));
        int x = 0;
        while (x < w && fix(row[x]) == row[x])
            ++x;
        if (x == w)
            continue;
        if (!bits)
            bits = WritableBits(image);
        auto* out = reinterpret_cast<Pixel*>(bits + qsizetype(y) * image.bytesPerLine());
        for (; x < w; ++x)
            out[x] = fix(out[x]);
    }
}

// Makes the decoder's pixels ones the colour transform and every later step
// can trust. A file's associated alpha is taken as written, and colour above
// its alpha is no premultiplied pixel at all: unpremultiplied for the colour
// transform it reads far outside the transform's tables, and blended it runs
// over. Such colour is held to its alpha. Floating-point samples, which may
// hold any value, become 16-bit ones first.
void MakePixelsValid(QImage& image)
{
    const QPixelFormat pf = image.pixelFormat();
    const bool alpha = pf.alphaUsage() == QPixelFormat::UsesAlpha;
    const bool premultiplied = alpha && pf.premultiplied() == QPixelFormat::Premultiplied;
    const bool deep = pf.redSize() > 8 || pf.typeInterpretation() == QPixelFormat::FloatingPoint;
    if (pf.typeInterpretation() == QPixelFormat::FloatingPoint && !premultiplied)
        ConvertOwnTo(image, alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    if (!premultiplied)
        return;
    const QImage::Format target = deep ? QImage::Format_RGBA64_Premultiplied : QImage::Format_ARGB32_Premultiplied;
    ConvertOwnTo(image, target);
    if (target == QImage::Format_ARGB32_Premultiplied) {
        ClampRows<uint32_t>(image, [](uint32_t p) {
            const uint32_t a = p >> 24;
            return (p & 0xFF000000u) | std::min(p >> 16 & 0xFF, a) << 16 | std::min(p >> 8 & 0xFF, a) << 8 |
                   std::min(p & 0xFF, a);
        });
    } else {
        ClampRows<QRgba64>(image, [](QRgba64 p) {
            const quint16 a = p.alpha();
            return QRgba64::fromRgba64(std::min(p.red(), a), std::min(p.green(), a), std::min(p.blue(), a), a);
        });
    }
}

// A picture of valid pixels as a raster in sRGB.
ISkImage ToSRgbRaster(QImage&& image)
{
    if (image.isNull())
        return nullptr;
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
        // The conversion writes in place, and QImage dereferences the
        // picture it failed to copy: it is made the picture's own first.
        WritableBits(image);
        image.convertToColorSpace(QColorSpace::SRgb);
        if (image.isNull())
            throw std::bad_alloc();
    }
    return SkImage::MakeFromQImage(std::move(image));
}

// The decoded picture as a raster in sRGB.
ISkImage ToRaster(QImage&& image)
{
    // Some readers (MNG) report success without a picture.
    if (image.isNull())
        return nullptr;
    MakePixelsValid(image);
    return ToSRgbRaster(std::move(image));
}

// The picture a reader decodes into. The BMP reader leaves the pixels a
// run-length picture skips as whatever the memory held before, so the file
// came out differently from one read to the next. It fills a picture of the
// header's size and format in place: given a cleared one, the skipped pixels
// are transparent (an index beyond the palette, or transparent black).
QImage DecodeTarget(QImageReader& reader, QSize size)
{
    if (!size.isValid() || reader.format() != "bmp")
        return QImage();
    QImage image(size, reader.imageFormat());
    if (image.isNull())
        throw std::bad_alloc();
    image.fill(image.format() == QImage::Format_Indexed8 ? 0xFFu : 0u);
    return image;
}

uint32_t Le32(const QByteArray& data, qsizetype at)
{
    const auto* d = reinterpret_cast<const uint8_t*>(data.constData()) + at;
    return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
}

uint16_t Le16(const QByteArray& data, qsizetype at)
{
    const auto* d = reinterpret_cast<const uint8_t*>(data.constData()) + at;
    return uint16_t(d[0] | d[1] << 8);
}

// Points the reader at the device in the format the device's first bytes
// name, with no other reader asked; false when they name none, or for a JPEG
// whose metadata segments or scans would hold its library for minutes. Every
// decoder but the PNG and bit-mask BMP ones, which need no reader, passes here.
bool ReadAsItsSignatureSays(QImageReader& reader, QIODevice* device)
{
    const QByteArray format = PictureFormatOf(device->peek(16));
    if (format.isEmpty() || (format == "jpeg" && JpegHoldsMoreThanRealFiles(*device)))
        return false;
    reader.setDevice(device);
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    return true;
}

// The Exif orientation (1..8) of a JPEG whose first bytes are `head`, 1 when
// it has none. Cameras and tools store the value as a 16-bit or as a 32-bit
// number; both count.
int JpegOrientation(const QByteArray& head)
{
    const auto* d = reinterpret_cast<const uint8_t*>(head.constData());
    const qsizetype n = head.size();
    qsizetype pos = 2;
    while (pos + 4 <= n && d[pos] == 0xFF) {
        const uint8_t marker = d[pos + 1];
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qsizetype length = qsizetype(d[pos + 2]) << 8 | d[pos + 3];
        const qsizetype body = pos + 4;
        pos += 2 + length;
        if (marker != 0xE1 || length < 16 || pos > n || head.mid(body, 6) != QByteArray("Exif\0\0", 6))
            continue;
        const QByteArray tiff = head.mid(body + 6, length - 8);
        const bool little = tiff.startsWith("II");
        if (!little && !tiff.startsWith("MM"))
            return 1;
        auto u16 = [&](qsizetype at) {
            const auto* t = reinterpret_cast<const uint8_t*>(tiff.constData()) + at;
            return little ? uint32_t(t[0] | t[1] << 8) : uint32_t(t[0] << 8 | t[1]);
        };
        auto u32 = [&](qsizetype at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
        const qsizetype ifd = u32(4);
        if (ifd < 8 || ifd + 2 > tiff.size())
            return 1;
        const qsizetype entries = u16(ifd);
        for (qsizetype i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= tiff.size(); ++i) {
            const qsizetype entry = ifd + 2 + 12 * i;
            if (u16(entry) != 0x0112)
                continue;
            const uint32_t type = u16(entry + 2);
            const uint32_t value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : 1;
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
        return 1;
    }
    return 1;
}

// The picture as a viewer shows it, for the Exif orientation it was stored with.
void ApplyOrientation(QImage& image, int orientation)
{
    const QTransform quarter = QTransform().rotate(90);
    switch (orientation) {
    // Mirrored in place: the picture is not asked for twice.
    case 2: image = std::move(image).mirrored(true, false); break;
    case 3: image = std::move(image).mirrored(true, true); break;
    case 4: image = std::move(image).mirrored(false, true); break;
    case 5: image = image.transformed(quarter).mirrored(true, false); break;
    case 6: image = image.transformed(quarter); break;
    case 7: image = image.transformed(quarter).mirrored(false, true); break;
    case 8: image = image.transformed(quarter).mirrored(true, true); break;
    default: return;
    }
    if (image.isNull())
        throw std::bad_alloc();
}

// What the first directory of a TIFF says of its samples.
struct TTiffSamples {
    uint32_t format = 1; // 1 unsigned, 2 signed, 3 floating point
    uint32_t bits = 1;
    uint32_t perPixel = 1;
    uint32_t extra = 0; // the first extra sample's meaning: 1 associated alpha, 2 unassociated
    uint32_t photometric = 2;
    uint32_t planar = 1; // 2: each sample in a plane of its own
};

TTiffSamples TiffSamplesOf(QIODevice& device)
{
    TTiffSamples samples;
    const qint64 at = device.pos();
    auto read = [&device](qint64 from, qint64 length) {
        return from >= 0 && from < device.size() && device.seek(from) ? device.read(length) : QByteArray();
    };
    const QByteArray head = read(0, 8);
    if (head.size() == 8) {
        const bool little = head.startsWith("II");
        auto u16 = [little](const QByteArray& b, qsizetype i) {
            const auto* d = reinterpret_cast<const uint8_t*>(b.constData()) + i;
            return little ? uint32_t(d[0] | d[1] << 8) : uint32_t(d[0] << 8 | d[1]);
        };
        auto u32 = [&](const QByteArray& b, qsizetype i) {
            return little ? u16(b, i) | u16(b, i + 2) << 16 : u16(b, i) << 16 | u16(b, i + 2);
        };
        const qint64 ifd = u32(head, 4);
        const QByteArray count = read(ifd, 2);
        const QByteArray dir = count.size() == 2 ? read(ifd + 2, qint64(u16(count, 0)) * 12) : QByteArray();
        for (qsizetype e = 0; e + 12 <= dir.size(); e += 12) {
            const uint32_t tag = u16(dir, e), type = u16(dir, e + 2), n = u32(dir, e + 4);
            if (type != 3 || n == 0)
                continue;
            // The first of the values: in the entry when two fit there, else where it points.
            const QByteArray first = n <= 2 ? dir.mid(e + 8, 2) : read(u32(dir, e + 8), 2);
            const uint32_t value = first.size() == 2 ? u16(first, 0) : 0;
            switch (tag) {
            case 258: samples.bits = value; break;
            case 277: samples.perPixel = value; break;
            case 338: samples.extra = value; break;
            case 339: samples.format = value; break;
            case 262: samples.photometric = value; break;
            case 284: samples.planar = value; break;
            default: break;
            }
        }
    }
    device.seek(at);
    return samples;
}

// Signed samples (a TIFF's sample format 2) span -2^(n-1)..2^(n-1)-1, and the
// TIFF reader reads them as unsigned: the dark half of a ramp wrapped round to
// white. Shifted by 2^(n-1) onto the unsigned range, which is flipping each
// sample's top bit, they read right. Only layouts whose samples the reader
// hands over as they are can be put right; any other is refused (false).
bool MapSignedSamples(QImage& image, const TTiffSamples& samples)
{
    if (samples.format != 2)
        return true;
    const QImage::Format format = image.format();
    const uint32_t bits = samples.bits, n = samples.perPixel;
    uint64_t flip = 0; // over one pixel
    if (format == QImage::Format_Grayscale8 && bits == 8 && n == 1)
        flip = 0x80;
    else if (format == QImage::Format_Grayscale16 && bits == 16 && n == 1)
        flip = 0x8000;
    else if (format == QImage::Format_RGB32 && bits == 8 && n == 3)
        flip = 0x808080;
    else if (format == QImage::Format_RGBX64 && bits == 16 && n == 3)
        flip = 0x800080008000ull;
    else if (format == QImage::Format_RGBA64 && bits == 16 && n == 4 && samples.extra == 2)
        flip = 0x8000800080008000ull;
    else
        return false;
    const int depth = image.depth();
    uchar* pixels = WritableBits(image);
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = pixels + qsizetype(y) * image.bytesPerLine();
        for (int x = 0; x < image.width(); ++x) {
            switch (depth) {
            case 8: row[x] ^= uint8_t(flip); break;
            case 16: reinterpret_cast<uint16_t*>(row)[x] ^= uint16_t(flip); break;
            case 32: reinterpret_cast<uint32_t*>(row)[x] ^= uint32_t(flip); break;
            default: reinterpret_cast<uint64_t*>(row)[x] ^= flip; break;
            }
        }
    }
    return true;
}

// Layouts the TIFF reader reads wrong and reports as read: samples of more
// than 8 bits in planes of their own (read as if interleaved: garbage), and
// grey or CMYK with an extra sample (its alpha dropped, or mixed into the
// colour).
bool TiffReaderReadsRight(const TTiffSamples& samples)
{
    if (samples.planar == 2 && samples.bits > 8 && samples.perPixel > 1)
        return false;
    const bool grey = samples.photometric <= 1, cmyk = samples.photometric == 5;
    const uint32_t colours = grey || samples.photometric == 3 ? 1 : cmyk ? 4 : 3;
    return samples.perPixel <= colours || (!grey && !cmyk);
}

// Reads the picture upright. The JPEG reader takes the orientation only when
// it is stored as a 16-bit number, so JPEG pictures are turned here.
bool ReadUpright(QImageReader& reader, QImage& image)
{
    const bool jpeg = reader.format() == "jpeg";
    int orientation = 1;
    if (QIODevice* device = reader.device(); jpeg) {
        // The reader may have read the header already.
        const qint64 at = device->pos();
        if (device->seek(0))
            orientation = JpegOrientation(device->peek(256 * 1024));
        device->seek(at);
    }
    const bool tiff = reader.format() == "tiff";
    const TTiffSamples samples = tiff && reader.device() ? TiffSamplesOf(*reader.device()) : TTiffSamples();
    if (tiff && !TiffReaderReadsRight(samples))
        return false;
    reader.setAutoTransform(!jpeg);
    const bool read = reader.read(&image);
    // The reader keeps the picture it decoded (the GIF reader its last
    // frame, to paint the next one over): while it does, the first write
    // into the picture copies it, and a picture that fits in memory once
    // need not fit twice. The reader is done with it.
    reader.setDevice(nullptr);
    if (!read || !MapSignedSamples(image, samples))
        return false;
    ApplyOrientation(image, orientation);
    return true;
}

// A 16- or 32-bit BMP whose colours are given by bit masks (BI_BITFIELDS or
// BI_ALPHABITFIELDS): the BMP reader reads masks wider than 8 bits as
// nothing and scales narrow ones short of full brightness, so these are read
// here, each channel by its mask.
struct TMaskedBmp {
    bool valid = false;
    int width = 0, height = 0;
    bool topDown = false;
    int bits = 0;
    qsizetype pixels = 0;            // where the pixel rows begin
    std::array<uint32_t, 4> masks{}; // red, green, blue, alpha
};

// Nothing for a file that is no bit-mask BMP (the BMP reader reads it).
std::optional<TMaskedBmp> MaskedBmpHeader(const QByteArray& data)
{
    if (data.size() < 34 || !data.startsWith("BM"))
        return std::nullopt;
    const uint32_t headerSize = Le32(data, 14);
    const uint32_t compression = Le32(data, 30);
    const int bits = Le16(data, 28);
    const bool knownHeader =
        headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124;
    if (!knownHeader || (compression != 3 && compression != 6) || (bits != 16 && bits != 32))
        return std::nullopt;
    // The masks follow a 40-byte header and are the next fields of a longer
    // one: the same bytes either way. An alpha mask is there in the longer
    // headers and after the colour masks of BI_ALPHABITFIELDS.
    TMaskedBmp bmp;
    const bool alpha = headerSize >= 56 || compression == 6;
    const qsizetype masksEnd = alpha ? 70 : 66;
    if (data.size() < std::max<qsizetype>(masksEnd, 14 + qsizetype(headerSize)))
        return bmp;
    const auto width = int32_t(Le32(data, 18));
    const auto height = int32_t(Le32(data, 22));
    if (width <= 0 || height == 0 || height == std::numeric_limits<int32_t>::min())
        return bmp;
    bmp.width = width;
    bmp.height = height < 0 ? -height : height;
    bmp.topDown = height < 0;
    bmp.bits = bits;
    bmp.pixels = Le32(data, 10);
    const uint32_t used = bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (int c = 0; c < 4; ++c)
        bmp.masks[size_t(c)] = c < 3 || alpha ? Le32(data, 54 + 4 * c) & used : 0;
    bmp.valid = bmp.pixels < data.size();
    return bmp;
}

// One channel's mask: its value is (pixel & mask) >> shift, full at most.
struct TMaskChannel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t most = 0;
    std::vector<uint8_t> table; // the 8-bit value of every channel value, for masks of up to 16 bits

    explicit TMaskChannel(uint32_t m) : mask(m)
    {
        if (!mask) {
            table.assign(1, 0); // a channel without bits is dark
            return;
        }
        while (!(mask >> shift & 1))
            ++shift;
        most = mask >> shift;
        if (most < 65536) {
            table.resize(size_t(most) + 1);
            for (uint64_t v = 0; v <= most; ++v)
                table[size_t(v)] = uint8_t((v * 510 + most) / (2 * most));
        }
    }
    // The channel scaled to 0..255, rounded to nearest.
    uint32_t operator()(uint32_t pixel) const
    {
        const uint64_t v = (pixel & mask) >> shift;
        return table.empty() ? uint32_t((v * 510 + most) / (2 * most)) : table[size_t(v)];
    }
};

// The picture of a bit-mask BMP; rows past the end of a file cut short stay
// transparent (opaque black without an alpha mask) and are noted as damage.
QImage ReadMaskedBmp(const TMaskedBmp& bmp, const QByteArray& data, bool& damaged)
{
    const TMaskChannel red(bmp.masks[0]), green(bmp.masks[1]), blue(bmp.masks[2]), alpha(bmp.masks[3]);
    const bool hasAlpha = bmp.masks[3] != 0;
    QImage image(bmp.width, bmp.height, hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        throw std::bad_alloc();
    image.fill(hasAlpha ? 0u : 0xFF000000u);
    const qsizetype stride = (qsizetype(bmp.width) * bmp.bits + 31) / 32 * 4;
    const qsizetype rows = std::min<qsizetype>(bmp.height, (data.size() - bmp.pixels) / stride);
    damaged = rows < bmp.height;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    uint32_t anyAlpha = 0, allAlpha = 0xFF;
    for (qsizetype r = 0; r < rows; ++r) {
        const uint8_t* in = bytes + bmp.pixels + r * stride;
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(int(bmp.topDown ? r : bmp.height - 1 - r)));
        for (int x = 0; x < bmp.width; ++x) {
            const uint32_t p = bmp.bits == 16 ? uint32_t(in[2 * x] | in[2 * x + 1] << 8)
                                              : uint32_t(in[4 * x]) | uint32_t(in[4 * x + 1]) << 8 |
                                                    uint32_t(in[4 * x + 2]) << 16 | uint32_t(in[4 * x + 3]) << 24;
            const uint32_t a = hasAlpha ? alpha(p) : 0xFF;
            anyAlpha |= a;
            allAlpha &= a;
            out[x] = a << 24 | red(p) << 16 | green(p) << 8 | blue(p);
        }
    }
    // Tools that write no alpha leave its bits zero under an alpha mask: a
    // picture without a single visible pixel is taken as opaque, as is one
    // whose every pixel is.
    if (hasAlpha && (anyAlpha == 0 || allAlpha == 0xFF) && rows == bmp.height)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

ISkImage DecodeFrom(QImageReader& reader, int64_t maxPixels)
{
    // The size comes from the header: after a failed read the reader no
    // longer knows it.
    const QSize size = reader.size();
    const QImage::Format format = ReaderFormat(reader);
    // Held to a number of pixels, the reader sets aside no more than they
    // take in the format it reads into: a grey picture a quarter of the
    // bytes a colour one does, a reader that names no format 32 bits a pixel.
    const int bits = FormatBits(format);
    const int64_t limit = BudgetBytes(maxPixels, bits > 0 ? std::max(bits / 8, 1) : 4);
    reader.setAllocationLimit(
        int(std::clamp<int64_t>((limit + (1 << 20) - 1) >> 20, 1, std::numeric_limits<int>::max())));
    const auto tooLarge = [maxPixels](QSize s, QImage::Format f) {
        return s.isValid() && (DecodedBytes(s, f) > DecodeBudgetBytes() ||
                               (maxPixels > 0 && int64_t(s.width()) * s.height() > maxPixels));
    };
    if (tooLarge(size, format))
        throw std::bad_alloc();
    QImage image = DecodeTarget(reader, size);
    if (!ReadUpright(reader, image)) {
        // A size the reader refused for memory reasons is an out-of-memory
        // case, not a broken file: one beyond the limit, and one whose picture
        // cannot be allocated now (the reader says only that it failed), in
        // its format or in the 32 bits every picture is worked on in.
        if (tooLarge(size, QImage::Format_RGB32))
            throw std::bad_alloc();
        const bool deep = format != QImage::Format_Invalid && QImage::toPixelFormat(format).bitsPerPixel() > 32;
        if (!size.isEmpty() && QImage(size, deep ? format : QImage::Format_RGB32).isNull())
            throw std::bad_alloc();
        return nullptr;
    }
    return ToRaster(std::move(image));
}

// Damage the decoder itself passes over silently.
void NoteDamage(const QByteArray& data, TDecodeNotes* notes)
{
    if (notes)
        notes->Damaged = IsTruncatedJpeg(data) || IsTruncatedGif(data);
}

const QByteArray kPngSignature("\x89PNG\r\n\x1A\n", 8);

// A PNG whose ancillary chunk (text, metadata) claims more bytes than the file
// holds would have the PNG library set aside that much memory, gigabytes for a
// file of a few hundred bytes, before it finds the end. Such a file is
// decoded from the chunks before the liar, closed with an end chunk: what
// pixel data came before is kept, and a file without any fails at once.
// Returns the repaired bytes, or nothing when the file has no such chunk.
std::optional<QByteArray> WithoutOverlongPngChunk(QIODevice& in)
{
    if (in.peek(8) != kPngSignature)
        return std::nullopt;
    const qint64 size = in.size();
    const qint64 start = in.pos();
    qint64 pos = 8;
    std::optional<QByteArray> repaired;
    while (pos + 8 <= size) {
        if (!in.seek(start + pos))
            break;
        const QByteArray header = in.read(8);
        if (header.size() < 8)
            break;
        const auto* h = reinterpret_cast<const uint8_t*>(header.constData());
        const qint64 length = qint64(h[0]) << 24 | qint64(h[1]) << 16 | qint64(h[2]) << 8 | h[3];
        const bool ancillary = (h[4] & 0x20) != 0;
        if (pos + 12 + length > size) {
            if (ancillary) {
                in.seek(start);
                QByteArray kept = in.read(pos);
                kept += QByteArray("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
                repaired = std::move(kept);
            }
            break; // a critical chunk cut short is the decoder's to judge
        }
        pos += 12 + length;
    }
    in.seek(start);
    return repaired;
}

ISkImage DecodeWithin(QImageReader& reader, int maxSide, QSize* tooLarge)
{
    const QSize size = reader.size();
    if (maxSide <= 0 || (size.isValid() && (size.width() > maxSide || size.height() > maxSide))) {
        if (tooLarge && size.isValid())
            *tooLarge = size;
        return nullptr;
    }
    // Formats whose header gives no size are held to the same bound by the
    // allocation limit. The limit is the whole process's: the next reader
    // gets the usual one back.
    const int64_t limitBytes = int64_t(maxSide) * maxSide * 4;
    const int usualLimit = std::max(QImageReader::allocationLimit(), AllocationLimitMB());
    QImageReader::setAllocationLimit(int(std::min<int64_t>(AllocationLimitMB(), limitBytes / (1024 * 1024) + 1)));
    QImage image = DecodeTarget(reader, size);
    const bool read = ReadUpright(reader, image);
    QImageReader::setAllocationLimit(usualLimit);
    if (!read)
        return nullptr;
    if (image.width() > maxSide || image.height() > maxSide) {
        if (tooLarge)
            *tooLarge = image.size();
        return nullptr;
    }
    return ToRaster(std::move(image));
}

// The bytes the decoders are given for a picture's bytes; nothing for a BMP
// whose pixel data would begin at or past its end (the BMP reader would take
// its header's bytes for pixels). The BMP reader takes one pixel of a
// run-length picture cut short from memory it never wrote, a different one on
// every read: zero bytes after the end make it the palette's first colour
// and end the picture there, as end-of-line codes would.
std::optional<QByteArray> DecoderInput(const QByteArray& data)
{
    if (data.size() < 34 || !data.startsWith("BM"))
        return data;
    if (Le32(data, 10) >= uint32_t(data.size()))
        return std::nullopt;
    const bool infoHeader = Le32(data, 14) >= 40;
    const uint32_t compression = Le32(data, 30);
    if (!infoHeader || (compression != 1 && compression != 2))
        return data;
    // Enough for the longest run cut short (255 pixels in 128 bytes), then ends of lines.
    return data + QByteArray(256, '\0');
}

// The bytes of a BMP or PNG file, mapped while the file stays open (read
// when it cannot be mapped); null for any other file. The BMP reader reads
// the end of a cut run-length picture differently from a file than from
// memory, so BMP files are read from memory, as pasted pictures are, and a
// file gives the same picture either way. The PNG decoder reads from memory.
QByteArray PictureBytes(QFile& file)
{
    const qint64 size = file.size();
    const QByteArray head = file.peek(8);
    if (size <= 0 || (!head.startsWith("BM") && head != kPngSignature))
        return QByteArray();
    if (uchar* bytes = file.map(0, size))
        return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size));
    return file.readAll();
}

// A PNG through the PNG library, within the given budget of pixel memory.
ISkImage DecodePngData(const QByteArray& data, int64_t budgetBytes, TDecodeNotes* notes)
{
    QBuffer buffer;
    buffer.setData(data);
    std::optional<QByteArray> repaired;
    if (buffer.open(QIODevice::ReadOnly))
        repaired = WithoutOverlongPngChunk(buffer);
    bool damaged = false;
    QImage image = DecodePng(repaired ? *repaired : data, budgetBytes, &damaged);
    if (notes)
        notes->Damaged = repaired.has_value() || damaged;
    return ToSRgbRaster(std::move(image));
}

// The same for the bounded decoder: a picture wider or taller than maxSide
// is refused from its header.
ISkImage DecodePngDataWithin(const QByteArray& data, int maxSide, QSize* tooLarge)
{
    const QSize size = PngHeaderSize(data);
    if (maxSide <= 0 || (size.isValid() && (size.width() > maxSide || size.height() > maxSide))) {
        if (tooLarge && size.isValid())
            *tooLarge = size;
        return nullptr;
    }
    try {
        return DecodePngData(data, std::min(DecodeBudgetBytes(), int64_t(maxSide) * maxSide * 4), nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

int64_t DecodeBudgetBytes() { return gDecodeBudgetBytes.load(); }

void SetDecodeBudgetBytes(int64_t bytes) { gDecodeBudgetBytes.store(bytes > 0 ? bytes : kDecodeBudgetBytes); }

ImageFileFormat FormatFromExtension(const QString& path)
{
    const QString ext = LowerExtension(path);
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return ImageFileFormat::Jpeg;
    if (ext == QLatin1String(".png"))
        return ImageFileFormat::Png;
    if (ext == QLatin1String(".webp"))
        return ImageFileFormat::Webp;
    return ImageFileFormat::Unknown;
}

bool IsTruncatedJpeg(const QByteArray& data)
{
    const auto* d = reinterpret_cast<const uint8_t*>(data.constData());
    const qsizetype n = data.size();
    if (n < 2 || d[0] != 0xFF || d[1] != 0xD8)
        return false;
    // Walk the header segments to the first scan; its entropy-coded data
    // never holds FF D9, so the end-of-image marker after it shows the data
    // is all there (camera trailers may follow it).
    qsizetype pos = 2;
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF)
            return false; // not a layout this check knows: the decoder judges
        const uint8_t marker = d[pos + 1];
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xD9)
            return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            pos += 2;
            continue;
        }
        pos += 2 + (qsizetype(d[pos + 2]) << 8 | d[pos + 3]);
        if (marker == 0xDA)
            return pos > n || data.indexOf(QByteArrayView("\xFF\xD9", 2), pos) < 0;
    }
    return true;
}

bool IsTruncatedGif(const QByteArray& data)
{
    // Every GIF ends with its trailer byte ';'.
    return data.startsWith("GIF8") && !data.endsWith(';');
}

QByteArray PictureFormatOf(const QByteArray& firstBytes)
{
    const QByteArray& b = firstBytes;
    if (b.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (b.startsWith(kPngSignature))
        return "png";
    if (b.startsWith("BM"))
        return "bmp";
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return "gif";
    if (b.startsWith(QByteArray("II*\0", 4)) || b.startsWith(QByteArray("MM\0*", 4)))
        return "tiff";
    if (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP")
        return "webp";
    return QByteArray();
}

ISkImage DecodeImageFile(const QString& path, TDecodeNotes* notes, int64_t maxPixels)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    if (const QByteArray bytes = PictureBytes(file); !bytes.isNull())
        return DecodeImageData(bytes, notes, maxPixels);
    QImageReader reader;
    if (!ReadAsItsSignatureSays(reader, &file))
        return nullptr;
    ISkImage image = DecodeFrom(reader, maxPixels);
    if (image && notes && (reader.format() == "jpeg" || reader.format() == "gif") && file.seek(0))
        NoteDamage(file.readAll(), notes);
    return image;
}

ISkImage DecodeImageData(const QByteArray& data, TDecodeNotes* notes, int64_t maxPixels)
{
    if (const std::optional<TMaskedBmp> bmp = MaskedBmpHeader(data)) {
        if (!bmp->valid)
            return nullptr;
        if (DecodedBytes(QSize(bmp->width, bmp->height), QImage::Format_ARGB32) > BudgetBytes(maxPixels, 4))
            throw std::bad_alloc();
        bool damaged = false;
        ISkImage image = ToRaster(ReadMaskedBmp(*bmp, data, damaged));
        if (notes)
            notes->Damaged = damaged;
        return image;
    }
    if (data.startsWith(kPngSignature))
        return DecodePngData(data, BudgetBytes(maxPixels, 4), notes);
    const std::optional<QByteArray> input = DecoderInput(data);
    if (!input)
        return nullptr;
    QBuffer buffer;
    buffer.setData(*input);
    if (!buffer.open(QIODevice::ReadOnly))
        return nullptr;
    QImageReader reader;
    if (!ReadAsItsSignatureSays(reader, &buffer))
        return nullptr;
    ISkImage image = DecodeFrom(reader, maxPixels);
    if (image)
        NoteDamage(data, notes);
    return image;
}

ISkImage DecodeImageFileWithin(const QString& path, int maxSide, QSize* tooLarge)
{
    if (tooLarge)
        *tooLarge = QSize();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    if (const QByteArray bytes = PictureBytes(file); !bytes.isNull())
        return DecodeImageDataWithin(bytes, maxSide, tooLarge);
    QImageReader reader;
    if (!ReadAsItsSignatureSays(reader, &file))
        return nullptr;
    return DecodeWithin(reader, maxSide, tooLarge);
}

ISkImage DecodeImageDataWithin(const QByteArray& data, int maxSide, QSize* tooLarge)
{
    if (tooLarge)
        *tooLarge = QSize();
    if (const std::optional<TMaskedBmp> bmp = MaskedBmpHeader(data)) {
        if (!bmp->valid)
            return nullptr;
        if (maxSide <= 0 || bmp->width > maxSide || bmp->height > maxSide) {
            if (tooLarge)
                *tooLarge = QSize(bmp->width, bmp->height);
            return nullptr;
        }
        bool damaged = false;
        return ToRaster(ReadMaskedBmp(*bmp, data, damaged));
    }
    if (data.startsWith(kPngSignature))
        return DecodePngDataWithin(data, maxSide, tooLarge);
    const std::optional<QByteArray> input = DecoderInput(data);
    if (!input)
        return nullptr;
    QBuffer buffer;
    buffer.setData(*input);
    if (!buffer.open(QIODevice::ReadOnly))
        return nullptr;
    QImageReader reader;
    if (!ReadAsItsSignatureSays(reader, &buffer))
        return nullptr;
    return DecodeWithin(reader, maxSide, tooLarge);
}

bool EncodeImage(const ISkImage& image, ImageFileFormat format, int quality, QByteArray& out)
{
    out.clear();
    if (!image || image->width() <= 0 || image->height() <= 0)
        return false;
    if (format == ImageFileFormat::Png) {
        SkPixmap pm;
        return image->peekPixels(pm) && EncodePng(pm, out);
    }
    const char* name = format == ImageFileFormat::Jpeg ? "jpeg" : format == ImageFileFormat::Webp ? "webp" : nullptr;
    if (!name)
        return false;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&buffer, name);
    writer.setQuality(quality);
    // Both formats store straight colour; JPEG has no alpha channel at all.
    // Effect results are rarely flagged opaque although every pixel is: for
    // those the raster is handed over as it is instead of converted.
    const QImage& src = image->qimage();
    SkPixmap pm;
    const bool opaque = image->isOpaque() || (image->peekPixels(pm) && !HasTranslucentPixel(pm));
    bool ok;
    if (opaque) {
        const QImage view(src.constBits(), src.width(), src.height(), src.bytesPerLine(), QImage::Format_RGB32);
        ok = writer.write(view);
    } else {
        ok = writer.write(
            src.convertToFormat(format == ImageFileFormat::Jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32));
    }
    if (!ok)
        out.clear();
    return ok;
}

} // namespace pv
