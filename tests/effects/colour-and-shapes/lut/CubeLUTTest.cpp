/*
 * Tests the .cube reader at three levels: the grammar through Parse, the number readers
 * ParseCubeFloat and ParseCubeInt, and file loading with its size cap. It also covers the writer
 * CubeLUTText, checked by reading its output back, and TLUTMapper, which interpolates colours
 * through a table. A refused text shows up as Size 0 with an empty Table. The helpers Rows,
 * IdentityRows and MakeLUT lay out entries with red changing fastest, then green, then blue. Every
 * index check below depends on that order.
 */
#include "ColourTestUtil.h"

#include "effects/colour-and-shapes/lut/CubeLUT.h"
#include "platform/system/Errors.h"
#include "platform/system/Numbers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace pv {
namespace {

using test::PixelAt;

// n lines "r g b" of a table of size 2 whose entry k is (k, k, k) / 10.
std::string Rows(int count, const char* eol = "\n")
{
    // std::to_string(k / 10.0) gives six decimals, and the first three characters are kept, so k =
    // 7 yields "0.7" and k = 10 would yield "1.0".
    std::string s;
    for (int k = 0; k < count; ++k) {
        const std::string v = std::to_string(k / 10.0).substr(0, 3);
        s += v + " " + v + " " + v + eol;
    }
    return s;
}

// Hands ParseCubeLUT the string's data and length together.
TCubeLUT Parse(const std::string& text) { return ParseCubeLUT({text.data(), text.size()}); }

TEST(CubeLUT, GrammarCases)
{
    struct Case {
        const char* what;
        std::string text;
        int size;
    };
    // An expected size of 0 means the text must be refused.
    const Case cases[] = {
        {"plain", "LUT_3D_SIZE 2\n" + Rows(8), 2},
        {"byte-order mark before the size", "\xEF\xBB\xBFLUT_3D_SIZE 2\n" + Rows(8), 2},
        {"lower-case keyword", "lut_3d_size 2\n" + Rows(8), 2},
        {"CR line ends", "LUT_3D_SIZE 2\r" + Rows(8, "\r"), 2},
        {"CR LF line ends, last line unended", "LUT_3D_SIZE 2\r\n" + Rows(7, "\r\n") + "0.7 0.7 0.7", 2},
        {"comments, title and domain",
         "# made by hand\nTITLE \"x y\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n"
         "LUT_3D_SIZE 2\n" +
             Rows(8),
         2},
        {"title between data lines", "LUT_3D_SIZE 2\n" + Rows(4) + "TITLE \"mid\"\n" + Rows(4), 2},
        {"hexadecimal size", "LUT_3D_SIZE $2\n" + Rows(8), 2},
        {"0x size", "LUT_3D_SIZE 0x2\n" + Rows(8), 2},
        {"a ninth data line is ignored", "LUT_3D_SIZE 2\n" + Rows(9), 2},
        {"seven data lines", "LUT_3D_SIZE 2\n" + Rows(7), 0},
        {"size after the data", Rows(8) + "LUT_3D_SIZE 2\n", 0},
        {"one-dimensional table after a complete 3D one", "LUT_3D_SIZE 2\n" + Rows(8) + "LUT_1D_SIZE 2\n", 0},
        {"tab after the keyword", "LUT_3D_SIZE\t2\n" + Rows(8), 0},
        {"text after the size", "LUT_3D_SIZE 2 # two\n" + Rows(8), 0},
        {"size zero", "LUT_3D_SIZE 0\n", 0},
        {"absurd size", "LUT_3D_SIZE 100000\n" + Rows(8), 0},
        {"just above the largest size", "LUT_3D_SIZE 257\n" + Rows(8), 0},
        {"a smaller size line replaces an absurd one", "LUT_3D_SIZE 2000000000\nLUT_3D_SIZE 2\n" + Rows(8), 2},
        {"negative size", "LUT_3D_SIZE -2\n" + Rows(8), 0},
        {"empty text", "", 0},
    };
    for (const Case& c : cases) {
        const TCubeLUT lut = Parse(c.text);
        EXPECT_EQ(lut.Size, c.size) << c.what;
        // The table holds size cubed entries, so every refused case must also leave it empty.
        EXPECT_EQ(lut.Table.size(), size_t(c.size * c.size * c.size)) << c.what;
    }
}

TEST(CubeLUT, EntriesInFileOrderAndFieldsSplitAtBlanks)
{
    // The first data line is split at a tab and a run of spaces, and its fourth field is dropped.
    // Entries 1 to 4 are 0.0 to 0.3, the TITLE line takes no entry, and entries 5 to 7 are 0.0 to
    // 0.2.
    const TCubeLUT lut = Parse("LUT_3D_SIZE 2\n0.5\t0.25   1 ignored\n" + Rows(4) + "TITLE x\n" + Rows(3));
    ASSERT_EQ(lut.Size, 2);
    EXPECT_FLOAT_EQ(lut.Table[0].R, 0.5f);
    EXPECT_FLOAT_EQ(lut.Table[0].G, 0.25f);
    EXPECT_FLOAT_EQ(lut.Table[0].B, 1.0f);
    EXPECT_FLOAT_EQ(lut.Table[3].R, 0.2f); // the title took no entry
    EXPECT_FLOAT_EQ(lut.Table[5].R, 0.0f);
    EXPECT_FLOAT_EQ(lut.Table[7].R, 0.2f);
}

TEST(CubeLUT, LaterSizeLinesKeepTheRowCount)
{
    // 27 rows, a smaller size that cuts the table to 8 entries, then a larger
    // one: the next 37 rows are entries 27..63, the gap between stays zero.
    auto same = [](int count, const char* v) {
        std::string s;
        for (int k = 0; k < count; ++k)
            s += std::string(v) + " " + v + " " + v + "\n";
        return s;
    };
    const TCubeLUT lut =
        Parse("LUT_3D_SIZE 3\n" + same(27, "0.1") + "LUT_3D_SIZE 2\nLUT_3D_SIZE 4\n" + same(37, "0.9"));
    ASSERT_EQ(lut.Size, 4);
    ASSERT_EQ(lut.Table.size(), 64u);
    for (int k = 0; k < 64; ++k) {
        // 27 rows of 0.1 and 37 rows of 0.9 add up to exactly the 64 entries of size 4.
        const float expected = k < 8 ? 0.1f : (k < 27 ? 0.0f : 0.9f);
        EXPECT_FLOAT_EQ(lut.Table[size_t(k)].G, expected) << k;
    }
}

TEST(CubeLUT, UnreadableFieldsTakeTheirDefaults)
{
    // The checks below show the defaults: 0 for a domain minimum, 1 for a maximum, and 0 for an
    // unreadable table field.
    const TCubeLUT lut = Parse("DOMAIN_MIN 0.1 0.2\nDOMAIN_MAX 1 0.5 word\nLUT_3D_SIZE 2\n0,5 1e-1 -2E+0\n" + Rows(7));
    ASSERT_EQ(lut.Size, 2);
    EXPECT_EQ(lut.DomainMin.R, 0.0f); // two values: the line is ignored
    EXPECT_EQ(lut.DomainMin.G, 0.0f);
    EXPECT_EQ(lut.DomainMax.G, 0.5f);
    EXPECT_EQ(lut.DomainMax.B, 1.0f); // a word reads as the maximum's default
    EXPECT_EQ(lut.Table[0].R, 0.0f);  // a decimal comma is not a number
    EXPECT_FLOAT_EQ(lut.Table[0].G, 0.1f);
    EXPECT_FLOAT_EQ(lut.Table[0].B, -2.0f); // kept; clamped only when a colour is made
}

TEST(CubeLUT, NumberReaders)
{
    struct FloatCase {
        const char* text;
        bool ok;
        float value;
    };
    // Accepted forms include a leading sign, a missing integer or fraction part, and an exponent.
    // Infinity, NaN, overflow, a decimal comma, a lone point, a bare exponent and the empty string
    // are refused. 1e-400 is accepted as 0.
    for (const FloatCase& c :
         {FloatCase{"1e-3", true, 0.001f}, FloatCase{".5", true, 0.5f}, FloatCase{"-2.", true, -2.0f},
          FloatCase{"+1", true, 1.0f}, FloatCase{"0,5", false, 0}, FloatCase{"inf", false, 0},
          FloatCase{"nan", false, 0}, FloatCase{"1e400", false, 0}, FloatCase{"1e-400", true, 0},
          FloatCase{"1e", false, 0}, FloatCase{"", false, 0}, FloatCase{".", false, 0}}) {
        // v starts at -99 and is only compared when the reader reports success.
        float v = -99;
        EXPECT_EQ(ParseCubeFloat(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_FLOAT_EQ(v, c.value) << c.text;
        }
    }
    struct IntCase {
        const char* text;
        bool ok;
        int value;
    };
    // Integers may be decimal, $ hex or 0x hex, with a minus sign. Trailing letters, values too
    // large for an int, a bare $ and a decimal point are refused.
    for (const IntCase& c : {IntCase{"33", true, 33}, IntCase{"$1F", true, 31}, IntCase{"0x10", true, 16},
                             IntCase{"-5", true, -5}, IntCase{"12a", false, 0}, IntCase{"99999999999", false, 0},
                             IntCase{"$", false, 0}, IntCase{"2.0", false, 0}}) {
        int v = -99;
        EXPECT_EQ(ParseCubeInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(CubeLUT, UnreadableFileRaises)
{
    // A path that cannot be opened raises the project's Exception instead of returning an empty
    // table.
    EXPECT_THROW(LoadCubeFromFile(QStringLiteral("/nonexistent/folder/look.cube")), Exception);
}

// The rows of an identity table of size n, red fastest.
std::string IdentityRows(int n)
{
    // Each entry is its lattice coordinate divided by n - 1, printed by std::to_string to six
    // decimals, hence the 1e-6 tolerance below.
    std::string s;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                s += std::to_string(r / float(n - 1)) + " " + std::to_string(g / float(n - 1)) + " " +
                     std::to_string(b / float(n - 1)) + "\n";
    return s;
}

// Headers as the tools that write tables lay them out: keyword lines before,
// after or between the rows never take an entry, so every row stays where it
// belongs (a shifted identity table paints mid-grey cyan), and a 3D input
// range is the table's domain.
TEST(CubeLUT, HeaderLayoutsOfCommonTools)
{
    struct Case {
        const char* what;
        std::string text;
        float min, max;
    };
    const std::string rows = IdentityRows(8);
    // The split point is just after the first newline at or past the middle, so both halves hold
    // whole rows.
    const size_t half = rows.find('\n', rows.size() / 2) + 1;
    const Case cases[] = {
        {"Adobe: title and domain before the size",
         "TITLE \"look\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 8\n" + rows, 0, 1},
        {"Resolve: a 1D input range after the size", "TITLE \"look\"\nLUT_3D_SIZE 8\nLUT_1D_INPUT_RANGE -1 3\n" + rows,
         0, 1},
        {"Resolve: both ranges after the size",
         "LUT_3D_SIZE 8\nLUT_1D_INPUT_RANGE 0 1\nLUT_3D_INPUT_RANGE 0 1\n" + rows, 0, 1},
        {"a 3D input range before the size", "LUT_3D_INPUT_RANGE -0.5 1.5\nLUT_3D_SIZE 8\n" + rows, -0.5f, 1.5f},
        {"a lower-case 3D input range after the size", "LUT_3D_SIZE 8\nlut_3d_input_range 0 2\n" + rows, 0, 2},
        {"unknown keywords of three fields and more",
         "LUT_3D_SIZE 8\nLUT_IN_VIDEO_RANGE 1 2 3\nCUSTOM_KEY a b c d\n" + rows, 0, 1},
        {"a keyword line between the rows",
         "LUT_3D_SIZE 8\n" + rows.substr(0, half) + "LUT_1D_INPUT_RANGE -1 3 x\n" + rows.substr(half), 0, 1},
        {"keyword lines after the rows", "LUT_3D_SIZE 8\n" + rows + "LUT_3D_INPUT_RANGE 0 1\nEXTRA 9 9 9\n", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TCubeLUT lut = Parse(c.text);
        // If any header line took an entry, every later row would shift and these per-index checks
        // would fail.
        ASSERT_EQ(lut.Size, 8);
        // For index k, red is k % 8, green k / 8 % 8 and blue k / 64, the identity in red-fastest
        // order.
        for (int k = 0; k < 512; ++k) {
            ASSERT_NEAR(lut.Table[size_t(k)].R, float(k % 8) / 7, 1e-6) << k;
            ASSERT_NEAR(lut.Table[size_t(k)].G, float(k / 8 % 8) / 7, 1e-6) << k;
            ASSERT_NEAR(lut.Table[size_t(k)].B, float(k / 64) / 7, 1e-6) << k;
        }
        // A two-value 3D input range applies to every channel of the domain; 1D ranges and unknown
        // keywords leave it at 0..1.
        EXPECT_EQ(lut.DomainMin.R, c.min);
        EXPECT_EQ(lut.DomainMin.B, c.min);
        EXPECT_EQ(lut.DomainMax.G, c.max);
        // The round trip through the mapper is only checked when the domain is the default.
        if (c.min == 0 && c.max == 1) {
            EXPECT_EQ(TLUTMapper(lut, 1.0f).MapPixel(0xFF808080u), 0xFF808080u); // mid-grey stays grey
        }
    }
    // One-dimensional tables stay refused, with their range or without.
    EXPECT_EQ(Parse("LUT_1D_SIZE 8\nLUT_1D_INPUT_RANGE 0 1\n" + rows).Size, 0);
    EXPECT_EQ(Parse("LUT_3D_SIZE 8\nLUT_1D_SIZE 8\n" + rows).Size, 0);
}

// A table as text reads back bit for bit, numbers and domain alike, and holds
// nothing of the comments of the file it came from.
TEST(CubeLUT, TableTextReadsBackAsTheSameTable)
{
    // The comment line is 100000 characters long, and the output must stay under 400 bytes, so
    // comments are not written back.
    std::string text = "# " + std::string(100000, 'x') + "\nDOMAIN_MIN -0.25 0 1e-3\nLUT_3D_SIZE 2\n";
    const char* values[] = {"0.1", "1e-7",           "-2",         "0.33333334", "0.30000001",     "1e-40", "1e30",
                            "-0",  "0.999999940395", "123456.789", "5e-324",     "0.1234567890123"};
    // Index k, k + 4 and k + 9 modulo 12 spread all twelve strings, including -0 and very small
    // and very large magnitudes, over the eight entries.
    for (int k = 0; k < 8; ++k)
        text += std::string(values[k]) + " " + values[(k + 4) % 12] + " " + values[(k + 9) % 12] + "\n";
    const TCubeLUT lut = Parse(text);
    ASSERT_EQ(lut.Size, 2);
    const QByteArray written = CubeLUTText(lut);
    EXPECT_LT(written.size(), 400);
    const TCubeLUT back = LoadCubeFromBytes(written);
    ASSERT_EQ(back.Size, 2);
    ASSERT_EQ(back.Table.size(), lut.Table.size());
    // memcmp compares bits, so even the sign of zero and the tiniest values must come back
    // identical.
    EXPECT_EQ(std::memcmp(back.Table.data(), lut.Table.data(), lut.Table.size() * sizeof(TLUTRGBf)), 0);
    EXPECT_EQ(std::memcmp(&back.DomainMin, &lut.DomainMin, sizeof(TLUTRGBf)), 0);
    EXPECT_EQ(std::memcmp(&back.DomainMax, &lut.DomainMax, sizeof(TLUTRGBf)), 0);
    // With the default domain, no domain lines are written, and the numbers come out in their
    // shortest form.
    EXPECT_EQ(CubeLUTText(Parse("LUT_3D_SIZE 1\n0 0.5 1\n")), QByteArray("LUT_3D_SIZE 1\n0 0.5 1\n"));
    // A default TCubeLUT has size 0 and writes nothing.
    EXPECT_TRUE(CubeLUTText(TCubeLUT{}).isEmpty());
}

// A file above the cap is refused from its size, unread: a sparse file of
// 1.5 GB costs neither the memory nor the seconds of reading it.
TEST(CubeLUT, FilesAboveTheCapAreRefusedUnread)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.cube"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("LUT_3D_SIZE 2\n");
    // 1536 << 20 bytes is 1.5 GiB; resizing extends the file without writing its content.
    ASSERT_TRUE(f.resize(qint64(1536) << 20));
    f.close();
    try {
        LoadCubeFromFile(path);
        ADD_FAILURE() << "a 1.5 GB file was read";
    } catch (const Exception& e) {
        // The message names the path and the 64 MB cap.
        EXPECT_EQ(std::string(e.what()), "File \"" + path.toStdString() +
                                             "\" is larger than 64 MB, which no lookup "
                                             "table needs.");
    }
}

// entry (r, g, b) = f(r, g, b) / (n - 1) for lattice indices r, g, b.
template <typename F>
TCubeLUT MakeLUT(int n, F f)
{
    // Blue is the outer loop and red the inner, giving red-fastest order. The coordinates passed
    // to f run from 0 to 1, so n must be at least 2.
    TCubeLUT lut;
    lut.Size = n;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                lut.Table.push_back(f(float(r) / float(n - 1), float(g) / float(n - 1), float(b) / float(n - 1)));
    return lut;
}

TLUTRGBf Identity(float r, float g, float b) { return {r, g, b}; }

TEST(LUTMapping, IdentityTableReturnsTheInput)
{
    // Every pixel of the chart's first row and a 256-step sweep must come back exactly for lattice
    // sizes 2, 17 and 33.
    for (int n : {2, 17, 33}) {
        const TCubeLUT lut = MakeLUT(n, Identity);
        const TLUTMapper mapper(lut, 1.0f);
        const ISkImage chart = test::ColourChart();
        SkPixmap pm;
        chart->peekPixels(pm);
        for (int x = 0; x < pm.width; ++x)
            EXPECT_EQ(mapper.MapPixel(pm.at(x, 0)), pm.at(x, 0)) << "n " << n << " x " << x;
        for (int v = 0; v < 256; ++v)
            EXPECT_EQ(mapper.MapPixel(MakeColor(255, uint8_t(v), uint8_t(255 - v), uint8_t(v / 2))),
                      MakeColor(255, uint8_t(v), uint8_t(255 - v), uint8_t(v / 2)));
    }
}

TEST(LUTMapping, TetrahedraReproduceAnAffineTable)
{
    // Any affine map is reproduced exactly inside each of the six tetrahedra.
    auto affine = [](float r, float g, float b) {
        return TLUTRGBf{0.2f + 0.5f * r - 0.1f * g + 0.3f * b, 0.7f * g + 0.1f * b, 0.9f - 0.4f * r + 0.2f * g};
    };
    const TCubeLUT lut = MakeLUT(3, affine);
    const TLUTMapper mapper(lut, 1.0f);
    // The first six points cover the six orderings of r, g and b, one for each tetrahedron. Then
    // come the cube centre and a point in a second cell.
    const float points[][3] = {{0.3f, 0.2f, 0.1f}, {0.3f, 0.1f, 0.2f}, {0.2f, 0.1f, 0.3f}, {0.1f, 0.2f, 0.3f},
                               {0.1f, 0.3f, 0.2f}, {0.2f, 0.3f, 0.1f}, {0.5f, 0.5f, 0.5f}, {1.7f, 0.4f, 1.9f}};
    for (const auto& p : points) {
        // Interpolate takes lattice coordinates: with size 3 they run 0..2, so the expected value
        // is the affine map at p / 2.
        const TLUTRGBf out = mapper.Interpolate(p[0], p[1], p[2]);
        const TLUTRGBf want = affine(p[0] / 2, p[1] / 2, p[2] / 2);
        EXPECT_NEAR(out.R, want.R, 1e-6) << p[0] << " " << p[1] << " " << p[2];
        EXPECT_NEAR(out.G, want.G, 1e-6);
        EXPECT_NEAR(out.B, want.B, 1e-6);
    }
}

TEST(LUTMapping, IntensityMixesWithTheStraightColour)
{
    const TCubeLUT invert = MakeLUT(2, [](float r, float g, float b) { return TLUTRGBf{1 - r, 1 - g, 1 - b}; });
    const uint32_t opaque = 0xFF204060u, translucent = 0x80102030u; // alpha 128: straight (31, 63, 95)
    // Intensity is clamped to 0..1, so -3 acts as 0 and 7 as 1. The inverse of 0x20, 0x40, 0x60 is
    // 0xDF, 0xBF, 0x9F.
    EXPECT_EQ(TLUTMapper(invert, 0.0f).MapPixel(opaque), opaque);
    EXPECT_EQ(TLUTMapper(invert, -3.0f).MapPixel(opaque), opaque);
    EXPECT_EQ(TLUTMapper(invert, 1.0f).MapPixel(opaque), 0xFFDFBF9Fu);
    EXPECT_EQ(TLUTMapper(invert, 7.0f).MapPixel(opaque), 0xFFDFBF9Fu);
    EXPECT_EQ(TLUTMapper(invert, 0.5f).MapPixel(opaque), 0xFF808080u); // 32 + 191 / 2 = 127.5 -> 128
    // Graded on the straight colour (224, 192, 160), premultiplied by truncation.
    EXPECT_EQ(TLUTMapper(invert, 1.0f).MapPixel(translucent), 0x80706050u);
    EXPECT_EQ(TLUTMapper(invert, 0.0f).MapPixel(translucent), 0x800F1F2Fu); // un/premultiply rounding only
    EXPECT_EQ(TLUTMapper(invert, 1.0f).MapPixel(0x00000000u), 0x00000000u);
}

TEST(LUTMapping, DomainMapsOntoTheLatticeAndAnEmptyDomainUsesOne)
{
    TCubeLUT lut = MakeLUT(2, Identity);
    lut.DomainMin = {0.0f, 0.5f, 0.0f};
    lut.DomainMax = {0.0f, 1.0f, 1.0f}; // red: empty range, inverse 1; green: 0.5..1
    const uint32_t out = TLUTMapper(lut, 1.0f).MapPixel(0xFF40C080u);
    EXPECT_EQ(ColorR(out), 0x40);
    EXPECT_EQ(ColorG(out), Round((192 / 255.0 - 0.5) * 2 * 255)); // 129
    EXPECT_EQ(ColorB(out), 0x80);
    // Green 0x20 is 32/255, below the domain minimum 0.5, so it maps to 0.
    EXPECT_EQ(ColorG(TLUTMapper(lut, 1.0f).MapPixel(0xFF402080u)), 0); // below the domain: clamped
}

} // namespace
} // namespace pv
