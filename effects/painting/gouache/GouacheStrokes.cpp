// The paint body of a gouache: after a blob is painted flat, a few short
// strokes of a brush mask are dragged across it along the local edge
// direction, each slightly lighter or darker than the blob with a grainy
// texture, and each stamp raises a height map. After the last layer the height
// map is smoothed and shades the painting as a relief.

#include "effects/painting/gouache/GouacheRun.h"

#include "engine/ImageHelpers.h"
#include "engine/Repository.h"
#include "platform/system/Numbers.h"
#include "platform/system/Simd.h"
#include "platform/system/Threads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <immintrin.h>

namespace pv {

namespace {
constexpr int kMaxHeight = 3000;
constexpr int kSmallestSpeck = 10;
constexpr int kOrientationPasses = 20;
constexpr int kStrokeFade = 104;
} // namespace

void RemoveBrushSpecks(std::vector<uint8_t>& mask, int w, int h)
{
    if (w <= 0 || h <= 0 || mask.size() < size_t(w) * size_t(h))
        return;
    const size_t n = size_t(w) * size_t(h);
    std::vector<uint8_t> visited(n, 0);
    std::vector<int32_t> group;
    for (size_t start = 0; start < n; ++start) {
        if (mask[start] == 0 || visited[start])
            continue;
        group.clear();
        group.push_back(int32_t(start));
        visited[start] = 1;
        for (size_t k = 0; k < group.size(); ++k) {
            const int x = group[k] % w, y = group[k] / w;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    const size_t j = size_t(ny) * size_t(w) + size_t(nx);
                    if (mask[j] != 0 && !visited[j]) {
                        visited[j] = 1;
                        group.push_back(int32_t(j));
                    }
                }
        }
        if (group.size() < size_t(kSmallestSpeck))
            for (int32_t j : group)
                mask[size_t(j)] = 0;
    }
}

void BuildGouacheOrientation(GouacheRun& run)
{
    const int w = run.w, h = run.h;
    run.FGW = (w + 7) / 8;
    run.FGH = (h + 7) / 8;
    const size_t cells = size_t(run.FGW) * size_t(run.FGH);
    run.FldX.assign(cells, 0.0f);
    run.FldY.assign(cells, 0.0f);
    GouacheParallel(0, run.FGH, [&](int lo, int hi) {
        std::vector<int64_t> sx(size_t(run.FGW)), sy(size_t(run.FGW));
        // The luminance of the band's rows and the rows next to it.
        std::vector<uint8_t> luma(size_t(10) * size_t(w));
        for (int b = lo; b < hi; ++b) {
            std::fill(sx.begin(), sx.end(), 0);
            std::fill(sy.begin(), sy.end(), 0);
            const int yFrom = std::max(8 * b, 1), yTo = std::min(8 * b + 7, h - 2);
            for (int y = yFrom - 1; y <= yTo + 1; ++y) {
                const uint32_t* s = run.src + size_t(y) * size_t(w);
                uint8_t* out = luma.data() + size_t(y - yFrom + 1) * size_t(w);
                for (int x = 0; x < w; ++x)
                    out[x] = uint8_t(GouacheLuma(s[x]));
            }
            for (int y = yFrom; y <= yTo; ++y) {
                const uint8_t* l = luma.data() + size_t(y - yFrom + 1) * size_t(w);
                for (int x = 1; x <= w - 2; ++x) {
                    const int gx = int(l[x + 1]) - int(l[x - 1]);
                    const int gy = int(l[x + w]) - int(l[x - w]);
                    sx[size_t(x / 8)] += gx * gx - gy * gy;
                    sy[size_t(x / 8)] += 2 * gx * gy;
                }
            }
            for (int c = 0; c < run.FGW; ++c) {
                run.FldX[size_t(b) * size_t(run.FGW) + size_t(c)] = float(sx[size_t(c)]);
                run.FldY[size_t(b) * size_t(run.FGW) + size_t(c)] = float(sy[size_t(c)]);
            }
        }
    });
    std::vector<float> tx(cells), ty(cells);
    const int gw = run.FGW, gh = run.FGH;
    for (int pass = 0; pass < kOrientationPasses; ++pass) {
        GouacheParallel(0, gh, [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y)
                for (int x = 0; x < gw; ++x) {
                    float ax = 0, ay = 0;
                    for (int dy = -1; dy <= 1; ++dy) {
                        const size_t row = size_t(std::clamp(y + dy, 0, gh - 1)) * size_t(gw);
                        for (int dx = -1; dx <= 1; ++dx) {
                            const size_t i = row + size_t(std::clamp(x + dx, 0, gw - 1));
                            ax += run.FldX[i];
                            ay += run.FldY[i];
                        }
                    }
                    tx[size_t(y) * size_t(gw) + size_t(x)] = ax / 9.0f;
                    ty[size_t(y) * size_t(gw) + size_t(x)] = ay / 9.0f;
                }
        });
        run.FldX.swap(tx);
        run.FldY.swap(ty);
    }
}

void PrepareGouacheBrush(GouacheRun& run)
{
    run.BrAlpha.clear();
    run.BrW = run.BrH = 0;
    RunOnUISync([&] {
        const QImage brush = Form3().PaintBrushSim2.bitmap();
        if (!brush.isNull())
            LoadBrushMask(&brush, run.BrAlpha, run.BrW, run.BrH, QString());
    });
    if (run.BrAlpha.empty())
        LoadBrushMask(nullptr, run.BrAlpha, run.BrW, run.BrH, QStringLiteral("PaintBrushSim2.png"));
    RemoveBrushSpecks(run.BrAlpha, run.BrW, run.BrH);
    for (int wgt = 0; wgt < 256; ++wgt)
        run.GapWeight[wgt] = uint8_t(Round(255.0 * (1.0 - std::pow(1.0 - wgt / 255.0, run.p.StampGap))));

    run.Hgt = LargeBuffer<uint16_t>(run.count());
    BuildGouacheOrientation(run);
}

namespace {

float EdgeDirection(const GouacheRun& run, int px, int py)
{
    const int row = std::min(py / 8, run.FGH - 1), col = std::min(px / 8, run.FGW - 1);
    const size_t cell = size_t(row) * size_t(run.FGW) + size_t(col);
    return 0.5f * std::atan2(run.FldY[cell], run.FldX[cell]) + float(std::numbers::pi / 2);
}

// Mixes the texel colour into a painting pixel with weight omega (of 255);
// weight 0 leaves the pixel as it is.
inline uint32_t MixTexel(uint32_t p, uint32_t texel, uint32_t omega)
{
    auto mix = [&](int shift) {
        const uint32_t v = ((p >> shift) & 0xFF) * (255 - omega) + ((texel >> shift) & 0xFF) * omega;
        return ((v + (v >> 8) + 1) >> 8) << shift;
    };
    return (p & 0xFF000000u) | mix(16) | mix(8) | mix(0);
}

// The share (of 64) of a texel's weight a stroke in colour (cr, cg, cb)
// leaves on a pixel of flat colour f: none off the painting, all of it where
// the painting is close to the stroke's colour, less the more it differs.
inline uint8_t StrokeShare(uint32_t f, uint8_t covered, int cr, int cg, int cb)
{
    const int dp =
        std::abs(int((f >> 16) & 0xFF) - cr) + std::abs(int((f >> 8) & 0xFF) - cg) + std::abs(int(f & 0xFF) - cb);
    return covered == 0 ? 0 : dp > 40 ? uint8_t(std::max(kStrokeFade - dp, 0)) : 64;
}

// StrokeShare four pixels a step over columns x.. while four fit up to x1,
// into share[x..]; returns the first column left.
template <class S>
[[gnu::always_inline]] inline int StrokeShares4T(const uint32_t* flat, const uint8_t* covered, uint32_t colour, int x,
                                                 int x1, uint8_t* share)
{
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF), paint = _mm_set1_epi32(int32_t(colour & 0x00FFFFFFu));
    const __m128i ones8 = _mm_set1_epi8(1), ones16 = _mm_set1_epi16(1), zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi32(40), fade = _mm_set1_epi32(kStrokeFade), all = _mm_set1_epi32(64);
    for (; x + 3 <= x1; x += 4) {
        const __m128i f = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(flat + x)), rgb);
        const __m128i diff = _mm_or_si128(_mm_subs_epu8(f, paint), _mm_subs_epu8(paint, f));
        const __m128i dp = _mm_madd_epi16(S::MaddUbs(diff, ones8), ones16);
        const __m128i less = S::Max32(_mm_sub_epi32(fade, dp), zero);
        __m128i out = S::Pick(all, less, _mm_cmpgt_epi32(dp, limit));
        int32_t c;
        std::memcpy(&c, covered + x, 4);
        out = _mm_andnot_si128(_mm_cmpeq_epi32(S::U8To32(_mm_cvtsi32_si128(c)), zero), out);
        out = _mm_packus_epi16(S::PackUS32(out, out), zero);
        const int32_t bytes = _mm_cvtsi128_si32(out);
        std::memcpy(share + x, &bytes, 4);
    }
    return x;
}
PV_SIMD_DISPATCH(int, StrokeShares4,
                 (const uint32_t* flat, const uint8_t* covered, uint32_t colour, int x, int x1, uint8_t* share),
                 (flat, covered, colour, x, x1, share))

// MixTexel on four pixels at once, 16 bits a channel; omega (of 255) in the
// low byte of each 32-bit lane. Alpha mixes with weight 0, which keeps it.
template <class S>
[[gnu::always_inline]] inline __m128i MixTexels4(__m128i p, __m128i texel, __m128i omega)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i spreadLo = _mm_setr_epi8(0, -1, 0, -1, 0, -1, -1, -1, 4, -1, 4, -1, 4, -1, -1, -1);
    const __m128i spreadHi = _mm_setr_epi8(8, -1, 8, -1, 8, -1, -1, -1, 12, -1, 12, -1, 12, -1, -1, -1);
    const __m128i full = _mm_set1_epi16(255), one = _mm_set1_epi16(1);
    auto mix = [&](__m128i p16, __m128i t16, __m128i o16) {
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(p16, _mm_sub_epi16(full, o16)), _mm_mullo_epi16(t16, o16));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), one), 8);
    };
    __m128i oLo, oHi;
    if constexpr (S::kLevel == simd::Level::Sse2) {
        const __m128i colour = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
        const __m128i low = _mm_and_si128(omega, _mm_set1_epi32(0xFF));
        const __m128i twice = _mm_or_si128(low, _mm_slli_epi32(low, 16));
        oLo = _mm_and_si128(_mm_unpacklo_epi32(twice, twice), colour);
        oHi = _mm_and_si128(_mm_unpackhi_epi32(twice, twice), colour);
    } else {
        oLo = S::Shuffle8(omega, spreadLo);
        oHi = S::Shuffle8(omega, spreadHi);
    }
    const __m128i lo = mix(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(texel, zero), oLo);
    const __m128i hi = mix(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(texel, zero), oHi);
    return _mm_packus_epi16(lo, hi);
}

template <class S>
[[gnu::always_inline]] inline __m128i LoadFourBytes(const uint8_t* b)
{
    int32_t v;
    std::memcpy(&v, b, 4);
    return S::U8To32(_mm_cvtsi32_si128(v));
}

[[gnu::target("avx2")]] inline __m256i MixChannels16(__m256i p16, __m256i t16, __m256i o16)
{
    const __m256i full = _mm256_set1_epi16(255), one = _mm256_set1_epi16(1);
    const __m256i v =
        _mm256_add_epi16(_mm256_mullo_epi16(p16, _mm256_sub_epi16(full, o16)), _mm256_mullo_epi16(t16, o16));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), one), 8);
}

// MixTexels4 on eight pixels: the same sums lane by lane.
[[gnu::target("avx2")]] inline __m256i MixTexels8(__m256i p, __m256i texel, __m256i omega)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i spreadLo = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, -1, -1, 4, -1, 4, -1, 4, -1, -1, -1, 0, -1, 0, -1, 0,
                                              -1, -1, -1, 4, -1, 4, -1, 4, -1, -1, -1);
    const __m256i spreadHi = _mm256_setr_epi8(8, -1, 8, -1, 8, -1, -1, -1, 12, -1, 12, -1, 12, -1, -1, -1, 8, -1, 8, -1,
                                              8, -1, -1, -1, 12, -1, 12, -1, 12, -1, -1, -1);
    const __m256i lo = MixChannels16(_mm256_unpacklo_epi8(p, zero), _mm256_unpacklo_epi8(texel, zero),
                                     _mm256_shuffle_epi8(omega, spreadLo));
    const __m256i hi = MixChannels16(_mm256_unpackhi_epi8(p, zero), _mm256_unpackhi_epi8(texel, zero),
                                     _mm256_shuffle_epi8(omega, spreadHi));
    return _mm256_packus_epi16(lo, hi);
}

// Prints the eight columns from c of one stamp row; only the first `lanes`
// of them when Part (the others print with weight 0 and no height, which
// leaves them as they are).
template <bool Part>
[[gnu::target("avx2"), gnu::always_inline]] inline void
PrintEight(uint16_t* __restrict hgt, uint32_t* __restrict work, size_t p, const uint32_t* __restrict texel,
           const uint8_t* __restrict rise, const uint8_t* __restrict fade, int lanes = 8)
{
    const __m128i maxHeight = _mm_set1_epi32(kMaxHeight);
    __m128i* hp = reinterpret_cast<__m128i*>(hgt + p);
    const __m128i h16 = _mm_loadu_si128(hp);
    __m128i r8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rise));
    if constexpr (Part)
        r8 = _mm_and_si128(r8, _mm_cmpgt_epi8(_mm_set1_epi8(char(lanes)),
                                              _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
    const __m128i lo = _mm_min_epi32(_mm_add_epi32(_mm_cvtepu16_epi32(h16), _mm_cvtepu8_epi32(r8)), maxHeight);
    const __m128i hi = _mm_min_epi32(
        _mm_add_epi32(_mm_cvtepu16_epi32(_mm_srli_si128(h16, 8)), _mm_cvtepu8_epi32(_mm_srli_si128(r8, 4))), maxHeight);
    _mm_storeu_si128(hp, _mm_packus_epi32(lo, hi));
    const __m256i tc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texel));
    const __m256i share = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(fade)));
    __m256i omega = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(tc, 24), share), 6);
    if constexpr (Part)
        omega = _mm256_and_si256(
            omega, _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    __m256i* wp = reinterpret_cast<__m256i*>(work + p);
    _mm256_storeu_si256(wp, MixTexels8(_mm256_loadu_si256(wp), tc, omega));
}

// Prints columns c..to of one stamp row eight pixels a step; the last few
// as a step of eight too when the stamp and the picture reach column c + 7
// (`last`, the stamp's last column inside the picture: those pixels belong
// to this stamp's box alone). Returns the first column left.
PV_TARGET_AVX2 inline int PrintRowWide(uint16_t* __restrict hgt, uint32_t* __restrict work, size_t rowBase,
                                       const uint32_t* __restrict texel, const uint8_t* __restrict rise,
                                       const uint8_t* __restrict fade, ptrdiff_t fadeRow, int c, int to, int last)
{
    for (; c + 7 <= to; c += 8)
        PrintEight<false>(hgt, work, rowBase + size_t(c), texel + c, rise + c, fade + (fadeRow + c));
    if (c <= to && c + 7 <= last) {
        PrintEight<true>(hgt, work, rowBase + size_t(c), texel + c, rise + c, fade + (fadeRow + c), to - c + 1);
        c = to + 1;
    }
    return c;
}

// The picture box the stamps of a batch lie in, and its fade.
struct FadeBox {
    int left = 0, top = 0, width = 0, bottom = 0;
    // Index of (x, y) in fade; x may lie left of the box, by as much as is
    // added to the index before it is read.
    ptrdiff_t index(int x, int y) const { return ptrdiff_t(y - top) * width + (x - left); }
};

// Prints one stamp, only its rows in [lo, hi), with the fade of those rows
// filled in for the stamp's colour. Four pixels a step, or eight when Wide;
// a texel without paint adds no height and mixes with weight 0.
template <class S, bool Wide>
[[gnu::always_inline]] inline void PrintStampT(GouacheRun& run, const GouacheRun::StampBatch& batch,
                                               const GouacheRun::StampAt& at, int lo, int hi, const FadeBox& box)
{
    const GouacheRun::Stroke& st = batch.strokes[size_t(at.stroke)];
    const int w = run.w, h = run.h, px = at.px, py = at.py;
    const int r0 = std::max({st.hh - py, 0, lo - py + st.hh});
    const int r1 = std::min({st.sh - 1, h + st.hh - py - 1, hi - 1 - py + st.hh});
    const int c0 = std::max(st.hw - px, 0), c1 = std::min(st.sw - 1, w + st.hw - px - 1);
    const int32_t* spans = batch.span.data() + st.spanOffset;
    uint16_t* __restrict hgt = run.Hgt.data();
    uint32_t* __restrict work = run.Work;
    const uint8_t* __restrict fade = batch.fade.data();
    const __m128i maxHeight = _mm_set1_epi32(kMaxHeight);
    for (int r = r0; r <= r1; ++r) {
        const uint32_t* __restrict texel = batch.texel.data() + st.offset + size_t(r) * size_t(st.sw);
        const uint8_t* __restrict rise = batch.height.data() + st.offset + size_t(r) * size_t(st.sw);
        const size_t rowBase = size_t(py + r - st.hh) * size_t(w) + size_t(px - st.hw);
        const ptrdiff_t fadeRow = box.index(px - st.hw, py + r - st.hh);
        const int from = std::max(c0, spans[2 * r]), to = std::min(c1, spans[2 * r + 1]);
        int c = from;
        if constexpr (Wide)
            c = PrintRowWide(hgt, work, rowBase, texel, rise, fade, fadeRow, c, to, c1);
        for (; c + 3 <= to; c += 4) {
            const size_t p = rowBase + size_t(c);
            __m128i* hp = reinterpret_cast<__m128i*>(hgt + p);
            const __m128i raised =
                S::Min32(_mm_add_epi32(S::U16To32(_mm_loadl_epi64(hp)), LoadFourBytes<S>(rise + c)), maxHeight);
            _mm_storel_epi64(hp, S::PackUS32(raised, raised));
            const __m128i tc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texel + c));
            const __m128i share = LoadFourBytes<S>(fade + (fadeRow + c));
            const __m128i omega = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(tc, 24), share), 6);
            __m128i* wp = reinterpret_cast<__m128i*>(work + p);
            _mm_storeu_si128(wp, MixTexels4<S>(_mm_loadu_si128(wp), tc, omega));
        }
        for (; c <= to; ++c) {
            const size_t p = rowBase + size_t(c);
            hgt[p] = uint16_t(std::min(int(hgt[p]) + int(rise[c]), kMaxHeight));
            const uint32_t tc = texel[c];
            work[p] = MixTexel(work[p], tc, ((tc >> 24) * fade[fadeRow + c]) >> 6);
        }
    }
}
// One function for the whole stamp: its rows' loops keep their values in
// registers.
PV_TARGET_AVX2 [[gnu::flatten]] void PrintStampAvx2(GouacheRun& run, const GouacheRun::StampBatch& batch,
                                                    const GouacheRun::StampAt& at, int lo, int hi, const FadeBox& box)
{
    PrintStampT<simd::Sse41, true>(run, batch, at, lo, hi, box);
}
PV_TARGET_SSE41 void PrintStampSse41(GouacheRun& run, const GouacheRun::StampBatch& batch,
                                     const GouacheRun::StampAt& at, int lo, int hi, const FadeBox& box)
{
    PrintStampT<simd::Sse41, false>(run, batch, at, lo, hi, box);
}
void PrintStampSse2(GouacheRun& run, const GouacheRun::StampBatch& batch, const GouacheRun::StampAt& at, int lo, int hi,
                    const FadeBox& box)
{
    PrintStampT<simd::Sse2, false>(run, batch, at, lo, hi, box);
}
using PrintStampLevel = void (*)(GouacheRun&, const GouacheRun::StampBatch&, const GouacheRun::StampAt&, int, int,
                                 const FadeBox&);
PrintStampLevel PrintStampAtLevel()
{
    return simd::Has(simd::Level::Avx2)    ? PrintStampAvx2
           : simd::Has(simd::Level::Sse41) ? PrintStampSse41
                                           : PrintStampSse2;
}

// Walks both halves of a stroke and records where its stamps go.
void WalkStroke(GouacheRun& run, SequentialRandom& rng, GouacheRun::StampBatch& batch, int stroke, int x0, int y0,
                float theta0, float jitter, int Ls, uint32_t colour)
{
    const float pi = float(std::numbers::pi);
    // A scaled preview walks the full render's steps at its scale.
    const float step = float(run.p.scale), waveX = 0.012f / step, waveY = 0.015f / step;
    const int gap = run.p.StampGap;
    for (int side = 0; side <= 1; ++side) {
        float fx = float(x0), fy = float(y0);
        float phi = theta0 + float(side) * pi;
        float drift = float(rng.RandomFloat()) * 0.009f - 0.0045f;
        if (side == 1) {
            fx += step * std::cos(phi);
            fy += step * std::sin(phi);
        }
        for (int q = side; q <= Ls; ++q) {
            const int px = Round(double(fx)), py = Round(double(fy));
            if (px < 0 || py < 0 || px >= run.w || py >= run.h)
                break;
            const size_t i = size_t(py) * size_t(run.w) + size_t(px);
            if (run.Coverage[i] == 0 || GouacheColourDistance(run.Flat[i], colour) > kStrokeFade)
                break;
            if (q % 3 == 0 && (gap == 1 || q % (3 * gap) == 0))
                batch.stamps.push_back({px, py, stroke});
            if (q % 4 == 3) {
                float turn = EdgeDirection(run, px, py) + 0.22f * std::sin(waveX * fx + waveY * fy) + jitter - phi;
                while (turn > pi / 2)
                    turn -= pi;
                while (turn < -pi / 2)
                    turn += pi;
                phi += std::clamp(turn, -0.08f, 0.08f);
            }
            if (rng.Random(100) > 80)
                drift += float(rng.RandomFloat()) * 0.003f - 0.0015f;
            phi += drift;
            fx += step * std::cos(phi);
            fy += step * std::sin(phi);
        }
    }
}

// Below this many stamp pixels the stamps are printed on the calling thread.
constexpr int64_t kParallelStampPixels = 1 << 14;
// Enlarged stamps kept at once; more strokes are printed in batches.
constexpr size_t kStampBatchTexels = size_t(1) << 22;

void EnlargeStamp(const GouacheRun& run, GouacheRun::StampBatch& batch, const GouacheRun::Stroke& st,
                  std::vector<int32_t>& stampCol, std::vector<uint8_t>& shifts);

// The box the batch's stamps lie in, for its fade; false when they lie off
// the picture.
bool StampBox(const GouacheRun& run, const GouacheRun::StampBatch& batch, FadeBox& box)
{
    int right = -1;
    box = FadeBox{run.w, run.h, 0, -1};
    for (const GouacheRun::StampAt& at : batch.stamps) {
        const GouacheRun::Stroke& st = batch.strokes[size_t(at.stroke)];
        box.left = std::min(box.left, std::max(at.px - st.hw, 0));
        box.top = std::min(box.top, std::max(at.py - st.hh, 0));
        right = std::max(right, std::min(at.px - st.hw + st.sw - 1, run.w - 1));
        box.bottom = std::max(box.bottom, std::min(at.py - st.hh + st.sh - 1, run.h - 1));
    }
    if (right < box.left || box.bottom < box.top)
        return false;
    box.width = right - box.left + 1;
    return true;
}

// Runs band(lo, hi) over the rows the batch's stamps cover, on the pool when
// they are many pixels. Every band looks at every stamp: bands of a few
// dozen rows at least.
template <typename Band>
void OverStampRows(const GouacheRun& run, const GouacheRun::StampBatch& batch, int64_t stampPixels, Band&& band)
{
    if (stampPixels < kParallelStampPixels) {
        band(0, run.h);
        return;
    }
    int top = run.h, bottom = 0;
    for (const GouacheRun::StampAt& at : batch.stamps) {
        const GouacheRun::Stroke& st = batch.strokes[size_t(at.stroke)];
        top = std::min(top, std::max(at.py - st.hh, 0));
        bottom = std::max(bottom, std::min(at.py - st.hh + st.sh, run.h));
    }
    GouacheParallel(top, bottom, band, std::max(16, (bottom - top) / 64));
}

} // namespace

// The share depends only on the pixel, not on the stamp, and every pixel
// lies under many stamps: it is read once per batch.
void ReadGouacheStampShares(const GouacheRun& run, GouacheRun::StampBatch& batch, uint32_t colour, int64_t stampPixels)
{
    FadeBox box;
    if (!StampBox(run, batch, box))
        return;
    batch.fade.resize(size_t(box.width) * size_t(box.bottom - box.top + 1));
    const int cr = int((colour >> 16) & 0xFF), cg = int((colour >> 8) & 0xFF), cb = int(colour & 0xFF);
    OverStampRows(run, batch, stampPixels, [&](int lo, int hi) {
        int x0 = run.w, x1 = -1, y0 = hi, y1 = lo - 1;
        for (const GouacheRun::StampAt& at : batch.stamps) {
            const GouacheRun::Stroke& st = batch.strokes[size_t(at.stroke)];
            const int top = at.py - st.hh, left = at.px - st.hw;
            if (top < hi && top + st.sh > lo) {
                x0 = std::min(x0, std::max(left, 0));
                x1 = std::max(x1, std::min(left + st.sw - 1, run.w - 1));
                y0 = std::min(y0, std::max(top, lo));
                y1 = std::max(y1, std::min(top + st.sh - 1, hi - 1));
            }
        }
        for (int y = y0; y <= y1; ++y) {
            const size_t row = size_t(y) * size_t(run.w);
            uint8_t* fade = batch.fade.data() + size_t(y - box.top) * size_t(box.width) + size_t(x0 - box.left);
            const int x = x0 + StrokeShares4(run.Flat.data() + row + size_t(x0), run.Coverage.data() + row + size_t(x0),
                                             colour, 0, x1 - x0, fade);
            for (int c = x; c <= x1; ++c)
                fade[c - x0] = StrokeShare(run.Flat[row + size_t(c)], run.Coverage[row + size_t(c)], cr, cg, cb);
        }
    });
}

void PrintGouacheStamps(GouacheRun& run, GouacheRun::StampBatch& batch, int64_t stampPixels)
{
    FadeBox box;
    if (!StampBox(run, batch, box)) {
        batch.clear();
        return;
    }
    batch.texel.resize(batch.texels);
    batch.height.resize(batch.texels);
    batch.span.resize(batch.spans);
    auto enlarge = [&](int lo, int hi) {
        std::vector<int32_t> stampCol;
        std::vector<uint8_t> shifts;
        for (int s = lo; s < hi; ++s)
            EnlargeStamp(run, batch, batch.strokes[size_t(s)], stampCol, shifts);
    };
    if (batch.texels < size_t(kParallelStampPixels))
        enlarge(0, int(batch.strokes.size()));
    else
        GouacheParallel(0, int(batch.strokes.size()), enlarge);
    const PrintStampLevel print = PrintStampAtLevel();
    OverStampRows(run, batch, stampPixels, [&](int lo, int hi) {
        for (const GouacheRun::StampAt& at : batch.stamps) {
            const GouacheRun::Stroke& st = batch.strokes[size_t(at.stroke)];
            if (at.py - st.hh < hi && at.py - st.hh + st.sh > lo)
                print(run, batch, at, lo, hi, box);
        }
    });
    batch.clear();
}

namespace {

// The stroke's stamp at its enlargement: texel colours and weights, heights,
// and per row the columns between its first and last texel with paint (an
// empty row gets first > last). Each brush texel is lightened by t (two
// draws in three) or darkened by a draw of 0..t: its shift t + u, 0..2t.
void EnlargeStamp(const GouacheRun& run, GouacheRun::StampBatch& batch, const GouacheRun::Stroke& st,
                  std::vector<int32_t>& stampCol, std::vector<uint8_t>& shifts)
{
    const int BrW = run.BrW, BrH = run.BrH, hs = st.hs, t = run.p.t;
    stampCol.resize(size_t(st.sw));
    for (int c = 0; c < st.sw; ++c)
        stampCol[size_t(c)] = c * BrW / st.sw;
    const size_t brushTexels = size_t(BrW) * size_t(BrH);
    shifts.resize(brushTexels);
    if (run.p.scale != 1) {
        // Each pixel of a scaled preview stands for many of the full
        // render's, whose grain averages out: every texel takes the mean
        // shift (lighter by t two times in three, darker by t / 2 on
        // average otherwise).
        std::fill_n(shifts.data(), brushTexels, uint8_t(t + t / 2));
    } else {
        GouacheTexelDraws draws{st.shadeSeed};
        draws.Shades(t, shifts.data(), brushTexels);
    }
    const uint8_t* shift = shifts.data();
    const uint32_t* shade = batch.shade.data() + st.shadeOffset;
    // Weight and height increment of every mask value at this stroke's strength.
    uint32_t weightOf[256];
    uint8_t riseOf[256];
    for (int a = 0; a < 256; ++a) {
        weightOf[a] = uint32_t((a * hs + 127) / 255);
        riseOf[a] = uint8_t(a * hs / 2550);
    }
    if (run.p.StampGap > 1)
        for (int a = 0; a < 256; ++a) {
            weightOf[a] = run.GapWeight[weightOf[a]];
            riseOf[a] = uint8_t(std::min(a * hs * run.p.StampGap / 2550, 255));
        }
    for (int r = 0; r < st.sh; ++r) {
        const size_t texRow = size_t(r * BrH / st.sh) * size_t(BrW);
        uint32_t* texel = batch.texel.data() + st.offset + size_t(r) * size_t(st.sw);
        uint8_t* rise = batch.height.data() + st.offset + size_t(r) * size_t(st.sw);
        int first = st.sw, last = -1;
        for (int c = 0; c < st.sw; ++c) {
            const size_t i = texRow + size_t(stampCol[size_t(c)]);
            const uint8_t a = run.BrAlpha[i];
            const uint32_t weight = weightOf[a];
            texel[c] = shade[shift[i]] | weight << 24;
            rise[c] = riseOf[a];
            if (weight != 0) {
                first = std::min(first, c);
                last = c;
            }
        }
        batch.span[st.spanOffset + 2 * size_t(r)] = first;
        batch.span[st.spanOffset + 2 * size_t(r) + 1] = last;
    }
}

} // namespace

void PaintGouacheStrokes(GouacheRun& run, int n, uint32_t colour)
{
    if (n <= 0 || run.BrW <= 0 || run.BrH <= 0)
        return;
    const int Ls = std::min(GouacheFullLength(run.p, run.QMaxR) + 10, 160);
    const int64_t perStroke = std::max<int64_t>(1, int64_t(Ls) * run.BrH / 2);
    const int N = int(std::clamp<int64_t>(4 * GouacheFullArea(run.p, n) / perStroke, 3, 300));
    const int R2 = int((colour >> 16) & 0xFF), G2 = int((colour >> 8) & 0xFF), B2 = int(colour & 0xFF);
    const int amp = run.p.StrokeAmp, t = run.p.t, k = run.p.k;
    const size_t texels = size_t(run.BrW) * size_t(run.BrH);
    GouacheRun::StampBatch* batch = &run.printing.walking();
    int64_t stampPixels = 0;
    // Hands the stamps walked so far to the printing.
    auto handOver = [&] {
        FadeBox box;
        if (StampBox(run, *batch, box))
            run.printing.start(colour, stampPixels, box.left, box.top, box.left + box.width - 1, box.bottom);
        else
            batch->clear();
        stampPixels = 0;
    };
    const float waveX = 0.012f / float(run.p.scale), waveY = 0.015f / float(run.p.scale);
    SequentialRandom rng;
    for (int s = 0; s < N; ++s) {
        const int32_t start = run.BlobPix[size_t(rng.Random(n))];
        const int x0 = start % run.w, y0 = start / run.w;
        const float jitter = float(rng.RandomFloat()) * 0.12f - 0.06f;
        const float theta0 =
            EdgeDirection(run, x0, y0) + 0.22f * std::sin(waveX * float(x0) + waveY * float(y0)) + jitter;
        const float r1 = float(rng.RandomFloat());
        const float r2 = float(rng.RandomFloat());
        const float z = run.p.s * (r1 * r2 + 1.0f);
        GouacheRun::Stroke st;
        st.sw = Round(double(float(run.BrW) * z));
        st.sh = Round(double(float(run.BrH) * z));
        st.hw = st.sw / 2;
        st.hh = st.sh / 2;
        if (batch->texels + size_t(st.sw) * size_t(st.sh) > kStampBatchTexels && !batch->strokes.empty()) {
            handOver();
            batch = &run.printing.walking();
        }
        const int o = rng.Random(amp + 1) - amp / 2;
        const int Rs = Clamp(R2 + o, 0, 255), Gs = Clamp(G2 + o, 0, 255), Bs = Clamp(B2 + o, 0, 255);
        // The colour of every texel shift d = t + u, 0..2t.
        st.shadeOffset = batch->shade.size();
        for (int d = 0; d <= 2 * t; ++d) {
            const int u = d - t;
            batch->shade.push_back((uint32_t(Clamp(Rs + u, 0, 255)) << 16) | (uint32_t(Clamp(Gs + u, 0, 255)) << 8) |
                                   uint32_t(Clamp(Bs + u, 0, 255)));
        }
        // The texels' draws: taken here from the generator's sequence,
        // turned into shifts where the stamp is enlarged.
        st.shadeSeed = rng.Seed();
        if (run.p.scale == 1) {
            GouacheTexelDraws draws{rng.Seed()};
            draws.Skip(texels);
            rng.Jump(0, draws.seed);
        }
        st.hs = rng.Random(k / 2 + 1) + k / 8;
        st.offset = batch->texels;
        st.spanOffset = batch->spans;
        batch->texels += size_t(st.sw) * size_t(st.sh);
        batch->spans += 2 * size_t(st.sh);
        batch->strokes.push_back(st);
        const size_t before = batch->stamps.size();
        WalkStroke(run, rng, *batch, int(batch->strokes.size()) - 1, x0, y0, theta0, jitter, Ls, colour);
        stampPixels += int64_t(batch->stamps.size() - before) * st.sw * st.sh;
    }
    handOver();
}

void ApplyGouacheRelief(GouacheRun& run)
{
    run.printing.wait();
    const int w = run.w, h = run.h;
    SmoothGouacheMap(run.Hgt, w, h);
    // A scaled preview's heights change over fewer pixels, so its slopes are
    // steeper; the full render seen at that zoom keeps its broad relief but
    // averages its finest away. A gain that follows the scale's square root
    // looks alike.
    const int gain = std::max(1, Round((run.p.StrokeAmp + 40) * std::sqrt(run.p.scale)));
    GouacheParallel(1, h - 1, [&](int lo, int hi) {
        for (int y = lo; y < hi; ++y) {
            const uint16_t* above = run.Hgt.data() + size_t(y - 1) * size_t(w);
            const uint16_t* below = run.Hgt.data() + size_t(y + 1) * size_t(w);
            uint32_t* out = run.Work + size_t(y) * size_t(w);
            for (int x = 1; x < w - 1; ++x) {
                const int d = int(below[x + 1]) - int(above[x - 1]);
                if (d == 0)
                    continue;
                const int f = std::clamp(d * gain / 768, -52, 52);
                const uint32_t p = out[x];
                const uint32_t r = ClampToByte(int((p >> 16) & 0xFF) + f);
                const uint32_t g = ClampToByte(int((p >> 8) & 0xFF) + f);
                const uint32_t b = ClampToByte(int(p & 0xFF) + f);
                out[x] = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
            }
        }
    });
}

} // namespace pv
