// Every layout a PNG file may have, written here chunk by chunk, through the
// decoder every way in uses; each pixel checked against what the file says.

#include "platform/graphics/Codecs.h"
#include "platform/graphics/ImageHeaderSize.h"
#include "platform/graphics/SkImage.h"

#include <QColorSpace>
#include <QColorTransform>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <vector>

namespace pv {
namespace {

// The header choices one test picture varies. EveryLayout sets colourKey only for colour types 0,
// 2 and 3, because types 4 and 6 carry their own alpha.
struct TPngLayout {
    int colorType; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    int bitDepth;
    bool colourKey; // a tRNS chunk
    // When true, EncodePng lays the rows out in Adam7 order using its pass tables.
    bool interlaced;
};

// The samples of one picture, each at the file's bit depth, with the
// palette and the transparency chunk they refer to.
struct TPngPicture {
    TPngLayout layout;
    int width = 0, height = 0;
    // Holds width x height x Channels(colorType) entries. For a palette picture, each sample is an
    // index into palette.
    std::vector<uint16_t> samples; // row by row, channel by channel
    // Holds 2^bitDepth entries of 8-bit RGB and is filled only for colour type 3.
    std::vector<std::array<uint8_t, 3>> palette;
    // May be shorter than palette. Indices past its end are opaque, which is what Expected
    // assumes.
    std::vector<uint8_t> paletteAlpha; // tRNS of a palette picture
    // Holds raw samples at the file's depth. It is drawn for every layout, but written and
    // compared only when colourKey is set.
    std::array<uint16_t, 3> key{};     // tRNS of a grey (key[0]) or RGB picture
};

// Gives the number of samples per pixel. A palette pixel holds a single index, so type 3 counts as
// one channel.
int Channels(int colorType)
{
    return colorType == 0 || colorType == 3 ? 1 : colorType == 4 ? 2 : colorType == 2 ? 3 : 4;
}

// A linear congruential step on a state the caller holds, so each picture's samples repeat from
// run to run. The low 8 bits, which such a generator cycles quickly, are dropped, leaving 24 bits.
uint32_t Next(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Samples of every value the depth holds; a picture with a colour key has a
// quarter of its pixels equal to the key and as many that differ from it in
// one sample's lowest bit only (the low byte of a 16-bit sample).
TPngPicture MakePicture(const TPngLayout& layout, int width, int height)
{
    TPngPicture p;
    p.layout = layout;
    p.width = width;
    p.height = height;
    // The seed comes from the layout and the width only, so each layout and size gets its own
    // repeatable samples. For example, type 2 at 8 bits and width 5 seeds 262 + 56 + 5 = 323.
    uint32_t state = uint32_t(layout.colorType * 131 + layout.bitDepth * 7 + width);
    const int channels = Channels(layout.colorType);
    // The largest sample at this depth: 3 for 2 bits, 65535 for 16. Masking Next with it can give
    // any value the depth holds.
    const uint32_t most = (1u << layout.bitDepth) - 1;
    if (layout.colorType == 3) {
        // Every index the depth can express gets an entry: 2 for 1 bit, 256 for 8.
        p.palette.resize(size_t(most) + 1);
        for (auto& entry : p.palette)
            entry = {uint8_t(Next(state)), uint8_t(Next(state)), uint8_t(Next(state))};
        if (layout.colourKey) {
            // tRNS covers only the first half of the palette, rounded up: 1 entry for 1 bit, 128
            // for 8. The entries past it therefore test the opaque default.
            p.paletteAlpha.resize((p.palette.size() + 1) / 2);
            for (uint8_t& a : p.paletteAlpha)
                a = uint8_t(Next(state));
            // Entry 0 is fully transparent and entry 1 fully opaque, which pins both ends of the
            // alpha range. A 1-bit palette's tRNS has room only for entry 0.
            p.paletteAlpha[0] = 0;
            if (p.paletteAlpha.size() > 1)
                p.paletteAlpha[1] = 255;
        }
    }
    // An RGB key needs three samples; a grey key needs one.
    const int keyChannels = layout.colorType == 2 ? 3 : 1;
    for (int c = 0; c < keyChannels; ++c)
        p.key[size_t(c)] = uint16_t(Next(state) & most);
    for (int i = 0; i < width * height; ++i) {
        // pick 0 makes the pixel the key, pick 1 makes it the near miss, and picks 2 and 3 leave
        // random samples, a quarter each on average.
        const uint32_t pick = Next(state) % 4;
        for (int c = 0; c < channels; ++c) {
            uint16_t v = uint16_t(Next(state) & most);
            // Only grey and RGB pictures reach this with a key. In a palette picture, transparency
            // comes with the index instead.
            if (layout.colourKey && layout.colorType != 3 && pick < 2) {
                v = p.key[size_t(c)];
                // Flipping the lowest bit of the last channel gives the near miss. For example, a
                // 16-bit grey key of 1000 becomes 1001, and To8 maps both to 4. The decoder must
                // therefore compare keys at full depth, not after scaling.
                if (pick == 1 && c == channels - 1)
                    v ^= 1;
            }
            p.samples.push_back(v);
        }
    }
    return p;
}

// Lays out one PNG chunk: the big-endian data length, the four-letter type, the data, then the
// CRC-32 over type and data only. An empty IEND therefore takes 12 bytes.
QByteArray Chunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    for (int shift : {24, 16, 8, 0})
        out += char(uint32_t(data.size()) >> shift & 0xFF);
    const QByteArray body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    out += body;
    for (int shift : {24, 16, 8, 0})
        out += char(crc >> shift & 0xFF);
    return out;
}

// Every PNG integer is big-endian. Be32(1) gives the bytes 00 00 00 01.
QByteArray Be32(uint32_t v)
{
    QByteArray out;
    for (int shift : {24, 16, 8, 0})
        out += char(v >> shift & 0xFF);
    return out;
}

// Writes the low 16 bits of v, high byte first. It is used for 16-bit samples and for tRNS key
// values.
QByteArray Be16(uint32_t v) { return QByteArray(1, char(v >> 8 & 0xFF)) + char(v & 0xFF); }

// The picture's rows of the pixels (x0 + k dx, y0 + j dy), each after filter byte 0.
void AppendRows(const TPngPicture& p, int x0, int y0, int dx, int dy, QByteArray& raw)
{
    const int channels = Channels(p.layout.colorType), depth = p.layout.bitDepth;
    // A pass with no columns emits no rows at all, not rows holding only a filter byte. At width
    // 3, Adam7's second pass (starting at column 4) would be such a pass.
    if (x0 >= p.width)
        return;
    for (int y = y0; y < p.height; y += dy) {
        // Filter type 0 means the bytes after it are the samples exactly as they stand.
        raw += '\0';
        uint32_t bits = 0;
        int count = 0;
        for (int x = x0; x < p.width; x += dx)
            for (int c = 0; c < channels; ++c) {
                const uint16_t v = p.samples[size_t((y * p.width + x) * channels + c)];
                if (depth == 16) {
                    raw += Be16(v);
                } else {
                    // Depths below 8 pack from the most significant bit down. Since 1, 2 and 4 all
                    // divide 8, count reaches exactly 8 at each byte.
                    bits = bits << depth | v;
                    count += depth;
                    if (count == 8) {
                        raw += char(bits);
                        bits = 0;
                        count = 0;
                    }
                }
            }
        // Each row ends on a byte boundary, with leftover bits moved to the top and the rest
        // zeroed. For example, five 2-bit samples fill one byte, and the last 2 bits are shifted
        // left by 6.
        if (count)
            raw += char(bits << (8 - count));
    }
}

QByteArray EncodePng(const TPngPicture& p)
{
    const TPngLayout& l = p.layout;
    QByteArray raw;
    if (l.interlaced) {
        // Adam7's seven passes as starting column and row, then column and row steps. The first
        // pass takes every eighth pixel of every eighth row, starting at (0, 0).
        const int x0[] = {0, 4, 0, 2, 0, 1, 0}, y0[] = {0, 0, 4, 0, 2, 0, 1};
        const int dx[] = {8, 8, 4, 4, 2, 2, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
        for (int pass = 0; pass < 7; ++pass)
            AppendRows(p, x0[pass], y0[pass], dx[pass], dy[pass], raw);
    } else {
        AppendRows(p, 0, 0, 1, 1, raw);
    }
    // compressBound leaves room for the worst case. compress writes the zlib stream that IDAT
    // expects and then shrinks packedSize to the bytes it actually used.
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(qsizetype(packedSize), '\0');
    // This is EXPECT rather than ASSERT because gtest's ASSERT macros return from the enclosing
    // function, so they only work in functions returning void.
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                       reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size())),
              Z_OK);
    packed.resize(qsizetype(packedSize));

    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    // The IHDR fields in order: width, height, bit depth, colour type, compression and filter
    // methods 0, then the interlace method.
    png += Chunk("IHDR", Be32(uint32_t(p.width)) + Be32(uint32_t(p.height)) + char(l.bitDepth) + char(l.colorType) +
                             QByteArray(2, '\0') + char(l.interlaced ? 1 : 0));
    if (l.colorType == 3) {
        QByteArray plte;
        for (const auto& e : p.palette)
            plte += QByteArray(reinterpret_cast<const char*>(e.data()), 3);
        png += Chunk("PLTE", plte);
    }
    // tRNS sits after PLTE and before IDAT. For a palette it holds one alpha byte per leading
    // entry; otherwise it holds the key as 16-bit values at any depth.
    if (l.colourKey) {
        if (l.colorType == 3)
            png += Chunk("tRNS", QByteArray(reinterpret_cast<const char*>(p.paletteAlpha.data()),
                                            qsizetype(p.paletteAlpha.size())));
        else if (l.colorType == 0)
            png += Chunk("tRNS", Be16(p.key[0]));
        else
            png += Chunk("tRNS", Be16(p.key[0]) + Be16(p.key[1]) + Be16(p.key[2]));
    }
    // All the compressed data goes in a single IDAT chunk.
    return png + Chunk("IDAT", packed) + Chunk("IEND", QByteArray());
}

// A sample at the file's depth on the 0..255 scale: low depths scaled up
// exactly, 16 bits rounded to nearest.
uint32_t To8(uint32_t v, int depth)
{
    // This rounds v / 257 to nearest. 128 gives 32895 >> 16 = 0, 129 gives 65790 >> 16 = 1, and
    // 65535 gives 255.
    if (depth == 16)
        return (v * 255 + 32895) >> 16;
    // Exact for depths dividing 8. At 2 bits, 1 gives 85 and 3 gives 255.
    return v * 255 / ((1u << depth) - 1);
}

uint32_t Premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    // Rounds c * a / 255 to nearest. For example, a 128 and c 255 give 32767 / 255 = 128.
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    // Alpha goes in the top byte, then red, green and blue, the order the tests compare pm.at
    // against.
    return a << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
}

// What the file says each pixel is, premultiplied.
std::vector<uint32_t> Expected(const TPngPicture& p)
{
    const TPngLayout& l = p.layout;
    const int channels = Channels(l.colorType);
    std::vector<uint32_t> out;
    for (int i = 0; i < p.width * p.height; ++i) {
        const uint16_t* s = &p.samples[size_t(i * channels)];
        uint32_t r = 0, g = 0, b = 0, a = 255;
        switch (l.colorType) {
        case 0:
            r = g = b = To8(s[0], l.bitDepth);
            // The key test uses raw samples at the file's depth, before To8. Near-miss pixels
            // therefore stay opaque.
            if (l.colourKey && s[0] == p.key[0])
                a = 0;
            break;
        case 2:
            r = To8(s[0], l.bitDepth), g = To8(s[1], l.bitDepth), b = To8(s[2], l.bitDepth);
            if (l.colourKey && s[0] == p.key[0] && s[1] == p.key[1] && s[2] == p.key[2])
                a = 0;
            break;
        case 3:
            // Palette entries are already 8-bit and need no scaling.
            r = p.palette[s[0]][0], g = p.palette[s[0]][1], b = p.palette[s[0]][2];
            // Indices beyond the end of tRNS keep alpha 255.
            if (s[0] < p.paletteAlpha.size())
                a = p.paletteAlpha[s[0]];
            break;
        case 4:
            r = g = b = To8(s[0], l.bitDepth);
            a = To8(s[1], l.bitDepth);
            break;
        default:
            r = To8(s[0], l.bitDepth), g = To8(s[1], l.bitDepth), b = To8(s[2], l.bitDepth);
            a = To8(s[3], l.bitDepth);
            break;
        }
        out.push_back(Premultiplied(a, r, g, b));
    }
    return out;
}

std::vector<TPngLayout> EveryLayout()
{
    // The bit depths PNG allows for each colour type.
    const std::vector<std::pair<int, std::vector<int>>> depths = {
        {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
    std::vector<TPngLayout> layouts;
    for (const auto& [type, allowed] : depths)
        for (int depth : allowed)
            for (bool key : {false, true})
                for (bool interlaced : {false, true})
                    if (!key || type == 0 || type == 2 || type == 3)
                        layouts.push_back({type, depth, key, interlaced});
    return layouts;
}

TEST(PngDecoder, EveryLayoutDecodesToThePixelsTheFileHolds)
{
    // The temporary directory and the file written into it are removed when dir goes out of scope.
    QTemporaryDir dir;
    for (const TPngLayout& layout : EveryLayout())
        for (const auto& [w, h] : {std::pair{64, 32}, std::pair{5, 3}}) {
            SCOPED_TRACE(testing::Message() << "colour type " << layout.colorType << ", " << layout.bitDepth << " bits"
                                            << (layout.colourKey ? ", tRNS" : "")
                                            << (layout.interlaced ? ", interlaced" : "") << ", " << w << " x " << h);
            const TPngPicture picture = MakePicture(layout, w, h);
            const QByteArray png = EncodePng(picture);
            const std::vector<uint32_t> expected = Expected(picture);
            // One path serves every picture, and Truncate drops the previous picture's bytes.
            const QString path = dir.filePath(QStringLiteral("layout.png"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(png);
            file.close();
            // The header reader must report the size from the file alone.
            EXPECT_EQ(ImageHeaderSize(path), QSize(w, h));
            for (const ISkImage& image :
                 {DecodeImageData(png), DecodeImageFile(path), DecodeImageDataWithin(png, 64)}) {
                ASSERT_NE(image, nullptr);
                ASSERT_EQ(image->width(), w);
                ASSERT_EQ(image->height(), h);
                SkPixmap pm;
                ASSERT_TRUE(image->peekPixels(pm));
                // Mismatches are counted, so a broken layout reports once with its first wrong
                // pixel rather than once per pixel.
                int wrong = 0, first = -1;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (pm.at(x, y) != expected[size_t(y * w + x)]) {
                            wrong += 1;
                            if (first < 0)
                                first = y * w + x;
                        }
                EXPECT_EQ(wrong, 0) << "first wrong pixel (" << first % w << ", " << first / w << "): " << std::hex
                                    << (first < 0 ? 0 : pm.at(first % w, first / w)) << ", not "
                                    << (first < 0 ? 0 : expected[size_t(first)]);
                // Only an alpha channel or a key can make a pixel translucent. Every other layout
                // must be reported opaque.
                const bool mayBeTranslucent = layout.colourKey || layout.colorType == 4 || layout.colorType == 6;
                if (!mayBeTranslucent) {
                    EXPECT_TRUE(image->isOpaque());
                }
            }
        }
}

// A file's colour chunks are read as the program has always read them: an
// ICC profile (checked with the other readers), else the sRGB chunk, else a
// gamma with the file's chromaticities or sRGB's, converted to sRGB.
TEST(PngDecoder, GammaAndChromaticitiesAreConvertedToSRGB)
{
    // The single RGB pixel the file stores. Each case says which colour space that pixel is in.
    const QRgb stored = qRgb(128, 64, 200);
    auto chunks = [](std::initializer_list<QByteArray> list) {
        QByteArray out;
        for (const QByteArray& c : list)
            out += c;
        return out;
    };
    // gAMA stores gamma times 100000, so 100000 means gamma 1.0, the linear transfer the
    // QColorSpace below describes.
    const QByteArray gammaOne = Chunk("gAMA", Be32(100000));
    // cHRM stores the white point, then red, green and blue, each as x, y times 100000. For
    // example, 31270 is 0.3127, matching the QPointF values below.
    const QByteArray primaries = Chunk("cHRM", Be32(31270) + Be32(32900) + Be32(68000) + Be32(32000) + Be32(26500) +
                                                   Be32(69000) + Be32(15000) + Be32(6000));
    const struct {
        const char* name;
        QByteArray chunks;
        QColorSpace space; // the file's, invalid for none
    } cases[] = {
        {"none", {}, {}},
        {"gamma 1", gammaOne, QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma, 1.0f)},
        {"sRGB before a gamma", chunks({Chunk("sRGB", QByteArray(1, '\0')), gammaOne}), {}},
        {"gamma 1 with chromaticities", chunks({gammaOne, primaries}),
         QColorSpace(QPointF(0.3127, 0.329), QPointF(0.68, 0.32), QPointF(0.265, 0.69), QPointF(0.15, 0.06),
                     QColorSpace::TransferFunction::Gamma, 1.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One row holding one pixel: filter byte 0, then the red, green and blue bytes.
        const QByteArray rows = QByteArray(1, '\0') + char(qRed(stored)) + char(qGreen(stored)) + char(qBlue(stored));
        uLongf packedSize = compressBound(uLong(rows.size()));
        QByteArray packed(qsizetype(packedSize), '\0');
        ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                           reinterpret_cast<const Bytef*>(rows.constData()), uLong(rows.size())),
                  Z_OK);
        packed.resize(qsizetype(packedSize));
        const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) +
                               Chunk("IHDR", Be32(1) + Be32(1) + QByteArray::fromHex("0802000000")) + c.chunks +
                               Chunk("IDAT", packed) + Chunk("IEND", QByteArray());
        // Qt's transform from the file's space to sRGB gives the reference colour. With no space
        // given, the stored colour itself is the reference.
        const QRgb expected =
            c.space.isValid() ? c.space.transformationToColorSpace(QColorSpace(QColorSpace::SRgb)).map(stored) : stored;
        const ISkImage image = DecodeImageData(png);
        ASSERT_NE(image, nullptr);
        SkPixmap pm;
        ASSERT_TRUE(image->peekPixels(pm));
        // The decoded pixel has no alpha in the file, so its top byte must be FF.
        EXPECT_EQ(pm.at(0, 0), expected | 0xFF000000u) << std::hex << pm.at(0, 0);
        if (c.space.isValid()) {
            // This ensures each converting case really moves the colour, so ignoring its chunks
            // could not pass.
            EXPECT_NE(expected, stored) << "the chunk changes the colour visibly";
        }
    }
}

// A header whose picture would take more than the budget is refused as too
// large before any pixel memory is taken, sides of 2^31 - 1 among them; the
// bounded decoder refuses it by its sides.
TEST(PngDecoder, APictureBeyondTheBudgetIsTooLargeFromItsHeader)
{
    // 2^31 - 1 is the largest side IHDR permits. Squared and taken at four bytes a pixel, it is
    // just under 2^64, beyond the signed 64-bit range. 100000 squared gives 40 000 000 000 bytes.
    for (const uint32_t side : {100000u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(side);
        // Only a header and an end chunk, with no IDAT, so the refusal must come from the header
        // alone.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n", 8) +
                               Chunk("IHDR", Be32(side) + Be32(side) + QByteArray::fromHex("0806000000")) +
                               Chunk("IEND", QByteArray());
        // The unbounded decoder reports an over-budget picture by throwing std::bad_alloc.
        EXPECT_THROW(DecodeImageData(png), std::bad_alloc);
        QSize tooLarge;
        // The bounded decoder returns null instead and passes the header's size out through
        // tooLarge.
        EXPECT_EQ(DecodeImageDataWithin(png, 64, &tooLarge), nullptr);
        EXPECT_EQ(tooLarge, QSize(int(side), int(side)));
    }
}

// A PNG cut short after its picture data decodes and is noted as damaged;
// one cut inside its picture data gives no picture.
TEST(PngDecoder, APngCutShortIsNotedOrRefused)
{
    // A 16 x 8 RGBA picture at 8 bits, not interlaced.
    const QByteArray png = EncodePng(MakePicture({6, 8, false, false}, 16, 8));
    // IEND takes the last 12 bytes: 4 of length, 4 of type and 4 of CRC, with no data. iend is
    // therefore where it starts.
    const qsizetype iend = png.size() - 12;
    const struct {
        const char* name;
        QByteArray data;
        bool decodes, damaged;
    } cases[] = {
        {"whole", png, true, false},
        {"without its end chunk", png.left(iend), true, true},
        {"cut in its end chunk", png.left(iend + 6), true, true},
        {"cut in its picture data", png.left(iend - 20), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding records in notes whether the bytes were damaged, even when a picture still
        // comes out.
        TDecodeNotes notes;
        const ISkImage image = DecodeImageData(c.data, &notes);
        EXPECT_EQ(image != nullptr, c.decodes);
        EXPECT_EQ(notes.Damaged, c.damaged);
    }
}

} // namespace
} // namespace pv
