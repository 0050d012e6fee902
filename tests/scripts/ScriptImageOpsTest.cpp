/*
 * Tests the image helpers used by scripts: percent placement, blending, text with shadows, font
 * resolution, trimming, halving, watermarks and frame bitmaps, all on small synthetic images. The
 * local helpers read each pixel as a packed 32-bit word with alpha in the top byte and red in the
 * third byte, so expected colours are written as 0xAARRGGBB. Several checks compare image handles
 * with EXPECT_EQ, so they pass only when a helper hands back the input image itself when it has
 * nothing to do. The text and font tests depend on installed fonts such as Arial.
 */
#include "scripts/FrameLayout.h"
#include "scripts/ScriptImageOps.h"
#include "scripts/TextDrawing.h"

#include "engine/FakeHost.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

#include <cstdlib>

namespace pv {
namespace {

using test::AllPixels;
using test::ImageFromPixels;
using test::SolidImage;

// Reads the raw 32-bit word through a pixmap view, with no colour conversion.
uint32_t Pixel(const ISkImage& image, int x, int y)
{
    SkPixmap pm;
    image->peekPixels(pm);
    return pm.at(x, y);
}

// Bounding box of the pixels with any alpha.
SkIRect InkBox(const ISkImage& image)
{
    // The box starts inverted (left at the width, right at zero), so the first inked pixel sets
    // every edge. With no ink it stays inverted and isEmpty() reports true. Right and bottom are
    // exclusive, hence x + 1 and y + 1.
    SkIRect box{image->width(), image->height(), 0, 0};
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            if (Pixel(image, x, y) >> 24)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    return box;
}

// Checks the four 8-bit channels separately. For example, 0xFF4E2727 and 0xFF4F2626 are near at
// the default tolerance, but a two-step difference in any one channel is not.
bool Near(uint32_t a, uint32_t b, int tolerance = 1)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST(ScriptImageOps, PercentPositionsSitFlushWithTheEdges)
{
    struct Case {
        float value;
        bool percent;
        float start;
    };
    // The expected starts fit a point anchored at value% of the 200-wide span. Below 50 the point
    // is the item's start, above 50 its end, and at 50 its centre. So 25% gives 50, 75% gives 150
    // − 20 = 130 and 99% gives 198 − 20 = 178. Plain values, negatives included, pass through
    // unchanged.
    const Case cases[] = {{0, true, 0},    {100, true, 180}, {50, true, 90},  {25, true, 50},
                          {75, true, 130}, {99, true, 178},  {10, false, 10}, {-5, false, -5}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(PlaceByPercent(200, 20, c.value, c.percent), c.start) << c.value;
}

TEST(ScriptImageOps, BlendModesOpacityAndStretching)
{
    const ISkImage base = SolidImage(6, 4, 0xFFC86432u); // R 200, G 100, B 50
    const ISkImage over = SolidImage(6, 4, 0xFF6464C8u); // R 100, G 100, B 200
    struct Case {
        SkBlendMode mode;
        float opacity;
        uint32_t expected;
    };
    // Expected words are per-channel arithmetic on 0..255 values. Multiply gives red 200·100/255 ≈
    // 78 (0x4E), and screen gives 200 + 100 − 78 = 222 (0xDE). Half-opacity source-over averages
    // the two layers, e.g. blue (50 + 200)/2 = 125 (0x7D). Near absorbs the rounding.
    const Case cases[] = {
        {SkBlendMode::kSrcOver, 0.0f, 0xFFC86432u},    {SkBlendMode::kSrcOver, 1.0f, 0xFF6464C8u},
        {SkBlendMode::kMultiply, 1.0f, 0xFF4E2727u},   {SkBlendMode::kScreen, 1.0f, 0xFFDEA1D3u},
        {SkBlendMode::kDarken, 1.0f, 0xFF646432u},     {SkBlendMode::kLighten, 1.0f, 0xFFC864C8u},
        {SkBlendMode::kDifference, 1.0f, 0xFF640096u}, {SkBlendMode::kSrcOver, 0.5f, 0xFF96647Du},
    };
    for (const Case& c : cases) {
        const ISkImage out = BlendImages(base, over, c.opacity, c.mode);
        EXPECT_TRUE(Near(Pixel(out, 3, 2), c.expected))
            << SkBlendModeName(c.mode) << " " << c.opacity << std::hex << " got " << Pixel(out, 3, 2);
    }
    // A white overlay multiplied at full opacity leaves the base as it was.
    EXPECT_EQ(AllPixels(BlendImages(base, SolidImage(6, 4, 0xFFFFFFFFu), 1.0f, SkBlendMode::kMultiply)),
              AllPixels(base));
    // An overlay of another size is stretched over the whole base.
    const ISkImage stretched = BlendImages(base, SolidImage(2, 3, 0xFF0000FFu), 1.0f, SkBlendMode::kSrcOver);
    ASSERT_EQ(stretched->width(), 6);
    ASSERT_EQ(stretched->height(), 4);
    for (uint32_t p : AllPixels(stretched))
        EXPECT_TRUE(Near(p, 0xFF0000FFu));
    // A null overlay returns the base handle itself rather than a new image.
    EXPECT_EQ(BlendImages(base, nullptr, 1.0f, SkBlendMode::kSrcOver), base);
}

TEST(ScriptImageOps, TextBoxIsPlacedByItsBoundingBox)
{
    const ISkImage canvas = SolidImage(240, 120, 0);
    struct Case {
        float x, y;
        bool percent;
        SkIRect expected; // edges that must match within a pixel; -1 = not checked
    };
    // The 0% case checks only the left and top ink edges, and the 100% case only the right and
    // bottom. Together they show the text is aligned by its drawn ink, not by its origin or
    // advance. The absolute case puts the ink's top-left at (10, 10).
    const Case cases[] = {
        {0, 0, true, {0, 0, -1, -1}},
        {100, 100, true, {-1, -1, 240, 120}},
        {10, 10, false, {10, 10, -1, -1}},
    };
    for (const Case& c : cases) {
        const ISkImage out = DrawTextOnImage(canvas, c.x, c.y, c.percent, c.percent, "Hxg", "Arial", 40,
                                             SkFontStyle::Normal(), kColorWhite, false);
        const SkIRect ink = InkBox(out);
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " ink " << ink.left << " " << ink.top << " "
                                        << ink.right << " " << ink.bottom);
        ASSERT_FALSE(ink.isEmpty());
        if (c.expected.left >= 0) {
            EXPECT_NEAR(ink.left, c.expected.left, 1);
        }
        if (c.expected.top >= 0) {
            EXPECT_NEAR(ink.top, c.expected.top, 1);
        }
        if (c.expected.right >= 0) {
            EXPECT_NEAR(ink.right, c.expected.right, 1);
        }
        if (c.expected.bottom >= 0) {
            EXPECT_NEAR(ink.bottom, c.expected.bottom, 1);
        }
    }
    const SkIRect centred = InkBox(
        DrawTextOnImage(canvas, 50, 50, true, true, "Hxg", "Arial", 40, SkFontStyle::Normal(), kColorWhite, false));
    // At 50% the left and right ink edges sum to the canvas width and the top and bottom to its
    // height, so the ink is centred within two pixels.
    EXPECT_NEAR(centred.left + centred.right, 240, 2);
    EXPECT_NEAR(centred.top + centred.bottom, 120, 2);
    // Nothing to draw: the picture itself comes back.
    EXPECT_EQ(DrawTextOnImage(canvas, 0, 0, false, false, "", "Arial", 40, SkFontStyle::Normal(), kColorWhite, true),
              canvas);
}

TEST(ScriptImageOps, ShadowFollowsTheTextSize)
{
    // Offset and blur grow with the text size: 2 and 2 at size 20, 5 and 4 at size 100.
    const TTextShadow small = ScriptTextShadow(20), large = ScriptTextShadow(100);
    EXPECT_FLOAT_EQ(small.offset, 2);
    EXPECT_FLOAT_EQ(small.sigma, 2);
    EXPECT_FLOAT_EQ(large.offset, 5);
    EXPECT_FLOAT_EQ(large.sigma, 4);
    EXPECT_EQ(large.color, 0xDD000000u);

    // The shadow lies right of and below the text, dark and translucent.
    const ISkImage canvas = SolidImage(200, 100, 0);
    const ISkImage plain =
        DrawTextOnImage(canvas, 10, 10, false, false, "I", "Arial", 60, SkFontStyle::Normal(), kColorWhite, false);
    const ISkImage shadowed =
        DrawTextOnImage(canvas, 10, 10, false, false, "I", "Arial", 60, SkFontStyle::Normal(), kColorWhite, true);
    const SkIRect ink = InkBox(plain), withShadow = InkBox(shadowed);
    // More than two extra pixels of ink on the right and bottom show the shadow is shifted down
    // and right.
    EXPECT_GT(withShadow.right, ink.right + 2);
    EXPECT_GT(withShadow.bottom, ink.bottom + 2);
    // This samples just under the middle of the letter's own ink, where only the shadow can be. It
    // must have some alpha and a red channel below 0x20.
    const uint32_t below = Pixel(shadowed, (ink.left + ink.right) / 2, ink.bottom + 1);
    EXPECT_GT(below >> 24, 0u);
    EXPECT_LT((below >> 16) & 0xFF, 0x20u);
}

TEST(ScriptImageOps, FontsFallBackAndGetSyntheticStyles)
{
    const ISkTypeface arial = ResolveTypeface("Arial", SkFontStyle::Normal());
    ASSERT_TRUE(arial);
    // An unknown family falls back to the same family as Arial instead of failing, even when bold
    // is requested.
    EXPECT_EQ(ResolveTypeface("No Such Family 7f3a", SkFontStyle::Bold())->familyName(), arial->familyName());
    // A family with a real bold face is drawn with it, not emboldened.
    EXPECT_FALSE(MakeStyledFont(ResolveTypeface("Arial", SkFontStyle::Bold()), 30, SkFontStyle::Bold()).isEmbolden());
    EXPECT_FLOAT_EQ(MakeStyledFont(arial, 30, SkFontStyle::Normal()).getSkewX(), 0.0f);

    QString regularOnly;
    // Searches for a family with no face of weight 700 or more and no italic face, so bold-italic
    // can only be synthesised.
    for (const QString& family : QFontDatabase::families()) {
        bool bold = false, italic = false;
        for (const QString& style : QFontDatabase::styles(family)) {
            bold |= QFontDatabase::weight(family, style) >= 700;
            italic |= QFontDatabase::italic(family, style);
        }
        if (!bold && !italic) {
            regularOnly = family;
            break;
        }
    }
    if (regularOnly.isEmpty())
        GTEST_SKIP() << "every installed family has a bold or italic face";
    const SkFont styled =
        MakeStyledFont(ResolveTypeface(regularOnly, SkFontStyle::BoldItalic()), 30, SkFontStyle::BoldItalic());
    EXPECT_TRUE(styled.isEmbolden()) << regularOnly.toStdString();
    // Synthetic italic is a horizontal skew of -0.25, applied together with emboldening.
    EXPECT_FLOAT_EQ(styled.getSkewX(), -0.25f);
}

TEST(ScriptImageOps, TrimmingKeepsThePixelsAboveAlpha8)
{
    // Alpha 5 and alpha 9 straddle the threshold, so only the 3 x 2 block at x 4..6, y 3..4
    // survives trimming.
    std::vector<uint32_t> px(10 * 8, 0x05050505u); // alpha 5: counts as transparent
    for (int y = 3; y < 5; ++y)
        for (int x = 4; x < 7; ++x)
            px[size_t(y * 10 + x)] = 0x09090909u;
    const ISkImage trimmed = TrimTransparentBorder(ImageFromPixels(10, 8, px));
    EXPECT_EQ(trimmed->width(), 3);
    EXPECT_EQ(trimmed->height(), 2);

    // With every pixel at alpha 8 nothing counts as kept, and the input handle comes back rather
    // than an empty image.
    const ISkImage faint = ImageFromPixels(10, 8, std::vector<uint32_t>(80, 0x08080808u));
    EXPECT_EQ(TrimTransparentBorder(faint), faint);
    const ISkImage full = SolidImage(5, 5, 0xFF000000u);
    EXPECT_EQ(TrimTransparentBorder(full), full);
}

TEST(ScriptImageOps, HalvingStopsAtTheTargetWidth)
{
    const ISkImage photo = SolidImage(100, 80, 0xFF204060u);
    // Halving continues only while the result stays at or above the target width. 100 becomes 50,
    // but 25 would be under 30, so it stops at 50 x 40.
    const ISkImage half = DownscaleByHalving(photo, 30);
    EXPECT_EQ(half->width(), 50);
    EXPECT_EQ(half->height(), 40);
    EXPECT_TRUE(Near(Pixel(half, 10, 10), 0xFF204060u));
    // A target above the first half (50), or a target of 0, returns the original handle.
    EXPECT_EQ(DownscaleByHalving(photo, 60), photo);
    EXPECT_EQ(DownscaleByHalving(photo, 0), photo);
    // A one-row image cannot be halved, so its width stays at 8.
    EXPECT_EQ(DownscaleByHalving(SolidImage(8, 1, 0xFFFFFFFFu), 2)->width(), 8); // no row left to halve
    // Integer halving goes 100 → 50 → 25 → 12. Reaching the target exactly is allowed, and the
    // next step, 6, would fall below it.
    EXPECT_EQ(DownscaleByHalving(photo, 12)->width(), 12);
}

TEST(ScriptImageOps, WatermarkSizeAndPlace)
{
    struct Case {
        int wmWidth;
        float width;
        bool widthPercent;
        float expectedWidth;
    };
    // With no width given, a 1000-wide mark shrinks to 500 while a 300-wide mark keeps its size.
    // 10% of the 2000 base gives 200, and an absolute 640 is used even though it exceeds the mark.
    // Height keeps the mark's 2:1 aspect ratio.
    const Case cases[] = {{1000, 0, false, 500}, {300, 0, false, 300}, {300, 10, true, 200}, {300, 640, false, 640}};
    for (const Case& c : cases) {
        const SkRect r =
            WatermarkRect(2000, 1000, c.wmWidth, c.wmWidth / 2, 100, 100, true, true, c.width, c.widthPercent);
        EXPECT_FLOAT_EQ(r.width(), c.expectedWidth);
        EXPECT_FLOAT_EQ(r.height(), c.expectedWidth / 2);
        EXPECT_FLOAT_EQ(r.right, 2000);
        EXPECT_FLOAT_EQ(r.bottom, 1000);
    }

    const ISkImage base = SolidImage(40, 20, 0xFF000000u);
    const ISkImage logo = SolidImage(10, 10, 0xFFFFFFFFu);
    // The logo at 0%, 0% covers only the top-left 10 x 10, so (20, 15) keeps the black base. With
    // the final argument 0 instead of 100, every pixel matches the base.
    const ISkImage stamped = DrawWatermarkImage(base, logo, 0, 0, true, true, 0, false, 100);
    EXPECT_EQ(Pixel(stamped, 2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(stamped, 20, 15), 0xFF000000u);
    EXPECT_EQ(AllPixels(DrawWatermarkImage(base, logo, 0, 0, true, true, 0, false, 0)), AllPixels(base));
    // An unreadable logo path returns the base handle itself.
    EXPECT_EQ(DrawWatermark(base, 0, 0, false, false, "/no/such/logo.png", 0, false, 100), base);
}

// A w x h frame with an opaque border of the given thickness around a
// transparent middle.
QImage BorderFrame(int w, int h, int border, uint32_t colour)
{
    // Filling with 0 first keeps the middle fully transparent. Colours are written straight into
    // premultiplied scan lines, so a translucent colour must already be premultiplied, as
    // 0x80008000 is.
    QImage frame(w, h, QImage::Format_ARGB32_Premultiplied);
    frame.fill(0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < border || y < border || x >= w - border || y >= h - border)
                reinterpret_cast<uint32_t*>(frame.scanLine(y))[x] = colour;
    return frame;
}

TEST(ScriptImageOps, FrameLayoutOfTheWorkedExample)
{
    // The borders are the parts of the bitmap outside the opening, 100 on each side here. Width is
    // 100 + 150 + 1000 + 150 + 100 = 1500, and height is 100 + 150 + 800 + 150 + 100 = 1300.
    const TFrameLayout l = ComputeFrameLayout(SkIRect::MakeLTRB(100, 100, 1100, 1100), 1200, 1200, 1000, 800, 150);
    EXPECT_EQ(l.width, 1500);
    EXPECT_EQ(l.height, 1300);
    // The margin rectangle reaches one pixel under the frame on every side: 99 = 100 − 1 and 1401
    // = 1500 − 100 + 1. The picture starts after border and margin, at 100 + 150 = 250.
    EXPECT_EQ(l.marginRect, SkIRect::MakeLTRB(99, 99, 1401, 1201));
    EXPECT_EQ(l.pictureOrigin, SkIPoint::Make(250, 250));
    // An absurd margin saturates instead of wrapping around.
    EXPECT_EQ(ComputeFrameLayout(SkIRect::MakeWH(10, 10), 10, 10, 10, 10, 2000000000).width,
              std::numeric_limits<int>::max());
}

TEST(ScriptImageOps, PictureGoesInsideTheFrameOpening)
{
    const QImage frame = BorderFrame(60, 60, 10, 0xFF00FF00u);
    EXPECT_EQ(FrameOpening(frame), SkIRect::MakeLTRB(10, 10, 50, 50));

    const ISkImage picture = SolidImage(30, 20, 0xFF0000FFu);
    const ISkImage framed = ApplyFrameBitmap(picture, frame, 5, 0xFFFF0000u);
    // Size is the picture plus two 5-pixel margins plus two 10-pixel borders: 30 + 10 + 20 wide,
    // 20 + 10 + 20 high.
    ASSERT_EQ(framed->width(), 30 + 10 + 20);
    ASSERT_EQ(framed->height(), 20 + 10 + 20);
    EXPECT_EQ(Pixel(framed, 0, 0), 0xFF00FF00u);   // frame corner
    EXPECT_EQ(Pixel(framed, 30, 5), 0xFF00FF00u);  // stretched top edge
    EXPECT_EQ(Pixel(framed, 12, 12), 0xFFFF0000u); // margin
    // The picture starts at border 10 plus margin 5 = 15. Its last pixel is at 15 + 30 − 1 = 44
    // across and 15 + 20 − 1 = 34 down, and (46, 36) is back in the red margin.
    EXPECT_EQ(Pixel(framed, 15, 15), 0xFF0000FFu); // picture's first pixel
    EXPECT_EQ(Pixel(framed, 44, 34), 0xFF0000FFu); // and its last
    EXPECT_EQ(Pixel(framed, 46, 36), 0xFFFF0000u);

    // Without opaque pixels on the middle row and column the whole bitmap is
    // the opening: the picture plus its margin, the frame stretched over it.
    const QImage faint = BorderFrame(60, 60, 10, 0x80008000u);
    // With the whole bitmap as the opening, the output has no border room: 30 + 10 by 20 + 10,
    // with the picture from (5, 5).
    EXPECT_EQ(FrameOpening(faint), SkIRect::MakeWH(60, 60));
    const ISkImage margined = ApplyFrameBitmap(picture, faint, 5, 0xFFFF0000u);
    EXPECT_EQ(margined->width(), 40);
    EXPECT_EQ(margined->height(), 30);
    EXPECT_EQ(Pixel(margined, 20, 15), 0xFF0000FFu);

    // An opaque centre inverts the opening; the frame is then stretched over
    // everything and covers the picture.
    const QImage solid = BorderFrame(20, 20, 10, 0xFF00FF00u);
    EXPECT_TRUE(FrameOpening(solid).isEmpty());
    const ISkImage covered = ApplyFrameBitmap(picture, solid, 0, 0xFFFF0000u);
    EXPECT_EQ(Pixel(covered, covered->width() / 2, covered->height() / 2), 0xFF00FF00u);

    // An empty frame bitmap returns the picture handle unchanged.
    EXPECT_EQ(ApplyFrameBitmap(picture, QImage(), 5, 0xFFFF0000u), picture);
}

} // namespace
} // namespace pv
