#include "platform/graphics/PictureBudget.h"

#include "PictureFiles.h"
#include "platform/graphics/ImageHeaderSize.h"
#include "platform/graphics/SkImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <new>

namespace pv {
namespace {

struct TestBudget {
    explicit TestBudget(int64_t pixels) { SetPictureBudgetForTests(pixels); }
    ~TestBudget() { SetPictureBudgetForTests(0); }
    TestBudget(const TestBudget&) = delete;
    TestBudget& operator=(const TestBudget&) = delete;
};

// Encoded bytes tell their size as the same file does, from the header alone;
// bytes that are no picture in the formats read tell none.
TEST(PictureBudget, BytesTellTheSizeTheirFileTells)
{
    QTemporaryDir dir;
    const std::vector<test::TPictureFile> readable = test::ReadablePictureFiles();
    const QStringList paths = test::WritePictureFiles(dir.path(), readable);
    for (size_t i = 0; i < readable.size(); ++i) {
        SCOPED_TRACE(readable[i].name);
        EXPECT_EQ(ImageHeaderSizeOfData(readable[i].bytes), QSize(16, 16));
        EXPECT_EQ(ImageHeaderSize(paths[qsizetype(i)]), QSize(16, 16));
    }
    for (const test::TPictureFile& file : test::RefusedPictureFiles(dir.path()))
        EXPECT_FALSE(ImageHeaderSizeOfData(file.bytes).isValid()) << file.name;
    // A PNG's size from its header chunk, whatever follows it.
    EXPECT_EQ(ImageHeaderSizeOfData(test::PngHeaderOfSize(16000, 9000)), QSize(16000, 9000));
    EXPECT_FALSE(ImageHeaderSizeOfData(test::PngHeaderOfSize(16000, 9000).left(20)).isValid());
}

TEST(PictureBudget, APhotographFitsAndSixteenThousandSquaredDoesNot)
{
    EXPECT_TRUE(PictureFits(QSize(8000, 6000))) << "a 48-megapixel photograph";
    EXPECT_FALSE(PictureFits(QSize(16000, 16000)));
    EXPECT_FALSE(PictureFits(QSize())) << "no size stated: nothing vouches for the picture";
    EXPECT_FALSE(PictureDataFits(test::PngHeaderOfSize(16000, 16000)));
}

// The decoders behind the question refuse before decoding, and take what
// fits with its pixels.
TEST(PictureBudget, TheDecodersRefuseWhatDoesNotFitAndDecodeWhatDoes)
{
    QTemporaryDir dir;
    const std::vector<test::TPictureFile> readable = test::ReadablePictureFiles();
    const QStringList paths = test::WritePictureFiles(dir.path(), readable);
    for (const int64_t budget : {16 * 16 - 1, 16 * 16}) {
        const TestBudget small(budget);
        for (size_t i = 0; i < readable.size(); ++i) {
            SCOPED_TRACE(std::string(readable[i].name) + " within " + std::to_string(budget));
            if (budget < 16 * 16) {
                EXPECT_THROW(DecodePictureData(readable[i].bytes), std::bad_alloc);
                EXPECT_THROW(DecodePictureFile(paths[qsizetype(i)]), std::bad_alloc);
            } else {
                EXPECT_TRUE(test::IsRedOverBlue(DecodePictureData(readable[i].bytes)));
                EXPECT_TRUE(test::IsRedOverBlue(DecodePictureFile(paths[qsizetype(i)])));
            }
        }
    }
}

QByteArray Encoded(const char* format, int quality)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(qRgb(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(picture)) << format;
    return bytes;
}

// A 40 x 30 JPEG with `extra` before its frame header.
QByteArray JpegWithBeforeFrame(const QByteArray& extra)
{
    QByteArray jpeg = Encoded("jpeg", 90);
    const qsizetype frame = jpeg.indexOf(QByteArray::fromHex("ffc0"));
    EXPECT_GT(frame, 2);
    return jpeg.insert(frame, extra);
}

// A 40 x 30 grey TIFF, uncompressed, its directory after its pixels and its
// size as the last entries of the directory.
QByteArray TiffWithSizeLast()
{
    QByteArray bytes = QByteArray("II*\0", 4) + QByteArray::fromHex("b8040000") + QByteArray(1200, char(90));
    const auto le = [&bytes](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes += char(v >> (8 * i) & 0xFF);
    };
    const uint32_t entries[][3] = {{258, 3, 8},  {259, 3, 1},    {262, 3, 1},  {273, 4, 8}, {277, 3, 1},
                                   {278, 3, 30}, {279, 4, 1200}, {256, 3, 40}, {257, 3, 30}};
    le(std::size(entries), 2);
    for (const auto& e : entries) {
        le(e[0], 2);
        le(e[1], 2);
        le(1, 4);
        le(e[2], 4);
    }
    le(0, 4);
    return bytes;
}

// Headers that leave the size their decoder makes where a quick look does not
// find it: a GIF's screen of 0 x 0 or smaller than its frame, bytes between a
// JPEG's segments that its decoder passes over, a JPEG's frame header after
// more segments than anyone writes of a kind its decoder passes over, or after
// as many comments, Exif or colour profile segments as it keeps, a TIFF's size at the end of a directory
// after the pixels, WebPs with no extended header. Each is refused from its
// header under a budget one pixel short of its size, and comes in within a
// budget of that size.
TEST(PictureBudget, PicturesWhoseHeadersHideTheirSizeAreHeldToTheBudget)
{
    QByteArray manySegments;
    for (int i = 0; i < 70000; ++i)
        manySegments += QByteArray::fromHex("ffef0002");
    const auto keptSegments = [](const char* segment) {
        return QByteArray::fromHex(segment).repeated(kMostKeptJpegSegments);
    };
    QByteArray lossless = Encoded("webp", 100), lossy = Encoded("webp", 80);
    ASSERT_EQ(lossless.mid(12, 4), "VP8L");
    ASSERT_EQ(lossy.mid(12, 4), "VP8 ");
    const struct {
        const char* name;
        QByteArray bytes;
        QSize size;
    } cases[] = {
        {"screen 0 x 0.gif", test::GifWithFrame(0, 0, 0, 0, 40, 30), QSize(40, 30)},
        {"frame beyond the screen.gif", test::GifWithFrame(20, 10, 5, 0, 40, 30), QSize(45, 30)},
        {"stray byte.jpg", JpegWithBeforeFrame("\x42"), QSize(40, 30)},
        {"stray bytes and fill.jpg", JpegWithBeforeFrame(QByteArray::fromHex("00ff0042ffff")), QSize(40, 30)},
        {"frame after many segments.jpg", JpegWithBeforeFrame(manySegments), QSize(40, 30)},
        {"frame after the most comments.jpg", JpegWithBeforeFrame(keptSegments("fffe0002")), QSize(40, 30)},
        {"frame after the most Exif segments.jpg", JpegWithBeforeFrame(keptSegments("ffe10002")), QSize(40, 30)},
        {"frame after the most profile segments.jpg", JpegWithBeforeFrame(keptSegments("ffe20002")), QSize(40, 30)},
        {"size last.tif", TiffWithSizeLast(), QSize(40, 30)},
        {"lossless.webp", lossless, QSize(40, 30)},
        {"lossy.webp", lossy, QSize(40, 30)},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::WritePictureFiles(dir.path(), {{c.name, c.bytes}}).constFirst();
        EXPECT_EQ(ImageHeaderSizeOfData(c.bytes), c.size);
        EXPECT_EQ(ImageHeaderSize(path), c.size);
        const int64_t pixels = int64_t(c.size.width()) * c.size.height();
        {
            const TestBudget below(pixels - 1);
            EXPECT_FALSE(PictureDataFits(c.bytes));
            EXPECT_FALSE(PictureFileFits(path));
            EXPECT_THROW(DecodePictureData(c.bytes), std::bad_alloc);
            EXPECT_THROW(DecodePictureFile(path), std::bad_alloc);
        }
        const TestBudget within(pixels);
        for (const ISkImage& picture : {DecodePictureData(c.bytes), DecodePictureFile(path)}) {
            ASSERT_TRUE(picture);
            EXPECT_LE(int64_t(picture->width()) * picture->height(), pixels);
        }
    }
}

// A picture of a format whose header is there but gives no size is refused,
// never decoded to see; bytes that end before the size, or are no picture,
// hold nothing to decode and are left to the decoder, which finds no picture.
TEST(PictureBudget, APictureWhoseHeaderGivesNoSizeIsRefused)
{
    const QByteArray unknownMarker = JpegWithBeforeFrame(QByteArray::fromHex("fff70004abcd"));
    const QByteArray noWidth = TiffWithSizeLast().replace(8 + 1200 + 2 + 7 * 12, 2, QByteArray::fromHex("0100"));
    for (const QByteArray& hidden : {unknownMarker, noWidth}) {
        EXPECT_FALSE(ImageHeaderSizeOfData(hidden).isValid());
        EXPECT_FALSE(PictureDataFits(hidden));
        EXPECT_THROW(DecodePictureData(hidden), std::bad_alloc);
    }
    const QByteArray gif = test::GifWithFrame(0, 0, 0, 0, 40, 30);
    for (const QByteArray& nothing : {gif.left(20), Encoded("jpeg", 90).left(30), QByteArray("no picture")}) {
        EXPECT_TRUE(PictureDataFits(nothing));
        EXPECT_EQ(DecodePictureData(nothing), nullptr);
    }
}

} // namespace
} // namespace pv
