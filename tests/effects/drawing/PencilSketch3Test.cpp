#include "FakeHost.h"

#include "effects/drawing/PencilSketch3.h"
#include "platform/system/Numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace pv {
namespace {

using test::AllPixels;
using test::AllValidPremultiplied;
using test::DrawingFixture;
using test::RunEffect;
using test::SolidImage;

std::vector<uint32_t> Draw(const ISkImage& source, int P1 = 20, int P2 = 80, int P3 = 30, int P4 = 25, int P5 = 0,
                           bool preview = false)
{
    return test::EffectPixels(102, source, P1, P2, P3, P4, P5, preview);
}

TEST(DynamicPencil, DerivedValues)
{
    const PencilSketch3Values d = PencilSketch3ValuesFor(20, 80, 30, 25, 0);
    EXPECT_EQ(d.Iterations, 51);
    EXPECT_EQ(d.StrokeLength, 204);
    EXPECT_EQ(d.Blending, 76); // 76.5 rounds to even
    EXPECT_EQ(d.Contrast, 64); // 63.75
    EXPECT_EQ(d.Colour, 0);
    EXPECT_EQ(d.DarkenDivisor, 14); // (255 - 204) div 8 + 8
    // The divisor would be 0 from P2 = 126 on and negative beyond.
    EXPECT_EQ(PencilSketch3ValuesFor(0, 126, 0, 0, 0).DarkenDivisor, 1);
    EXPECT_EQ(PencilSketch3ValuesFor(0, INT_MAX, 0, 0, 0).DarkenDivisor, 1);
    EXPECT_EQ(PencilSketch3ValuesFor(0, INT_MIN, 0, 0, 0).StrokeLength, -2550);
}

TEST(DynamicPencil, StrokesWalkSideBySideWithTheSamePictureAndGenerator)
{
    // Strokes cross one another on a small picture; the drawing and the
    // generator afterwards are those of one stroke after the other.
    const ISkImage source = DrawingFixture(120, 90);
    auto run = [&] {
        SetRandSeed(4242);
        std::vector<uint32_t> pixels = Draw(source, 100, 80, 30, 0, 0);
        pixels.push_back(RandSeed());
        return pixels;
    };
    const auto [one, eight] = test::OnOneAndEightWorkers(run);
    EXPECT_EQ(one, eight);
    SetRandSeed(4242);
    const std::vector<uint32_t> again = Draw(source, 100, 80, 30, 0, 0);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), one.begin()));
    EXPECT_NE(RandSeed(), 4242u);
}

TEST(DynamicPencil, StrokeCountGrowsWithThePicture)
{
    EXPECT_EQ(DynamicPencilStrokeCount(51, 1000, 800), int64_t(6100) * 5 * 4);
    EXPECT_EQ(DynamicPencilStrokeCount(51, 100, 800), int64_t(6100) * 2); // 0.5 x 4
    EXPECT_EQ(DynamicPencilStrokeCount(51, 20000, 200), int64_t(6100) * 35);
}

TEST(DynamicPencil, GreyDrawingWithTheSourcesAlpha)
{
    std::vector<uint32_t> px = AllPixels(DrawingFixture(60, 40));
    for (int x = 0; x < 60; ++x)
        px[size_t(20 * 60 + x)] = 0x80402010u; // a translucent row
    const std::vector<uint32_t> out = Draw(test::ImageFromPixels(60, 40, px), 20, 80, 30, 0, 0);
    int dark = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t p = out[i];
        ASSERT_EQ(p >> 24, px[i] >> 24);
        ASSERT_TRUE(ColorR(p) == ColorG(p) && ColorG(p) == ColorB(p));
        dark += ColorR(p) < 128;
    }
    EXPECT_GT(dark, 50);
    EXPECT_TRUE(AllValidPremultiplied(out));
    bool coloured = false;
    for (const uint32_t p : Draw(DrawingFixture(60, 40), 20, 80, 30, 25, 100))
        coloured = coloured || ColorR(p) != ColorB(p);
    EXPECT_TRUE(coloured);
}

TEST(DynamicPencil, NoStartPointEndsTheRun)
{
    // Nothing dark enough to start a stroke from: the run ends on white
    // without a single start-point search (the generator is not touched).
    // Grey 254 never beats the draw; a dark pixel on the outer border is
    // never a start point either.
    std::vector<uint32_t> border = AllPixels(SolidImage(120, 90, 0xFFFEFEFEu));
    border[5] = 0xFF000000u;
    const std::pair<const char*, ISkImage> cases[] = {
        {"white", SolidImage(120, 90, 0xFFFFFFFFu)},
        {"transparent", SolidImage(120, 90, 0u)},
        {"grey 254, dark only on the border", test::ImageFromPixels(120, 90, border)},
    };
    for (const auto& [what, picture] : cases) {
        SetRandSeed(4321);
        const std::vector<uint32_t> out = Draw(picture);
        EXPECT_EQ(RandSeed(), 4321u) << what;
        std::vector<uint32_t> px = AllPixels(picture);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], px[i] >> 24 == 0 ? 0u : 0xFFFFFFFFu) << what << " " << i;
    }
}

TEST(DynamicPencil, TinyPicturesAndScriptValues)
{
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{1, 1000}})
        for (const uint32_t p : Draw(SolidImage(w, h, 0xFF000000u)))
            ASSERT_EQ(p, 0xFFFFFFFFu);
    const ISkImage source = DrawingFixture(30, 20);
    for (const int v : {INT_MIN, -1, 200, INT_MAX}) {
        EXPECT_TRUE(AllValidPremultiplied(Draw(source, 0, v, v, v, v))) << v;
        EXPECT_TRUE(AllValidPremultiplied(Draw(source, v, 80, 30, 25, 0))) << v;
    }
    EXPECT_EQ(Draw(source, 20, 80, 30, 25, 0, true).size(), 600u) << "preview";
}

TEST(DynamicPencil, PreviewsSetTheContrastAroundTheWholePicturesMean)
{
    // The contrast pass pushes each pixel away from a blend of its
    // neighbourhood's mean and the picture's. A preview of a grey crop of a
    // mostly white picture is drawn darker than the same grey alone, as the
    // Apply draws it there.
    const ISkImage crop = SolidImage(120, 120, 0xFF606060u);
    auto meanGrey = [](const std::vector<uint32_t>& px) {
        double sum = 0;
        for (const uint32_t p : px)
            sum += p & 0xFF;
        return sum / double(px.size());
    };
    SetRandSeed(7);
    const double alone = meanGrey(Draw(crop, 20, 80, 30, 100, 0, true));
    test::FakeHost host;
    host.FSkSourceImage = host.FSkImage = SolidImage(1200, 1200, 0xFFFFFFFFu);
    SetRandSeed(7);
    const double inPicture = meanGrey(Draw(crop, 20, 80, 30, 100, 0, true));
    EXPECT_LT(inPicture, alone - 5);
}

} // namespace
} // namespace pv
