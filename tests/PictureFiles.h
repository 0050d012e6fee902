#pragma once
// Small files of every format a picture may come in, made by the test: the
// formats pictures are read in, each holding the same 16 x 16 picture (red
// above blue), and files that are no picture here, several of them named
// like a JPEG. Shared by the tests of every way a picture comes in.

#include "platform/graphics/ImageHeaderSize.h"
#include "platform/graphics/SkImage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace pv::test {

struct TPictureFile {
    const char* name;
    QByteArray bytes;
};

// Red rows 0..7 above blue rows 8..15.
inline QImage RedOverBlue()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

inline QByteArray EncodedWithQt(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(95);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// The red-over-blue picture as a GIF (Qt writes none).
inline QByteArray RedOverBlueGif()
{
    return QByteArray::fromHex("47494638396110001000f00000ff00000000ff21f90400000000002c0000000"
                               "010001000000214848fa9cbed0fa39c2cd88bb3debcfb0f86e2c815003b");
}

// A GIF of a screen and one frame at (left, top) whose pixel data ends after
// its first pixel, then its trailer: the decoder makes the whole picture.
inline QByteArray GifWithFrame(int screenWidth, int screenHeight, int left, int top, int width, int height)
{
    QByteArray bytes("GIF89a");
    const auto le16 = [&bytes](int v) {
        bytes += char(v & 0xFF);
        bytes += char(v >> 8 & 0xFF);
    };
    le16(screenWidth);
    le16(screenHeight);
    bytes += QByteArray::fromHex("800000"
                                 "000000ffffff"); // a table of two colours
    bytes += ',';
    for (const int v : {left, top, width, height})
        le16(v);
    bytes += QByteArray::fromHex("00"
                                 "02"
                                 "024c01"
                                 "00"
                                 "3b"); // one block of two bytes, its end, the trailer
    return bytes;
}

// The picture in every format it is read in.
inline std::vector<TPictureFile> ReadablePictureFiles()
{
    const QImage picture = RedOverBlue();
    return {{"picture.jpg", EncodedWithQt(picture, "jpeg")}, {"picture.png", EncodedWithQt(picture, "png")},
            {"picture.bmp", EncodedWithQt(picture, "bmp")},  {"picture.gif", RedOverBlueGif()},
            {"picture.tif", EncodedWithQt(picture, "tiff")}, {"picture.webp", EncodedWithQt(picture, "webp")}};
}

// Whether a decoded picture is the red-over-blue one (lossy formats within a margin).
inline ::testing::AssertionResult IsRedOverBlue(const ISkImage& image)
{
    if (!image)
        return ::testing::AssertionFailure() << "no picture";
    if (image->width() != 16 || image->height() != 16)
        return ::testing::AssertionFailure() << image->width() << " x " << image->height();
    SkPixmap pm;
    if (!image->peekPixels(pm))
        return ::testing::AssertionFailure() << "no pixels";
    for (int y : {1, 6, 9, 14})
        for (int x : {1, 8, 14}) {
            const uint32_t p = pm.at(x, y), want = y < 8 ? 0xFFFF0000u : 0xFF0000FFu;
            for (int shift : {24, 16, 8, 0})
                if (std::abs(int(p >> shift & 0xFF) - int(want >> shift & 0xFF)) > 24)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is " << std::hex << p << ", not " << want;
        }
    return ::testing::AssertionSuccess();
}

// A PNG of w x h RGBA pixels whose pixel data stops after its first row: its
// header alone tells its size, and it is a few hundred bytes at any size.
inline QByteArray PngHeaderOfSize(int w, int h)
{
    auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray out(4, '\0');
        qToBigEndian(quint32(data.size()), out.data());
        out += QByteArray(type, 4) + data;
        QByteArray crc(4, '\0');
        qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef*>(out.constData() + 4), uInt(out.size() - 4))),
                     crc.data());
        return out + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian(quint32(w), header.data());
    qToBigEndian(quint32(h), header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 6; // RGBA
    return "\x89PNG\r\n\x1A\n" + chunk("IHDR", header) +
           chunk("IDAT", qCompress(QByteArray(qsizetype(w) * 4 + 1, '\0')).mid(4)) + chunk("IEND", {});
}

// A GIF of a two-colour table and one frame of frameW x frameH whose picture
// data ends after its first code, then the trailer: 35 bytes at any size.
// Its logical screen may be smaller than the frame (0 x 0 hides the size).
inline QByteArray GifOfOneFrameCutShort(int screenW, int screenH, int frameW, int frameH)
{
    auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8 & 0xFF); };
    return "GIF89a" + le16(screenW) + le16(screenH) +
           QByteArray("\x80\x00\x00" // a global table of two colours
                      "\x00\x00\x00\xFF\xFF\xFF",
                      9) +
           "," + le16(0) + le16(0) + le16(frameW) + le16(frameH) + QByteArray(1, '\0') +
           QByteArray("\x02\x02\x4C\x01\x00", 5) // code size 2, one block of two bytes, the end of the blocks
           + ";";
}

// The red-over-blue JPEG with `count` empty segments of the marker after its
// start: 0xFE comments, 0xE1 Exif's, 0xE2 colour profiles', which its decoder
// keeps in memory, any other it passes over.
inline QByteArray JpegWithSegments(int marker, int count)
{
    const QByteArray jpeg = EncodedWithQt(RedOverBlue(), "jpeg");
    const QByteArray segment = QByteArray::fromHex("ff") + char(marker) + QByteArray::fromHex("0002");
    return jpeg.left(2) + segment.repeated(count) + jpeg.mid(2);
}

// The red-over-blue picture as a progressive JPEG of `count` scans (at least
// its own), its last scan repeated.
inline QByteArray JpegWithScans(int count)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(RedOverBlue()));
    const QByteArray start = QByteArray::fromHex("ffda");
    const qsizetype last = jpeg.lastIndexOf(start), end = jpeg.size() - 2;
    const int own = int(jpeg.count(start));
    EXPECT_GT(own, 1) << "a progressive picture is written in several scans";
    return jpeg.left(end) + jpeg.mid(last, end - last).repeated(std::max(count - own, 0)) + jpeg.mid(end);
}

// Files that are no picture here, written into `folder`: two drawings that
// name a picture file (the one names itself; the other a private picture,
// "private.png", written beside it), an icon, portable bitmaps, an X pixmap, a
// Targa picture, and JPEGs of more comments, Exif or colour profile segments
// than any real file holds, which would keep the decoder busy for minutes.
inline std::vector<TPictureFile> RefusedPictureFiles(const QString& folder)
{
    const QDir dir(folder);
    QFile privatePicture(dir.filePath(QStringLiteral("private.png")));
    EXPECT_TRUE(privatePicture.open(QIODevice::WriteOnly));
    privatePicture.write(EncodedWithQt(RedOverBlue(), "png"));
    privatePicture.close();
    auto drawingOf = [&](const char* file) {
        return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                              "width=\"16\" height=\"16\"><text x=\"1\" y=\"9\">a</text>"
                              "<image xlink:href=\"%1\" width=\"16\" height=\"16\"/></svg>")
            .arg(dir.filePath(QLatin1String(file)))
            .toUtf8();
    };
    // A Vista-style icon: its one entry is a PNG.
    const QByteArray png = EncodedWithQt(RedOverBlue(), "png");
    QByteArray ico = QByteArray::fromHex("0000010001001010000001002000");
    const quint32 size = quint32(png.size()), offset = 22;
    for (quint32 v : {size, offset})
        for (int i = 0; i < 4; ++i)
            ico += char(v >> (8 * i) & 0xFF);
    ico += png;
    // An uncompressed 24-bit Targa picture of 2 x 2 red pixels.
    QByteArray tga = QByteArray::fromHex("000002000000000000000000020002001800");
    for (int i = 0; i < 4; ++i)
        tga += QByteArray::fromHex("0000ff");
    return {
        {"self.jpg", drawingOf("self.jpg")},
        {"spy.jpg", drawingOf("private.png")},
        {"plain drawing.svg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                                         "<rect width=\"16\" height=\"8\" fill=\"red\"/></svg>")},
        {"icon.png", ico},
        {"bitmap.jpg", QByteArray("P1\n2 2\n1 0\n0 1\n")},
        {"pixmap.ppm", QByteArray("P6\n2 2\n255\n") + QByteArray::fromHex("ff0000ff0000ff0000ff0000")},
        {"pixmap.xpm",
         QByteArray("/* XPM */\nstatic char *p[] = {\n\"2 2 1 1\",\n\"a c #FF0000\",\n\"aa\",\n\"aa\"};\n")},
        {"targa.jpg", tga},
        {"comments.jpg", JpegWithSegments(0xFE, kMostKeptJpegSegments + 1)},
        {"exif.jpg", JpegWithSegments(0xE1, kMostKeptJpegSegments + 1)},
        {"profile.jpg", JpegWithSegments(0xE2, kMostKeptJpegSegments + 1)},
    };
}

// Writes the files into `folder` and returns their paths, in order.
inline QStringList WritePictureFiles(const QString& folder, const std::vector<TPictureFile>& files)
{
    QStringList paths;
    for (const TPictureFile& file : files) {
        const QString path = QDir(folder).filePath(QString::fromUtf8(file.name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << file.name;
        out.write(file.bytes);
        paths << path;
    }
    return paths;
}

} // namespace pv::test
