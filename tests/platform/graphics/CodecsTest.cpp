#include "platform/graphics/Codecs.h"

#include "AddressSpaceLimit.h"
#include "PictureFiles.h"
#include "platform/graphics/ImageHeaderSize.h"
#include "platform/graphics/SkImage.h"

#include <QBuffer>
#include <QColorSpace>
#include <QColorTransform>
#include <QFloat16>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <numeric>

namespace pv {
namespace {

ISkImage Gradient(int w, int h, bool translucent)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, 128, translucent ? (x + y) % 256 : 255));
    return SkImage::MakeFromQImage(img);
}

TEST(Codecs, FormatFollowsTheExtension)
{
    const std::pair<const char*, ImageFileFormat> cases[] = {
        {"a.jpg", ImageFileFormat::Jpeg},  {"a.JPEG", ImageFileFormat::Jpeg},   {"dir.png/a.Png", ImageFileFormat::Png},
        {"a.webp", ImageFileFormat::Webp}, {"a.bmp", ImageFileFormat::Unknown}, {"a", ImageFileFormat::Unknown},
        {"", ImageFileFormat::Unknown}};
    for (auto [path, format] : cases)
        EXPECT_EQ(FormatFromExtension(QString::fromUtf8(path)), format) << path;
}

TEST(Codecs, RoundTripsEveryWrittenFormat)
{
    const ISkImage image = Gradient(37, 21, false);
    for (ImageFileFormat format : {ImageFileFormat::Png, ImageFileFormat::Jpeg, ImageFileFormat::Webp}) {
        QByteArray data;
        ASSERT_TRUE(EncodeImage(image, format, 80, data));
        const ISkImage back = DecodeImageData(data);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->width(), 37);
        EXPECT_EQ(back->height(), 21);
        EXPECT_TRUE(back->isOpaque());
    }
}

TEST(Codecs, PngIsLosslessForTranslucentPictures)
{
    const ISkImage image = Gradient(64, 16, true);
    QByteArray data;
    ASSERT_TRUE(EncodeImage(image, ImageFileFormat::Png, 80, data));
    const ISkImage back = DecodeImageData(data);
    ASSERT_NE(back, nullptr);
    std::vector<uint32_t> a(64 * 16), b(64 * 16);
    image->readPixels(a.data(), 64 * 4, 0, 0, 64, 16, SkAlphaType::Unpremul);
    back->readPixels(b.data(), 64 * 4, 0, 0, 64, 16, SkAlphaType::Unpremul);
    // Premultiplied storage loses colour precision under low alpha; compare premultiplied.
    image->readPixels(a.data(), 64 * 4);
    back->readPixels(b.data(), 64 * 4);
    EXPECT_EQ(a, b);
}

QByteArray RleBmpWithSkippedPixels();

TEST(Codecs, BrokenFilesDecodeToNothing)
{
    QTemporaryDir dir;
    QByteArray jpeg;
    ASSERT_TRUE(EncodeImage(Gradient(64, 64, false), ImageFileFormat::Jpeg, 80, jpeg));
    QByteArray bmpWithoutPixels = RleBmpWithSkippedPixels();
    bmpWithoutPixels[11] = 1; // the pixel data would begin at byte 256 and more
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty.jpg", QByteArray()},
        {"text.png", QByteArray("this is not a picture")},
        {"truncated.jpg", jpeg.left(20)},
        // The MNG reader reports success and gives no picture.
        {"empty.mng", QByteArray::fromHex("8a4d4e470d0a1a0a00000000000000003e5f6914")},
        {"no pixel data.bmp", bmpWithoutPixels},
    };
    for (const auto& [name, bytes] : cases) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        EXPECT_EQ(DecodeImageFile(path), nullptr) << name;
        EXPECT_EQ(DecodeImageFileWithin(path, 64), nullptr) << name;
        EXPECT_EQ(DecodeImageData(bytes), nullptr) << name;
        EXPECT_EQ(DecodeImageDataWithin(bytes, 64), nullptr) << name;
    }
    EXPECT_EQ(DecodeImageFile(dir.filePath(QStringLiteral("missing.png"))), nullptr);
}

// A JPEG of the picture as a camera writes it: JFIF header, then an Exif
// segment whose only entry is the orientation tag, a 16-bit number (type 3)
// or a 32-bit one (type 4), in either byte order.
QByteArray JpegWithOrientation(const QImage& picture, uint16_t orientation, uint16_t type = 3, bool bigEndian = false)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(picture));
    auto number = [&](uint32_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char(v >> (8 * (bigEndian ? bytes - 1 - i : i)) & 0xFF);
        return out;
    };
    // A 16-bit value sits in the first two bytes of the entry's value field.
    const QByteArray value = type == 3 ? number(orientation, 2) + QByteArray(2, '\0') : number(orientation, 4);
    const QByteArray tiff = QByteArray(bigEndian ? "MM" : "II") + number(42, 2) + number(8, 4) + number(1, 2) +
                            number(0x0112, 2) + number(type, 2) + number(1, 4) + value + number(0, 4);
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    return jpeg.left(2) + QByteArray::fromHex("ffe1") + char((exif.size() + 2) >> 8) + char((exif.size() + 2) & 0xFF) +
           exif + jpeg.mid(2);
}

// Left half red, right half blue.
QImage RedBlue(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    return img;
}

bool IsRed(uint32_t premul) { return (premul >> 16 & 0xFF) > 200 && (premul & 0xFF) < 60; }

TEST(Codecs, PicturesComeOutUprightWhateverTheirOrientationTag)
{
    struct Case {
        uint16_t tag;
        int w, h;
        // Where the picture's left half ends up.
        int redX, redY;
        uint16_t type = 3; // 16-bit; 4: 32-bit, as some cameras and tools write it
        bool bigEndian = false;
    };
    const Case cases[] = {
        {1, 16, 8, 2, 4},                                // as stored
        {3, 16, 8, 13, 4},                               // turned half round
        {6, 8, 16, 4, 2},                                // turned a quarter clockwise: the left edge on top
        {8, 8, 16, 4, 13},                               // a quarter anticlockwise: the left edge at the bottom
        {2, 16, 8, 13, 4},                               // mirrored
        {3, 16, 8, 13, 4, 3, true},                      // big-endian
        {6, 8, 16, 4, 2, 4},                             // 32-bit values
        {8, 8, 16, 4, 13, 4, true}, {5, 8, 16, 4, 2, 4}, // mirrored and turned: the left edge on top
        {7, 8, 16, 4, 13, 4},                            // the left edge at the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << c.tag << " type " << c.type << (c.bigEndian ? " MM" : " II"));
        const ISkImage image = DecodeImageData(JpegWithOrientation(RedBlue(16, 8), c.tag, c.type, c.bigEndian));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), c.w);
        EXPECT_EQ(image->height(), c.h);
        SkPixmap pm;
        ASSERT_TRUE(image->peekPixels(pm));
        EXPECT_TRUE(IsRed(pm.at(c.redX, c.redY)));
        EXPECT_FALSE(IsRed(pm.at(c.w - 1 - c.redX, c.h - 1 - c.redY)));

        // What is written again carries no tag that would turn it a second time.
        QByteArray saved;
        ASSERT_TRUE(EncodeImage(image, ImageFileFormat::Jpeg, 80, saved));
        QBuffer buffer(&saved);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(QImageReader(&buffer).transformation(), QImageIOHandler::TransformationNone);
    }
    const ISkImage portrait = DecodeImageData(JpegWithOrientation(RedBlue(400, 225), 6));
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->width(), 225);
    EXPECT_EQ(portrait->height(), 400);
}

TEST(Codecs, PicturesWithAColourProfileComeOutInSRGB)
{
    const QRgb stored = qRgb(180, 100, 60);
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(stored);
    img.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buffer, "png"));

    const QRgb expected =
        QColorSpace(QColorSpace::DisplayP3).transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(stored);
    ASSERT_GT(std::abs(qRed(expected) - qRed(stored)), 3) << "the profile changes the colour visibly";
    const ISkImage image = DecodeImageData(png);
    ASSERT_NE(image, nullptr);
    SkPixmap pm;
    ASSERT_TRUE(image->peekPixels(pm));
    const uint32_t got = pm.at(1, 1);
    EXPECT_NEAR(int(got >> 16 & 0xFF), qRed(expected), 1);
    EXPECT_NEAR(int(got >> 8 & 0xFF), qGreen(expected), 1);
    EXPECT_NEAR(int(got & 0xFF), qBlue(expected), 1);
}

TEST(Codecs, ATruncatedJpegDecodesButIsNotedAsDamaged)
{
    QImage img(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            img.setPixel(x, y, qRgb(x * 4, y * 4, (x * y) & 0xFF));
    QByteArray jpeg;
    ASSERT_TRUE(EncodeImage(SkImage::MakeFromQImage(img), ImageFileFormat::Jpeg, 90, jpeg));

    struct Case {
        const char* name;
        QByteArray data;
        bool damaged;
    };
    const Case cases[] = {
        {"whole", jpeg, false},
        {"with a trailer after its end", jpeg + QByteArray(300, 'T'), false},
        {"cut in its picture data", jpeg.left(jpeg.size() * 2 / 3), true},
        {"without its end marker", jpeg.left(jpeg.size() - 2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDecodeNotes notes;
        const ISkImage image = DecodeImageData(c.data, &notes);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), 64);
        EXPECT_EQ(notes.Damaged, c.damaged);
        EXPECT_EQ(IsTruncatedJpeg(c.data), c.damaged);
    }
    EXPECT_FALSE(IsTruncatedJpeg("not a picture"));
}

// The comments, Exif and colour profile segments a JPEG's decoder keeps in
// memory cost it time growing with the square of their number, wherever they
// stand. One more than kMostKeptJpegSegments, before the frame, between the
// frame and the scans, between a progressive picture's scans, after the last
// or spread over the file, has every decoder refuse the JPEG as damaged; as
// many as that is read.
TEST(Codecs, AJpegKeepingMoreSegmentsThanAnyRealFileIsRefusedWhereverTheyStand)
{
    const QByteArray jpeg = test::JpegWithScans(0);
    const qsizetype frame = jpeg.indexOf(QByteArray::fromHex("ffc2"));
    const qsizetype secondScan =
        jpeg.indexOf(QByteArray::fromHex("ffda"), jpeg.indexOf(QByteArray::fromHex("ffda")) + 2);
    ASSERT_GT(frame, 0);
    ASSERT_GT(secondScan, 0) << "a progressive picture is written in several scans";
    const qsizetype afterFrame = frame + 2 + (uint8_t(jpeg[frame + 2]) << 8 | uint8_t(jpeg[frame + 3]));
    const qsizetype end = jpeg.size() - 2;
    QTemporaryDir dir;
    for (const int marker : {0xFE, 0xE1, 0xE2}) {
        const QByteArray segment = QByteArray::fromHex("ff") + char(marker) + QByteArray::fromHex("0002");
        const auto with = [&](std::initializer_list<std::pair<qsizetype, int>> places) {
            QByteArray bytes = jpeg;
            for (auto it = std::rbegin(places); it != std::rend(places); ++it)
                bytes.insert(it->first, segment.repeated(it->second));
            return bytes;
        };
        const int most = kMostKeptJpegSegments, half = most / 2;
        const struct {
            const char* where;
            QByteArray within, beyond;
        } cases[] = {
            {"before the frame", with({{frame, most}}), with({{frame, most + 1}})},
            {"after the frame", with({{afterFrame, most}}), with({{afterFrame, most + 1}})},
            {"between the scans", with({{secondScan, most}}), with({{secondScan, most + 1}})},
            {"after the last scan", with({{end, most}}), with({{end, most + 1}})},
            {"spread", with({{2, half}, {secondScan, most - half}}), with({{2, half}, {end, most - half + 1}})},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "marker " << std::hex << marker << " " << c.where);
            EXPECT_TRUE(test::IsRedOverBlue(DecodeImageData(c.within)));
            EXPECT_TRUE(test::IsRedOverBlue(DecodeImageDataWithin(c.within, 16)));
            const QString path = test::WritePictureFiles(dir.path(), {{"beyond.jpg", c.beyond}}).constFirst();
            EXPECT_EQ(DecodeImageData(c.beyond), nullptr);
            EXPECT_EQ(DecodeImageFile(path), nullptr);
            EXPECT_EQ(DecodeImageDataWithin(c.beyond, 16), nullptr);
            EXPECT_EQ(DecodeImageFileWithin(path, 16), nullptr);
        }
    }
}

// Each scan costs the JPEG library a pass over the picture, however few
// bytes it takes: a JPEG of more than kMostJpegScans is refused as damaged by
// every decoder, and one of as many is read.
TEST(Codecs, AJpegOfMoreScansThanAnyRealFileIsRefused)
{
    EXPECT_TRUE(test::IsRedOverBlue(DecodeImageData(test::JpegWithScans(kMostJpegScans))));
    EXPECT_TRUE(test::IsRedOverBlue(DecodeImageDataWithin(test::JpegWithScans(kMostJpegScans), 16)));
    QTemporaryDir dir;
    const QByteArray beyond = test::JpegWithScans(kMostJpegScans + 1);
    const QString path = test::WritePictureFiles(dir.path(), {{"beyond.jpg", beyond}}).constFirst();
    EXPECT_EQ(DecodeImageData(beyond), nullptr);
    EXPECT_EQ(DecodeImageFile(path), nullptr);
    EXPECT_EQ(DecodeImageDataWithin(beyond, 16), nullptr);
    EXPECT_EQ(DecodeImageFileWithin(path, 16), nullptr);
}

// A 16 x 16 GIF, red above blue, as an image editor writes it.
const QByteArray kRedOverBlueGif = QByteArray::fromHex("47494638396110001000f00000ff00000000ff21f90400000000002c0000000"
                                                       "010001000000214848fa9cbed0fa39c2cd88bb3debcfb0f86e2c815003b");

TEST(Codecs, ACutGifIsNotedAsDamagedAndItsMissingPartStaysOpaque)
{
    const struct {
        const char* name;
        QByteArray data;
        bool damaged;
    } cases[] = {{"whole", kRedOverBlueGif, false}, {"cut in its picture data", kRedOverBlueGif.left(53), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDecodeNotes notes;
        const ISkImage image = DecodeImageData(c.data, &notes);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(notes.Damaged, c.damaged);
        EXPECT_EQ(IsTruncatedGif(c.data), c.damaged);
        SkPixmap pm;
        ASSERT_TRUE(image->peekPixels(pm));
        EXPECT_EQ(pm.at(5, 2), 0xFFFF0000u);
        // The flag and the pixels agree: nothing translucent in an opaque picture.
        EXPECT_EQ(image->isOpaque(), !HasTranslucentPixel(pm));
        EXPECT_EQ(pm.at(5, 14) >> 24, 0xFFu);
    }
}

// Chunks of a PNG: length, type, data, and a check value the decoder is not
// asked to verify for ancillary chunks it skips.
QByteArray PngChunk(const char* type, const QByteArray& data, quint32 declaredLength)
{
    QByteArray chunk;
    for (int shift : {24, 16, 8, 0})
        chunk += char((declaredLength >> shift) & 0xFF);
    return chunk + type + data + QByteArray(4, '\0');
}

// A decode held to a number of pixels sets no more aside than they take,
// whatever the header says: a GIF's frame on a screen of 0 x 0 is what its
// reader allocates, a PNG's header what its decoder does. Both are 1000 x
// 1000 pixels.
TEST(Codecs, ADecodeHeldToANumberOfPixelsTakesNoMore)
{
    const QByteArray gif = test::GifWithFrame(0, 0, 0, 0, 1000, 1000);
    QImage flat(1000, 1000, QImage::Format_RGB32);
    flat.fill(qRgb(20, 90, 160));
    QTemporaryDir dir;
    const std::vector<test::TPictureFile> files = {{"frame.gif", gif}, {"flat.png", test::EncodedWithQt(flat, "png")}};
    const QStringList paths = test::WritePictureFiles(dir.path(), files);
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        const QString& path = paths[qsizetype(i)];
        for (const ISkImage& whole : {DecodeImageData(files[i].bytes, nullptr, 1000 * 1000),
                                      DecodeImageFile(path, nullptr, 1000 * 1000), DecodeImageFile(path)}) {
            ASSERT_TRUE(whole);
            EXPECT_EQ(whole->width(), 1000);
            EXPECT_EQ(whole->height(), 1000);
        }
        EXPECT_THROW(DecodeImageData(files[i].bytes, nullptr, 1000 * 1000 - 1), std::bad_alloc);
        EXPECT_THROW(DecodeImageFile(path, nullptr, 100 * 100), std::bad_alloc);
    }
}

// A text chunk that claims 1.9 GB in a file of a few hundred bytes must not
// have the decoder set that much memory aside: the picture before it is kept
// and noted as damaged; a file with no picture data before the liar fails.
TEST(Codecs, APngChunkClaimingMoreThanTheFileHoldsIsCutOff)
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setText(QStringLiteral("Comment"), QStringLiteral("an honest text chunk"));
        ASSERT_TRUE(writer.write(img));
    }
    const qsizetype iend = png.size() - 12;
    const QByteArray liar = PngChunk("tEXt", QByteArray("Comment\0 a few bytes", 20), 0x71C71C71u);
    const struct {
        const char* name;
        QByteArray data;
        bool decodes, damaged;
    } cases[] = {
        {"honest", png, true, false},
        {"lying after the picture data", png.left(iend) + liar, true, true},
        {"lying before the picture data", png.left(33) + liar, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDecodeNotes notes;
        const ISkImage image = DecodeImageData(c.data, &notes);
        EXPECT_EQ(image != nullptr, c.decodes);
        EXPECT_EQ(notes.Damaged, c.damaged);
        if (image) {
            SkPixmap pm;
            ASSERT_TRUE(image->peekPixels(pm));
            EXPECT_EQ(pm.at(3, 3), 0xFF0AC81Eu);
        }
        EXPECT_EQ(DecodeImageDataWithin(c.data, 64) != nullptr, c.decodes);
    }
}

// Every pixel's colour within its alpha (valid premultiplied data), and the
// opaque flag set only on a picture whose every pixel is opaque.
void ExpectSoundPixels(const ISkImage& image)
{
    SkPixmap pm;
    ASSERT_TRUE(image->peekPixels(pm));
    int bad = 0;
    for (int y = 0; y < pm.height; ++y)
        for (int x = 0; x < pm.width; ++x) {
            const uint32_t p = pm.at(x, y), a = p >> 24;
            bad += (p >> 16 & 0xFF) > a || (p >> 8 & 0xFF) > a || (p & 0xFF) > a;
        }
    EXPECT_EQ(bad, 0) << "pixels whose colour exceeds their alpha";
    if (image->isOpaque()) {
        EXPECT_FALSE(HasTranslucentPixel(pm)) << "flagged opaque with translucent pixels";
    }
}

// A little-endian TIFF of one uncompressed strip of RGBA samples with
// associated alpha (8 or 16 bits each), optionally with an ICC profile.
QByteArray AssociatedAlphaTiff(int w, int h, int bits, const std::array<uint16_t, 4>& rgba, const QByteArray& icc)
{
    QByteArray pixels;
    for (int i = 0; i < w * h; ++i)
        for (uint16_t v : rgba) {
            pixels += char(v & 0xFF);
            if (bits == 16)
                pixels += char(v >> 8);
        }
    QByteArray out("II*\0", 4);
    auto u16 = [](QByteArray& b, uint32_t v) { b += char(v & 0xFF), b += char(v >> 8 & 0xFF); };
    auto u32 = [&](QByteArray& b, uint32_t v) { u16(b, v & 0xFFFF), u16(b, v >> 16); };
    const int entries = icc.isEmpty() ? 11 : 12;
    const uint32_t ifd = 8, bitsAt = ifd + 2 + entries * 12 + 4, iccAt = bitsAt + 8, pixelsAt = iccAt + icc.size();
    u32(out, ifd);
    u16(out, entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(out, tag), u16(out, type), u32(out, count), u32(out, value);
    };
    enum { kShort = 3, kLong = 4, kUndefined = 7 };
    entry(256, kShort, 1, w);
    entry(257, kShort, 1, h);
    entry(258, kShort, 4, bitsAt);
    entry(259, kShort, 1, 1);       // no compression
    entry(262, kShort, 1, 2);       // RGB
    entry(273, kLong, 1, pixelsAt); // the strip
    entry(277, kShort, 1, 4);       // samples per pixel
    entry(278, kShort, 1, h);       // rows per strip
    entry(279, kLong, 1, pixels.size());
    entry(284, kShort, 1, 1); // chunky
    entry(338, kShort, 1, 1); // the extra sample is associated alpha
    if (!icc.isEmpty())
        entry(34675, kUndefined, icc.size(), iccAt);
    u32(out, 0);
    for (int i = 0; i < 4; ++i)
        u16(out, bits);
    return out + icc + pixels;
}

// A file's associated alpha is taken as written: colour above its alpha is
// no valid premultiplied pixel. Handed to the colour transform of an embedded
// profile, such 16-bit pixels read far outside its tables and killed the
// program; each colour is held to its alpha.
TEST(Codecs, AssociatedAlphaBelowItsColourComesOutValid)
{
    const QByteArray p3 = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    ASSERT_FALSE(p3.isEmpty());
    const struct {
        const char* name;
        int bits;
        std::array<uint16_t, 4> rgba;
        QByteArray icc;
    } cases[] = {
        {"16 bits with a profile", 16, {65535, 65535, 65535, 1}, p3},
        {"16 bits", 16, {65535, 40000, 65535, 300}, {}},
        {"8 bits with a profile", 8, {255, 255, 255, 1}, p3},
        {"8 bits", 8, {200, 90, 255, 30}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray tiff = AssociatedAlphaTiff(24, 16, c.bits, c.rgba, c.icc);
        for (const ISkImage& image : {DecodeImageData(tiff), DecodeImageDataWithin(tiff, 64)}) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width(), 24);
            EXPECT_EQ(image->height(), 16);
            EXPECT_FALSE(image->isOpaque());
            ExpectSoundPixels(image);
        }
    }
}

// A little-endian TIFF of one uncompressed strip (one a plane when the
// samples lie in planes), each sample of the given bits and sample format (1
// unsigned, 2 signed, 3 floating point); the last sample is of the given
// extra meaning when that is not 0.
struct TTiffLayout {
    int perPixel, bits, sampleFormat, extra;
    int photometric; // 1 grey, 2 RGB, 5 CMYK
    bool planar;
};

QByteArray SampleTiff(int w, int h, const TTiffLayout& l, const QByteArray& pixels)
{
    const int perPixel = l.perPixel, bits = l.bits, sampleFormat = l.sampleFormat, extra = l.extra;
    const int strips = l.planar ? perPixel : 1;
    QByteArray out("II*\0", 4);
    auto u16 = [](QByteArray& b, uint32_t v) { b += char(v & 0xFF), b += char(v >> 8 & 0xFF); };
    auto u32 = [&](QByteArray& b, uint32_t v) { u16(b, v & 0xFFFF), u16(b, v >> 16); };
    const int entries = extra ? 12 : 11;
    const uint32_t ifd = 8, arraysAt = ifd + 2 + entries * 12 + 4, stripsAt = arraysAt + 24, pixelsAt = stripsAt + 48;
    u32(out, ifd);
    u16(out, entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(out, tag), u16(out, type), u32(out, count), u32(out, value);
    };
    // A tag of one value per sample holds it in the entry, or points at an array.
    auto perSample = [&](uint16_t tag, uint32_t value, uint32_t at) {
        entry(tag, 3, perPixel, perPixel == 1 ? value : perPixel == 2 ? value | value << 16 : at);
    };
    entry(256, 3, 1, w);
    entry(257, 3, 1, h);
    perSample(258, bits, arraysAt);
    entry(259, 3, 1, 1); // no compression
    entry(262, 3, 1, l.photometric);
    entry(273, 4, strips, strips == 1 ? pixelsAt : stripsAt);
    entry(277, 3, 1, perPixel);
    entry(278, 3, 1, h);
    entry(279, 4, strips, strips == 1 ? uint32_t(pixels.size()) : stripsAt + 24);
    entry(284, 3, 1, l.planar ? 2 : 1);
    if (extra)
        entry(338, 3, 1, extra);
    perSample(339, sampleFormat, arraysAt + 12);
    u32(out, 0);
    for (uint32_t value : {uint32_t(bits), uint32_t(sampleFormat)})
        for (int i = 0; i < 6; ++i)
            u16(out, i < perPixel ? value : 0);
    const uint32_t plane = uint32_t(pixels.size() / strips);
    for (int i = 0; i < 6; ++i)
        u32(out, pixelsAt + uint32_t(i) * plane);
    for (int i = 0; i < 6; ++i)
        u32(out, plane);
    return out + pixels;
}

// Every sample format a TIFF may have: unsigned and signed integers of 8 and
// 16 bits, each on its whole range (signed samples were read as unsigned, so
// the dark half of a ramp wrapped round to white), and floating point from 0
// to 1, held there beyond it; layouts the reader cannot hand over as written
// are refused rather than read wrong (grey or CMYK with alpha came out
// opaque, 16-bit samples in planes as garbage).
TEST(Codecs, TiffSamplesOfEveryFormatComeOutAsTheFileDefines)
{
    // A ramp over the whole range, one sample value per pixel (grey, or the
    // same in every colour); an alpha sample, when there is one, is opaque.
    const std::vector<double> ramp = {0, 0.1, 0.25, 0.4999, 0.5, 0.6, 0.75, 0.9, 1};
    struct Case {
        const char* name;
        TTiffLayout layout;
        bool decodes;
    };
    const Case cases[] = {
        {"unsigned 8-bit grey", {1, 8, 1, 0, 1, false}, true},
        {"signed 8-bit grey", {1, 8, 2, 0, 1, false}, true},
        {"unsigned 16-bit grey", {1, 16, 1, 0, 1, false}, true},
        {"signed 16-bit grey", {1, 16, 2, 0, 1, false}, true},
        {"signed 8-bit RGB", {3, 8, 2, 0, 2, false}, true},
        {"signed 16-bit RGB", {3, 16, 2, 0, 2, false}, true},
        {"signed 16-bit RGBA", {4, 16, 2, 2, 2, false}, true},
        {"16-bit floating-point RGB", {3, 16, 3, 0, 2, false}, true},
        {"32-bit floating-point RGB", {3, 32, 3, 0, 2, false}, true},
        {"32-bit floating-point RGBA", {4, 32, 3, 2, 2, false}, true},
        {"8-bit RGBA in planes", {4, 8, 1, 2, 2, true}, true},
        {"signed 8-bit RGBA", {4, 8, 2, 2, 2, false}, false},
        {"signed 32-bit grey", {1, 32, 2, 0, 1, false}, false},
        {"32-bit floating-point grey", {1, 32, 3, 0, 1, false}, false},
        {"8-bit grey with alpha", {2, 8, 1, 2, 1, false}, false},
        {"16-bit grey with alpha", {2, 16, 1, 2, 1, false}, false},
        {"8-bit CMYK with alpha", {5, 8, 1, 2, 5, false}, false},
        {"16-bit RGB in planes", {3, 16, 1, 0, 2, true}, false},
        {"16-bit RGBA in planes", {4, 16, 1, 2, 2, true}, false},
        {"16-bit RGBA in planes, associated alpha", {4, 16, 1, 1, 2, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTiffLayout& l = c.layout;
        std::vector<QByteArray> planes(size_t(l.perPixel));
        QByteArray pixels;
        std::vector<uint32_t> expected;
        for (double level : ramp) {
            // The sample for this level of the format's range, and its 8-bit value.
            QByteArray sample;
            if (l.sampleFormat == 3) {
                const double f = level * 1.5 - 0.25; // below 0 and above 1 at the ends
                if (l.bits == 16) {
                    const qfloat16 half{float(f)};
                    sample = QByteArray(reinterpret_cast<const char*>(&half), 2);
                } else {
                    const auto single = float(f);
                    sample = QByteArray(reinterpret_cast<const char*>(&single), 4);
                }
                expected.push_back(uint32_t(std::lround(std::clamp(f, 0.0, 1.0) * 255)));
            } else {
                const int64_t most = (int64_t(1) << l.bits) - 1;
                const auto stored = int64_t(std::llround(level * double(most)));
                // A signed sample is written as the value less half the range.
                const int64_t written = l.sampleFormat == 2 ? stored - (most + 1) / 2 : stored;
                for (int i = 0; i < l.bits / 8; ++i)
                    sample += char(uint64_t(written) >> (8 * i) & 0xFF);
                expected.push_back(uint32_t((stored * 255 + most / 2) / most));
            }
            QByteArray opaque;
            if (l.sampleFormat == 3)
                opaque = l.bits == 16 ? QByteArray::fromHex("003c") : QByteArray::fromHex("0000803f");
            else
                opaque = QByteArray::fromHex(l.sampleFormat == 2 ? "ff7fff7f" : "ffffffff").left(l.bits / 8);
            for (int s = 0; s < l.perPixel; ++s) {
                const QByteArray& value = l.extra && s == l.perPixel - 1 ? opaque : sample;
                pixels += value;
                planes[size_t(s)] += value;
            }
        }
        if (l.planar)
            pixels = std::accumulate(planes.begin(), planes.end(), QByteArray());
        const int w = int(ramp.size());
        const QByteArray tiff = SampleTiff(w, 1, l, pixels);
        for (const ISkImage& image : {DecodeImageData(tiff), DecodeImageDataWithin(tiff, 64)}) {
            ASSERT_EQ(image != nullptr, c.decodes);
            if (!image)
                continue;
            ASSERT_EQ(image->width(), w);
            SkPixmap pm;
            ASSERT_TRUE(image->peekPixels(pm));
            for (int x = 0; x < w; ++x) {
                const uint32_t p = pm.at(x, 0), v = expected[size_t(x)];
                EXPECT_EQ(p >> 24, 0xFFu) << x;
                // 16 bits and more are reduced to 8 by the reader, off by one at exact halves.
                for (int shift : {16, 8, 0})
                    EXPECT_NEAR(int(p >> shift & 0xFF), int(v), l.bits > 8 ? 1 : 0) << "pixel " << x;
            }
        }
    }
}

// A palette BMP (1, 4 or 8 bits an index, rows bottom up) of the given
// palette entries (straight RGB) and indices.
QByteArray PaletteBmp(int w, int h, int bits, const std::vector<QRgb>& palette, const std::vector<int>& indices)
{
    auto le = [](uint32_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char(v >> (8 * i) & 0xFF);
        return out;
    };
    QByteArray colours;
    for (QRgb c : palette)
        colours += le(c & 0xFFFFFFu, 4);
    QByteArray rows;
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(((w * bits + 31) / 32) * 4, '\0');
        for (int x = 0; x < w; ++x) {
            const int bit = x * bits;
            row[bit / 8] = char(uint8_t(row[bit / 8]) | indices[size_t(y * w + x)] << (8 - bits - bit % 8));
        }
        rows += row;
    }
    const uint32_t at = 14 + 40 + uint32_t(colours.size());
    return "BM" + le(at + uint32_t(rows.size()), 4) + le(0, 4) + le(at, 4) + le(40, 4) + le(w, 4) + le(h, 4) +
           le(1, 2) + le(bits, 2) + le(0, 4) + le(uint32_t(rows.size()), 4) + le(2835, 4) + le(2835, 4) +
           le(uint32_t(palette.size()), 4) + le(0, 4) + colours + rows;
}

// A GIF of frames of 2-bit indices into one 4-colour table. Its codes never
// grow past 3 bits: a clear code before every second index.
QByteArray FramesGif(int w, int h, const std::array<QRgb, 4>& palette, const std::vector<std::vector<int>>& frames)
{
    QByteArray gif("GIF89a");
    gif += char(w & 0xFF), gif += char(w >> 8), gif += char(h & 0xFF), gif += char(h >> 8);
    gif += char(0xF1), gif += '\0', gif += '\0'; // a global table of 4 colours
    for (QRgb c : palette)
        gif += char(qRed(c)), gif += char(qGreen(c)), gif += char(qBlue(c));
    gif += QByteArray::fromHex("21ff0b4e45545343415045322e300301000000"); // loop forever
    for (const std::vector<int>& indices : frames) {
        gif += QByteArray::fromHex("21f904000a000000"); // 100 ms, nothing transparent
        gif += ',';
        gif += QByteArray(4, '\0');
        gif += char(w & 0xFF), gif += char(w >> 8), gif += char(h & 0xFF), gif += char(h >> 8), gif += '\0';
        std::vector<int> codes;
        for (size_t i = 0; i < indices.size(); ++i) {
            if (i % 2 == 0)
                codes.push_back(4); // clear
            codes.push_back(indices[i]);
        }
        codes.push_back(5); // end
        QByteArray packed;
        uint32_t bits = 0;
        int count = 0;
        for (int code : codes) {
            bits |= uint32_t(code) << count;
            count += 3;
            while (count >= 8) {
                packed += char(bits & 0xFF);
                bits >>= 8;
                count -= 8;
            }
        }
        if (count)
            packed += char(bits);
        gif += char(2); // the smallest code size
        for (qsizetype at = 0; at < packed.size(); at += 255) {
            const QByteArray block = packed.mid(at, 255);
            gif += char(block.size()) + block;
        }
        gif += '\0';
    }
    return gif + ';';
}

// The pixels of layouts the other readers read, against what each file
// holds: palette and grey BMPs of 1, 4 and 8 bits, the first frame of an
// animated GIF, and a lossless WebP with alpha.
TEST(Codecs, OtherReadersDecodeThePixelsTheFileHolds)
{
    const int w = 13, h = 5;
    uint32_t state = 7;
    auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 8; };
    struct Case {
        const char* name;
        QByteArray data;
        std::vector<uint32_t> expected; // premultiplied
        int tolerance;
    };
    std::vector<Case> cases;
    for (int bits : {1, 4, 8})
        for (bool grey : {false, true}) {
            std::vector<QRgb> palette(size_t(1) << bits);
            for (size_t i = 0; i < palette.size(); ++i) {
                const uint32_t v = grey ? uint32_t(i * 255 / (palette.size() - 1)) : 0;
                palette[i] = grey ? qRgb(int(v), int(v), int(v)) : qRgb(next() & 0xFF, next() & 0xFF, next() & 0xFF);
            }
            std::vector<int> indices;
            std::vector<uint32_t> expected;
            for (int i = 0; i < w * h; ++i) {
                indices.push_back(int(next() % palette.size()));
                expected.push_back(0xFF000000u | palette[size_t(indices.back())]);
            }
            cases.push_back({grey ? "grey BMP" : "palette BMP", PaletteBmp(w, h, bits, palette, indices), expected, 0});
        }
    {
        const std::array<QRgb, 4> palette = {qRgb(0, 0, 0), qRgb(230, 40, 30), qRgb(30, 60, 220), qRgb(40, 200, 60)};
        std::vector<int> first, second;
        std::vector<uint32_t> expected;
        for (int i = 0; i < w * h; ++i) {
            first.push_back(int(next() % 4));
            second.push_back((first.back() + 1) % 4);
            expected.push_back(0xFF000000u | palette[size_t(first.back())]);
        }
        cases.push_back({"animated GIF, first frame", FramesGif(w, h, palette, {first, second}), expected, 0});
    }
    {
        QImage picture(w, h, QImage::Format_ARGB32);
        std::vector<uint32_t> expected;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb c = qRgba(next() & 0xFF, next() & 0xFF, next() & 0xFF, (x * 40 + y * 11) & 0xFF);
                picture.setPixel(x, y, c);
                auto mul = [a = uint32_t(qAlpha(c))](int v) { return (uint32_t(v) * a + 127) / 255; };
                expected.push_back(uint32_t(qAlpha(c)) << 24 | mul(qRed(c)) << 16 | mul(qGreen(c)) << 8 |
                                   mul(qBlue(c)));
            }
        QByteArray webp;
        QBuffer buffer(&webp);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "webp");
        writer.setQuality(100); // lossless
        ASSERT_TRUE(writer.write(picture));
        // Premultiplied by the conversion of Qt's straight pixels: rounded either way at halves.
        cases.push_back({"lossless WebP with alpha", webp, expected, 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ISkImage image = DecodeImageData(c.data);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->width(), w);
        ASSERT_EQ(image->height(), h);
        SkPixmap pm;
        ASSERT_TRUE(image->peekPixels(pm));
        for (int i = 0; i < w * h; ++i)
            for (int shift : {24, 16, 8, 0})
                ASSERT_NEAR(int(pm.at(i % w, i / w) >> shift & 0xFF), int(c.expected[size_t(i)] >> shift & 0xFF),
                            c.tolerance)
                    << "pixel " << i % w << ", " << i / w;
    }
}

// An 8-bit run-length BMP of 4 x 4 pixels, blue from a two-colour palette: a
// delta escape and an early end of line skip (2, 2), (3, 2) and (0..2, 1).
QByteArray RleBmpWithSkippedPixels()
{
    const QByteArray rle = QByteArray::fromHex("0401"
                                               "0000"
                                               "0201"
                                               "00020101"
                                               "0101"
                                               "0000"
                                               "0401"
                                               "0001");
    QByteArray out;
    auto u16 = [&](uint32_t v) { out += char(v & 0xFF), out += char(v >> 8 & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const uint32_t dataAt = 14 + 40 + 2 * 4;
    out += "BM";
    u32(dataAt + rle.size());
    u32(0);
    u32(dataAt);
    u32(40); // the info header
    u32(4);
    u32(4);
    u16(1);
    u16(8);
    u32(1); // run-length encoded, 8 bits
    u32(rle.size());
    u32(2835), u32(2835), u32(2), u32(0);
    out += QByteArray::fromHex("0000ff00"
                               "ff000000"); // red, blue
    return out + rle;
}

TEST(Codecs, APictureIsFlaggedOpaqueOnlyWhenEveryPixelIs)
{
    const QImage gray = [] {
        QImage img(8, 8, QImage::Format_Grayscale8);
        img.fill(77);
        return img;
    }();
    QByteArray grayPng;
    {
        QBuffer buffer(&grayPng);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(gray.save(&buffer, "png"));
    }
    const struct {
        const char* name;
        QByteArray data;
        bool opaque;
    } cases[] = {
        {"run-length BMP with skipped pixels", RleBmpWithSkippedPixels(), false},
        {"grey PNG", grayPng, true},
        {"GIF", kRedOverBlueGif, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ISkImage image = DecodeImageData(c.data);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->isOpaque(), c.opaque);
        ExpectSoundPixels(image);
    }
}

// The pixels a run-length BMP skips are transparent, not whatever the
// memory held before, so every read gives the same picture.
TEST(Codecs, PixelsARunLengthBmpSkipsAreTransparent)
{
    const QByteArray bmp = RleBmpWithSkippedPixels();
    for (int read = 0; read < 3; ++read) {
        for (const ISkImage& image : {DecodeImageData(bmp), DecodeImageDataWithin(bmp, 8)}) {
            ASSERT_NE(image, nullptr);
            SkPixmap pm;
            ASSERT_TRUE(image->peekPixels(pm));
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const bool skipped = (y == 2 && x >= 2) || (y == 1 && x <= 2);
                    EXPECT_EQ(pm.at(x, y), skipped ? 0u : 0xFF0000FFu) << x << "," << y;
                }
        }
        // Leftover memory of earlier pictures is what the skipped pixels showed.
        std::vector<ISkImage> noise;
        for (int i = 0; i < 8; ++i)
            noise.push_back(Gradient(4, 4, i % 2 == 0));
    }
    // The bounded decoder's tight memory limit, which is the whole process's,
    // ends with its read.
    EXPECT_GE(QImageReader::allocationLimit(), 1024);
}

// A 4-bit run-length BMP of 255 x 6 pixels whose last run is cut short: the
// BMP reader took its last pixel from memory it never wrote.
TEST(Codecs, ACutRunLengthBmpGivesTheSamePictureOnEveryRead)
{
    const QByteArray bmp = QByteArray::fromHex(
        "424d66000000000046000000000028000000ff00000006000000010004000200000020000000130bfa00130b0000040000000000"
        "0000000000001e28e600dc3c1e003cc828000812000004230400000008300000000812383123000004210400002f000000010062"
        "3000051cecfa0013000008130001");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.bmp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bmp) == bmp.size());
    file.close();
    const ISkImage first = DecodeImageData(bmp);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 255);
    for (int read = 0; read < 6; ++read) {
        SCOPED_TRACE(read);
        for (const ISkImage& again : {DecodeImageData(bmp), DecodeImageFile(path), DecodeImageDataWithin(bmp, 256),
                                      DecodeImageFileWithin(path, 256)}) {
            ASSERT_TRUE(again);
            EXPECT_TRUE(again->qimage() == first->qimage());
        }
    }
}

// Pictures are read in the formats the program names, told by their own
// first bytes: never by their name, and never by a reader of another format.
// A drawing that names a file (itself, which overflowed the reader's stack,
// or a private picture, which came out as the result), an icon, portable
// bitmaps, an X pixmap or a Targa picture gives no picture, from a file or
// from memory, bounded or not, and no size from its header; nor does a JPEG
// of more metadata segments than any real file, read as damaged.
TEST(Codecs, OnlyPicturesOfTheNamedFormatsAreReadWhateverTheFileIsCalled)
{
    QTemporaryDir dir;
    const std::vector<test::TPictureFile> readable = test::ReadablePictureFiles();
    const QStringList readablePaths = test::WritePictureFiles(dir.path(), readable);
    for (size_t i = 0; i < readable.size(); ++i) {
        SCOPED_TRACE(readable[i].name);
        const QString& path = readablePaths[qsizetype(i)];
        EXPECT_FALSE(PictureFormatOf(readable[i].bytes.left(16)).isEmpty());
        EXPECT_TRUE(test::IsRedOverBlue(DecodeImageFile(path)));
        EXPECT_TRUE(test::IsRedOverBlue(DecodeImageData(readable[i].bytes)));
        EXPECT_TRUE(test::IsRedOverBlue(DecodeImageFileWithin(path, 16)));
        EXPECT_TRUE(test::IsRedOverBlue(DecodeImageDataWithin(readable[i].bytes, 16)));
        EXPECT_EQ(ImageHeaderSize(path), QSize(16, 16));
    }
    // Read by their signature under any name.
    const QString misnamed = dir.filePath(QStringLiteral("picture.svg"));
    ASSERT_TRUE(QFile::copy(readablePaths[1], misnamed));
    EXPECT_TRUE(test::IsRedOverBlue(DecodeImageFile(misnamed)));

    const std::vector<test::TPictureFile> refused = test::RefusedPictureFiles(dir.path());
    const QStringList refusedPaths = test::WritePictureFiles(dir.path(), refused);
    for (size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(refused[i].name);
        const QString& path = refusedPaths[qsizetype(i)];
        QSize tooLarge(1, 1);
        const bool jpeg = refused[i].bytes.startsWith("\xFF\xD8");
        EXPECT_EQ(PictureFormatOf(refused[i].bytes.left(16)), jpeg ? "jpeg" : "");
        EXPECT_EQ(DecodeImageFile(path), nullptr);
        EXPECT_EQ(DecodeImageData(refused[i].bytes), nullptr);
        EXPECT_EQ(DecodeImageFileWithin(path, 64, &tooLarge), nullptr);
        EXPECT_TRUE(tooLarge.isEmpty());
        EXPECT_EQ(DecodeImageDataWithin(refused[i].bytes, 64), nullptr);
        EXPECT_FALSE(ImageHeaderSize(path).isValid());
    }
}

// A BMP whose colours are given by bit masks (BI_BITFIELDS, compression 3,
// or with an alpha mask BI_ALPHABITFIELDS, 6) of 2 x 2 pixels, given top row
// first. A 40-byte header is followed by its masks; the longer ones hold them.
QByteArray MaskedBmp(uint32_t headerSize, uint32_t compression, int bits, const std::array<uint32_t, 4>& masks,
                     const std::array<uint32_t, 4>& pixels, bool topDown)
{
    auto le = [](uint32_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out += char(v >> (8 * i) & 0xFF);
        return out;
    };
    QByteArray maskBytes = le(masks[0], 4) + le(masks[1], 4) + le(masks[2], 4);
    if (headerSize >= 56 || compression == 6)
        maskBytes += le(masks[3], 4);
    QByteArray info = le(headerSize, 4) + le(2, 4) + le(topDown ? uint32_t(-2) : 2u, 4) + le(1, 2) + le(bits, 2) +
                      le(compression, 4) + le(0, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4) + maskBytes;
    if (headerSize > 40)
        info += QByteArray(int(headerSize) - info.size(), '\0');
    QByteArray rows;
    for (int r = 0; r < 2; ++r) {
        const int y = topDown ? r : 1 - r;
        QByteArray row = le(pixels[size_t(2 * y)], bits / 8) + le(pixels[size_t(2 * y + 1)], bits / 8);
        rows += row + QByteArray(-row.size() & 3, '\0');
    }
    const uint32_t offset = 14 + uint32_t(info.size());
    return "BM" + le(offset + uint32_t(rows.size()), 4) + le(0, 4) + le(offset, 4) + info + rows;
}

// Each channel is read by its mask, whatever its width (up to 32 bits), and
// scaled to full brightness: 10-10-10-2 came out black, odd layouts lost
// their green, and an opaque 4-bit alpha came out as 240.
TEST(Codecs, BitMaskBmpsAreReadByTheirMasks)
{
    struct Case {
        const char* layout;
        uint32_t headerSize, compression;
        int bits;
        std::array<uint32_t, 4> masks; // red, green, blue, alpha
        std::array<uint32_t, 4> pixels;
        std::array<uint32_t, 4> expected; // straight ARGB
        bool topDown = false;
    };
    const Case cases[] = {
        {"10-10-10-2, V5 header",
         124,
         3,
         32,
         {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
         {0xFFF00000, 0xC00FFC00, 0xC00003FF, 0xC0000000 | 512u << 20 | 256u << 10},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF804000}},
        {"7-1-8-7",
         40,
         3,
         32,
         {0xFE000000, 0x00FF0000, 0x0000FE00, 0},
         {0xFE000000, 0x00FF0000, 0x0000FE00, 64u << 25 | 128u << 16 | 32u << 9},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF818040}},
        {"3-10-3",
         40,
         3,
         16,
         {0xE000, 0x1FF8, 0x0007, 0},
         {0xE000, 0x1FF8, 0x0007, 3u << 13 | 512u << 3 | 4u},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF6D8092}},
        {"4-4-4-4 opaque, V4 header",
         108,
         3,
         16,
         {0x0F00, 0x00F0, 0x000F, 0xF000},
         {0xFF00, 0xF0F0, 0xF00F, 0xF842},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF884422}},
        {"4-4-4-4 translucent, V3 header",
         56,
         3,
         16,
         {0x0F00, 0x00F0, 0x000F, 0xF000},
         {0x8F00, 0xF0F0, 0x0000, 0xF842},
         {0x88FF0000, 0xFF00FF00, 0x00000000, 0xFF884422}},
        {"4-4-4 and a bit unused",
         40,
         3,
         16,
         {0x0F00, 0x00F0, 0x000F, 0},
         {0x0F00, 0x00F0, 0xF00F, 0x0842},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF884422}},
        {"5-6-5, top row first",
         40,
         3,
         16,
         {0xF800, 0x07E0, 0x001F, 0},
         {0xF800, 0x07E0, 0x001F, 16u << 11 | 32u << 5 | 8u},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848242},
         true},
        {"8-8-8-8 alpha bit fields",
         40,
         6,
         32,
         {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
         {0xFFFF0000, 0xFF00FF00, 0x800000FF, 0xFF123456},
         {0xFFFF0000, 0xFF00FF00, 0x800000FF, 0xFF123456}},
        {"8-8-8 under an alpha mask left zero",
         40,
         6,
         32,
         {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
         {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00123456},
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF123456}},
        {"one mask of 32 bits",
         40,
         3,
         32,
         {0xFFFFFFFF, 0, 0, 0},
         {0xFFFFFFFF, 0, 0x80000000, 0x01010101},
         {0xFFFF0000, 0xFF000000, 0xFF800000, 0xFF010000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const QByteArray bmp = MaskedBmp(c.headerSize, c.compression, c.bits, c.masks, c.pixels, c.topDown);
        for (const ISkImage& image : {DecodeImageData(bmp), DecodeImageDataWithin(bmp, 2)}) {
            ASSERT_NE(image, nullptr);
            ASSERT_EQ(image->width(), 2);
            ASSERT_EQ(image->height(), 2);
            std::array<uint32_t, 4> got{};
            ASSERT_TRUE(image->readPixels(got.data(), 8, 0, 0, 2, 2, SkAlphaType::Unpremul));
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(got[i], c.expected[i])
                    << "pixel " << i << std::hex << ": " << got[i] << ", not " << c.expected[i];
            const bool opaque =
                std::all_of(c.expected.begin(), c.expected.end(), [](uint32_t p) { return p >> 24 == 0xFF; });
            EXPECT_EQ(image->isOpaque(), opaque);
        }
    }

    // Cut short: the rows there are read, the others stay transparent, and the file is noted as damaged.
    const Case& tenBits = cases[0];
    const QByteArray whole = MaskedBmp(tenBits.headerSize, 3, 32, tenBits.masks, tenBits.pixels, false);
    TDecodeNotes notes;
    const ISkImage cut = DecodeImageData(whole.left(whole.size() - 8), &notes);
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(notes.Damaged);
    SkPixmap pm;
    ASSERT_TRUE(cut->peekPixels(pm));
    EXPECT_EQ(pm.at(0, 1), 0xFF0000FFu) << "the bottom row, first in the file";
    EXPECT_EQ(pm.at(0, 0), 0u);
    // A header that claims no pixels gives no picture; one that claims 2^31 - 1
    // pixels each way is too large, told from its header.
    QByteArray empty = whole;
    empty[18] = 0;
    EXPECT_EQ(DecodeImageData(empty), nullptr);
    QByteArray vast = whole;
    vast.replace(18, 8,
                 QByteArray::fromHex("ffffff7f"
                                     "ffffff7f"));
    EXPECT_THROW(DecodeImageData(vast), std::bad_alloc);
    EXPECT_EQ(DecodeImageDataWithin(vast, 64), nullptr);
}

} // namespace
} // namespace pv

namespace pv {
namespace {

// A picture that fits in memory once is decoded where it cannot be held
// twice: its reader's copy, the alpha made opaque and the conversions do not
// ask for a second one. One that does not fit once is out of memory. The
// GIF's 0 x 0 screen hides its size; the reader takes it from the frame.
TEST(Codecs, APictureIsDecodedWhereItFitsInMemoryOnceAndRefusedWhereItDoesNot)
{
    if (!test::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the sanitizer's allocator cannot be held to an address space";
    for (const auto& [screen, side] : {std::pair{0, 8000}, std::pair{8000, 8000}}) {
        SCOPED_TRACE(screen);
        const QByteArray gif = test::GifOfOneFrameCutShort(screen, screen, side, side);
        const int64_t bytes = int64_t(side) * side * 4;
        {
            const test::TAddressSpaceLimit once(bytes * 3 / 2);
            ASSERT_TRUE(once.Set());
            const ISkImage picture = DecodeImageData(gif);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->width(), side);
            EXPECT_TRUE(picture->isOpaque());
        }
        const test::TAddressSpaceLimit none(bytes / 2);
        ASSERT_TRUE(none.Set());
        EXPECT_THROW(DecodeImageData(gif), std::bad_alloc);
    }
}

} // namespace
} // namespace pv
