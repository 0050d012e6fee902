/*
 * Tests RenderCombined pixel by pixel and in its geometry, the wheel zoom of the combine preview,
 * and DrawCombinePreview. Pictures are built as premultiplied ARGB32 QImages, wrapped by
 * SkImage::MakeFromRaster, and read back as raw 32-bit words, so every expected value is
 * premultiplied. The mode table is parameterised: each case gives a base pixel, a blend pixel, an
 * amount and the exact result word.
 */
#include "overlays/CombineBlend.h"

#include "platform/graphics/SkImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace pv {
namespace {

// A picture w x 1 with the given premultiplied pixels.
ISkImage Row(const std::vector<uint32_t>& pixels)
{
    // The words are written as they are, so callers pass values that are already premultiplied.
    QImage img(int(pixels.size()), 1, QImage::Format_ARGB32_Premultiplied);
    for (size_t i = 0; i < pixels.size(); ++i)
        reinterpret_cast<uint32_t*>(img.scanLine(0))[i] = pixels[i];
    return SkImage::MakeFromRaster(std::move(img));
}

uint32_t At(const ISkImage& image, int x, int y = 0)
{
    // Reads the raw word without unpremultiplying, so results compare directly with premultiplied
    // constants.
    return reinterpret_cast<const uint32_t*>(image->qimage().constScanLine(y))[x];
}

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
constexpr uint32_t kGrey80 = 0xFF505050u; // luminance 80

// One table row: a mode, a blend amount from 0 to 1, and one base, blend and expected pixel.
struct ModeCase {
    const char* name;
    TCombineMode mode;
    float amount;
    uint32_t base, blend, expected;
};

// ctest lists a case by its name, not by the bytes of its fields.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class CombinePixel : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CombinePixel, BlendsOnePixel)
{
    const ModeCase& c = GetParam();
    // Both pictures are 1 x 1, so the result has one pixel.
    const ISkImage out = RenderCombined(Row({c.base}), Row({c.blend}), c.amount, c.mode);
    ASSERT_TRUE(out);
    // On failure the actual word is printed in hex beside the expectation.
    EXPECT_EQ(At(out, 0), c.expected) << std::hex << At(out, 0);
}

// Worked example: in DarkenHalfBlack, black at alpha 0x80 laid over grey 0x80 by its coverage
// gives 0x40 at full amount, and amount 0.5 lands halfway, at 0x60. MultiplyFull gives 0x80 * 0x80
// / 0xFF = 64.25, rounded to 0x40. The last argument names each instance after its `name` field.
INSTANTIATE_TEST_SUITE_P(
    Table, CombinePixel,
    ::testing::Values(
        // Amount 0 keeps the base in every mode.
        ModeCase{"NormalNone", TCombineMode::Normal, 0.0f, kRed, kGreen, kRed},
        ModeCase{"MultiplyNone", TCombineMode::Multiply, 0.0f, kRed, kGreen, kRed},
        ModeCase{"DarkenNone", TCombineMode::Darken, 0.0f, kRed, kGreen, kRed},
        ModeCase{"LightenNone", TCombineMode::Lighten, 0.0f, kRed, kGreen, kRed},
        // Full amount: "Normal" replaces the base with an opaque blend pixel.
        ModeCase{"NormalFull", TCombineMode::Normal, 1.0f, kRed, kGreen, kGreen},
        ModeCase{"NormalHalfOverTransparentIsHalf", TCombineMode::Normal, 0.5f, 0x00000000u, kGreen, 0x80008000u},
        ModeCase{"MultiplyFull", TCombineMode::Multiply, 1.0f, 0xFF808080u, 0xFF808080u, 0xFF404040u},
        ModeCase{"MultiplyByWhiteKeeps", TCombineMode::Multiply, 1.0f, kRed, 0xFFFFFFFFu, kRed},
        // By luminance, not per channel: green (182) is lighter than grey 80
        // although its red and blue are darker.
        ModeCase{"LightenTakesLighterPixel", TCombineMode::Lighten, 1.0f, kGrey80, kGreen, kGreen},
        ModeCase{"DarkenKeepsDarkerBase", TCombineMode::Darken, 1.0f, kGrey80, kGreen, kGrey80},
        ModeCase{"DarkenTakesDarkerBlend", TCombineMode::Darken, 1.0f, kGrey80, kBlue, kBlue},
        ModeCase{"LightenKeepsLighterBase", TCombineMode::Lighten, 1.0f, kGrey80, kBlue, kGrey80},
        // Luminance as seen: a half-covering grey 0x80 is lighter than an
        // opaque grey 0x40, laid over it by its coverage; the base stays opaque.
        ModeCase{"LightenHalfGreyIsLighterAsSeen", TCombineMode::Lighten, 1.0f, 0xFF404040u, 0x80404040u, 0xFF606060u},
        ModeCase{"DarkenHalfGreyKeepsTheDarkerBase", TCombineMode::Darken, 1.0f, 0xFF404040u, 0x80404040u, 0xFF404040u},
        // A transparent blend pixel leaves the opaque base as it is in
        // every mode; a half-transparent one goes over it by its coverage.
        ModeCase{"NormalTransparentKeepsBase", TCombineMode::Normal, 0.5f, 0xFF808080u, 0x00000000u, 0xFF808080u},
        ModeCase{"MultiplyTransparentKeepsBase", TCombineMode::Multiply, 0.5f, 0xFF808080u, 0x00000000u, 0xFF808080u},
        ModeCase{"DarkenTransparentKeepsBase", TCombineMode::Darken, 0.5f, 0xFF808080u, 0x00000000u, 0xFF808080u},
        ModeCase{"DarkenTransparentFullKeepsBase", TCombineMode::Darken, 1.0f, 0xFF808080u, 0x00000000u, 0xFF808080u},
        ModeCase{"LightenTransparentKeepsBase", TCombineMode::Lighten, 0.5f, 0xFF808080u, 0x00000000u, 0xFF808080u},
        ModeCase{"DarkenHalfBlackHalfWay", TCombineMode::Darken, 0.5f, 0xFF808080u, 0x80000000u, 0xFF606060u},
        ModeCase{"DarkenHalfBlackFull", TCombineMode::Darken, 1.0f, 0xFF808080u, 0x80000000u, 0xFF404040u},
        ModeCase{"LightenHalfBlackKeepsBase", TCombineMode::Lighten, 0.5f, 0xFF808080u, 0x80000000u, 0xFF808080u},
        ModeCase{"LightenHalfWhiteHalfWay", TCombineMode::Lighten, 0.5f, 0xFF808080u, 0x80808080u, 0xFFA0A0A0u},
        ModeCase{"LightenHalfWhiteFull", TCombineMode::Lighten, 1.0f, 0xFF808080u, 0x80808080u, 0xFFC0C0C0u},
        ModeCase{"DarkenHalfWhiteKeepsBase", TCombineMode::Darken, 0.5f, 0xFF808080u, 0x80808080u, 0xFF808080u},
        // Half way: the chosen pixel mixed into the base.
        ModeCase{"LightenHalf", TCombineMode::Lighten, 0.5f, 0xFF000000u, 0xFFFFFFFFu, 0xFF808080u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CombineBlend, BlendPictureAlignsTopLeftUnscaledAndResultKeepsBaseSize)
{
    // A 4 x 3 red base with a 2 x 2 green blend smaller than it and a 6 x 5 blue blend larger than
    // it.
    QImage base(4, 3, QImage::Format_ARGB32_Premultiplied);
    base.fill(kRed);
    QImage small(2, 2, QImage::Format_ARGB32_Premultiplied);
    small.fill(kGreen);
    QImage large(6, 5, QImage::Format_ARGB32_Premultiplied);
    large.fill(kBlue);
    const ISkImage b = SkImage::MakeFromRaster(std::move(base));
    for (TCombineMode mode : {TCombineMode::Normal, TCombineMode::Lighten}) {
        // `small` is copied, not moved, because the loop uses it once for each mode.
        const ISkImage out = RenderCombined(b, SkImage::MakeFromRaster(QImage(small)), 1.0f, mode);
        ASSERT_EQ(out->width(), 4);
        ASSERT_EQ(out->height(), 3);
        // (1, 1) lies inside the 2 x 2 blend; (2, 1) and (1, 2) lie just outside it, which shows
        // the blend was not scaled.
        EXPECT_EQ(At(out, 1, 1), kGreen);
        EXPECT_EQ(At(out, 2, 1), kRed);
        EXPECT_EQ(At(out, 1, 2), kRed);
    }
    // The larger blend is cut to the base: the width stays 4, and the base's last pixel (3, 2) is
    // blue.
    const ISkImage cut = RenderCombined(b, SkImage::MakeFromRaster(std::move(large)), 1.0f, TCombineMode::Normal);
    EXPECT_EQ(cut->width(), 4);
    EXPECT_EQ(At(cut, 3, 2), kBlue);
}

TEST(CombineBlend, MissingPictureGivesNothing)
{
    // A null base or a null blend gives a null result.
    EXPECT_FALSE(RenderCombined(nullptr, Row({kRed}), 0.5f, TCombineMode::Normal));
    EXPECT_FALSE(RenderCombined(Row({kRed}), nullptr, 0.5f, TCombineMode::Normal));
}

TEST(CombineBlend, WheelKeepsThePointUnderTheMouse)
{
    TPreviewView view;
    view.zoom = 1.0f;
    view.pan = QPointF(-100, 40);
    const QPointF m(300, 200);
    // The picture point under the mouse: with zoom 1 and pan (-100, 40) it is (400, 160), and
    // every wheel step must keep it there.
    const QPointF before = (m - view.pan) / double(view.zoom);
    for (int delta : {120, 120, -120, -120, -120}) {
        view = WheelZoomPreview(view, m, delta);
        const QPointF after = (m - view.pan) / double(view.zoom);
        EXPECT_NEAR(after.x(), before.x(), 1e-3);
        EXPECT_NEAR(after.y(), before.y(), 1e-3);
    }
    // One notch of 120 multiplies the zoom by 1.1; a notch of -120 divides it by 1.1, giving
    // 0.9090909.
    EXPECT_FLOAT_EQ(WheelZoomPreview({1.0f, {}}, m, 120).zoom, 1.1f);
    EXPECT_FLOAT_EQ(WheelZoomPreview({1.0f, {}}, m, -120).zoom, 0.9090909f);
}

TEST(CombineBlend, WheelZoomStopsAtTenAndThousandPercent)
{
    TPreviewView in{9.5f, {}}, out{0.105f, {}};
    // 9.5 * 1.1 = 10.45 is clamped to 10, and 0.105 / 1.1 ≈ 0.095 is clamped to 0.1.
    EXPECT_FLOAT_EQ(WheelZoomPreview(in, {}, 120).zoom, 10.0f);
    EXPECT_FLOAT_EQ(WheelZoomPreview(out, {}, -120).zoom, 0.1f);
}

TEST(CombineBlend, PreviewShowsTheBaseAloneOrWithTheBlend)
{
    QImage base(10, 10, QImage::Format_ARGB32_Premultiplied);
    base.fill(kRed);
    QImage blend(10, 10, QImage::Format_ARGB32_Premultiplied);
    blend.fill(kGreen);
    const ISkImage b = SkImage::MakeFromRaster(std::move(base)), o = SkImage::MakeFromRaster(std::move(blend));
    QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
    // At zoom 2 and pan (10, 10), the 10 x 10 picture covers target pixels 10 to 30.
    const TPreviewView view{2.0f, QPointF(10, 10)};
    for (TCombineMode mode : {TCombineMode::Normal, TCombineMode::Lighten}) {
        // (20, 20) falls inside the picture and shows the blend; (5, 5) falls outside it and shows
        // the colour passed last.
        DrawCombinePreview(target, b, o, view, 1.0f, mode, false, 0xFF2A2A2Au);
        EXPECT_EQ(target.pixel(20, 20), kGreen);
        EXPECT_EQ(target.pixel(5, 5), 0xFF2A2A2Au);
        // With the seventh argument set to true, the same point shows the base alone.
        DrawCombinePreview(target, b, o, view, 1.0f, mode, true, 0xFF2A2A2Au);
        EXPECT_EQ(target.pixel(20, 20), kRed);
    }
}

} // namespace
} // namespace pv
