#include "platform/graphics/PictureBudget.h"

#include "PictureFiles.h"
#include "platform/graphics/ImageHeaderSize.h"
#include "platform/graphics/SkImage.h"

#include <QFile>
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
    EXPECT_TRUE(PictureFits(QSize())) << "no size stated: the decoder's own limit decides";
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

} // namespace
} // namespace pv
