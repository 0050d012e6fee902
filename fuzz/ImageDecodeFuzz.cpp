// Any bytes through the decoder that opening, pasting and dropping use (from
// a file and from memory), and through the bounded decoder of frames,
// textures and brushes. Whatever comes out is a picture of a sane size within
// the decoder's memory budget, of valid premultiplied pixels, flagged opaque
// only when every pixel is; and only bytes of the picture formats (JPEG, PNG,
// BMP, GIF, TIFF, WebP) give a picture or a size from their header.

#include "FuzzSupport.h"

#include "platform/graphics/Codecs.h"
#include "platform/graphics/ImageHeaderSize.h"
#include "platform/graphics/SkImage.h"

#include <QGuiApplication>

#include <functional>
#include <new>

namespace {

// Small enough that ordinary seeds are refused by their size as well as read.
constexpr int kMaxSide = 48;

// The decoders' budget here: 20 megapixels. Inputs of a few dozen bytes
// legitimately decode to a gigabyte (a 16000 x 16000 bit-field BMP); under the
// sanitizers each took the run's whole time instead of being refused at once.
constexpr int64_t kFuzzBudgetBytes = int64_t(20) * 1000 * 1000 * 4;

void ExpectSoundPicture(const pv::ISkImage& image)
{
    pv::SkPixmap pm;
    FUZZ_EXPECT(image->width() > 0 && image->height() > 0);
    FUZZ_EXPECT(int64_t(image->width()) * image->height() * 4 <= pv::DecodeBudgetBytes());
    FUZZ_EXPECT(image->peekPixels(pm) && pm.width == image->width() && pm.height == image->height());
    FUZZ_EXPECT(pm.rowBytes >= size_t(pm.width) * 4);
    uint32_t allAlpha = 0xFF;
    for (int y = 0; y < pm.height; ++y) {
        const uint32_t* row = pm.row(y);
        for (int x = 0; x < pm.width; ++x) {
            const uint32_t p = row[x], a = p >> 24;
            FUZZ_EXPECT((p >> 16 & 0xFF) <= a && (p >> 8 & 0xFF) <= a && (p & 0xFF) <= a);
            allAlpha &= a;
        }
    }
    if (image->isOpaque())
        FUZZ_EXPECT(allAlpha == 0xFF);
}

// What tells two decodes of the same bytes apart: the size, the opaque flag
// and a hash of the pixels (so that only one large picture is held at a time).
struct Outcome {
    bool tooLarge = false, decoded = false, opaque = false;
    int width = 0, height = 0;
    uint64_t hash = 0;
    bool operator==(const Outcome&) const = default;
};

Outcome Describe(const std::function<pv::ISkImage()>& decode)
{
    Outcome out;
    pv::ISkImage image;
    try {
        image = decode();
    } catch (const std::bad_alloc&) {
        // Too large for the budget: reported, not decoded.
        out.tooLarge = true;
        return out;
    }
    if (!image)
        return out;
    ExpectSoundPicture(image);
    out = {false, true, image->isOpaque(), image->width(), image->height(), 1469598103934665603ull};
    pv::SkPixmap pm;
    image->peekPixels(pm);
    for (int y = 0; y < pm.height; ++y) {
        const uint32_t* row = pm.row(y);
        for (int x = 0; x < pm.width; ++x)
            out.hash = (out.hash ^ row[x]) * 1099511628211ull;
    }
    return out;
}

} // namespace

// The application object the program has wherever it decodes: readers of
// other formats (drawings with text) need one, and end the process without it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The fuzzer's own arguments stay as they are: Qt takes some it knows.
    static int appArgc = 1;
    static char* appArgv[] = {(*argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz_image_decode")), nullptr};
    static QGuiApplication* app = new QGuiApplication(appArgc, appArgv);
    (void)app;
    pv::SetDecodeBudgetBytes(kFuzzBudgetBytes);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pv;
    const QByteArray bytes = fuzz::Bytes(data, size);
    const bool pictureFormat = !PictureFormatOf(bytes.left(16)).isEmpty();

    // Opening and dropping read a file, pasting reads memory: the same
    // picture either way, or too large for the budget either way.
    const QString path = fuzz::ScratchFile(bytes, QStringLiteral(".picture"));
    const Outcome opened = Describe([&] {
        TDecodeNotes notes;
        return DecodeImageFile(path, &notes);
    });
    FUZZ_EXPECT(Describe([&] { return DecodeImageData(bytes); }) == opened);
    // The header's size is read from the header alone, from a file or from memory alike.
    const QSize header = ImageHeaderSize(path);
    FUZZ_EXPECT(ImageHeaderSizeOfData(bytes) == header);
    if (!pictureFormat) {
        FUZZ_EXPECT(!opened.decoded && !opened.tooLarge);
        FUZZ_EXPECT(!header.isValid());
    }
    // A PNG has no orientation: its picture is the size its header states.
    if (opened.decoded && bytes.startsWith("\x89PNG"))
        FUZZ_EXPECT(header == QSize(opened.width, opened.height));

    // Brushes, frames and textures come from files, those in archives from memory.
    QSize tooLarge, tooLargeFile;
    ISkImage bounded, boundedFile;
    try {
        bounded = DecodeImageDataWithin(bytes, kMaxSide, &tooLarge);
        boundedFile = DecodeImageFileWithin(path, kMaxSide, &tooLargeFile);
    } catch (const std::bad_alloc&) {
        FUZZ_EXPECT(!"the bounded decoder reports no picture as out of memory");
    }
    FUZZ_EXPECT((bounded != nullptr) == (boundedFile != nullptr) && tooLarge == tooLargeFile);
    FUZZ_EXPECT(pictureFormat || (!bounded && tooLarge.isEmpty()));
    if (bounded) {
        FUZZ_EXPECT(bounded->qimage() == boundedFile->qimage());
        ExpectSoundPicture(bounded);
        FUZZ_EXPECT(bounded->width() <= kMaxSide && bounded->height() <= kMaxSide);
        FUZZ_EXPECT(tooLarge.isEmpty());
        // What the bounded decoder reads, the open one reads the same.
        FUZZ_EXPECT(opened.decoded && opened.width == bounded->width() && opened.height == bounded->height());
    } else if (!tooLarge.isEmpty()) {
        FUZZ_EXPECT(tooLarge.width() > kMaxSide || tooLarge.height() > kMaxSide);
    }
    return 0;
}
