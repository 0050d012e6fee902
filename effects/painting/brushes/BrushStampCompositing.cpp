// Laying a drawn brush stamp onto a picture source-over in integers, and the
// relief that gives an accepted stroke its raised edge; large stamps' rows
// split over the pool.

#include "effects/painting/brushes/BrushStamp.h"

#include "engine/Effect.h"
#include "platform/system/Numbers.h"
#include "platform/system/Simd.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <immintrin.h>
#include <smmintrin.h>

namespace pv {

// ------------------------------------------------------------------ compositing and relief

namespace {

// Four pixels at a time from column c while four fit up to c1, each byte as
// CompositePixel computes it; transparent scratch pixels keep the target's.
// Returns the first column left.
template <class S>
[[gnu::always_inline]] inline int CompositeRowFourT(const uint32_t* s, uint32_t* t, int c, int c1)
{
    const __m128i zero = _mm_setzero_si128();
    for (; c + 3 <= c1; c += 4) {
        const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + c));
        const __m128i sa = _mm_srli_epi32(sp, 24);
        const __m128i clear = _mm_cmpeq_epi32(sa, zero);
        if (_mm_movemask_epi8(clear) == 0xFFFF)
            continue;
        const __m128i tp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(t + c), S::Pick(CompositePixels(sp, tp), tp, clear));
    }
    return c;
}
PV_SIMD_DISPATCH(int, CompositeRowFour, (const uint32_t* s, uint32_t* t, int c, int c1), (s, t, c, c1))

} // namespace

void CompositeStamp(const StampScratch& scratch, const ScratchWindow& window, uint32_t* const* targetRows, int targetW,
                    int targetH, int x, int y)
{
    const int C = scratch.center();
    const int N = scratch.side();
    // Only the drawn part of the window can change anything.
    const SkIRect drawn = scratch.drawnBounds();
    const int r0 = std::max({window.row0, 0, drawn.top, C - y});
    const int r1 = std::min({window.row1, N - 1, drawn.bottom - 1, targetH - 1 - y + C});
    const int c0 = std::max({window.col0, 0, drawn.left, C - x});
    const int c1 = std::min({window.col1, N - 1, drawn.right - 1, targetW - 1 - x + C});
    if (r1 < r0 || c1 < c0)
        return;
    auto rows = [&](int ra, int rb) {
        for (int r = ra; r < rb; ++r) {
            const uint32_t* s = scratch.row(r);
            uint32_t* t = targetRows[y - C + r] + (x - C);
            int c = c0;
            c = CompositeRowFour(s, t, c, c1);
            for (; c <= c1; ++c) {
                const uint32_t sp = s[c];
                if (sp >> 24)
                    t[c] = CompositePixel(sp, t[c]);
            }
        }
    };
    // The scratch may be one its caller keeps per thread.
    if (int64_t(r1 - r0 + 1) * (c1 - c0 + 1) < kParallelStampPixels)
        rows(r0, r1 + 1);
    else
        IsolatedParallelForRange(r0, r1 + 1, rows, std::max(1, 4096 / (c1 - c0 + 1)));
}

namespace {

// Integer division truncating towards zero of values whose quotients lie
// within float precision: the float quotient is at least 1 / divisor away
// from the next integer unless it is one, so truncating it gives the same.
inline __m128i DivideExact(__m128i v, float divisor)
{
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(divisor)));
}

// ApplyBrushRelief's pixels xa, xa + 1, ... of one row four at a time, each
// lane computed as the one-pixel loop computes it; returns the first column
// left for that loop.
template <class S>
[[gnu::always_inline]] inline int ReliefRowFourT(uint32_t* row, const uint32_t* up, const uint32_t* down, int xa,
                                                 int xb, int C, int dyc, const int* falloff, int strength)
{
    const __m128i zero = _mm_setzero_si128(), v255 = _mm_set1_epi32(255), byteMask = _mm_set1_epi32(0xFF);
    const __m128i lim40 = _mm_set1_epi32(40), lim50 = _mm_set1_epi32(50), v511 = _mm_set1_epi32(511);
    const __m128i vStrength = _mm_set1_epi32(strength), five = _mm_set1_epi32(5);
    int x = xa;
    for (; x + 3 <= xb; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i a = _mm_srli_epi32(p, 24);
        const __m128i lit = _mm_cmpgt_epi32(a, five);
        if (!_mm_movemask_epi8(lit))
            continue;
        auto alphaAt = [](const uint32_t* q) {
            return _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), 24);
        };
        auto clamp = [](__m128i v, __m128i lim) __attribute__((always_inline))
        {
            return S::Min32(S::Max32(v, _mm_sub_epi32(_mm_setzero_si128(), lim)), lim);
        };
        const __m128i gx = clamp(_mm_sub_epi32(alphaAt(row + x + 1), alphaAt(row + x - 1)), lim40);
        const __m128i gy = clamp(_mm_sub_epi32(alphaAt(down + x), alphaAt(up + x)), lim40);
        const __m128i slope = DivideExact(S::MulLo32(_mm_sub_epi32(gx, gy), vStrength), 10.0f);
        __m128i w = DivideExact(S::MulLo32(slope, DivideExact(S::MulLo32(a, a), 255.0f)), 255.0f);
        const __m128i fall = _mm_setr_epi32(falloff[std::abs(x - C) + dyc], falloff[std::abs(x + 1 - C) + dyc],
                                            falloff[std::abs(x + 2 - C) + dyc], falloff[std::abs(x + 3 - C) + dyc]);
        w = clamp(DivideExact(S::MulLo32(w, fall), 255.0f), lim50);
        const __m128i change = _mm_andnot_si128(_mm_cmpeq_epi32(w, zero), lit);
        if (!_mm_movemask_epi8(change))
            continue;
        const __m128i raise = _mm_cmpgt_epi32(w, zero);
        const __m128i darken = _mm_sub_epi32(v255, _mm_srli_epi32(_mm_sub_epi32(zero, w), 1));
        __m128i out = _mm_slli_epi32(a, 24);
        for (int shift = 0; shift < 24; shift += 8) {
            const __m128i c = _mm_and_si128(_mm_srli_epi32(p, shift), byteMask);
            const __m128i m = S::MulLo32(w, _mm_sub_epi32(a, c));
            const __m128i up512 = _mm_srai_epi32(_mm_add_epi32(m, _mm_and_si128(_mm_srai_epi32(m, 31), v511)), 9);
            const __m128i lighter = S::Min32(S::Max32(_mm_add_epi32(c, up512), zero), v255);
            const __m128i darker = _mm_srli_epi32(S::MulLo32(c, darken), 8);
            out = _mm_or_si128(out, _mm_slli_epi32(S::Pick(darker, lighter, raise), shift));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), S::Pick(p, out, change));
    }
    return x;
}
PV_SIMD_DISPATCH(int, ReliefRowFour,
                 (uint32_t * row, const uint32_t* up, const uint32_t* down, int xa, int xb, int C, int dyc,
                  const int* falloff, int strength),
                 (row, up, down, xa, xb, C, dyc, falloff, strength))

} // namespace

void ApplyBrushRelief(StampScratch& scratch, int size, const ScratchWindow& window, int strength)
{
    const int N = scratch.side();
    const int C = scratch.center();
    const int d = std::max(1, size / 2 + size / 4);
    // Neighbours are read at +-1: keep the window one pixel inside, and within the drawn bounds.
    const SkIRect drawn = scratch.drawnBounds();
    const int r0 = std::max({window.row0, 1, drawn.top, C - d + 1});
    const int r1 = std::min({window.row1, N - 2, drawn.bottom - 1, C + d - 1});
    const int c0 = std::max({window.col0, 1, drawn.left, C - d + 1});
    const int c1 = std::min({window.col1, N - 2, drawn.right - 1, C + d - 1});
    if (r1 < r0 || c1 < c0)
        return;
    auto alpha = [&](int x, int y) { return int(scratch.row(y)[x] >> 24); };
    // The fall-off by distance, squared, once per stamp instead of a division per pixel.
    thread_local std::vector<int> falloffTable;
    falloffTable.resize(size_t(d));
    for (int dist = 0; dist < d; ++dist) {
        const int f = 255 - (dist * 255) / d;
        falloffTable[size_t(dist)] = (f * f) / 255;
    }
    const int* falloff = falloffTable.data();
    // Four at a time divides in floats, exact while every quotient stays far below 2^24 / 255.
    const bool wideRelief = std::abs(strength) <= 1000;
    // Relief keeps every alpha, and alpha is all a pixel reads of its
    // neighbours: the rows are independent, and large stamps split them over
    // the pool. The rows read this thread's fall-off table.
    auto reliefRows = [&](int ya, int yb) {
        for (int y = ya; y < yb; ++y) {
            uint32_t* row = scratch.row(y);
            const int dyc = std::abs(y - C);
            // Inside the diamond |x - C| + |y - C| < d only.
            const int xa = std::max(c0, C - (d - 1 - dyc)), xb = std::min(c1, C + (d - 1 - dyc));
            int x = xa;
            if (wideRelief)
                x = ReliefRowFour(row, scratch.row(y - 1), scratch.row(y + 1), xa, xb, C, dyc, falloff, strength);
            for (; x <= xb; ++x) {
                const uint32_t p = row[x];
                const int a = int(p >> 24);
                if (a <= 5)
                    continue;
                const int dist = std::abs(x - C) + dyc;
                if (dist >= d)
                    continue;
                const int gx = std::clamp(alpha(x + 1, y) - alpha(x - 1, y), -40, 40);
                const int gy = std::clamp(alpha(x, y + 1) - alpha(x, y - 1), -40, 40);
                int w = ((((gx - gy) * strength) / 10) * ((a * a) / 255)) / 255;
                w = (w * falloff[size_t(dist)]) / 255;
                w = std::clamp(w, -50, 50);
                if (w == 0)
                    continue;
                uint32_t out = p & 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int c = int((p >> shift) & 0xFF);
                    const int v = w > 0 ? ClampToByte(c + (w * (a - c)) / 512)
                                        : int((uint32_t(c) * uint32_t(255 - (-w) / 2)) >> 8);
                    out |= uint32_t(v) << shift;
                }
                row[x] = out;
            }
        }
    };
    if (int64_t(r1 - r0 + 1) * (c1 - c0 + 1) < kParallelStampPixels)
        reliefRows(r0, r1 + 1);
    else
        IsolatedParallelForRange(r0, r1 + 1, reliefRows, std::max(1, 4096 / (c1 - c0 + 1)));
}

} // namespace pv
