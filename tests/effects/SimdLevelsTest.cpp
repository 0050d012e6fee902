// Every effect paints the same bytes whichever vector instructions its
// kernels run with: the baseline SSE2 versions, SSE4.1 and AVX2 (as far as
// this processor has them), on an opaque and on a translucent picture.

#include "effects/painting/OilPastel.h"
#include "effects/painting/PaintingPictures.h"
#include "effects/painting/watercolor/Watercolor.h"
#include "engine/Effect.h"
#include "engine/FakeHost.h"
#include "platform/system/Numbers.h"
#include "platform/system/Simd.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

using namespace test;

// The landscape with alpha falling from 255 on the left to 0 on the right
// (premultiplied), holes and all.
ISkImage TranslucentLandscape(int w, int h)
{
    std::vector<uint32_t> px = AllPixels(Landscape(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t& p = px[size_t(y * w + x)];
            const uint32_t a = (x + y) % 23 == 0 ? 0u : uint32_t(255 * (w - 1 - x) / (w - 1));
            auto ch = [&](int shift) { return ((p >> shift & 0xFFu) * a + 127) / 255 << shift; };
            p = a << 24 | ch(16) | ch(8) | ch(0);
        }
    return ImageFromPixels(w, h, px);
}

std::vector<uint32_t> Paint(const ISkImage& picture, int effect, const int (&P)[5], bool preview)
{
    const ISkSurface dest = SkSurface::MakeRaster(picture->width(), picture->height());
    SetRandSeed(29);
    // These two seed themselves from the clock unless given a seed.
    if (effect == 300)
        CentralSpokeEffectSeeded(picture, dest, P[0], P[1], P[2], P[3], P[4], preview, 29);
    else if (effect == 302)
        NewRandomStrokes_BestOfNSeeded(picture, dest, P[0], P[1], P[2], P[3], P[4], preview, 29);
    else
        ProcessEffectOnSurface(picture, dest, effect, P[0], P[1], P[2], P[3], P[4], preview);
    return AllPixels(dest->makeImageSnapshot());
}

TEST(SimdLevels, EveryEffectPaintsTheSameBytesWithEveryInstructionSet)
{
    const simd::Level before = simd::Active();
    const struct {
        int effect;
        int P[5];
    } effects[] = {
        {100, {20, 50, 65, 5, 80}},  {101, {10, 40, 30, 0, 30}},  {102, {20, 80, 30, 25, 0}},
        {103, {75, 50, 35, 25, 20}}, {200, {50, 50, 0, 0, 0}},    {201, {50, 0, 0, 0, 0}},
        {202, {65, 70, 30, 5, 40}},  {203, {10, 0, 100, 50, 60}}, {300, {30, 40, 40, 100, 20}},
        {301, {90, 20, 50, 0, 50}},  {302, {10, 70, 30, 30, 100}}, {303, {10, 70, 50, 50, 80}},
        {304, {10, 50, 50, 50, 100}}, {305, {50, 30, 25, 50, 70}}, {306, {35, 0, 0, 0, 0}},
        {307, {10, 50, 20, 50, 90}}, {308, {70, 25, 25, 50, 30}}, {400, {40, 25, 50, 50, 40}},
        {401, {50, 50, 50, 0, 50}},  {402, {0, 70, 50, 50, 25}},  {403, {30, 35, 60, 20, 25}},
        {500, {20, 20, 80, 35, 25}}, {501, {30, 55, 85, 40, 20}}, {502, {20, 30, 80, 35, 25}},
        {503, {10, 30, 50, 35, 25}},
    };
    const ISkImage pictures[] = {Landscape(200, 150), TranslucentLandscape(200, 150)};
    const simd::Level levels[] = {simd::Level::Sse41, simd::Level::Avx2};
    for (const auto& e : effects)
        for (int k = 0; k < 2; ++k) {
            const bool preview = e.effect % 2 == 1; // the preview paths of half of them
            SCOPED_TRACE(testing::Message() << "effect " << e.effect << (k ? ", translucent" : ", opaque"));
            simd::SetActive(simd::Level::Sse2);
            const std::vector<uint32_t> baseline = Paint(pictures[k], e.effect, e.P, preview);
            for (const simd::Level level : levels) {
                simd::SetActive(level);
                if (simd::Active() != level)
                    continue; // this processor lacks it
                EXPECT_TRUE(Paint(pictures[k], e.effect, e.P, preview) == baseline) << simd::Name(level);
            }
        }
    simd::SetActive(before);
}

} // namespace
} // namespace pv
