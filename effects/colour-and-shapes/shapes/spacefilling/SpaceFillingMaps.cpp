// The analysis maps of a space-filling run (the edge map, the strong-edge
// points, the 16-pixel tiles) and the colour sums over a box of pixels that
// the fit test and the islands' variance read.

#include "effects/colour-and-shapes/shapes/spacefilling/SpaceFillingContext.h"

#include "engine/Progress.h"
#include "platform/system/Simd.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace pv::spacefilling {
namespace {

// The sums of R, G, B and of their squares over a box of pixels, four pixels
// at a time: per pixel pair the channels as 16-bit lanes, squared and summed
// pairwise. Exactly the integers a summed-area table gives.
template <class S>
[[gnu::always_inline]] inline SatSums SumBoxT(const std::vector<const uint32_t*>& rows, int x0, int y0, int x1, int y1)
{
    // The byte shuffles assume B in byte 0, G in byte 1 and R in byte 2 of each pixel, as the
    // scalar tail reads them. toBG zero-extends the four B bytes into 16-bit lanes 0-3 and the
    // four G bytes into lanes 4-7. toR fills lanes 0-3 with R and zeroes lanes 4-7.
    const __m128i toBG = _mm_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1);
    const __m128i toR = _mm_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i ones = _mm_set1_epi16(1);
    SatSums total{0, 0, 0, 0, 0, 0};
    // A lane's sums stay below 2^32 over a segment of this many pixels.
    constexpr int kSegment = 32768;
    for (int y = y0; y <= y1; ++y) {
        const uint32_t* row = rows[size_t(y)];
        // Per 4-pixel step each 32-bit lane gains at most 2 * 255^2 = 130050 in a square sum.
        // 16384 steps of a 32768-pixel segment reach about 2.13e9, which stays under 2^32.
        for (int s0 = x0; s0 <= x1; s0 += kSegment) {
            const int s1 = std::min(x1, s0 + kSegment - 1);
            __m128i bg = _mm_setzero_si128(), rr = _mm_setzero_si128();
            __m128i bg2 = _mm_setzero_si128(), rr2 = _mm_setzero_si128();
            int x = s0;
            for (; x + 3 <= s1; x += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
                const __m128i a = S::Shuffle8(v, toBG), b = S::Shuffle8(v, toR);
                // madd with ones adds neighbouring 16-bit lanes. Lanes 0 and 1 hold B of pixels
                // 0+1 and 2+3, and lanes 2 and 3 hold G the same way. That is why B is l[0]+l[1]
                // and G is l[2]+l[3] below.
                bg = _mm_add_epi32(bg, _mm_madd_epi16(a, ones));
                rr = _mm_add_epi32(rr, _mm_madd_epi16(b, ones));
                bg2 = _mm_add_epi32(bg2, _mm_madd_epi16(a, a));
                rr2 = _mm_add_epi32(rr2, _mm_madd_epi16(b, b));
            }
            alignas(16) uint32_t l[4], l2[4], m[4], m2[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(l), bg);
            _mm_store_si128(reinterpret_cast<__m128i*>(l2), bg2);
            _mm_store_si128(reinterpret_cast<__m128i*>(m), rr);
            _mm_store_si128(reinterpret_cast<__m128i*>(m2), rr2);
            total.B += int64_t(l[0]) + l[1];
            total.G += int64_t(l[2]) + l[3];
            total.R += int64_t(m[0]) + m[1];
            total.B2 += int64_t(l2[0]) + l2[1];
            total.G2 += int64_t(l2[2]) + l2[3];
            total.R2 += int64_t(m2[0]) + m2[1];
            // Scalar tail for the up to three pixels the 4-wide loop leaves. For example, a
            // 10-pixel segment sums 8 pixels in SIMD and 2 here.
            for (; x <= s1; ++x) {
                const uint32_t p = row[x];
                const int64_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                total.R += r, total.G += g, total.B += b;
                total.R2 += r * r, total.G2 += g * g, total.B2 += b * b;
            }
        }
    }
    return total;
}
PV_SIMD_DISPATCH(SatSums, SumBox, (const std::vector<const uint32_t*>& rows, int x0, int y0, int x1, int y1),
                 (rows, x0, y0, x1, y1))

} // namespace

float TSFDContext::BoxVariance(int x0, int y0, int x1, int y1) const
{
    const SatSums s = SumBox(SrcRows, x0, y0, x1, y1);
    // The box is inclusive on both ends, so x0 == x1 counts one column. n is the pixel count
    // Variance divides the sums by.
    const int64_t n = int64_t(x1 - x0 + 1) * int64_t(y1 - y0 + 1);
    return Variance(n, s.R, s.G, s.B, s.R2, s.G2, s.B2);
}

float BuildEdgeMap(TSFDContext& ctx, float maximum)
{
    const int w = ctx.w, h = ctx.h;
    const size_t W = size_t(w), n = W * size_t(h);
    // The edge map is reallocated on every call and fully overwritten below, border rows included.
    ctx.EdgeMap = LargeBuffer<float>(n);
    LargeBuffer<uint8_t> luma(n);
    ParallelForRange(
        0, h,
        [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                const uint32_t* row = ctx.SrcRows[size_t(y)];
                uint8_t* out = luma.data() + size_t(y) * W;
                for (int x = 0; x < w; ++x) {
                    const uint32_t p = row[x];
                    // The weights sum to 256, so >> 8 keeps luminance in 0..255. White gives 255 *
                    // 256 >> 8 = 255.
                    out[x] = uint8_t((77 * ((p >> 16) & 0xFF) + 150 * ((p >> 8) & 0xFF) + 29 * (p & 0xFF)) >> 8);
                }
            }
        },
        16);
    // The Sobel magnitude straight from the luminance rows: gradient planes
    // would hold four more bytes a pixel for the moment they are used.
    float own = 0;
    {
        // Each row keeps its own maximum, so the parallel ranges never write a shared value. The
        // serial loop below combines them.
        std::vector<float> rowMax(size_t(h), 0.0f);
        ParallelForRange(
            0, h,
            [&](int lo, int hi) {
                for (int y = lo; y < hi; ++y) {
                    float* out = ctx.EdgeMap.data() + size_t(y) * W;
                    // The 3x3 Sobel needs a row above and below and a column on each side. Border
                    // rows, border columns and images narrower than 3 get zero edge.
                    if (y == 0 || y == h - 1 || w < 3) {
                        std::fill_n(out, W, 0.0f);
                        continue;
                    }
                    const uint8_t* up = luma.data() + size_t(y - 1) * W;
                    const uint8_t* mid = luma.data() + size_t(y) * W;
                    const uint8_t* dn = luma.data() + size_t(y + 1) * W;
                    out[0] = out[w - 1] = 0.0f;
                    float m = 0;
                    for (int x = 1; x < w - 1; ++x) {
                        const int sx =
                            (up[x + 1] + 2 * mid[x + 1] + dn[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + dn[x - 1]);
                        const int sy = (dn[x - 1] + 2 * dn[x] + dn[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
                        // Each of sx and sy reaches at most 4 * 255 = 1020, so the squares fit an
                        // int. The magnitude peaks near 1442.5.
                        out[x] = float(std::sqrt(double(sx * sx + sy * sy)));
                        m = std::max(m, out[x]);
                    }
                    rowMax[size_t(y)] = m;
                }
            },
            16);
        CheckCancellation();
        for (float m : rowMax)
            own = std::max(own, m);
    }
    // The negated test also sends NaN, zero and negative values to the map's own maximum.
    if (!(maximum > 0))
        maximum = own;
    // A flat picture has own == 0. Normalising is then skipped, and the map stays all zero instead
    // of dividing by zero.
    if (maximum > 1e-6f)
        ParallelForRange(
            0, h,
            [&](int lo, int hi) {
                for (size_t i = size_t(lo) * W; i < size_t(hi) * W; ++i)
                    ctx.EdgeMap[i] = float(double(ctx.EdgeMap[i]) / maximum);
            },
            16);
    // Returns the divisor actually used, whether it was passed in or measured here.
    return maximum;
}

const SeedDirections& TheSeedDirections()
{
    // A function-local static, built once on first call; C++ makes that initialisation
    // thread-safe.
    static const SeedDirections directions;
    return directions;
}

void BuildContourPoints(TSFDContext& ctx)
{
    ctx.ContourPts.clear();
    ctx.ContourPts.reserve(4096);
    // Samples every third pixel, starting at 1 and staying off the border. With w = 10 the columns
    // tested are 1, 4 and 7. The 0.16 threshold applies to the normalised edge map.
    for (int y = 1; y < ctx.h - 1; y += 3)
        for (int x = 1; x < ctx.w - 1; x += 3)
            if (ctx.EdgeMap[size_t(x) + size_t(y) * size_t(ctx.w)] >= 0.16f)
                ctx.ContourPts.push_back({x, y});
    ctx.ContourCount = int(ctx.ContourPts.size());
}

void InitTiles(TSFDContext& ctx)
{
    // Ceiling division. A width of 100 gives 7 tile columns, the last covering pixels 96..99.
    ctx.TilesX = (ctx.w + 15) / 16;
    ctx.TilesY = (ctx.h + 15) / 16;
    const size_t tiles = size_t(ctx.TilesX) * size_t(ctx.TilesY);
    ctx.TileCoveredCount.assign(tiles, 0);
    ctx.TileCapacity.resize(tiles);
    ctx.OpenTiles.resize(tiles);
    for (int ty = 0; ty < ctx.TilesY; ++ty)
        for (int tx = 0; tx < ctx.TilesX; ++tx) {
            const size_t i = size_t(tx) + size_t(ty) * size_t(ctx.TilesX);
            // A tile's pixel count clipped to the image. For tx = 6 and w = 100, min(112, 100) -
            // 96 = 4 columns.
            ctx.TileCapacity[i] =
                (std::min(16 * (tx + 1), ctx.w) - 16 * tx) * (std::min(16 * (ty + 1), ctx.h) - 16 * ty);
            // Every tile starts open, listed by its own index, with OpenTilesCount set to all of
            // them.
            ctx.OpenTiles[i] = int32_t(i);
        }
    ctx.OpenTilesCount = int(tiles);
}

} // namespace pv::spacefilling
