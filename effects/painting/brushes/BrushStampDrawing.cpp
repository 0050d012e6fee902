// Drawing one tinted, rotated and scaled brush stamp on a square scratch:
// the stamp's alpha sampled with linear filtering from its nearest mip level
// or with cubic filtering, row by row (four or eight pixels at a time where
// the processor allows), large stamps' rows split over the pool.

#include "effects/painting/brushes/BrushStamp.h"

#include "engine/Effect.h"
#include "platform/graphics/SkMipmap.h"
#include "platform/system/Numbers.h"
#include "platform/system/Simd.h"
#include "platform/system/Threads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include <immintrin.h>
#include <smmintrin.h>

namespace pv {

// ------------------------------------------------------------------ scratch and drawing

StampScratch::StampScratch(int side)
    : side_(std::max(1, side)), pixels_(size_t(side_) * size_t(side_), 0u), rows_(size_t(side_)), drawn_{},
      written_(size_t(side_), {0, 0})
{
    for (int y = 0; y < side_; ++y)
        rows_[size_t(y)] = pixels_.data() + size_t(y) * size_t(side_);
}

void StampScratch::clear()
{
    if (drawn_.isEmpty())
        return;
    for (int y = drawn_.top; y < drawn_.bottom; ++y) {
        const auto [x0, x1] = std::exchange(written_[size_t(y)], {0, 0});
        if (x1 > x0)
            std::memset(row(y) + x0, 0, size_t(x1 - x0) * 4);
    }
    drawn_ = {};
}

namespace {

// Alpha of a premultiplied BGRA pixmap (or of an alpha plane: one byte a
// pixel, at offset 0), clamped to its edges.
struct AlphaSampler {
    const uint8_t* base;
    size_t rowBytes;
    int w, h;
    int pixelBytes = 4, alphaOffset = 3;

    int at(int x, int y) const
    {
        x = x < 0 ? 0 : (x >= w ? w - 1 : x);
        y = y < 0 ? 0 : (y >= h ? h - 1 : y);
        return base[size_t(y) * rowBytes + size_t(x) * size_t(pixelBytes) + size_t(alphaOffset)];
    }

    // Bilinear at (u, v) in pixel units (pixel centres at + 0.5).
    float linear(float u, float v) const
    {
        const float fu = u - 0.5f, fv = v - 0.5f;
        const float flu = std::floor(fu), flv = std::floor(fv);
        const int x = int(flu), y = int(flv);
        const float tx = fu - flu, ty = fv - flv;
        float a00, a10, a01, a11;
        if (x >= 0 && y >= 0 && x + 1 < w && y + 1 < h) {
            const uint8_t* p = base + size_t(y) * rowBytes + size_t(x) * size_t(pixelBytes) + size_t(alphaOffset);
            a00 = p[0], a10 = p[pixelBytes], a01 = p[rowBytes], a11 = p[rowBytes + size_t(pixelBytes)];
        } else {
            a00 = float(at(x, y)), a10 = float(at(x + 1, y)), a01 = float(at(x, y + 1)), a11 = float(at(x + 1, y + 1));
        }
        const float top = a00 + (a10 - a00) * tx, bot = a01 + (a11 - a01) * tx;
        return top + (bot - top) * ty;
    }

    // Mitchell-Netravali (B = C = 1/3) weights of the taps at offsets -1, 0, 1, 2,
    // for one float or for four or eight lanes at once (the same operations in
    // each). Written out and taking t by reference, so that it inlines into
    // the AVX2 rows without passing wide vectors by value.
    template <class T>
    [[gnu::always_inline]] static inline void MitchellWeights(const T& t, T w[4])
    {
        constexpr float B = 1.0f / 3.0f, C = 1.0f / 3.0f;
        const T f0 = 1.0f + t, n1 = t, n2 = 1.0f - t, f3 = 2.0f - t;
        w[0] = ((-B - 6 * C) * f0 * f0 * f0 + (6 * B + 30 * C) * f0 * f0 + (-12 * B - 48 * C) * f0 + (8 * B + 24 * C)) /
               6.0f;
        w[1] = ((12 - 9 * B - 6 * C) * n1 * n1 * n1 + (-18 + 12 * B + 6 * C) * n1 * n1 + (6 - 2 * B)) / 6.0f;
        w[2] = ((12 - 9 * B - 6 * C) * n2 * n2 * n2 + (-18 + 12 * B + 6 * C) * n2 * n2 + (6 - 2 * B)) / 6.0f;
        w[3] = ((-B - 6 * C) * f3 * f3 * f3 + (6 * B + 30 * C) * f3 * f3 + (-12 * B - 48 * C) * f3 + (8 * B + 24 * C)) /
               6.0f;
    }

    float cubic(float u, float v) const
    {
        const float fu = u - 0.5f, fv = v - 0.5f;
        const float flu = std::floor(fu), flv = std::floor(fv);
        const int x = int(flu), y = int(flv);
        float wx[4], wy[4];
        MitchellWeights(fu - flu, wx);
        MitchellWeights(fv - flv, wy);
        float sum = 0;
        if (x >= 1 && y >= 1 && x + 2 < w && y + 2 < h) {
            const uint8_t* p = base + size_t(y - 1) * rowBytes + size_t(x - 1) * 4 + 3;
            for (int j = 0; j < 4; ++j, p += rowBytes)
                sum += wy[j] * (wx[0] * p[0] + wx[1] * p[4] + wx[2] * p[8] + wx[3] * p[12]);
        } else {
            for (int j = 0; j < 4; ++j)
                sum += wy[j] * (wx[0] * at(x - 1, y - 1 + j) + wx[1] * at(x, y - 1 + j) + wx[2] * at(x + 1, y - 1 + j) +
                                wx[3] * at(x + 2, y - 1 + j));
        }
        return std::clamp(sum, 0.0f, 255.0f);
    }

    using F4 = float __attribute__((vector_size(16)));

#if defined(__SSE4_1__)

    // cubic() at four points at once, when every tap of the four lies inside
    // the pixmap (else false, and nothing is set): lane by lane the same
    // operations in the same order, so the same floats.
    bool cubic4(F4 u, F4 v, F4& out) const
    {
        const F4 fu = u - 0.5f, fv = v - 0.5f;
        const F4 flu = F4(_mm_floor_ps(__m128(fu))), flv = F4(_mm_floor_ps(__m128(fv)));
        const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(__m128(flu), _mm_set1_ps(1.0f)),
                                                    _mm_cmplt_ps(__m128(flu + 2.0f), _mm_set1_ps(float(w)))),
                                         _mm_and_ps(_mm_cmpge_ps(__m128(flv), _mm_set1_ps(1.0f)),
                                                    _mm_cmplt_ps(__m128(flv + 2.0f), _mm_set1_ps(float(h)))));
        if (_mm_movemask_ps(inside) != 0xF)
            return false;
        F4 wx[4], wy[4];
        MitchellWeights<F4>(fu - flu, wx);
        MitchellWeights<F4>(fv - flv, wy);
        alignas(16) int xs[4], ys[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(xs), _mm_cvttps_epi32(__m128(flu)));
        _mm_store_si128(reinterpret_cast<__m128i*>(ys), _mm_cvttps_epi32(__m128(flv)));
        const uint8_t* p[4];
        for (int l = 0; l < 4; ++l)
            p[l] = base + size_t(ys[l] - 1) * rowBytes + size_t(xs[l] - 1) * 4;
        F4 sum = {0, 0, 0, 0};
        for (int j = 0; j < 4; ++j) {
            // The alphas of the four taps of each lane, turned so that tap k of every lane shares a vector.
            __m128 t0 = _mm_cvtepi32_ps(_mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p[0])), 24));
            __m128 t1 = _mm_cvtepi32_ps(_mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p[1])), 24));
            __m128 t2 = _mm_cvtepi32_ps(_mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p[2])), 24));
            __m128 t3 = _mm_cvtepi32_ps(_mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p[3])), 24));
            _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
            sum += wy[j] * (wx[0] * F4(t0) + wx[1] * F4(t1) + wx[2] * F4(t2) + wx[3] * F4(t3));
            for (auto& q : p)
                q += rowBytes;
        }
        out = F4(_mm_min_ps(_mm_max_ps(__m128(sum), _mm_setzero_ps()), _mm_set1_ps(255.0f)));
        return true;
    }
#endif
};

// Columns [a, b) of a row where coefficient * (x + 0.5 - C) + offset lies in (-limit, limit).
void Narrow(float coefficient, float offset, float limit, float C, double& a, double& b)
{
    if (std::abs(coefficient) < 1e-7f) {
        if (!(std::abs(offset) < limit))
            b = a;
        return;
    }
    double lo = (-limit - offset) / coefficient, hi = (limit - offset) / coefficient;
    if (lo > hi)
        std::swap(lo, hi);
    a = std::max(a, std::floor(lo + C - 0.5));
    b = std::min(b, std::ceil(hi + C - 0.5) + 1);
}

// The alpha of the mip levels drawn from last, one byte a pixel: a quarter of
// the pixels' bytes, so the taps of a rotated stamp stay in cache. Pictures
// never change their pixels, so a level is known by its picture's id.
struct AlphaPlane {
    uint64_t id = 0;
    int level = -1;
    int w = 0, h = 0;
    std::vector<uint8_t> alpha;
};

// This thread's planes; the oldest is replaced first.
struct AlphaPlanes {
    std::array<AlphaPlane, 64> planes;
    size_t next = 0;
};
thread_local AlphaPlanes tAlphaPlanes;

AlphaSampler AlphaPlaneOf(uint64_t id, int level, const SkPixmap& pm)
{
    std::array<AlphaPlane, 64>& planes = tAlphaPlanes.planes;
    size_t& next = tAlphaPlanes.next;
    AlphaPlane* plane = nullptr;
    for (AlphaPlane& p : planes)
        if (p.id == id && p.level == level && p.w == pm.width && p.h == pm.height) {
            plane = &p;
            break;
        }
    if (!plane) {
        plane = &planes[next];
        next = (next + 1) % planes.size();
        plane->id = id;
        plane->level = level;
        plane->w = pm.width;
        plane->h = pm.height;
        plane->alpha.resize(size_t(pm.width) * size_t(pm.height));
        for (int y = 0; y < pm.height; ++y) {
            const uint8_t* in = pm.base + size_t(y) * pm.rowBytes + 3;
            uint8_t* out = plane->alpha.data() + size_t(y) * size_t(pm.width);
            for (int x = 0; x < pm.width; ++x)
                out[x] = in[size_t(x) * 4];
        }
    }
    return AlphaSampler{plane->alpha.data(), size_t(plane->w), plane->w, plane->h, 1, 0};
}

// Columns x0, x0 + step, ... below xEnd of one row with linear filtering from
// an alpha plane, four
// at a time. Every lane runs the operations of the one-pixel loop in the same
// order (no contraction), so the pixels are the same; only the taps are read
// one lane at a time.
template <class S>
[[gnu::always_inline]] inline void
LinearStampRowT(uint32_t* row, int x0, int xEnd, int step, float dy, const AlphaSampler& smp, float C, float half,
                float limit, float texScale, float cosR, float sinR, float scaleCol, const float premul[4])
{
    const __m128 vC = _mm_set1_ps(C), vPoint5 = _mm_set1_ps(0.5f), vCos = _mm_set1_ps(cosR),
                 vNegSin = _mm_set1_ps(-sinR), vSinDy = _mm_set1_ps(sinR * dy), vCosDy = _mm_set1_ps(cosR * dy);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 vLimit = _mm_set1_ps(limit), vOne = _mm_set1_ps(1.0f), vZero = _mm_setzero_ps();
    const __m128 vHalf = _mm_set1_ps(half), vTex = _mm_set1_ps(texScale), vScale = _mm_set1_ps(scaleCol);
    const __m128 vB = _mm_set1_ps(premul[0]), vG = _mm_set1_ps(premul[1]), vR = _mm_set1_ps(premul[2]),
                 vA = _mm_set1_ps(premul[3]);
    const __m128i lanes = _mm_setr_epi32(0, step, 2 * step, 3 * step), vEnd = _mm_set1_epi32(xEnd);
    alignas(16) int ix[4], iy[4];
    alignas(16) uint32_t out[4];
    for (int x = x0; x < xEnd; x += 4 * step) {
        const __m128i xi = _mm_add_epi32(_mm_set1_epi32(x), lanes);
        const __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(xi), vPoint5), vC);
        const __m128 lx = _mm_add_ps(_mm_mul_ps(vCos, dx), vSinDy);
        const __m128 ly = _mm_add_ps(_mm_mul_ps(vNegSin, dx), vCosDy);
        const __m128 cx = _mm_min_ps(_mm_sub_ps(vLimit, _mm_and_ps(lx, absMask)), vOne);
        const __m128 cy = _mm_min_ps(_mm_sub_ps(vLimit, _mm_and_ps(ly, absMask)), vOne);
        const __m128 inside = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(cx, vZero), _mm_cmpgt_ps(cy, vZero)),
                                         _mm_castsi128_ps(_mm_cmplt_epi32(xi, vEnd)));
        const int live = _mm_movemask_ps(inside);
        if (!live)
            continue;
        const __m128 fu = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(lx, vHalf), vTex), vPoint5);
        const __m128 fv = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(ly, vHalf), vTex), vPoint5);
        const __m128 flu = S::Floor(fu), flv = S::Floor(fv);
        const __m128 tx = _mm_sub_ps(fu, flu), ty = _mm_sub_ps(fv, flv);
        _mm_store_si128(reinterpret_cast<__m128i*>(ix), _mm_cvttps_epi32(flu));
        _mm_store_si128(reinterpret_cast<__m128i*>(iy), _mm_cvttps_epi32(flv));
        // The four taps of a lane packed into one word, a00 in the low byte.
        auto taps = [&](int i) -> int {
            if (!((live >> i) & 1))
                return 0;
            const int px = ix[i], py = iy[i];
            if (px >= 0 && py >= 0 && px + 1 < smp.w && py + 1 < smp.h) {
                const uint8_t* p = smp.base + size_t(py) * smp.rowBytes + size_t(px);
                return int(p[0] | (p[1] << 8) | (p[smp.rowBytes] << 16) | (uint32_t(p[smp.rowBytes + 1]) << 24));
            }
            return int(smp.at(px, py) | (smp.at(px + 1, py) << 8) | (smp.at(px, py + 1) << 16) |
                       (uint32_t(smp.at(px + 1, py + 1)) << 24));
        };
        const __m128i packedTaps = _mm_setr_epi32(taps(0), taps(1), taps(2), taps(3));
        const __m128i byteMask = _mm_set1_epi32(0xFF);
        const __m128 v00 = _mm_cvtepi32_ps(_mm_and_si128(packedTaps, byteMask));
        const __m128 v10 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(packedTaps, 8), byteMask));
        const __m128 v01 = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(packedTaps, 16), byteMask));
        const __m128 v11 = _mm_cvtepi32_ps(_mm_srli_epi32(packedTaps, 24));
        const __m128 top = _mm_add_ps(v00, _mm_mul_ps(_mm_sub_ps(v10, v00), tx));
        const __m128 bot = _mm_add_ps(v01, _mm_mul_ps(_mm_sub_ps(v11, v01), tx));
        const __m128 alpha = _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bot, top), ty));
        const __m128 value = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(alpha, cx), cy), vScale);
        const int write = live & _mm_movemask_ps(_mm_cmpgt_ps(value, vZero));
        if (!write)
            continue;
        auto channel = [&](__m128 c) { return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, value), vPoint5)); };
        const __m128i packed =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi32(channel(vA), 24), _mm_slli_epi32(channel(vR), 16)),
                         _mm_or_si128(_mm_slli_epi32(channel(vG), 8), channel(vB)));
        if (write == 0xF && step == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), packed);
            continue;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(out), packed);
        for (int i = 0; i < 4; ++i)
            if ((write >> i) & 1)
                row[x + i * step] = out[i];
    }
}
PV_SIMD_DISPATCH(void, LinearStampRow,
                 (uint32_t * row, int x0, int xEnd, int step, float dy, const AlphaSampler& smp, float C, float half,
                  float limit, float texScale, float cosR, float sinR, float scaleCol, const float premul[4]),
                 (row, x0, xEnd, step, dy, smp, C, half, limit, texScale, cosR, sinR, scaleCol, premul))

// The alpha of a stamp, one byte a pixel, with its edge repeated kPad
// pixels beyond every side: once a cubic sample's origin is held to
// -2 .. side + 1, its sixteen taps all lie in the plane and read exactly what
// AlphaSampler::at() reads, so every pixel of a row, its ends too, is
// computed four at a time.
struct PaddedAlpha {
    static constexpr int kPad = 4;
    uint64_t id = 0;
    int w = 0, h = 0;
    size_t stride = 0;
    std::vector<uint8_t> alpha;
    // 1 where the 4 x 4 taps whose top-left is this byte of the plane hold
    // any paint: a sample that reads only empty taps is 0, and most of a
    // rotated stamp's square is empty.
    std::vector<uint8_t> painted;
    // The columns and rows of the brush that hold paint (left > right: none).
    int paintLeft = 0, paintRight = -1, paintTop = 0, paintBottom = -1;

    // The plane's byte for stamp pixel (x, y), -kPad <= x < w + kPad.
    const uint8_t* at(int x, int y) const { return alpha.data() + size_t(y + kPad) * stride + size_t(x + kPad); }
    const uint8_t* paintedAt(int x, int y) const
    {
        return painted.data() + size_t(y + kPad) * stride + size_t(x + kPad);
    }
};

const PaddedAlpha& PaddedAlphaOf(uint64_t id, const SkPixmap& pm)
{
    thread_local std::array<PaddedAlpha, 64> planes;
    thread_local size_t next = 0;
    // A brush sheet's stamps have consecutive ids: look first where the id points.
    const PaddedAlpha& guess = planes[id % planes.size()];
    if (guess.id == id && guess.w == pm.width && guess.h == pm.height && !guess.alpha.empty())
        return guess;
    for (const PaddedAlpha& p : planes)
        if (p.id == id && p.w == pm.width && p.h == pm.height && !p.alpha.empty())
            return p;
    const bool guessFree = guess.alpha.empty();
    PaddedAlpha& plane = guessFree ? planes[id % planes.size()] : planes[next];
    if (!guessFree)
        next = (next + 1) % planes.size();
    plane.id = id;
    plane.w = pm.width;
    plane.h = pm.height;
    plane.stride = size_t(pm.width) + 2 * PaddedAlpha::kPad;
    plane.alpha.resize(plane.stride * (size_t(pm.height) + 2 * PaddedAlpha::kPad));
    for (int y = -PaddedAlpha::kPad; y < pm.height + PaddedAlpha::kPad; ++y) {
        const uint8_t* in = pm.base + size_t(std::clamp(y, 0, pm.height - 1)) * pm.rowBytes + 3;
        uint8_t* out = plane.alpha.data() + size_t(y + PaddedAlpha::kPad) * plane.stride;
        for (int x = -PaddedAlpha::kPad; x < pm.width + PaddedAlpha::kPad; ++x)
            out[x + PaddedAlpha::kPad] = in[size_t(std::clamp(x, 0, pm.width - 1)) * 4];
    }
    plane.paintLeft = pm.width;
    plane.paintRight = -1;
    plane.paintTop = pm.height;
    plane.paintBottom = -1;
    for (int y = 0; y < pm.height; ++y) {
        const uint8_t* in = plane.at(0, y);
        for (int x = 0; x < pm.width; ++x)
            if (in[x]) {
                plane.paintLeft = std::min(plane.paintLeft, x);
                plane.paintRight = std::max(plane.paintRight, x);
                plane.paintTop = std::min(plane.paintTop, y);
                plane.paintBottom = std::max(plane.paintBottom, y);
            }
    }
    // Painted: any of four columns, then any of four rows (zero past the plane, with room for word reads).
    const size_t rows = size_t(pm.height) + 2 * PaddedAlpha::kPad, n = rows * plane.stride;
    std::vector<uint8_t> across(n, 0);
    for (size_t y = 0; y < rows; ++y)
        for (size_t x = 0; x + 3 < plane.stride; ++x) {
            const uint8_t* a = plane.alpha.data() + y * plane.stride + x;
            across[y * plane.stride + x] = uint8_t((a[0] | a[1] | a[2] | a[3]) != 0);
        }
    plane.painted.assign(n + 4, 0);
    for (size_t y = 0; y + 3 < rows; ++y)
        for (size_t x = 0; x < plane.stride; ++x) {
            const uint8_t* a = across.data() + y * plane.stride + x;
            plane.painted[y * plane.stride + x] =
                uint8_t(a[0] | a[plane.stride] | a[2 * plane.stride] | a[3 * plane.stride]);
        }
    return plane;
}

// Columns x0, x0 + step, ... below xEnd of one row with cubic filtering, four
// at a time. Every lane runs the operations of RasteriseStamp's one-pixel
// loop in the same order (no contraction), so the pixels are the same.
template <class S>
[[gnu::always_inline]] inline void
CubicStampRowT(uint32_t* row, int x0, int xEnd, int step, float dy, const PaddedAlpha& plane, float C, float half,
               float limit, float texScale, float cosR, float sinR, float scaleCol, const float premul[4])
{
    using F4 = AlphaSampler::F4;
    const F4 lane = {0, float(step), float(2 * step), float(3 * step)};
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 lowU = _mm_set1_ps(-2.0f), highU = _mm_set1_ps(float(plane.w + 1)),
                 highV = _mm_set1_ps(float(plane.h + 1));
    const __m128i byteMask = _mm_set1_epi32(0xFF);
    const __m128i lanes = _mm_setr_epi32(0, step, 2 * step, 3 * step), vEnd = _mm_set1_epi32(xEnd);
    const uint8_t* origin = plane.at(-1, -1);
    const uint8_t* paintedOrigin = plane.paintedAt(-1, -1);
    const size_t stride = plane.stride;
    alignas(16) int xs[4], ys[4];
    alignas(16) uint32_t px[4];
    for (int x = x0; x < xEnd; x += 4 * step) {
        const F4 dx = (float(x) + lane + 0.5f) - C;
        const F4 lx = cosR * dx + sinR * dy, ly = -sinR * dx + cosR * dy;
        const F4 cx =
            F4(_mm_min_ps(_mm_set1_ps(limit) - __m128(F4(_mm_and_ps(absMask, __m128(lx)))), _mm_set1_ps(1.0f)));
        const F4 cy =
            F4(_mm_min_ps(_mm_set1_ps(limit) - __m128(F4(_mm_and_ps(absMask, __m128(ly)))), _mm_set1_ps(1.0f)));
        const __m128i xi = _mm_add_epi32(_mm_set1_epi32(x), lanes);
        const int live = _mm_movemask_ps(_mm_and_ps(
            _mm_and_ps(_mm_cmpgt_ps(__m128(cx), _mm_setzero_ps()), _mm_cmpgt_ps(__m128(cy), _mm_setzero_ps())),
            _mm_castsi128_ps(_mm_cmplt_epi32(xi, vEnd))));
        if (!live)
            continue;
        const F4 fu = (lx + half) * texScale - 0.5f, fv = (ly + half) * texScale - 0.5f;
        const F4 flu = F4(S::Floor(__m128(fu))), flv = F4(S::Floor(__m128(fv)));
        F4 wx[4], wy[4];
        AlphaSampler::MitchellWeights<F4>(fu - flu, wx);
        AlphaSampler::MitchellWeights<F4>(fv - flv, wy);
        _mm_store_si128(reinterpret_cast<__m128i*>(xs),
                        _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(__m128(flu), lowU), highU)));
        _mm_store_si128(reinterpret_cast<__m128i*>(ys),
                        _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(__m128(flv), lowU), highV)));
        const uint8_t* p[4];
        int painted = 0;
        for (int l = 0; l < 4; ++l) {
            const ptrdiff_t offset = ptrdiff_t(ys[l]) * ptrdiff_t(stride) + xs[l];
            p[l] = origin + offset;
            painted |= paintedOrigin[offset] << l;
        }
        // Lanes whose taps are all empty come out 0 and draw nothing.
        if (!(live & painted))
            continue;
        F4 sum = {0, 0, 0, 0};
        for (int j = 0; j < 4; ++j) {
            uint32_t word[4];
            for (int l = 0; l < 4; ++l) {
                std::memcpy(&word[l], p[l], 4);
                p[l] += stride;
            }
            // Tap k of every lane in one vector: byte k of each lane's word.
            const __m128i taps = _mm_setr_epi32(int(word[0]), int(word[1]), int(word[2]), int(word[3]));
            const F4 t0 = F4(_mm_cvtepi32_ps(_mm_and_si128(taps, byteMask)));
            const F4 t1 = F4(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(taps, 8), byteMask)));
            const F4 t2 = F4(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(taps, 16), byteMask)));
            const F4 t3 = F4(_mm_cvtepi32_ps(_mm_srli_epi32(taps, 24)));
            sum += wy[j] * (wx[0] * t0 + wx[1] * t1 + wx[2] * t2 + wx[3] * t3);
        }
        const F4 alpha = F4(_mm_min_ps(_mm_max_ps(__m128(sum), _mm_setzero_ps()), _mm_set1_ps(255.0f)));
        const F4 value = alpha * cx * cy * scaleCol;
        const int keep = live & _mm_movemask_ps(_mm_cmpgt_ps(__m128(value), _mm_setzero_ps()));
        if (!keep)
            continue;
        const __m128i c0 = _mm_cvttps_epi32(__m128(premul[0] * value + 0.5f));
        const __m128i c1 = _mm_cvttps_epi32(__m128(premul[1] * value + 0.5f));
        const __m128i c2 = _mm_cvttps_epi32(__m128(premul[2] * value + 0.5f));
        const __m128i c3 = _mm_cvttps_epi32(__m128(premul[3] * value + 0.5f));
        const __m128i packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(c3, 24), _mm_slli_epi32(c2, 16)),
                                            _mm_or_si128(_mm_slli_epi32(c1, 8), c0));
        if (keep == 0xF && step == 1) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), packed);
            continue;
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(px), packed);
        for (int l = 0; l < 4; ++l)
            if (keep & (1 << l))
                row[x + l * step] = px[l];
    }
}
PV_SIMD_DISPATCH(void, CubicStampRow,
                 (uint32_t * row, int x0, int xEnd, int step, float dy, const PaddedAlpha& plane, float C, float half,
                  float limit, float texScale, float cosR, float sinR, float scaleCol, const float premul[4]),
                 (row, x0, xEnd, step, dy, plane, C, half, limit, texScale, cosR, sinR, scaleCol, premul))

// CubicStampRow eight lanes at a time, for processors with AVX2: the same
// operations lane by lane, the taps gathered a row of four at a time.
[[gnu::target("avx2")]] void CubicStampRowWide(uint32_t* row, int x0, int xEnd, int step, float dy,
                                               const PaddedAlpha& plane, float C, float half, float limit,
                                               float texScale, float cosR, float sinR, float scaleCol,
                                               const float premul[4])
{
    using F8 = float __attribute__((vector_size(32)));
    const float fs = float(step);
    const F8 lane = {0, fs, 2 * fs, 3 * fs, 4 * fs, 5 * fs, 6 * fs, 7 * fs};
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 lowU = _mm256_set1_ps(-2.0f), highU = _mm256_set1_ps(float(plane.w + 1)),
                 highV = _mm256_set1_ps(float(plane.h + 1));
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i lanes = _mm256_setr_epi32(0, step, 2 * step, 3 * step, 4 * step, 5 * step, 6 * step, 7 * step);
    const __m256i vEnd = _mm256_set1_epi32(xEnd);
    const __m256i vStride = _mm256_set1_epi32(int(plane.stride));
    const uint8_t* origin = plane.at(-1, -1);
    const uint8_t* paintedOrigin = plane.paintedAt(-1, -1);
    const size_t stride = plane.stride;
    alignas(32) uint32_t px[8];
    for (int x = x0; x < xEnd; x += 8 * step) {
        const F8 dx = (float(x) + lane + 0.5f) - C;
        const F8 lx = cosR * dx + sinR * dy, ly = -sinR * dx + cosR * dy;
        const F8 cx = F8(_mm256_min_ps(__m256(limit - F8(_mm256_and_ps(absMask, __m256(lx)))), _mm256_set1_ps(1.0f)));
        const F8 cy = F8(_mm256_min_ps(__m256(limit - F8(_mm256_and_ps(absMask, __m256(ly)))), _mm256_set1_ps(1.0f)));
        const __m256i xi = _mm256_add_epi32(_mm256_set1_epi32(x), lanes);
        const int live =
            _mm256_movemask_ps(_mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(__m256(cx), _mm256_setzero_ps(), _CMP_GT_OQ),
                                                           _mm256_cmp_ps(__m256(cy), _mm256_setzero_ps(), _CMP_GT_OQ)),
                                             _mm256_castsi256_ps(_mm256_cmpgt_epi32(vEnd, xi))));
        if (!live)
            continue;
        const F8 fu = (lx + half) * texScale - 0.5f, fv = (ly + half) * texScale - 0.5f;
        const F8 flu = F8(_mm256_floor_ps(__m256(fu))), flv = F8(_mm256_floor_ps(__m256(fv)));
        const __m256i xs = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(__m256(flu), lowU), highU));
        const __m256i ys = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(__m256(flv), lowU), highV));
        const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(ys, vStride), xs);
        // Lanes whose taps are all empty come out 0 and draw nothing.
        const __m256i paintedLanes =
            _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(paintedOrigin), offset, 1), byteMask);
        if (!(live &
              ~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(paintedLanes, _mm256_setzero_si256())))))
            continue;
        F8 wx[4], wy[4];
        AlphaSampler::MitchellWeights<F8>(fu - flu, wx);
        AlphaSampler::MitchellWeights<F8>(fv - flv, wy);
        F8 sum = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int j = 0; j < 4; ++j) {
            const __m256i taps =
                _mm256_i32gather_epi32(reinterpret_cast<const int*>(origin + size_t(j) * stride), offset, 1);
            const F8 t0 = F8(_mm256_cvtepi32_ps(_mm256_and_si256(taps, byteMask)));
            const F8 t1 = F8(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(taps, 8), byteMask)));
            const F8 t2 = F8(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(taps, 16), byteMask)));
            const F8 t3 = F8(_mm256_cvtepi32_ps(_mm256_srli_epi32(taps, 24)));
            sum += wy[j] * (wx[0] * t0 + wx[1] * t1 + wx[2] * t2 + wx[3] * t3);
        }
        const F8 alpha = F8(_mm256_min_ps(_mm256_max_ps(__m256(sum), _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
        const F8 value = alpha * cx * cy * scaleCol;
        const int keep = live & _mm256_movemask_ps(_mm256_cmp_ps(__m256(value), _mm256_setzero_ps(), _CMP_GT_OQ));
        if (!keep)
            continue;
        const __m256i c0 = _mm256_cvttps_epi32(__m256(premul[0] * value + 0.5f));
        const __m256i c1 = _mm256_cvttps_epi32(__m256(premul[1] * value + 0.5f));
        const __m256i c2 = _mm256_cvttps_epi32(__m256(premul[2] * value + 0.5f));
        const __m256i c3 = _mm256_cvttps_epi32(__m256(premul[3] * value + 0.5f));
        const __m256i packed = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(c3, 24), _mm256_slli_epi32(c2, 16)),
                                               _mm256_or_si256(_mm256_slli_epi32(c1, 8), c0));
        if (keep == 0xFF && step == 1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), packed);
            continue;
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(px), packed);
        for (int l = 0; l < 8; ++l)
            if (keep & (1 << l))
                row[x + l * step] = px[l];
    }
}

// written: per scratch row, where to note the columns the row's drawing may write.
template <bool Cubic>
void RasteriseStamp(StampScratch& scratch, const SkIRect& bounds, const AlphaSampler& smp, float texScale, float half,
                    float cosR, float sinR, float opacity, const float premul[4], StampLattice lattice,
                    std::pair<int, int>* written, const PaddedAlpha* padded = nullptr)
{
    const float C = float(scratch.center());
    const float limit = half + 0.5f;
    const int step = lattice.step;
    auto firstOnLattice = [&](int from) {
        const int m = ((from - lattice.origin) % step + step) % step;
        return m == 0 ? from : from + (step - m);
    };
    const float scaleCol = opacity / 255.0f;
    const int firstRow = firstOnLattice(bounds.top);
    const int rows = firstRow < bounds.bottom ? (bounds.bottom - 1 - firstRow) / step + 1 : 0;
    // Where the brush holds paint, in local coordinates: outside it every tap
    // of a sample is empty, so those pixels stay transparent and need no work.
    // A margin of two texels and a pixel on every side keeps the rounding of
    // the narrowing away from the painted pixels.
    struct PaintedSpan {
        double midX, halfX, midY, halfY;
    };
    std::optional<PaintedSpan> paintedSpan;
    if (padded && padded->paintLeft <= padded->paintRight) {
        auto span = [&](int first, int last, int side, double& mid, double& halfWidth) {
            double lo = -double(limit), hi = double(limit);
            if (first > 0)
                lo = std::max(lo, (first - 3.5) / double(texScale) - half - 1.0);
            if (last < side - 1)
                hi = std::min(hi, (last + 4.5) / double(texScale) - half + 1.0);
            mid = (lo + hi) / 2;
            halfWidth = std::max(0.0, (hi - lo) / 2);
        };
        PaintedSpan p{};
        span(padded->paintLeft, padded->paintRight, padded->w, p.midX, p.halfX);
        span(padded->paintTop, padded->paintBottom, padded->h, p.midY, p.halfY);
        paintedSpan = p;
    }
    const PaintedSpan* painted = paintedSpan ? &*paintedSpan : nullptr;
    auto rasterRows = [&](int i0, int i1) {
        for (int y = firstRow + i0 * step; y < firstRow + i1 * step; y += step) {
            const float dy = float(y) + 0.5f - C;
            // Local coordinates: lx = cos dx + sin dy, ly = -sin dx + cos dy.
            double a = bounds.left, b = bounds.right;
            Narrow(cosR, sinR * dy, limit, C, a, b);
            Narrow(-sinR, cosR * dy, limit, C, a, b);
            if (painted) {
                Narrow(cosR, sinR * dy - painted->midX, painted->halfX, C, a, b);
                Narrow(-sinR, cosR * dy - painted->midY, painted->halfY, C, a, b);
            }
            if (b <= a)
                continue;
            uint32_t* row = scratch.row(y);
            // Every write below lies in the lattice's columns from a to b.
            written[y] = {firstOnLattice(int(a)), int(b)};
            if constexpr (!Cubic) {
                LinearStampRow(row, firstOnLattice(int(a)), int(b), step, dy, smp, C, half, limit, texScale, cosR, sinR,
                               scaleCol, premul);
                continue;
            }
            auto pixel = [&](int x) {
                const float dx = float(x) + 0.5f - C;
                const float lx = cosR * dx + sinR * dy, ly = -sinR * dx + cosR * dy;
                const float cx = std::min(1.0f, limit - std::abs(lx)), cy = std::min(1.0f, limit - std::abs(ly));
                if (cx <= 0 || cy <= 0)
                    return;
                const float u = (lx + half) * texScale, v = (ly + half) * texScale;
                const float alpha = Cubic ? smp.cubic(u, v) : smp.linear(u, v);
                const float value = alpha * cx * cy * scaleCol;
                if (value <= 0)
                    return;
                row[x] = (uint32_t(premul[3] * value + 0.5f) << 24) | (uint32_t(premul[2] * value + 0.5f) << 16) |
                         (uint32_t(premul[1] * value + 0.5f) << 8) | uint32_t(premul[0] * value + 0.5f);
            };
            int x = firstOnLattice(int(a));
            const int end = int(b);
            if constexpr (Cubic) {
                if (simd::Has(simd::Level::Avx2))
                    CubicStampRowWide(row, x, end, step, dy, *padded, C, half, limit, texScale, cosR, sinR, scaleCol,
                                      premul);
                else
                    CubicStampRow(row, x, end, step, dy, *padded, C, half, limit, texScale, cosR, sinR, scaleCol,
                                  premul);
                continue;
            }
            for (; x < end; x += step)
                pixel(x);
        }
    };
    // Large stamps (the first strokes of a painting) split their rows over
    // the pool; every row is computed on its own, so the result is the same.
    // The rows read this thread's alpha copy of the brush.
    const int64_t work = int64_t(rows) * ((bounds.width() + step - 1) / step);
    if (work < kParallelStampPixels)
        rasterRows(0, rows);
    else
        IsolatedParallelForRange(0, rows, rasterRows, std::max(1, int(4096 / std::max(1, bounds.width() / step))));
}

} // namespace

void DropStampAlphaCopies() { tAlphaPlanes = {}; }

void DrawStamp(StampScratch& scratch, const ISkImage& stamp, TAlphaColor colour, float opacity, float rotation,
               float size, const SkSamplingOptions& sampling, StampLattice lattice, const SkIRect& only)
{
    scratch.clear();
    SkPixmap pm;
    opacity = std::clamp(opacity, 0.0f, 1.0f);
    if (!stamp || !stamp->peekPixels(pm) || !(size > 0) || !(opacity > 0) || !std::isfinite(rotation) ||
        !std::isfinite(size))
        return;
    lattice.step = std::max(1, lattice.step);
    const float C = float(scratch.center());
    const float half = size / 2;
    const float cosR = float(std::cos(double(rotation))), sinR = float(std::sin(double(rotation)));
    const float extent = half * (std::abs(cosR) + std::abs(sinR)) + 1.0f;
    SkIRect bounds{int(std::floor(std::max(-1.0f, C - extent))), int(std::floor(std::max(-1.0f, C - extent))),
                   int(std::ceil(std::min(float(scratch.side_) + 1, C + extent))),
                   int(std::ceil(std::min(float(scratch.side_) + 1, C + extent)))};
    if (!bounds.intersect(SkIRect::MakeWH(scratch.side_, scratch.side_)) || !bounds.intersect(only))
        return;
    scratch.drawn_ = bounds;

    // The stamp's own colour does not matter: SrcIn keeps only its alpha.
    const uint32_t pc = PremultiplyColor(colour);
    const float premul[4] = {float(pc & 0xFF), float((pc >> 8) & 0xFF), float((pc >> 16) & 0xFF), float(pc >> 24)};
    if (sampling.useCubic) {
        const AlphaSampler smp{pm.base, pm.rowBytes, pm.width, pm.height};
        RasteriseStamp<true>(scratch, bounds, smp, float(pm.width) / size, half, cosR, sinR, opacity, premul, lattice,
                             scratch.written_.data(), &PaddedAlphaOf(stamp->uniqueID(), pm));
        return;
    }
    // Linear filtering from the mip level nearest to the shrink.
    SkPixmap level = pm;
    int levelIndex = 0;
    const float shrink = size / float(pm.width);
    if (shrink < 1.0f) {
        const SkMipmap& mips = stamp->mipmap();
        const int k = SkMipmap::LevelForScale(shrink, mips.levelCount());
        if (k > 0) {
            level = mips.level(k);
            levelIndex = k;
        }
    }
    const AlphaSampler smp = AlphaPlaneOf(stamp->uniqueID(), levelIndex, level);
    RasteriseStamp<false>(scratch, bounds, smp, float(level.width) / size, half, cosR, sinR, opacity, premul, lattice,
                          scratch.written_.data());
}

} // namespace pv
