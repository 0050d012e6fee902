// Every effect on a uniform translucent colour: the output is a valid
// premultiplied picture, and where an effect keeps colours it keeps the
// straight colour too, instead of darkening it by the alpha once more or
// turning the picture opaque; where it changes colours by design, it changes
// them as it does on the opaque picture. And no effect makes a tiny or
// one-pixel-thin opaque picture vanish.

#include "engine/FakeHost.h"
#include "engine/Effect.h"
#include "engine/Repository.h"
#include "platform/system/Numbers.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace pv {
namespace {

using namespace test;

struct EffectCase {
    int effect;
    // Parameters held apart from the catalogue's defaults (empty: the default).
    std::optional<int> P[5];
    // The greatest difference allowed between the source's straight colour and
    // the output's mean straight colour; 0 where the colour is not compared
    // (black ink, halftones, marker strokes, glow, sepia, film looks, lookup
    // tables and cartoons change it by design).
    int tolerance;
    // Pixels below alpha 10 get no paint of their own: at alpha 1 only the
    // effect's paper is left, whose colour is its own.
    bool skipsFaintPixels = false;
    // The tolerance compares with the effect's own result on the opaque
    // picture of the same straight colour instead of with the source.
    bool againstOpaque = false;
    // That opaque picture is the straight colour laid over white paper, as
    // the effect lays a translucent picture before drawing it.
    bool overWhite = false;
};

// effect-list: every effect, with its tolerance.
// The catalogue's defaults, except where a parameter would change the colour
// by design (saturation, brightness, edge accents held neutral).
constexpr EffectCase kEffects[] = {
    {100, {}, 0},
    {101, {}, 2, false, true},
    {102, {}, 2, false, true, true},
    {103, {}, 2, false, true},
    {200, {}, 0},
    {201, {}, 2, false, true},
    {202, {}, 4, false, true},
    {203, {}, 0},
    {300, {}, 12, true},
    {301, {{}, {}, 50, 0, 50}, 12},
    {302, {}, 8, true},
    {303, {}, 8},
    {304, {}, 8, true},
    {305, {{}, {}, {}, 50, {}}, 8},
    {306, {}, 8, true},
    {307, {}, 8, true},
    {308, {}, 8},
    {400, {}, 0},
    {401, {50, 50, 50, 0, 50}, 4},
    {402, {}, 0},
    {403, {}, 0},
    {404, {}, 0},
    {500, {}, 4},
    {501, {}, 0},
    {502, {}, 4},
    {503, {}, 4},
};

std::array<int, 5> Parameters(const EffectCase& c)
{
    std::array<int, 5> P{};
    const EffectInfo* info = FindEffect(c.effect);
    if (!info) {
        ADD_FAILURE() << c.effect << " is not in the catalogue";
        return P;
    }
    for (size_t k = 0; k < P.size(); ++k)
        P[k] = c.P[k].value_or(info->slots[k].value);
    return P;
}

struct Outcome {
    int invalid = 0;                       // pixels whose colour exceeds their alpha
    double alpha = 0, r = 0, g = 0, b = 0; // alpha sum and mean straight colour
};

Outcome RunOnUniformColour(const EffectCase& c, uint32_t pixel)
{
    constexpr int W = 120, H = 100;
    const ISkSurface dest = SkSurface::MakeRaster(W, H);
    SetRandSeed(17);
    const std::array<int, 5> P = Parameters(c);
    ProcessEffectOnSurface(SolidImage(W, H, pixel), dest, c.effect, P[0], P[1], P[2], P[3], P[4], false);
    SkPixmap pm;
    Outcome out;
    if (!dest->peekPixels(pm)) {
        ADD_FAILURE() << c.effect << ": no pixels";
        return out;
    }
    double sumR = 0, sumG = 0, sumB = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t p = pm.at(x, y);
            const uint32_t a = p >> 24;
            out.invalid += ColorR(p) > a || ColorG(p) > a || ColorB(p) > a;
            out.alpha += a;
            sumR += ColorR(p);
            sumG += ColorG(p);
            sumB += ColorB(p);
        }
    if (out.alpha > 0) {
        out.r = 255 * sumR / out.alpha;
        out.g = 255 * sumG / out.alpha;
        out.b = 255 * sumB / out.alpha;
    }
    return out;
}

TEST(TranslucentPictures, EveryEffectGivesValidPremultipliedPixelsAndKeepsStraightColour)
{
    Form3();
    ASSERT_EQ(std::size(kEffects), EffectCatalogue().size());
    for (const EffectCase& c : kEffects) {
        for (const uint8_t alpha : {uint8_t(200), uint8_t(128), uint8_t(1)}) {
            const uint32_t pixel = PremultiplyColor(MakeColor(alpha, 200, 40, 40));
            const Outcome out = RunOnUniformColour(c, pixel);
            EXPECT_EQ(out.invalid, 0) << c.effect << " at alpha " << int(alpha);
            // A picture left fully transparent has no colour to compare; at
            // alpha 1 a pixel's colour is 0 or 255, too coarse to hold the
            // shades of an effect that varies its colours.
            if (c.tolerance == 0 || out.alpha == 0 || (alpha < 10 && (c.skipsFaintPixels || c.againstOpaque)))
                continue;
            const TAlphaColor straight = UnpremultiplyPixel(pixel);
            double r = ColorR(straight), g = ColorG(straight), b = ColorB(straight);
            if (c.againstOpaque) {
                uint32_t twin = straight | 0xFF000000u;
                if (c.overWhite) {
                    const uint32_t a = alpha;
                    auto over = [a](uint32_t v) { return (v * a + 255 * (255 - a) + 127) / 255; };
                    twin = MakeColor(255, over(ColorR(straight)), over(ColorG(straight)), over(ColorB(straight)));
                }
                const Outcome opaque = RunOnUniformColour(c, twin);
                r = opaque.r, g = opaque.g, b = opaque.b;
            }
            EXPECT_NEAR(out.r, r, c.tolerance) << c.effect << " at alpha " << int(alpha);
            EXPECT_NEAR(out.g, g, c.tolerance) << c.effect << " at alpha " << int(alpha);
            EXPECT_NEAR(out.b, b, c.tolerance) << c.effect << " at alpha " << int(alpha);
        }
    }
}

// Strokes that find no room on such pictures once left them fully
// transparent under an "ok": the picture simply vanished from the window. An
// effect either paints something or leaves the picture as it was; one that
// cannot hold the picture at all says so with an error.
TEST(TinyPictures, NoEffectLeavesAnOpaquePictureFullyTransparent)
{
    Form3();
    constexpr struct {
        int w, h;
    } kSizes[] = {{1, 1}, {8, 2000}, {2000, 8}, {96, 96}, {60000, 2}};
    for (const auto size : kSizes) {
        const ISkImage source = DrawingFixture(size.w, size.h);
        for (const EffectCase& c : kEffects) {
            SCOPED_TRACE(testing::Message() << c.effect << " at " << size.w << " x " << size.h);
            const ISkSurface dest = SkSurface::MakeRaster(size.w, size.h);
            SetRandSeed(17);
            try {
                const std::array<int, 5> P = Parameters(c);
                ProcessEffectOnSurface(source, dest, c.effect, P[0], P[1], P[2], P[3], P[4], false);
            } catch (...) {
                const ErrorDescription error = DescribeError(std::current_exception());
                EXPECT_FALSE(error.message.empty()) << error.className;
                continue;
            }
            SkPixmap pm;
            ASSERT_TRUE(dest->peekPixels(pm));
            EXPECT_TRUE(HasVisiblePixel(pm));
        }
    }
}

} // namespace
} // namespace pv
