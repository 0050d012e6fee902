/*
 * Tests the automatic enhancement in two layers: the tone curve and the black and white points
 * worked out from a luminance histogram, then the whole-image pass. The histogram tests fill a
 * TLuminanceHistogram by hand, pass the pixel total beside it, and compare the curve or the points
 * with exact numbers. The image tests build pixel vectors and compare pixels or ranges after
 * AutoEnhanceImage. These cover low-contrast, transparent, single-pixel and noisy pictures.
 */
#include "ColourTestUtil.h"

#include "effects/colour-and-shapes/colour/AutoEnhanceImage.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pv {
namespace {

TEST(AutoEnhance, FullRangeToneCurve)
{
    // With black 0 and white 255, levels below 128 map lower (64 to 60, 96 to 89) and levels above
    // map higher (160 to 176, 192 to 208), while 0, 128 and 255 stay fixed.
    const std::array<uint8_t, 256> curve = AutoEnhanceToneCurve(0, 255);
    const int points[][2] = {{0, 0}, {64, 60}, {96, 89}, {128, 128}, {160, 176}, {192, 208}, {224, 230}, {255, 255}};
    for (const auto& p : points)
        EXPECT_EQ(curve[size_t(p[0])], p[1]) << p[0];
}

TEST(AutoEnhance, BlackAndWhitePoints)
{
    // The pixel total is given apart from the histogram entries and, in every case here, equals
    // their sum.
    struct Case {
        int64_t pixels;
        std::vector<std::pair<int, int64_t>> counts; // level, pixels
        int black, white;
    };
    const Case cases[] = {
        {1, {{77, 1}}, 0, 255},                                             // one pixel: the points meet
        {250, {{10, 1}, {20, 1}, {100, 246}, {200, 2}}, 10, 200},           // clip count 1 (0.5 rounds to 0)
        {750, {{10, 1}, {20, 1}, {100, 744}, {200, 2}, {230, 2}}, 20, 230}, // clip count 2 (1.5 rounds to 2)
        {100, {{128, 100}}, 0, 255},                                        // one flat colour
    };
    for (const Case& c : cases) {
        TLuminanceHistogram h{};
        for (const auto& [level, n] : c.counts)
            h[size_t(level)] = n;
        // Both outputs start at -1 so that an output left unset fails its comparison.
        int black = -1, white = -1;
        AutoEnhanceLevels(h, c.pixels, black, white);
        EXPECT_EQ(black, c.black) << c.pixels;
        EXPECT_EQ(white, c.white) << c.pixels;
    }
}

TEST(AutoEnhance, BrightPicturesKeepTheirMean)
{
    TLuminanceHistogram h{};
    h[150] = 50;
    h[220] = 50; // mean 185
    // The 100 is the pixel total, matching the two bins of 50.
    const std::array<uint8_t, 256> curve = AutoEnhanceCurve(h, 100, 0, 255);
    // Levels 150 and 220 both move, but their average must stay within one level of 185.
    EXPECT_NEAR((curve[150] + curve[220]) / 2.0, 185.0, 1.0);
    TLuminanceHistogram dark{};
    dark[60] = 50;
    dark[160] = 50; // mean 110: no correction
    // A mean of 110 gets exactly the plain full-range curve, with no extra correction.
    EXPECT_EQ(AutoEnhanceCurve(dark, 100, 0, 255), AutoEnhanceToneCurve(0, 255));
}

TEST(AutoEnhance, LowContrastPictureGetsAWiderHistogram)
{
    std::vector<uint32_t> px;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            // v runs from 100 at x = 0 to 150 at x = 59 by integer division; the three channels
            // stay a fixed few levels apart around it.
            const uint8_t v = uint8_t(100 + 50 * x / 59);
            px.push_back(MakeColor(255, v, uint8_t(v + 5), uint8_t(v - 10)));
        }
    const ISkImage flat = test::ImageFromPixels(60, 40, px);
    const ISkImage out = AutoEnhanceImage(flat);
    // The result must be a new image, not the input handed back.
    ASSERT_NE(out, flat);
    auto range = [](const std::vector<uint32_t>& p) {
        int lo = 255, hi = 0;
        for (uint32_t v : p) {
            const int g = ColorG(v);
            lo = std::min(lo, g), hi = std::max(hi, g);
        }
        return std::pair(lo, hi);
    };
    const auto [lo0, hi0] = range(px);
    const auto [lo1, hi1] = range(test::AllPixels(out));
    // The green range must widen by more than 40 levels at each end.
    EXPECT_LT(lo1, lo0 - 40);
    EXPECT_GT(hi1, hi0 + 40);
}

TEST(AutoEnhance, AlphaBlackAndEmptyPictures)
{
    // 600 opaque black pixels, of which the first 200 become fully transparent and the next 200
    // get alpha 0x80 with no colour channel above it.
    std::vector<uint32_t> px(30 * 20, 0xFF000000u);
    for (int i = 0; i < 200; ++i)
        px[size_t(i)] = 0;
    for (int i = 200; i < 400; ++i)
        px[size_t(i)] = 0x80406020u;
    const ISkImage picture = test::ImageFromPixels(30, 20, px);
    const std::vector<uint32_t> out = test::AllPixels(AutoEnhanceImage(picture));
    // Every pixel keeps its alpha, and no colour channel may exceed it after enhancement.
    for (size_t i = 0; i < px.size(); ++i) {
        ASSERT_EQ(ColorA(out[i]), ColorA(px[i]));
        ASSERT_LE(std::max({ColorR(out[i]), ColorG(out[i]), ColorB(out[i])}), ColorA(out[i]));
    }
    // Index 0 lies in the transparent block and index 500 in the opaque black block; both must
    // come out unchanged.
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[500], 0xFF000000u);

    // A one-pixel picture still yields a new 1 by 1 image rather than a null or the input.
    const ISkImage one = test::SolidImage(1, 1, 0xFF336699u);
    const ISkImage enhanced = AutoEnhanceImage(one);
    ASSERT_TRUE(enhanced);
    EXPECT_NE(enhanced, one);
    EXPECT_EQ(enhanced->width(), 1);
}

TEST(AutoEnhance, BlueSkyLosesItsNoise)
{
    // Noisy sky above a noisy brown field: only the sky is smoothed.
    std::vector<uint32_t> px;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            // (x * 7 + y * 13) % 5 is 0..4 for non-negative x and y, so n takes the values -8, -4,
            // 0, 4 and 8.
            const int n = ((x * 7 + y * 13) % 5 - 2) * 4;
            px.push_back(y < 20 ? MakeColor(255, uint8_t(70 + n), uint8_t(120 + n), uint8_t(210 + n))
                                : MakeColor(255, uint8_t(140 + n), uint8_t(100 + n), uint8_t(60 + n)));
        }
    const ISkImage picture = test::ImageFromPixels(40, 40, px);
    const std::vector<uint32_t> out = test::AllPixels(AutoEnhanceImage(picture));
    // Sums the absolute steps of one byte between horizontal neighbours in rows y0 + 5 to y0 + 14
    // and columns 5 to 35, keeping away from the image edges and from the boundary at row 20.
    auto roughness = [&](int y0, int shift) {
        int sum = 0;
        for (int y = y0 + 5; y < y0 + 15; ++y)
            for (int x = 5; x < 35; ++x)
                sum += std::abs(int((out[size_t(y * 40 + x)] >> shift) & 0xFF) -
                                int((out[size_t(y * 40 + x + 1)] >> shift) & 0xFF));
        return sum;
    };
    EXPECT_LT(roughness(0, 0), roughness(20, 0) / 3); // blue channel: sky against field
}

} // namespace
} // namespace pv
