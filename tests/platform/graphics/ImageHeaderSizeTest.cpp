#include "platform/graphics/ImageHeaderSize.h"

#include "PictureFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pv {
namespace {

QSize SizeFromFile(const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    return ImageHeaderSize(path);
}

QImage Picture(int w, int h, bool alpha)
{
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? qRgba(200, 30, 40, 128) : qRgb(200, 30, 40));
    return image;
}

// The header says the size the format's own reader reads, for every format
// and layout the writers make: lossy, lossless and extended WebP among them.
TEST(ImageHeaderSize, ReadsTheSizeEveryFormatsHeaderStates)
{
    for (const char* format : {"jpeg", "png", "bmp", "tiff", "webp"})
        for (const QSize size : {QSize(37, 21), QSize(1, 300)})
            for (bool alpha : {false, true})
                for (int quality : {80, 100}) {
                    SCOPED_TRACE(testing::Message() << format << " " << size.width() << " x " << size.height()
                                                    << (alpha ? " with alpha" : "") << " quality " << quality);
                    QByteArray bytes;
                    QBuffer buffer(&bytes);
                    buffer.open(QIODevice::WriteOnly);
                    QImageWriter writer(&buffer, format);
                    writer.setQuality(quality);
                    ASSERT_TRUE(writer.write(Picture(size.width(), size.height(), alpha)));
                    EXPECT_EQ(ImageHeaderSizeOfData(bytes), size);
                    EXPECT_EQ(SizeFromFile(bytes), size);
                }
    EXPECT_EQ(ImageHeaderSizeOfData(test::RedOverBlueGif()), QSize(16, 16));
}

// Headers laid out as other writers lay them: a JPEG with large segments
// ahead of its frame, a BMP with the oldest header or its rows top down, a
// big-endian TIFF with 32-bit sides.
TEST(ImageHeaderSize, FindsTheSizeWhereverTheFormatAllowsIt)
{
    QByteArray jpeg = test::EncodedWithQt(Picture(33, 17, false), "jpeg");
    const QByteArray segment = QByteArray::fromHex("ffe2ffff") + QByteArray(0xFFFF - 2, 'x');
    jpeg = jpeg.left(2) + segment + segment + QByteArray::fromHex("ffff") + jpeg.mid(2);

    QByteArray coreBmp = QByteArray("BM") + QByteArray(12, '\0') +
                         QByteArray::fromHex("0c000000"
                                             "2100"
                                             "1100");
    QByteArray topDownBmp = test::EncodedWithQt(Picture(33, 17, false), "bmp");
    topDownBmp.replace(22, 4, QByteArray::fromHex("efffffff")); // -17

    const QByteArray tiff = QByteArray("MM\0*", 4) + QByteArray::fromHex("00000008"
                                                                         "0002"
                                                                         "0100000400000001"
                                                                         "00000021"
                                                                         "0101000400000001"
                                                                         "00000011"
                                                                         "00000000");
    for (const QByteArray& bytes : {jpeg, coreBmp, topDownBmp, tiff}) {
        EXPECT_EQ(ImageHeaderSizeOfData(bytes), QSize(33, 17));
        EXPECT_EQ(SizeFromFile(bytes), QSize(33, 17));
    }
}

// A PNG whose text chunk claims 2 GiB in a file of 54 bytes: the size comes
// from the header chunk before it, and nothing after it is read; a header
// claiming a picture far beyond any budget is reported as it stands.
TEST(ImageHeaderSize, ReadsNoChunkAfterThePngHeader)
{
    const QByteArray ihdr = QByteArray::fromHex("0000000d49484452"
                                                "00000001"
                                                "00000001"
                                                "0800000000"
                                                "3a7e9b55");
    const QByteArray liar = QByteArray("\x89PNG\r\n\x1A\n", 8) + ihdr + QByteArray::fromHex("7fffffff") + "tEXt" +
                            QByteArray("Title\0Example", 13);
    ASSERT_EQ(liar.size(), 54);
    EXPECT_EQ(ImageHeaderSizeOfData(liar), QSize(1, 1));
    EXPECT_EQ(SizeFromFile(liar), QSize(1, 1));

    QByteArray vast = liar.left(33);
    vast.replace(16, 8,
                 QByteArray::fromHex("000186a0"
                                     "000186a0"));
    EXPECT_EQ(ImageHeaderSizeOfData(vast), QSize(100000, 100000));
    EXPECT_FALSE(ImageHeaderSizeOfData(liar.left(20)).isValid());
}

} // namespace
} // namespace pv
