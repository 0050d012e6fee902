// Brush stamps and the stamp machinery the stamped-brush paintings share.

#include "effects/painting/brushes/BrushStamp.h"

#include "engine/EngineHost.h"
#include "engine/Effect.h"
#include "engine/PixelPlanes.h"
#include "engine/Repository.h"
#include "platform/graphics/SkMipmap.h"
#include "platform/graphics/SkCanvas.h"
#include "platform/system/Numbers.h"
#include "platform/system/Simd.h"
#include "platform/system/Threads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include <immintrin.h>
#include <smmintrin.h>

namespace pv {

// ------------------------------------------------------------------ cutting

namespace {

// Cell k of the sheet copied 1:1 into a transparent 256 x 256 picture (only
// the part of the cell the sheet has).
ISkImage CutCell(const SkPixmap& sheet, int k)
{
    QImage cell(kBrushCellSide, kBrushCellSide, QImage::Format_ARGB32_Premultiplied);
    cell.fill(0);
    const int x0 = kBrushCellSide * (k % kBrushCellsPerRow), y0 = kBrushCellSide * (k / kBrushCellsPerRow);
    if (sheet.valid() && x0 < sheet.width && y0 < sheet.height) {
        const int w = std::min(kBrushCellSide, sheet.width - x0), h = std::min(kBrushCellSide, sheet.height - y0);
        for (int y = 0; y < h; ++y)
            std::memcpy(cell.scanLine(y), sheet.row(y0 + y) + x0, size_t(w) * 4);
    }
    return SkImage::MakeFromRaster(std::move(cell));
}

bool HasPaintOnProbeColumn(const ISkImage& stamp)
{
    SkPixmap pm;
    if (!stamp->peekPixels(pm))
        return false;
    for (int y : {64, 96, 128, 160, 192})
        if ((pm.at(128, y) >> 24) > 10)
            return true;
    return false;
}

} // namespace

BrushStampSet CutBrushSheet(const ISkImage& sheet, BrushCutMode mode, int count)
{
    BrushStampSet set;
    SkPixmap pm;
    if (!sheet || !sheet->peekPixels(pm))
        pm = {};
    if (mode == BrushCutMode::Counted) {
        count = std::clamp(count, 0, TForm3::kMaxBrushCount);
        set.stamps.reserve(size_t(count));
        for (int k = 0; k < count; ++k)
            set.stamps.push_back(CutCell(pm, k));
        return set;
    }
    if (!pm.valid())
        return set;
    const int cells = (pm.height / kBrushCellSide) * kBrushCellsPerRow;
    for (int k = 0; k < cells; ++k) {
        if (pm.width < kBrushCellSide * (k % kBrushCellsPerRow + 1) ||
            pm.height < kBrushCellSide * (k / kBrushCellsPerRow + 1))
            break;
        ISkImage stamp = CutCell(pm, k);
        if (HasPaintOnProbeColumn(stamp))
            set.stamps.push_back(std::move(stamp));
    }
    return set;
}

ISkImage WorkingBrushSheet()
{
    ISkImage sheet;
    RunOnUISync([&] { sheet = Form3().Brushes.image(); });
    return sheet;
}

int CurrentGlobalBrushCount()
{
    int count = 40;
    RunOnUISync([&] {
        if (TEngineHost* host = EngineHost())
            count = host->GlobalBrushCount.load();
    });
    return count;
}

// ------------------------------------------------------------------ orientation

float ComputeBrushOrientation(const ISkImage& stamp, OrientationRule rule)
{
    SkPixmap pm;
    if (!stamp || !stamp->peekPixels(pm))
        return 0.0f;
    double W = 0, Sx = 0, Sy = 0;
    for (int y = 0; y < pm.height; ++y) {
        const uint32_t* row = pm.row(y);
        for (int x = 0; x < pm.width; ++x) {
            const int a = int(row[x] >> 24);
            if (a > rule.minAlpha) {
                W += a;
                Sx += double(a) * x;
                Sy += double(a) * y;
            }
        }
    }
    if (W < rule.minWeight)
        return 0.0f;
    const double mx = Sx / W, my = Sy / W;
    double Mxx = 0, Myy = 0, Mxy = 0;
    for (int y = 0; y < pm.height; ++y) {
        const uint32_t* row = pm.row(y);
        const double dy = y - my;
        for (int x = 0; x < pm.width; ++x) {
            const int a = int(row[x] >> 24);
            if (a > rule.minAlpha) {
                const double dx = x - mx;
                Mxx += a * dx * dx;
                Myy += a * dy * dy;
                Mxy += a * dx * dy;
            }
        }
    }
    return float(0.5 * std::atan2(2.0 * Mxy, Mxx - Myy));
}

void ComputeBrushAngles(BrushStampSet& set, OrientationRule rule)
{
    set.angles.assign(set.stamps.size(), 0.0f);
    for (size_t k = 0; k < set.stamps.size(); ++k)
        set.angles[k] = ComputeBrushOrientation(set.stamps[k], rule);
}

// ------------------------------------------------------------------ gradient map

SkISize GradientMapSize(int W, int H)
{
    if (W <= 0 || H <= 0)
        return {0, 0};
    const int gw = std::min(W, 256);
    const int gh = std::max(1, Round(double(H) * gw / double(W)));
    return {gw, gh};
}

GradientMap BuildGradientMap(const ISkImage& picture)
{
    GradientMap map;
    if (!picture || picture->width() <= 0 || picture->height() <= 0)
        return map;
    map.W = picture->width();
    map.H = picture->height();
    const SkISize size = GradientMapSize(map.W, map.H);
    map.GradW = size.fWidth;
    map.GradH = size.fHeight;
    map.cells.assign(size_t(map.GradW) * size_t(map.GradH), TGradientInfo{});

    const ISkSurface small = SkSurface::MakeRaster(map.GradW, map.GradH);
    small->getCanvas()->drawImageRect(picture, SkRect::MakeWH(float(map.GradW), float(map.GradH)),
                                      SkSamplingOptions::LinearMipmapNearest());
    SkPixmap pm;
    if (!small->peekPixels(pm))
        return map;
    const size_t n = size_t(map.GradW) * size_t(map.GradH);
    std::vector<uint8_t> luma(n);
    for (int y = 0; y < map.GradH; ++y)
        for (int x = 0; x < map.GradW; ++x)
            luma[size_t(y) * map.GradW + x] = uint8_t(Luma100(pm.at(x, y)));
    std::vector<int16_t> gx(n), gy(n);
    SobelGradients(luma.data(), map.GradW, map.GradH, gx.data(), gy.data());
    for (int y = 1; y < map.GradH - 1; ++y)
        for (int x = 1; x < map.GradW - 1; ++x) {
            const size_t i = size_t(y) * map.GradW + x;
            TGradientInfo& c = map.cells[i];
            c.Magnitude = uint8_t(std::min(255, std::abs(int(gx[i])) + std::abs(int(gy[i]))));
            c.Angle = std::atan2(float(gy[i]), float(gx[i]));
        }
    return map;
}

// ------------------------------------------------------------------ scratch and drawing

StampScratch::StampScratch(int side)
    : side_(std::max(1, side)), pixels_(size_t(side_) * size_t(side_), 0u), rows_(size_t(side_)), drawn_{}
{
    for (int y = 0; y < side_; ++y)
        rows_[size_t(y)] = pixels_.data() + size_t(y) * size_t(side_);
}

void StampScratch::clear()
{
    if (drawn_.isEmpty())
        return;
    for (int y = drawn_.top; y < drawn_.bottom; ++y)
        std::memset(row(y) + drawn_.left, 0, size_t(drawn_.width()) * 4);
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
        const __m128 inside = _mm_and_ps(
            _mm_and_ps(_mm_cmpge_ps(__m128(flu), _mm_set1_ps(1.0f)), _mm_cmplt_ps(__m128(flu + 2.0f), _mm_set1_ps(float(w)))),
            _mm_and_ps(_mm_cmpge_ps(__m128(flv), _mm_set1_ps(1.0f)), _mm_cmplt_ps(__m128(flv + 2.0f), _mm_set1_ps(float(h)))));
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

constexpr int64_t kParallelStampPixels = 40000;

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
[[gnu::always_inline]] inline void LinearStampRowT(uint32_t* row, int x0, int xEnd, int step, float dy,
                                                   const AlphaSampler& smp, float C, float half, float limit,
                                                   float texScale, float cosR, float sinR, float scaleCol,
                                                   const float premul[4])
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
                 (uint32_t* row, int x0, int xEnd, int step, float dy, const AlphaSampler& smp, float C, float half,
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
[[gnu::always_inline]] inline void CubicStampRowT(uint32_t* row, int x0, int xEnd, int step, float dy,
                                                  const PaddedAlpha& plane, float C, float half, float limit,
                                                  float texScale, float cosR, float sinR, float scaleCol,
                                                  const float premul[4])
{
    using F4 = AlphaSampler::F4;
    const F4 lane = {0, float(step), float(2 * step), float(3 * step)};
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 lowU = _mm_set1_ps(-2.0f), highU = _mm_set1_ps(float(plane.w + 1)), highV = _mm_set1_ps(float(plane.h + 1));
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
        const F4 cx = F4(_mm_min_ps(_mm_set1_ps(limit) - __m128(F4(_mm_and_ps(absMask, __m128(lx)))), _mm_set1_ps(1.0f)));
        const F4 cy = F4(_mm_min_ps(_mm_set1_ps(limit) - __m128(F4(_mm_and_ps(absMask, __m128(ly)))), _mm_set1_ps(1.0f)));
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
                 (uint32_t* row, int x0, int xEnd, int step, float dy, const PaddedAlpha& plane, float C, float half,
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
        const int live = _mm256_movemask_ps(_mm256_and_ps(
            _mm256_and_ps(_mm256_cmp_ps(__m256(cx), _mm256_setzero_ps(), _CMP_GT_OQ),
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
        if (!(live & ~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(paintedLanes, _mm256_setzero_si256())))))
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

template <bool Cubic>
void RasteriseStamp(StampScratch& scratch, const SkIRect& bounds, const AlphaSampler& smp, float texScale, float half,
                    float cosR, float sinR, float opacity, const float premul[4], StampLattice lattice,
                    const PaddedAlpha* padded = nullptr)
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
                CubicStampRow(row, x, end, step, dy, *padded, C, half, limit, texScale, cosR, sinR, scaleCol, premul);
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
                             &PaddedAlphaOf(stamp->uniqueID(), pm));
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
    RasteriseStamp<false>(scratch, bounds, smp, float(level.width) / size, half, cosR, sinR, opacity, premul, lattice);
}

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

void CompositeStamp(const StampScratch& scratch, const ScratchWindow& window, uint32_t* const* targetRows,
                    int targetW, int targetH, int x, int y)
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
[[gnu::always_inline]] inline int ReliefRowFourT(uint32_t* row, const uint32_t* up, const uint32_t* down, int xa, int xb,
                                                 int C, int dyc, const int* falloff, int strength)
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
        auto clamp = [](__m128i v, __m128i lim) __attribute__((always_inline)) {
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
                 (uint32_t* row, const uint32_t* up, const uint32_t* down, int xa, int xb, int C, int dyc,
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
                const int v = w > 0 ? ClampToByte(c + (w * (a - c)) / 512) : int((uint32_t(c) * uint32_t(255 - (-w) / 2)) >> 8);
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
