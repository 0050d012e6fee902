/*
 * Tests the routines that stamp 300 dots per inch into JPEG and PNG data and files. JPEG inputs
 * are built by joining named hand-made pieces, so each case lists its input and expected output as
 * piece names and compares them as hex. Each placement case is also run a second time to check
 * that the output no longer changes. Separate cases check that non-picture bytes, truncated data
 * and lengths running past the end are passed through, and that the file wrappers handle missing
 * or foreign files.
 */
#include "platform/graphics/Dpi300.h"

#include "ResolutionReaders.h"
#include "platform/system/Errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

namespace pv {
namespace {

using namespace pv::test;

// Each int keeps only its low 8 bits, so callers split 16-bit values themselves: 300 becomes 300
// >> 8 = 1 and 300 & 0xFF = 44.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray JpegSegment(int marker, const QByteArray& payload)
{
    // The JPEG length counts its own two bytes and the payload but not the marker, so a 14-byte
    // payload gives 16, written 0x00 0x10.
    const int length = int(payload.size()) + 2;
    return Bytes({0xFF, marker, length >> 8, length & 0xFF}) + payload;
}

QByteArray JfifApp0(int units, int density)
{
    // Payload is the JFIF identifier, version 1.1, the units byte, equal X and Y densities
    // big-endian, and a 0 x 0 thumbnail. Units 0 state only an aspect ratio and units 1 mean dots
    // per inch.
    return JpegSegment(0xE0, QByteArray("JFIF\0", 5) + Bytes({1, 1, units, density >> 8, density & 0xFF, density >> 8,
                                                              density & 0xFF, 0, 0}));
}

// Pieces of hand-made JPEG files, by name.
const std::map<std::string, QByteArray>& JpegPieces()
{
    // Built once on first use. "NEW" is the segment the routine under test inserts, and "X" is a
    // lone byte that starts no marker. SCAN carries entropy data with a stuffed 0xFF 0x00 and ends
    // with the end-of-image marker.
    static const std::map<std::string, QByteArray> pieces = {
        {"SOI", Bytes({0xFF, 0xD8})},
        {"APP0", JfifApp0(0, 1)},
        {"APP0@300", JfifApp0(1, 300)},
        {"EXIF", JpegSegment(0xE1, QByteArray("Exif\0\0MM\0*\0\0\0\x08\0\0", 16))},
        {"XMP", JpegSegment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41))},
        {"APP2", JpegSegment(0xE2, QByteArray("ICC_PROFILE\0\x01\x01", 14))},
        {"DQT", JpegSegment(0xDB, QByteArray(65, '\x01'))},
        {"SCAN", JpegSegment(0xDA, QByteArray(6, '\0')) + Bytes({0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD9})},
        {"NEW", JpegExif300Segment()},
        {"X", QByteArray("\x5A", 1)},
    };
    return pieces;
}

QByteArray Join(const std::vector<std::string>& names)
{
    QByteArray out;
    for (const auto& name : names)
        out += JpegPieces().at(name);
    return out;
}

TEST(Dpi300, ExifSegmentReadsAs300DotsPerInch)
{
    const QByteArray& segment = JpegExif300Segment();
    // 76 bytes are the two marker bytes plus a length field of 74.
    ASSERT_EQ(segment.size(), 76);
    EXPECT_EQ(Be(segment, 2, 2), 74u);
    const auto resolution = ExifResolution(Bytes({0xFF, 0xD8}) + segment);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->x, 300.0);
    EXPECT_EQ(resolution->y, 300.0);
    // In Exif, resolution unit 2 means inches.
    EXPECT_EQ(resolution->unit, 2);
}

TEST(Dpi300, PhysChunkIs11811PerMetreWithAValidCrc)
{
    const QByteArray& chunk = PngPhys300Chunk();
    // 21 bytes are the 4-byte length, the 4-byte type, 9 data bytes and the 4-byte CRC. 300 dpi
    // over 0.0254 m per inch gives 11811.02, stored as 11811.
    ASSERT_EQ(chunk.size(), 21);
    EXPECT_EQ(Be(chunk, 0, 4), 9u);
    EXPECT_EQ(chunk.mid(4, 4), QByteArray("pHYs"));
    EXPECT_EQ(Be(chunk, 8, 4), kPngPixelsPerMetre300Dpi);
    EXPECT_EQ(Be(chunk, 12, 4), kPngPixelsPerMetre300Dpi);
    // Unit byte 1 means pixels per metre.
    EXPECT_EQ(chunk[16], 1);
    // The CRC covers the type and the data, 13 bytes from offset 4, as PNG requires.
    EXPECT_EQ(Be(chunk, 17, 4), crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), 13));
}

TEST(Dpi300, JpegSegmentPlacement)
{
    struct Case {
        const char* what;
        std::vector<std::string> in, out;
    };
    const Case cases[] = {
        {"after the JFIF APP0, density set to 300 dpi",
         {"SOI", "APP0", "DQT", "SCAN"},
         {"SOI", "APP0@300", "NEW", "DQT", "SCAN"}},
        {"old Exif before the APP0 removed",
         {"SOI", "EXIF", "APP0", "DQT", "SCAN"},
         {"SOI", "APP0@300", "NEW", "DQT", "SCAN"}},
        {"without APP0: right after the start marker", {"SOI", "APP2", "DQT"}, {"SOI", "NEW", "APP2", "DQT"}},
        {"XMP kept, old Exif after it removed",
         {"SOI", "APP0", "XMP", "EXIF", "DQT"},
         {"SOI", "APP0@300", "NEW", "XMP", "DQT"}},
        {"everything from the first other segment on kept, a later Exif segment included",
         {"SOI", "APP0", "APP2", "EXIF", "DQT", "SCAN"},
         {"SOI", "APP0@300", "NEW", "APP2", "EXIF", "DQT", "SCAN"}},
        {"an Exif segment after the tables kept",
         {"SOI", "APP0", "DQT", "EXIF", "SCAN"},
         {"SOI", "APP0@300", "NEW", "DQT", "EXIF", "SCAN"}},
        {"file ending after APP0", {"SOI", "APP0"}, {"SOI", "APP0@300", "NEW"}},
        {"a last stray byte dropped", {"SOI", "APP0", "X"}, {"SOI", "APP0@300", "NEW"}},
        {"only an old Exif", {"SOI", "EXIF"}, {"SOI", "NEW"}},
        {"segment data after the start of scan untouched", {"SOI", "SCAN", "EXIF"}, {"SOI", "NEW", "SCAN", "EXIF"}},
    };
    for (const Case& c : cases) {
        const QByteArray out = JpegWithDpi300(Join(c.in));
        EXPECT_EQ(out.toHex(' '), Join(c.out).toHex(' ')) << c.what;
        // Running the routine on its own output must give the same bytes. This proves the inserted
        // segment is recognised and replaced, not stacked.
        EXPECT_EQ(JpegWithDpi300(out), out) << c.what << ": a second run changes nothing";
    }
}

TEST(Dpi300, JpegLeavesOtherDataAloneAndNeverReadsPastTheEnd)
{
    for (const QByteArray& other :
         {QByteArray(), QByteArray("\xFF", 1), QByteArray("plain text"), QByteArray("\x89PNG\r\n\x1A\n")})
        EXPECT_EQ(JpegWithDpi300(other), other);

    // Lengths that run past the end, or are too small to move on: the walk
    // stops and every byte of the input is kept after the new segment.
    const QByteArray soi = JpegPieces().at("SOI");
    // In order: a length of 0x4000 with two bytes behind it, a length of 9 with one byte behind
    // it, a length of 0, a length of 1, and a length field cut off after its first byte.
    for (const QByteArray& tail :
         {Bytes({0xFF, 0xE0, 0x40, 0x00, 'J', 'F'}), Bytes({0xFF, 0xE1, 0x00, 0x09, 'E'}),
          Bytes({0xFF, 0xE0, 0x00, 0x00, 0xFF, 0xE0}), Bytes({0xFF, 0xE1, 0x00, 0x01}), Bytes({0xFF, 0xE1, 0x00})}) {
        // A detached copy exactly as long as the data, so any overread is real.
        const QByteArray in = soi + tail;
        EXPECT_EQ(JpegWithDpi300(in).toHex(' '), (soi + JpegExif300Segment() + tail).toHex(' '));
    }
    const QByteArray truncatedAfterApp0 = JpegPieces().at("SOI") + JpegPieces().at("APP0") + Bytes({0xFF, 0xDB, 0x7F});
    // APP0 is rewritten at its own length, so the only growth is the 76-byte new segment, even
    // though the DQT after it is cut short.
    EXPECT_EQ(JpegWithDpi300(truncatedAfterApp0).size(), truncatedAfterApp0.size() + 76);
}

QByteArray PngChunk(const char* type, const QByteArray& data)
{
    // The PNG length counts only the data. The type and the data feed the CRC, and every number is
    // written big-endian.
    const uint32_t n = uint32_t(data.size());
    QByteArray body = QByteArray(type, 4) + data;
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    return Bytes({int(n >> 24), int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF)}) + body +
           Bytes({int(crc >> 24), int(crc >> 16 & 0xFF), int(crc >> 8 & 0xFF), int(crc & 0xFF)});
}

const QByteArray kSignature("\x89PNG\r\n\x1A\n", 8);
// A 1 x 1 header with bit depth 8 and colour type 6, which is RGBA.
const QByteArray kIhdr = PngChunk("IHDR", Bytes({0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0}));
const QByteArray kIdat = PngChunk("IDAT", QByteArray("\x78\x01\x01\x05\x00\xFA\xFF\0\0\0\0\0\0\x05\0\x01", 16));
const QByteArray kIend = PngChunk("IEND", {});
// 0x0B13 is 2835 pixels per metre, which is 72 dpi.
const QByteArray kPhys72 = PngChunk("pHYs", Bytes({0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}));

TEST(Dpi300, PngChunkFollowsTheHeaderOnce)
{
    const QByteArray plain = kSignature + kIhdr + kIdat + kIend;
    const QByteArray out = PngWithDpi300(plain);
    EXPECT_EQ(out.size(), plain.size() + 21);
    // The signature (8) and IHDR (4 + 4 + 13 + 4 = 25) take 33 bytes, and the new chunk's length
    // takes 4 more, so its type starts at 37.
    EXPECT_EQ(out.indexOf("pHYs"), 33 + 4);
    EXPECT_EQ(out, kSignature + kIhdr + PngPhys300Chunk() + kIdat + kIend);
    EXPECT_EQ(PngWithDpi300(out), out) << "a second run keeps one chunk";

    // An encoder's own density is replaced, wherever it sits.
    EXPECT_EQ(PngWithDpi300(kSignature + kIhdr + kPhys72 + kIdat + kIend), out);
    // A pHYs after the image data is also removed, and the new one goes right after IHDR.
    EXPECT_EQ(PngWithDpi300(kSignature + kIhdr + kIdat + kPhys72 + kIend), out);
    const auto phys = PngPhys(out);
    ASSERT_EQ(phys.size(), 1u);
    EXPECT_EQ(phys[0].x, 11811.0);
    EXPECT_EQ(phys[0].unit, 1);
}

TEST(Dpi300, PngLeavesOtherDataAloneAndNeverReadsPastTheEnd)
{
    QByteArray hugeHeader = kSignature + kIhdr;
    // Byte 8 is the high byte of IHDR's length, so the length claims about 2 GiB.
    hugeHeader[8] = char(0x7F); // the header's length now runs past the end
    for (const QByteArray& other : {QByteArray(), QByteArray("plain text that is long enough"), kSignature,
                                    kSignature + kIhdr.left(20), hugeHeader})
        EXPECT_EQ(PngWithDpi300(other), other);

    QByteArray brokenIdat = kIdat;
    // The IDAT length now overruns the data. The chunk is still inserted after IHDR, and every
    // later byte is copied unchanged.
    brokenIdat[0] = char(0xFF);
    const QByteArray out = PngWithDpi300(kSignature + kIhdr + brokenIdat + kIend);
    EXPECT_EQ(out, kSignature + kIhdr + PngPhys300Chunk() + brokenIdat + kIend);
}

TEST(Dpi300, FileRoutines)
{
    QTemporaryDir dir;
    const QString jpeg = dir.filePath("a.jpg"), text = dir.filePath("t.jpg"), png = dir.filePath("a.png");
    const auto write = [](const QString& name, const QByteArray& data) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    const auto read = [](const QString& name) {
        QFile f(name);
        // A read that fails yields an empty array, so a missing file shows up as a mismatch, not a
        // crash.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    write(jpeg, Join({"SOI", "APP0", "DQT"}));
    write(text, "not a picture");
    write(png, kSignature + kIhdr + kIend);

    SetJPEGDPITo300(jpeg);
    EXPECT_EQ(read(jpeg), Join({"SOI", "APP0@300", "NEW", "DQT"}));
    SetJPEGDPITo300(text);
    EXPECT_EQ(read(text), QByteArray("not a picture"));
    // The JPEG wrapper quietly skips a missing file and must not create it.
    EXPECT_NO_THROW(SetJPEGDPITo300(dir.filePath("missing.jpg")));
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.jpg")));

    InsertPngDPI300(png);
    EXPECT_EQ(read(png), kSignature + kIhdr + PngPhys300Chunk() + kIend);
    EXPECT_THROW(InsertPngDPI300(dir.filePath("missing.png")), Exception);
    EXPECT_THROW(InsertPngDPI300(text), Exception);
    EXPECT_EQ(read(text), QByteArray("not a picture"));
}

} // namespace
} // namespace pv
