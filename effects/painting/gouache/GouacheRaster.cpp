// Rasterising a gouache blob: the pixels within the outline its spokes
// make around the seed, a row of its box at a time, with how many of them
// are painted already and their source colour sums.

#include "effects/painting/gouache/GouacheRun.h"

#include "platform/system/Numbers.h"
#include "platform/system/Simd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include <immintrin.h>

namespace pv {
namespace {

constexpr int kParallelRasterPixels = 4096;
constexpr int kRasterChunkRows = 128;

// Pixels within this many spoke steps of a spoke's direction take the exact
// outline: the sector test below and the exact angle may disagree there.
constexpr double kSectorMargin = 1e-3;
// From this outline radius on, rows are rasterised a sector's run of columns
// at a time.
constexpr int kRunsFromRadius = 96;
// Smaller blobs find a pixel's spoke angle in a table of the offsets from
// the seed, as the outline test works it out.
constexpr int kAngleReach = kRunsFromRadius;
constexpr size_t kAngleSide = 2 * kAngleReach + 1;

void BuildSpokeAngles(GouacheRun& run)
{
    run.SpokeAngle.resize(kAngleSide * kAngleSide);
    const float twoPi = float(2 * std::numbers::pi);
    GouacheParallel(0, int(kAngleSide), [&](int lo, int hi) {
        for (int r = lo; r < hi; ++r)
            for (int c = 0; c < int(kAngleSide); ++c) {
                float alpha = std::atan2(float(r - kAngleReach), float(c - kAngleReach));
                if (alpha < 0)
                    alpha += twoPi;
                run.SpokeAngle[size_t(r) * kAngleSide + size_t(c)] = alpha / run.QAngleStep;
            }
    });
}

// The largest r >= 0 with r * r <= v, or -1 when v < 0.
int FloorSqrt(int64_t v)
{
    if (v < 0)
        return -1;
    int r = int(std::sqrt(double(v)));
    while (r > 0 && int64_t(r) * r > v)
        --r;
    while (int64_t(r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

// What one row of the blob contributes: its pixel indices, how many of them
// are painted already and their source colour sums.
struct RowTake {
    int32_t* idx = nullptr;
    int cnt = 0, cov = 0;
    int64_t sr = 0, sg = 0, sb = 0;
};

inline void TakePixel(const GouacheRun& run, size_t i, RowTake& t)
{
    const uint32_t s = run.src[i];
    if ((s >> 24) == 0)
        return;
    t.idx[t.cnt++] = int32_t(i);
    t.sr += (s >> 16) & 0xFF;
    t.sg += (s >> 8) & 0xFF;
    t.sb += s & 0xFF;
    if (run.Coverage[i] != 0)
        ++t.cov;
}

// Takes columns x0..x1 of the row, all inside the outline. An opaque source
// has paint to receive everywhere: four pixels a step.
void TakeSpan(const GouacheRun& run, size_t rowBase, int x0, int x1, RowTake& t)
{
    int x = x0;
    if (!run.hasTransparency && x + 3 <= x1) {
        const uint32_t* src = run.src + rowBase;
        const uint8_t* cov = run.Coverage.data() + rowBase;
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1), four = _mm_set1_epi32(4);
        const __m128i maskR = _mm_set1_epi32(0x00FF0000), maskG = _mm_set1_epi32(0x0000FF00),
                      maskB = _mm_set1_epi32(0x000000FF);
        __m128i accR = zero, accG = zero, accB = zero, accC = zero;
        __m128i index = _mm_add_epi32(_mm_set1_epi32(int32_t(rowBase) + x), _mm_setr_epi32(0, 1, 2, 3));
        int32_t* out = t.idx + t.cnt;
        const int from = x;
        for (; x + 3 <= x1; x += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
            accR = _mm_add_epi64(accR, _mm_sad_epu8(_mm_and_si128(p, maskR), zero));
            accG = _mm_add_epi64(accG, _mm_sad_epu8(_mm_and_si128(p, maskG), zero));
            accB = _mm_add_epi64(accB, _mm_sad_epu8(_mm_and_si128(p, maskB), zero));
            int32_t c;
            std::memcpy(&c, cov + x, 4);
            accC = _mm_add_epi64(accC, _mm_sad_epu8(_mm_min_epu8(_mm_cvtsi32_si128(c), one), zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), index);
            out += 4;
            index = _mm_add_epi32(index, four);
        }
        auto total = [](__m128i v) { return _mm_cvtsi128_si64(v) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)); };
        t.cnt += x - from;
        t.sr += total(accR);
        t.sg += total(accG);
        t.sb += total(accB);
        t.cov += int(total(accC));
    }
    for (; x <= x1; ++x)
        TakePixel(run, rowBase + size_t(x), t);
}

// One row of the blob's box while it is rasterised: where it lies from the
// seed, the sectors' tables and what the row has taken so far.
struct RasterRow {
    RasterRow(GouacheRun& run, int r, int32_t* idx)
        : run(run), oy(run.QY0 + r - run.Qsy), oy2(int64_t(oy) * oy), vy(double(oy)), sx(run.Qsx), m(run.QSpokes),
          rowBase(size_t(run.QY0 + r) * size_t(run.w)), maxR2(int64_t(run.QMaxR) * run.QMaxR),
          sectorCos(run.SectorCos.data()), sectorSin(run.SectorSin.data()), sectorIn(run.SectorIn.data()),
          sectorOut(run.SectorOut.data()), nearSide(std::sqrt(run.SectorMargin2 * double(maxR2)) * 1.000001 + 1e-9),
          spokeStep(2 * std::numbers::pi / double(m)), outlineMargin(double(run.QMaxR) * 2e-3 + 1e-2)
    {
        t.idx = idx;
    }
    const GouacheRun& run;
    const int oy;
    const int64_t oy2;
    const double vy;
    const int sx, m;
    const size_t rowBase;
    const int64_t maxR2;
    const double* sectorCos;
    const double* sectorSin;
    const int64_t* sectorIn;
    const int64_t* sectorOut;
    // Pixels this close to a spoke's side (|side| below it) may be near it.
    const double nearSide;
    const double spokeStep, outlineMargin;
    RowTake t;
    int j = 0; // sector of the last run
};

// |v| sin(angle of v - angle of spoke k) for the pixel v in column x; along
// the row it never decreases or never increases.
inline double SpokeSide(const RasterRow& row, int k, int x)
{
    return row.sectorCos[k] * row.vy - row.sectorSin[k] * double(x - row.sx);
}

// The outline by a polynomial angle (off by less than 2e-5): 1 inside, 0
// outside, -1 within a small margin of the outline. The outline radius
// changes by at most the longest spoke per sector, and the exact angle,
// sector and radius differ from these by far less than that margin allows.
// Next to angle 0 the exact sector may wrap: that is left undecided too.
inline int OutlineByPolynomial(const RasterRow& row, int ox, int64_t d2)
{
    const int oy = row.oy, m = row.m;
    const double ax = std::abs(double(ox)), ay = std::abs(double(oy));
    const double lo = std::min(ax, ay), hi = std::max(ax, ay);
    if (hi <= 0)
        return -1;
    const double q = lo / hi, q2 = q * q;
    double angle = q * (0.9998660 + q2 * (-0.3302995 + q2 * (0.1801410 + q2 * (-0.0851330 + q2 * 0.0208351))));
    if (ay > ax)
        angle = std::numbers::pi / 2 - angle;
    if (ox < 0)
        angle = std::numbers::pi - angle;
    if (oy < 0)
        angle = 2 * std::numbers::pi - angle;
    const double f = angle / row.spokeStep;
    if (!(f > 0.01 && f < double(m) - 0.01))
        return -1;
    const int k = std::min(int(f), m - 1);
    const double r0 = double(row.run.SpokeR[size_t(k)]);
    const double r1 = double(row.run.SpokeR[size_t(k + 1 == m ? 0 : k + 1)]);
    const double rho = r0 + (r1 - r0) * (f - double(k)) + 0.5;
    const double dd = double(d2), margin = row.outlineMargin;
    if (rho > margin && dd <= (rho - margin) * (rho - margin))
        return 1;
    if (dd > (rho + margin) * (rho + margin))
        return 0;
    return -1;
}

// The outline by the exact angle of the pixel.
inline bool OutlineByAngle(const RasterRow& row, int ox, int64_t d2)
{
    const GouacheRun& run = row.run;
    const float twoPi = float(2 * std::numbers::pi);
    float alpha = std::atan2(float(row.oy), float(ox));
    if (alpha < 0)
        alpha += twoPi;
    const float f = alpha / run.QAngleStep;
    int j = Trunc(f);
    if (j >= run.QSpokes)
        j = 0;
    const float r0 = float(run.SpokeR[size_t(j)]);
    const float r1 = float(run.SpokeR[size_t((j + 1) % run.QSpokes)]);
    const float rho = r0 + (r1 - r0) * (f - float(j)) + 0.5f;
    return double(d2) <= double(rho) * double(rho);
}

// Whether the pixel at ox from the seed, d2 its squared distance, lies
// within the outline, where the sector test cannot decide it.
inline bool OnOutline(const RasterRow& row, int ox, int64_t d2)
{
    const int byPolynomial = OutlineByPolynomial(row, ox, d2);
    return byPolynomial >= 0 ? byPolynomial == 1 : OutlineByAngle(row, ox, d2);
}

// A pixel of sector j, j1 the next spoke, tested in full.
inline bool InSector(const RasterRow& row, int x, int j, int j1)
{
    const int ox = x - row.sx;
    const int64_t d2 = int64_t(ox) * ox + row.oy2;
    const double a = SpokeSide(row, j, x), b = SpokeSide(row, j1, x);
    const double near = row.run.SectorMargin2 * double(d2);
    bool exact = a * a < near || b * b < near;
    if (!exact) {
        if (d2 > row.sectorOut[j])
            return false;
        exact = d2 > row.sectorIn[j];
    }
    return !exact || OnOutline(row, ox, d2);
}

// Takes the columns from..to within lo..hi that lie within the outline.
inline void TakeWithinOutline(RasterRow& row, int from, int to, int lo, int hi)
{
    for (int x = std::max(from, lo); x <= std::min(to, hi); ++x) {
        const int ox = x - row.sx;
        if (OnOutline(row, ox, int64_t(ox) * ox + row.oy2))
            TakePixel(row.run, row.rowBase + size_t(x), row.t);
    }
}

// Columns lo..hi of sector j away from its spokes' directions: inside below
// the shorter spoke, outside beyond the longer one, the exact outline only
// between them.
inline void TakeByRadii(RasterRow& row, int lo, int hi, int j)
{
    const int sx = row.sx;
    const int rIn = FloorSqrt(row.sectorIn[j] - row.oy2), rOut = FloorSqrt(row.sectorOut[j] - row.oy2);
    if (rOut < 0)
        return;
    if (rIn < 0) {
        TakeWithinOutline(row, sx - rOut, sx + rOut, lo, hi);
        return;
    }
    TakeWithinOutline(row, sx - rOut, sx - rIn - 1, lo, hi);
    const int a = std::max(lo, sx - rIn), b = std::min(hi, sx + rIn);
    if (a <= b)
        TakeSpan(row.run, row.rowBase, a, b, row.t);
    TakeWithinOutline(row, sx + rIn + 1, sx + rOut, lo, hi);
}

// The last column up to x1 where SpokeSide(k) keeps the sign it has in
// column x: >= 0 when keepNonNegative, else < 0.
inline int LastWithSign(const RasterRow& row, int k, int x, int x1, bool keepNonNegative)
{
    const double s = row.sectorSin[k];
    // SpokeSide(k) falls along the row when s > 0, rises when s < 0.
    if (s == 0 || (keepNonNegative ? s < 0 : s > 0))
        return x1;
    auto keeps = [&](int c) { return keepNonNegative ? SpokeSide(row, k, c) >= 0 : SpokeSide(row, k, c) < 0; };
    const double root = double(row.sx) + row.vy * row.run.SectorCot[size_t(k)];
    int e = int(std::clamp(std::floor(root), double(x), double(x1)));
    while (e < x1 && keeps(e + 1))
        ++e;
    while (e > x && !keeps(e))
        --e;
    return e;
}

// Columns x..end near spoke k's direction, where |SpokeSide(k)| may be below
// nearSide: from..to (empty when from > to).
inline void NearColumns(const RasterRow& row, int k, int x, int end, int& from, int& to)
{
    // SpokeSide(k) runs one way along the run: none of it is near when both
    // ends lie that far on one side.
    const double nearSide = row.nearSide;
    const double e0 = SpokeSide(row, k, x), e1 = SpokeSide(row, k, end);
    if ((e0 >= nearSide && e1 >= nearSide) || (e0 <= -nearSide && e1 <= -nearSide)) {
        from = 1;
        to = 0;
        return;
    }
    const double s = std::abs(row.sectorSin[k]);
    if (s < 1e-6) {
        from = x;
        to = end;
        return;
    }
    const double root = double(row.sx) + row.vy * row.run.SectorCot[size_t(k)];
    const double half = nearSide / s + 1e-6;
    from = int(std::clamp(std::floor(root - half), double(x), double(end) + 1));
    to = int(std::clamp(std::ceil(root + half), double(x) - 1, double(end)));
}

// Moves row.j to the sector of column x, SpokeSide(j) >= 0 > SpokeSide(j +
// 1), and returns the spoke after it.
inline int SectorAt(RasterRow& row, int x)
{
    const int m = row.m;
    int& j = row.j;
    double a = SpokeSide(row, j, x);
    while (a < 0) {
        j = j == 0 ? m - 1 : j - 1;
        a = SpokeSide(row, j, x);
    }
    int j1 = j + 1 == m ? 0 : j + 1;
    double b = SpokeSide(row, j1, x);
    while (b >= 0) {
        j = j1;
        j1 = j1 + 1 == m ? 0 : j1 + 1;
        b = SpokeSide(row, j1, x);
    }
    return j1;
}

// Columns x0..x1 of the ring a sector's run of columns at a time: within a
// run the columns near either spoke are tested in full, the rest by the
// sector's radii.
inline void TakeRingBySectors(RasterRow& row, int x0, int x1)
{
    for (int x = x0; x <= x1;) {
        const int j1 = SectorAt(row, x);
        const int j = row.j;
        const int end = std::min(LastWithSign(row, j, x, x1, true), LastWithSign(row, j1, x, x1, false));
        int n0, n1, m0, m1;
        NearColumns(row, j, x, end, n0, n1);
        NearColumns(row, j1, x, end, m0, m1);
        if (m0 < n0) {
            std::swap(n0, m0);
            std::swap(n1, m1);
        }
        int c = x;
        auto careful = [&](int from, int to) {
            from = std::max(from, c);
            to = std::min(to, end);
            if (from > to)
                return;
            if (from > c)
                TakeByRadii(row, c, from - 1, j);
            for (int col = from; col <= to; ++col)
                if (InSector(row, col, j, j1))
                    TakePixel(row.run, row.rowBase + size_t(col), row.t);
            c = to + 1;
        };
        careful(n0, n1);
        careful(m0, m1);
        if (c <= end)
            TakeByRadii(row, c, end, j);
        x = end + 1;
    }
}

// What TakeRingByAngles takes of an opaque row, kept in registers.
struct RingTake {
    int32_t* idx;
    int cnt, cov;
    uint32_t sr, sg, sb;
};

// The lanes of each 8-bit mask, packed to its front.
constexpr std::array<uint64_t, 256> kPackLanes = [] {
    std::array<uint64_t, 256> table{};
    for (int mask = 0; mask < 256; ++mask) {
        int n = 0;
        for (int lane = 0; lane < 8; ++lane)
            if (mask & (1 << lane))
                table[size_t(mask)] |= uint64_t(lane) << (8 * n++);
    }
    return table;
}();

// TakeRingByAngles on an opaque row eight columns a step, while eight fit up
// to x1: the same sums in float and double, lane by lane. Returns the first
// column left.
PV_TARGET_AVX2 int TakeRingByAnglesWide(const float* angles, const float* radii, int m, int64_t oy2, int sx,
                                        int32_t rowBase, const uint32_t* src, const uint8_t* cov, int x, int x1,
                                        RingTake& k)
{
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i lastSpoke = _mm256_set1_epi32(m - 1), one = _mm256_set1_epi32(1);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i maskR = _mm256_set1_epi32(0x00FF0000), maskG = _mm256_set1_epi32(0x0000FF00),
                  maskB = _mm256_set1_epi32(0x000000FF);
    __m256i accR = zero, accG = zero, accB = zero;
    const __m256i rowY = _mm256_set1_epi32(int32_t(oy2));
    for (; x + 7 <= x1; x += 8) {
        const __m256 f = _mm256_loadu_ps(angles + x);
        __m256i spoke = _mm256_cvttps_epi32(f);
        spoke = _mm256_andnot_si256(_mm256_cmpgt_epi32(spoke, lastSpoke), spoke);
        const __m256 r0 = _mm256_i32gather_ps(radii, spoke, 4);
        const __m256 r1 = _mm256_i32gather_ps(radii, _mm256_add_epi32(spoke, one), 4);
        const __m256 rho = _mm256_add_ps(
            _mm256_add_ps(r0, _mm256_mul_ps(_mm256_sub_ps(r1, r0), _mm256_sub_ps(f, _mm256_cvtepi32_ps(spoke)))), half);
        const __m256i ox = _mm256_add_epi32(_mm256_set1_epi32(x - sx), lanes);
        const __m256i d2 = _mm256_add_epi32(_mm256_mullo_epi32(ox, ox), rowY);
        const __m256d rhoLo = _mm256_cvtps_pd(_mm256_castps256_ps128(rho));
        const __m256d rhoHi = _mm256_cvtps_pd(_mm256_extractf128_ps(rho, 1));
        const __m256d inLo =
            _mm256_cmp_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(d2)), _mm256_mul_pd(rhoLo, rhoLo), _CMP_LE_OQ);
        const __m256d inHi =
            _mm256_cmp_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(d2, 1)), _mm256_mul_pd(rhoHi, rhoHi), _CMP_LE_OQ);
        const int in = _mm256_movemask_pd(inLo) | (_mm256_movemask_pd(inHi) << 4);
        const __m256i take = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(in), bits), bits);
        const __m256i order = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(kPackLanes[size_t(in)])));
        const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(rowBase + x), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(k.idx + k.cnt), _mm256_permutevar8x32_epi32(index, order));
        k.cnt += _mm_popcnt_u32(uint32_t(in));
        const __m256i p = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)), take);
        accR = _mm256_add_epi64(accR, _mm256_sad_epu8(_mm256_and_si256(p, maskR), zero));
        accG = _mm256_add_epi64(accG, _mm256_sad_epu8(_mm256_and_si256(p, maskG), zero));
        accB = _mm256_add_epi64(accB, _mm256_sad_epu8(_mm256_and_si256(p, maskB), zero));
        const __m128i c8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cov + x));
        const int painted = ~_mm_movemask_epi8(_mm_cmpeq_epi8(c8, _mm_setzero_si128())) & 0xFF;
        k.cov += _mm_popcnt_u32(uint32_t(painted & in));
    }
    __m256i sums = _mm256_unpacklo_epi64(accR, accG); // R0 G0 R2 G2
    const __m256i rest = _mm256_unpackhi_epi64(accR, accG);
    sums = _mm256_add_epi64(sums, rest);
    const __m128i rg = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    const __m128i b = _mm_add_epi64(_mm256_castsi256_si128(accB), _mm256_extracti128_si256(accB, 1));
    k.sr += uint32_t(_mm_cvtsi128_si64(rg));
    k.sg += uint32_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(rg, rg)));
    k.sb += uint32_t(_mm_cvtsi128_si64(b) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(b, b)));
    return x;
}

// Columns x0..x1 of a small blob's ring, whose sectors cross a row in a few
// columns each: every column follows the sector on its own. The angle of
// every offset is in the layer's table: the outline's exact radius is one
// look-up and an interpolation away.
inline void TakeRingByAngles(RasterRow& row, int x0, int x1)
{
    const GouacheRun& run = row.run;
    const int m = row.m, sx = row.sx;
    const int64_t oy2 = row.oy2;
    const float* angles = run.SpokeAngle.data() + size_t(row.oy + kAngleReach) * kAngleSide + kAngleReach - sx;
    const float* radii = run.SpokeRadius.data();
    auto inside = [&](int x) {
        const float f = angles[x];
        int k = Trunc(f);
        if (k >= m)
            k = 0;
        const float r0 = radii[k], r1 = radii[k + 1];
        const float rho = r0 + (r1 - r0) * (f - float(k)) + 0.5f;
        const int ox = x - sx;
        return double(int64_t(ox) * ox + oy2) <= double(rho) * double(rho);
    };
    RowTake& t = row.t;
    if (run.hasTransparency) {
        for (int x = x0; x <= x1; ++x)
            if (inside(x))
                TakePixel(run, row.rowBase + size_t(x), t);
        return;
    }
    // Opaque: every pixel is taken or not without a branch (the outline
    // would mispredict one), its index written in any case. A row's sums
    // fit 32 bits.
    RingTake k{t.idx, t.cnt, t.cov, 0, 0, 0};
    const uint32_t* src = run.src + row.rowBase;
    const uint8_t* cov = run.Coverage.data() + row.rowBase;
    int x = x0;
    if (simd::Has(simd::Level::Avx2))
        x = TakeRingByAnglesWide(angles, radii, m, row.oy2, sx, int32_t(row.rowBase), src, cov, x, x1, k);
    for (; x <= x1; ++x) {
        const uint32_t in = inside(x) ? 1u : 0u, mask = 0u - in;
        const uint32_t p = src[x] & mask;
        k.idx[k.cnt] = int32_t(row.rowBase + size_t(x));
        k.cnt += int(in);
        k.sr += (p >> 16) & 0xFF;
        k.sg += (p >> 8) & 0xFF;
        k.sb += p & 0xFF;
        k.cov += int((cov[x] != 0 ? 1u : 0u) & in);
    }
    t.cnt = k.cnt;
    t.cov = k.cov;
    t.sr += k.sr;
    t.sg += k.sg;
    t.sb += k.sb;
}

// Columns x0..x1 of the ring between the inner circle and the longest spoke.
inline void TakeRing(RasterRow& row, int x0, int x1)
{
    if (row.run.QMaxR >= kRunsFromRadius)
        TakeRingBySectors(row, x0, x1);
    else
        TakeRingByAngles(row, x0, x1);
}

// Rasterises row r of the box into idx; its count, covered count and sums go
// into the row tables. Most of a row is decided without an angle: the inner
// circle is inside; in the ring around it each pixel lies in the sector of
// two spokes, and away from their directions the sector's radii decide it,
// inside below the shorter spoke, outside beyond the longer one, the exact
// outline only between them. Along a row each sector is one run of columns.
void RasteriseRow(GouacheRun& run, int r, int32_t* idx)
{
    RasterRow row(run, r, idx);
    const int sx = row.sx;
    const int64_t minR2 = int64_t(run.QMinR) * run.QMinR;
    // Only the columns inside the longest spoke's circle can belong to the blob.
    const int reach = FloorSqrt(row.maxR2 - row.oy2);
    const int xFrom = std::max(run.QX0, sx - reach), xTo = std::min(run.QX1, sx + reach);
    const int inner = FloorSqrt(minR2 - row.oy2);
    const int inFrom = std::max(xFrom, sx - inner), inTo = std::min(xTo, sx + inner);
    if (inFrom <= inTo) {
        TakeRing(row, xFrom, inFrom - 1);
        TakeSpan(run, row.rowBase, inFrom, inTo, row.t);
        TakeRing(row, inTo + 1, xTo);
    } else {
        TakeRing(row, xFrom, xTo);
    }
    const RowTake& t = row.t;
    run.RowCnt[size_t(r)] = t.cnt;
    run.RowCov[size_t(r)] = t.cov;
    run.RowSumR[size_t(r)] = t.sr;
    run.RowSumG[size_t(r)] = t.sg;
    run.RowSumB[size_t(r)] = t.sb;
}

template <typename T>
void GrowTo(std::vector<T>& v, size_t n)
{
    if (v.size() < n)
        v.resize(n);
}

} // namespace

void PrepareGouacheLayerSpokes(GouacheRun& run)
{
    run.QSpokes = std::clamp(run.R, 16, 64);
    run.QAngleStep = float(2 * std::numbers::pi / run.QSpokes);
    run.SpokeR.assign(size_t(run.QSpokes), 0);
    run.cosT.resize(size_t(run.QSpokes));
    run.sinT.resize(size_t(run.QSpokes));
    for (auto* v : {&run.SectorCos, &run.SectorSin, &run.SectorCot})
        v->resize(size_t(run.QSpokes));
    for (auto* v : {&run.SectorIn, &run.SectorOut})
        v->resize(size_t(run.QSpokes));
    for (int j = 0; j < run.QSpokes; ++j) {
        const double angle = double(j) * double(run.QAngleStep);
        run.cosT[size_t(j)] = float(std::cos(angle));
        run.sinT[size_t(j)] = float(std::sin(angle));
        run.SectorCos[size_t(j)] = std::cos(angle);
        run.SectorSin[size_t(j)] = std::sin(angle);
        run.SectorCot[size_t(j)] = run.SectorCos[size_t(j)] / run.SectorSin[size_t(j)];
    }
    run.SectorMargin2 = std::pow(std::sin(kSectorMargin * double(run.QAngleStep)), 2);
    BuildSpokeAngles(run);
}

GouacheBlobScan RasteriseGouacheBlob(GouacheRun& run, int x, int y)
{
    const auto [mn, mx] = std::minmax_element(run.SpokeR.begin(), run.SpokeR.begin() + run.QSpokes);
    run.QMaxR = std::max(1, *mx);
    run.QMinR = *mn;
    run.Qsx = x;
    run.Qsy = y;
    run.QX0 = std::max(x - run.QMaxR, 0);
    run.QX1 = std::min(x + run.QMaxR, run.w - 1);
    run.QY0 = std::max(y - run.QMaxR, 0);
    const int y1 = std::min(y + run.QMaxR, run.h - 1);
    run.QBBW = run.QX1 - run.QX0 + 1;
    run.QBBH = y1 - run.QY0 + 1;
    const size_t boxPixels = size_t(run.QBBW) * size_t(run.QBBH);
    for (auto* v : {&run.RowCnt, &run.RowCov})
        GrowTo(*v, size_t(run.QBBH));
    for (auto* v : {&run.RowSumR, &run.RowSumG, &run.RowSumB})
        GrowTo(*v, size_t(run.QBBH));
    if (run.QMaxR < kRunsFromRadius) {
        run.SpokeRadius.resize(size_t(run.QSpokes) + 1);
        for (int j = 0; j <= run.QSpokes; ++j)
            run.SpokeRadius[size_t(j)] = float(run.SpokeR[size_t(j % run.QSpokes)]);
    }
    // Between the shorter and the longer of a sector's two spokes (plus half
    // a pixel) its outline needs the exact radius.
    for (int j = 0; j < run.QSpokes; ++j) {
        const int64_t s0 = run.SpokeR[size_t(j)], s1 = run.SpokeR[size_t((j + 1) % run.QSpokes)];
        const int64_t inner = std::min(s0, s1), outer = std::max(s0, s1);
        run.SectorIn[size_t(j)] = inner * inner + inner;
        run.SectorOut[size_t(j)] = outer * outer + outer;
    }

    // Rows are rasterised a chunk at a time behind the blob's pixels so far,
    // then move up to join them, one after the other.
    GouacheBlobScan scan;
    const size_t W = size_t(run.QBBW);
    for (int c0 = 0; c0 < run.QBBH; c0 += kRasterChunkRows) {
        const int c1 = std::min(run.QBBH, c0 + kRasterChunkRows);
        const size_t base = size_t(scan.n);
        const size_t needed = base + size_t(c1 - c0) * W;
        if (run.BlobPix.size() < needed) {
            run.BlobPix.reserve(std::max(needed, run.BlobPix.size() + run.BlobPix.size() / 2));
            run.BlobPix.resize(needed);
        }
        int32_t* rows = run.BlobPix.data() + base;
        if (boxPixels < size_t(kParallelRasterPixels)) {
            for (int r = c0; r < c1; ++r)
                RasteriseRow(run, r, rows + size_t(r - c0) * W);
        } else {
            GouacheParallel(c0, c1, [&](int lo, int hi) {
                for (int r = lo; r < hi; ++r)
                    RasteriseRow(run, r, rows + size_t(r - c0) * W);
            });
        }
        for (int r = c0; r < c1; ++r) {
            const int cnt = run.RowCnt[size_t(r)];
            const size_t from = base + size_t(r - c0) * W;
            if (from != size_t(scan.n) && cnt > 0)
                std::memmove(run.BlobPix.data() + scan.n, run.BlobPix.data() + from, size_t(cnt) * sizeof(int32_t));
            scan.n += cnt;
            scan.covered += run.RowCov[size_t(r)];
            scan.sumR += run.RowSumR[size_t(r)];
            scan.sumG += run.RowSumG[size_t(r)];
            scan.sumB += run.RowSumB[size_t(r)];
        }
    }
    return scan;
}

} // namespace pv
