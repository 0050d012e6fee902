#include "platform/graphics/Codecs.h"

#include "platform/graphics/PngEncoder.h"
#include "platform/graphics/SkImage.h"
#include "platform/system/Files.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QRgba64>

#include <algorithm>
#include <new>
#include <optional>

namespace pv {
namespace {

constexpr int kAllocationLimitMB = int(kDecodeBudgetBytes >> 20);

// Bytes the reader's picture takes in the format it decodes to.
int64_t DecodedBytes(QSize size, QImage::Format format)
{
    const int bits = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    return int64_t(size.width()) * size.height() * std::max(bits, 32) / 8;
}

// Holds every premultiplied colour sample to its pixel's alpha.
template <typename Pixel, typename Fix>
void ClampRows(QImage& image, Fix fix)
{
    const int w = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const Pixel*>(image.constScanLine(y));
        int x = 0;
        while (x < w && fix(row[x]) == row[x])
            ++x;
        if (x == w)
            continue;
        auto* out = reinterpret_cast<Pixel*>(image.scanLine(y));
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
        image.convertTo(alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    if (!premultiplied)
        return;
    const QImage::Format target = deep ? QImage::Format_RGBA64_Premultiplied : QImage::Format_ARGB32_Premultiplied;
    if (image.format() != target)
        image.convertTo(target);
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

// The decoded picture as a raster in sRGB.
ISkImage ToRaster(QImage&& image)
{
    // Some readers (MNG) report success without a picture.
    if (image.isNull())
        return nullptr;
    MakePixelsValid(image);
    if (image.isNull())
        throw std::bad_alloc();
    const QColorSpace space = image.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace::SRgb);
    return SkImage::MakeFromQImage(std::move(image));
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
    if (!image.isNull())
        image.fill(image.format() == QImage::Format_Indexed8 ? 0xFFu : 0u);
    return image;
}

ISkImage DecodeFrom(QImageReader& reader)
{
    reader.setAllocationLimit(kAllocationLimitMB);
    reader.setAutoTransform(true);
    // The size comes from the header: after a failed read the reader no
    // longer knows it.
    const QSize size = reader.size();
    const bool tooLarge =
        size.isValid() && DecodedBytes(size, reader.imageFormat()) > int64_t(kAllocationLimitMB) * 1024 * 1024;
    if (tooLarge)
        throw std::bad_alloc();
    QImage image = DecodeTarget(reader, size);
    if (!reader.read(&image)) {
        // A size the reader refused for memory reasons is an out-of-memory case,
        // not a broken file.
        if (size.isValid() && DecodedBytes(size, QImage::Format_RGB32) > int64_t(kAllocationLimitMB) * 1024 * 1024)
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
    const int usualLimit = std::max(QImageReader::allocationLimit(), kAllocationLimitMB);
    QImageReader::setAllocationLimit(int(std::min<int64_t>(kAllocationLimitMB, limitBytes / (1024 * 1024) + 1)));
    reader.setAutoTransform(true);
    QImage image = DecodeTarget(reader, size);
    const bool read = reader.read(&image);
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

uint32_t Le32(const QByteArray& data, int at)
{
    const auto* d = reinterpret_cast<const uint8_t*>(data.constData()) + at;
    return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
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

// The bytes of a BMP file, mapped while the file stays open; null for any
// other file. The BMP reader reads the end of a cut run-length picture
// differently from a file than from memory, so BMP files are read from
// memory, as pasted pictures are, and a file gives the same picture either way.
QByteArray MappedBmp(QFile& file)
{
    const qint64 size = file.size();
    if (size <= 0 || file.peek(2) != "BM")
        return QByteArray();
    uchar* bytes = file.map(0, size);
    return bytes ? QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size)) : QByteArray();
}

} // namespace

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

ISkImage DecodeImageFile(const QString& path, TDecodeNotes* notes)
{
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            if (const std::optional<QByteArray> repaired = WithoutOverlongPngChunk(file)) {
                ISkImage image = DecodeImageData(*repaired);
                if (notes)
                    notes->Damaged = true;
                return image;
            }
            if (const QByteArray bmp = MappedBmp(file); !bmp.isNull())
                return DecodeImageData(bmp, notes);
        }
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    ISkImage image = DecodeFrom(reader);
    if (image && notes) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && (file.peek(2) == "\xFF\xD8" || file.peek(4) == "GIF8"))
            NoteDamage(file.readAll(), notes);
    }
    return image;
}

ISkImage DecodeImageData(const QByteArray& data, TDecodeNotes* notes)
{
    const std::optional<QByteArray> input = DecoderInput(data);
    if (!input)
        return nullptr;
    QBuffer buffer;
    buffer.setData(*input);
    if (!buffer.open(QIODevice::ReadOnly))
        return nullptr;
    if (const std::optional<QByteArray> repaired = WithoutOverlongPngChunk(buffer)) {
        ISkImage image = DecodeImageData(*repaired);
        if (notes)
            notes->Damaged = true;
        return image;
    }
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    ISkImage image = DecodeFrom(reader);
    if (image)
        NoteDamage(data, notes);
    return image;
}

ISkImage DecodeImageFileWithin(const QString& path, int maxSide, QSize* tooLarge)
{
    if (tooLarge)
        *tooLarge = QSize();
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            if (const std::optional<QByteArray> repaired = WithoutOverlongPngChunk(file))
                return DecodeImageDataWithin(*repaired, maxSide, tooLarge);
            if (const QByteArray bmp = MappedBmp(file); !bmp.isNull())
                return DecodeImageDataWithin(bmp, maxSide, tooLarge);
        }
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return DecodeWithin(reader, maxSide, tooLarge);
}

ISkImage DecodeImageDataWithin(const QByteArray& data, int maxSide, QSize* tooLarge)
{
    if (tooLarge)
        *tooLarge = QSize();
    const std::optional<QByteArray> input = DecoderInput(data);
    if (!input)
        return nullptr;
    QBuffer buffer;
    buffer.setData(*input);
    if (!buffer.open(QIODevice::ReadOnly))
        return nullptr;
    if (const std::optional<QByteArray> repaired = WithoutOverlongPngChunk(buffer))
        return DecodeImageDataWithin(*repaired, maxSide, tooLarge);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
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
