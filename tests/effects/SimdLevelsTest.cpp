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
    const ISkImage pictures[] = {Landscape(200, 150), TranslucentLandscape(200, 150)};
    const simd::Level levels[] = {simd::Level::Sse41, simd::Level::Avx2};
    // Every effect at its defaults.
    for (const EffectInfo& e : EffectCatalogue())
        for (int k = 0; k < 2; ++k) {
            const int P[5] = {e.slots[0].value, e.slots[1].value, e.slots[2].value, e.slots[3].value, e.slots[4].value};
            const bool preview = e.number % 2 == 1; // the preview paths of half of them
            SCOPED_TRACE(testing::Message() << "effect " << e.number << (k ? ", translucent" : ", opaque"));
            simd::SetActive(simd::Level::Sse2);
            const std::vector<uint32_t> baseline = Paint(pictures[k], e.number, P, preview);
            for (const simd::Level level : levels) {
                simd::SetActive(level);
                if (simd::Active() != level)
                    continue; // this processor lacks it
                EXPECT_TRUE(Paint(pictures[k], e.number, P, preview) == baseline) << simd::Name(level);
            }
        }
    simd::SetActive(before);
}

} // namespace
} // namespace pv
