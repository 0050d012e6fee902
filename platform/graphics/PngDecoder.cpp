#include "platform/graphics/PngDecoder.h"

#include "platform/graphics/GraphicsParallel.h"
#include "platform/graphics/PixelMath.h"

#include <QColorSpace>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

namespace pv {
namespace {

// The PNG library leaves a function by longjmp on any error: the functions
// that call it and set its jump point hold plain data only, so no C++
// object's destructor is ever skipped. The C++ objects live in their callers.

struct TPngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// What the chunks before the picture data say.
struct TPngHead {
    png_uint_32 width;
    png_uint_32 height;
    int passes;
    bool alpha; // an alpha channel or a colour key
    png_bytep icc;
    png_uint_32 iccLength;
    bool srgb;
    double fileGamma; // 0 without a gAMA chunk
    bool chromaticities;
    double white[2], red[2], green[2], blue[2];
};

void ReadFromMemory(png_structp png, png_bytep out, size_t length)
{
    auto* source = static_cast<TPngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->pos)
        png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->pos, length);
    source->pos += length;
}

void Fail(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }

void Quiet(png_structp /*png*/, png_const_charp /*message*/) {}

// Chunks the picture does not need: skipped unread, so that none of them,
// whatever length it claims, costs memory.
constexpr png_byte kSkippedChunks[] = {
    't',  'E', 'X',  't',  '\0', 'z',  'T', 'X',  't',  '\0', 'i',  'T', 'X',  't',  '\0', 't',  'I',
    'M',  'E', '\0', 'b',  'K',  'G',  'D', '\0', 'h',  'I',  'S',  'T', '\0', 's',  'P',  'L',  'T',
    '\0', 's', 'B',  'I',  'T',  '\0', 'o', 'F',  'F',  's',  '\0', 'p', 'C',  'A',  'L',  '\0', 's',
    'C',  'A', 'L',  '\0', 'e',  'X',  'I', 'f',  '\0', 'p',  'H',  'Y', 's',  '\0',
};

// Reads the chunks before the picture data and asks for 8-bit BGRA rows.
bool ReadPngHead(png_structp png, png_infop info, TPngHead* head)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &head->width, &head->height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    head->alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Palette to RGB, grey of 1, 2 and 4 bits to 8, a colour key to alpha
    // (compared with the samples at their full depth), then 16 bits rounded.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!head->alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    head->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(head->width) * 4)
        return false;

    head->icc = nullptr;
    head->iccLength = 0;
    if (png_get_valid(png, info, PNG_INFO_iCCP)) {
        png_charp name = nullptr;
        int compression = 0;
        png_get_iCCP(png, info, &name, &compression, &head->icc, &head->iccLength);
    }
    int intent = -1;
    head->srgb =
        png_get_valid(png, info, PNG_INFO_sRGB) && png_get_sRGB(png, info, &intent) && intent >= 0 && intent <= 3;
    head->fileGamma = 0;
    if (png_get_valid(png, info, PNG_INFO_gAMA))
        png_get_gAMA(png, info, &head->fileGamma);
    head->chromaticities = png_get_valid(png, info, PNG_INFO_cHRM) &&
                           png_get_cHRM(png, info, &head->white[0], &head->white[1], &head->red[0], &head->red[1],
                                        &head->green[0], &head->green[1], &head->blue[0], &head->blue[1]);
    return true;
}

// Reads every pass of every row into the rows at bits.
bool ReadPngRows(png_structp png, const TPngHead* head, uint8_t* bits, size_t stride)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (int pass = 0; pass < head->passes; ++pass)
        for (png_uint_32 y = 0; y < head->height; ++y)
            png_read_row(png, bits + y * stride, nullptr);
    return true;
}

// Reads the chunks after the picture data, up to the end chunk.
bool ReadPngEnd(png_structp png)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_end(png, nullptr);
    return true;
}

// The read and info structures, freed however the decode ends.
struct TPngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    TPngReader()
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
        if (png)
            info = png_create_info_struct(png);
    }
    ~TPngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    TPngReader(const TPngReader&) = delete;
    TPngReader& operator=(const TPngReader&) = delete;
};

// The colour space the file names, as the program has always read it: an
// ICC profile first, then the sRGB chunk, then a gamma with the file's
// chromaticities (or sRGB's); invalid when the file names none.
QColorSpace PngColorSpace(const TPngHead& head)
{
    if (head.icc && head.iccLength > 0) {
        QColorSpace profile =
            QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(head.icc), qsizetype(head.iccLength)));
        if (profile.isValid())
            return profile;
    }
    if (head.srgb)
        return QColorSpace(QColorSpace::SRgb);
    if (head.fileGamma > 0) {
        const auto gamma = float(1.0 / head.fileGamma);
        if (head.chromaticities) {
            QColorSpace space(QPointF(head.white[0], head.white[1]), QPointF(head.red[0], head.red[1]),
                              QPointF(head.green[0], head.green[1]), QPointF(head.blue[0], head.blue[1]),
                              QColorSpace::TransferFunction::Gamma, gamma);
            if (space.isValid())
                return space;
        }
        return QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma, gamma);
    }
    return QColorSpace();
}

// Straight 8-bit BGRA to premultiplied, each colour rounded to nearest.
void PremultiplyRows(QImage& image)
{
    uint8_t* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const int width = image.width();
    GraphicsParallelFor(0, image.height(), std::max(1, 65536 / std::max(width, 1)), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bits + y * stride);
            for (int x = 0; x < width; ++x) {
                const uint32_t p = row[x], a = p >> 24;
                if (a != 255)
                    row[x] = px::ScalePixel(p | 0xFF000000u, a);
            }
        }
    });
}

} // namespace

QSize PngHeaderSize(const QByteArray& firstBytes)
{
    if (firstBytes.size() < 24 || !firstBytes.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8)) ||
        firstBytes.mid(12, 4) != "IHDR")
        return QSize();
    const auto* d = reinterpret_cast<const uint8_t*>(firstBytes.constData());
    auto be32 = [d](int at) {
        return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
    };
    const uint32_t w = be32(16), h = be32(20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu)
        return QSize();
    return QSize(int(w), int(h));
}

QImage DecodePng(const QByteArray& data, int64_t budgetBytes, bool* damaged)
{
    if (damaged)
        *damaged = false;
    const QSize size = PngHeaderSize(data);
    if (!size.isValid())
        return QImage();
    if (int64_t(size.width()) * size.height() > budgetBytes / 4)
        throw std::bad_alloc();

    TPngReader reader;
    if (!reader.info)
        throw std::bad_alloc();
    png_structp png = reader.png;
    TPngSource source{reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), 0};
    png_set_read_fn(png, &source, ReadFromMemory);
    // Limits before anything is read. No chunk is longer than the file; one
    // that claims more is refused before memory is set aside for it. A
    // compressed profile may unpack to more than its file, so the limit never
    // goes below 16 MB. The PNG library's own limit on the sides stays.
    const auto chunkLimit = std::min<int64_t>(std::max<int64_t>(data.size(), int64_t(16) << 20), PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, png_alloc_size_t(chunkLimit));
    png_set_chunk_cache_max(png, 32);
    png_set_user_limits(png, PNG_USER_WIDTH_MAX, PNG_USER_HEIGHT_MAX);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, int(sizeof kSkippedChunks / 5));
    // Files whose compressed data reaches further back than their header
    // says (a common encoder fault) are read all the same.
    png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);

    TPngHead head{};
    if (!ReadPngHead(png, reader.info, &head) || head.width != uint32_t(size.width()) ||
        head.height != uint32_t(size.height()))
        return QImage();
    const QColorSpace space = PngColorSpace(head);
    const bool convert = space.isValid() && space != QColorSpace(QColorSpace::SRgb);
    const QImage::Format format = !head.alpha ? QImage::Format_RGB32
                                  : convert   ? QImage::Format_ARGB32
                                              : QImage::Format_ARGB32_Premultiplied;
    QImage image(size, format);
    if (image.isNull())
        throw std::bad_alloc();
    if (!ReadPngRows(png, &head, image.bits(), size_t(image.bytesPerLine())))
        return QImage();
    const bool whole = ReadPngEnd(png);
    if (damaged)
        *damaged = !whole;
    if (format == QImage::Format_ARGB32_Premultiplied)
        PremultiplyRows(image);
    if (convert)
        image.setColorSpace(space);
    return image;
}

} // namespace pv
