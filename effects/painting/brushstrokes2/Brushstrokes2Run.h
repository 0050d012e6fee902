#pragma once
// What the passes of a Brushstrokes 2 run share: the run's state, the planned
// strokes, the generator's steps and the coin tosses taken on its path, and
// the kernels that lay a row of a stamp, which the underpainting and the
// strokes both use.

#include "effects/painting/brushstrokes2/Brushstrokes2.h"
#include "platform/system/LargeBuffer.h"
#include "platform/system/Numbers.h"
#include "platform/system/Simd.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <immintrin.h>
#include <tbb/enumerable_thread_specific.h>

namespace pv::brushstrokes2 {

inline int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
inline int ColourDistance(uint32_t a, uint32_t b)
{
    return std::abs(Channel(a, 16) - Channel(b, 16)) + std::abs(Channel(a, 8) - Channel(b, 8)) +
           std::abs(Channel(a, 0) - Channel(b, 0));
}

// One stamp pixel: the patch colour P laid with mask value m, then mixed into D
// at the stroke's opacity; the pixel becomes opaque.
inline uint32_t Lay(uint32_t D, uint32_t P, uint32_t m, uint32_t alpha)
{
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t d = (D >> shift) & 0xFF, p = (P >> shift) & 0xFF;
        const uint32_t a = (d * (255 - m) + p * m) / 255;
        out |= ((d * (255 - alpha) + a * alpha) / 255) << shift;
    }
    return out;
}

// One attempt that survived the placement tests: everything it needs to be
// laid on the canvas. Within a round the attempts depend only on the source,
// the edge field, the tile weights of the round and the generator, never on
// the canvas, so they can be planned ahead of the strokes that use them.
struct StrokePlan {
    int cx = 0, cy = 0;
    uint32_t opacity = 1;
    const BrushMaskData* brush = nullptr;
    std::vector<SkIPoint> stamps; // top-left corners, in order
    std::vector<uint32_t> patch;  // brush width x brush height
    // What the patch is painted from: the box's top-left corner, the value
    // of each pixel's first draw (the pixels inside the picture, row by
    // row), the centre bias, and whether part of the box lies outside the
    // picture.
    int x0 = 0, y0 = 0;
    std::vector<uint32_t> draws;
    int bias = 0;
    bool clipped = false;
};

// Scratch of the stroke being laid: the canvas under its box before it, which
// of the box's pixels it covered, one row of its mask.
struct StrokeScratch {
    std::vector<uint32_t> before;
    std::vector<uint8_t> cover;
    std::vector<uint8_t> maskRow;
    std::vector<int64_t> tileOld, tileNow; // per tile of the box: distances before and after
};

struct StrokeRun {
    int w = 0, h = 0;
    bool preview = false;
    bool hasAlpha = false;
    bool doClear = true;
    bool trial = false;
    int P3 = 0, P5 = 0;
    Brushstrokes2Values p;
    RunRandom random;
    // A preview painted scaled down: its lengths in pixels follow the scale
    // (tiles, brushes, strokes, underpainting blocks, colour offsets), so it
    // looks like the painting at full size seen at that zoom.
    double scale = 1.0;
    double turn = 1.0; // a stroke's turn per step: the scale's inverse
    int tile = 32;
    int block = 40;                              // underpainting blocks
    int jitter[8] = {-3, -2, -1, 0, 1, 2, 3, 0}; // colour sample offsets, from -3 to 3
    bool scaled() const { return scale != 1.0; }
    // A length at full size and a full-size length scaled (at least 1). The
    // pool's threads do not carry the preview's scale: the run holds it.
    int unscaled(int pixels) const { return scaled() ? Round(pixels / scale) : pixels; }
    int scaledLength(int pixels) const { return scaled() ? std::max(1, Round(pixels * scale)) : pixels; }

    SkPixmap src; // the source copy
    LargeBuffer<uint32_t> srcPixels;
    ISkSurface dest;
    TRunPhases phases{false, {}}; // what the run shows while it works
    SkPixmap destMap;
    LargeBuffer<uint8_t> length; // edge strength, 0..255
    LargeBuffer<float> angle;    // stroke direction, radians
    OllivanderTiles tiles;
    BrushMaskData brushes[3];
    const BrushMaskData* brush = nullptr;

    std::vector<uint32_t> patch;
    int patchStride = 0;
    // Per thread: the scratch of the strokes it lays.
    tbb::enumerable_thread_specific<StrokeScratch> scratch;
    // The order of the batch being laid: per tile the last stroke that touched
    // it (-1: none yet), per stroke the earlier strokes it waits for (and
    // the longest chain of them) and the later ones that wait for it.
    std::vector<int> tileLast;
    std::vector<int> seenBy;
    std::vector<int> depth;
    std::vector<std::pair<int, int>> after; // (earlier, later)
    std::vector<int> nextStart, next;
    std::vector<int> ready; // the strokes that wait for none
    std::unique_ptr<std::atomic<int>[]> waiting;
    size_t waitingSize = 0;
    // Two batches of planned strokes: one being laid, the next being drawn;
    // where the batches of a round end.
    std::vector<StrokePlan> plans[2];
    std::vector<int64_t> batchEnds;

    size_t index(int x, int y) const { return size_t(y) * size_t(w) + size_t(x); }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    int tileOf(int x, int y) const { return (y / tile) * tiles.tilesX + x / tile; }
};

// k steps of the generator at once: s -> mul * s + add.
struct GeneratorSteps {
    uint32_t mul = 1, add = 0;
    constexpr GeneratorSteps Then() const { return {mul * 134775813u, add * 134775813u + 1u}; }
    constexpr uint32_t Apply(uint32_t s) const { return mul * s + add; }
    // These steps, then those.
    constexpr GeneratorSteps Then(GeneratorSteps those) const { return {those.mul * mul, those.mul * add + those.add}; }
};
constexpr GeneratorSteps kStep1 = GeneratorSteps{}.Then();
constexpr GeneratorSteps kStep2 = kStep1.Then();
constexpr GeneratorSteps kStep3 = kStep2.Then();
constexpr GeneratorSteps kStep5 = kStep3.Then().Then();
constexpr GeneratorSteps kStep6 = kStep5.Then();

// One step back: the seed before the one given.
constexpr uint32_t InverseOf(uint32_t a)
{
    uint32_t x = a; // Newton's iteration doubles the correct low bits from 3.
    for (int i = 0; i < 5; ++i)
        x *= 2u - a * x;
    return x;
}
constexpr GeneratorSteps kBack{InverseOf(134775813u), 0u - InverseOf(134775813u)};
static_assert(kBack.Apply(kStep1.Apply(12345u)) == 12345u);

// n steps at once, by squaring.
constexpr GeneratorSteps StepsOf(uint64_t n)
{
    GeneratorSteps steps, power = GeneratorSteps{}.Then();
    for (; n > 0; n >>= 1, power = power.Then(power))
        if (n & 1)
            steps = steps.Then(power);
    return steps;
}
static_assert(StepsOf(6).Apply(77u) == kStep6.Apply(77u));

// x mod 3 = 0, by the inverse of 3 modulo 2^32.
inline bool DivisibleBy3(int32_t x) { return uint32_t(x) * 0xAAAAAAABu <= 0x55555555u; }

// Bits 64 b + j, j < 64, of the multiples of three.
constexpr uint64_t ThirdsBlock(int b)
{
    uint64_t m = 0;
    for (int j = 0; j < 64; ++j)
        if ((64 * b + j) % 3 == 0)
            m |= uint64_t(1) << j;
    return m;
}
constexpr int kThirdsLimit = 192;

// The selections on the generator's path are written as conditional moves:
// their conditions are coin tosses, which a branch would guess wrong a third
// of the time.

// c ? a : b.
inline uint32_t SelectIf(bool c, uint32_t a, uint32_t b)
{
    asm("test %[c], %[c]\n\tcmovnz %[a], %[b]" : [b] "+r"(b) : [c] "r"(uint32_t(c)), [a] "r"(a) : "cc");
    return b;
}

// v < limit ? a : b.
inline uint32_t SelectBelow(uint64_t v, uint64_t limit, uint32_t a, uint32_t b)
{
    asm("cmp %[limit], %[v]\n\tcmovb %[a], %[b]" : [b] "+r"(b) : [v] "r"(v), [limit] "r"(limit), [a] "r"(a) : "cc");
    return b;
}

// Scale(s, k) mod 3 = 0 ? a : b, for k up to 64 Blocks (Blocks <= 3).
// Scale(s, k) is below k, so the test is one bit of a table of the multiples
// of three, found by a shift rather than a multiply.
template <int Blocks>
inline uint32_t SelectThirds(uint32_t s, uint32_t k, uint32_t a, uint32_t b)
{
    const uint64_t r = uint64_t(s) * k;
    uint64_t m = ThirdsBlock(0);
    if constexpr (Blocks >= 2)
        asm("cmp %[limit], %[r]\n\tcmovae %[block], %[m]"
            : [m] "+r"(m)
            : [r] "r"(r), [limit] "r"(uint64_t(64) << 32), [block] "r"(ThirdsBlock(1))
            : "cc");
    if constexpr (Blocks >= 3)
        asm("cmp %[limit], %[r]\n\tcmovae %[block], %[m]"
            : [m] "+r"(m)
            : [r] "r"(r), [limit] "r"(uint64_t(128) << 32), [block] "r"(ThirdsBlock(2))
            : "cc");
    asm("bt %[q], %[m]\n\tcmovc %[a], %[b]" : [b] "+r"(b) : [q] "r"(r >> 32), [m] "r"(m), [a] "r"(a) : "cc");
    return b;
}

// Calls f(k, blocks) for k = from .. to - 1 (from >= 1) with the fewest
// table blocks its test needs, a std::integral_constant 1..3, or 0 past the
// table.
template <typename F>
inline void ForThirdsRuns(int from, int to, F&& f)
{
    const int e1 = std::clamp(65, from, std::max(from, to)), e2 = std::clamp(129, e1, std::max(e1, to)),
              e3 = std::clamp(kThirdsLimit + 1, e2, std::max(e2, to));
    for (int k = from; k < e1; ++k)
        f(k, std::integral_constant<int, 1>{});
    for (int k = e1; k < e2; ++k)
        f(k, std::integral_constant<int, 2>{});
    for (int k = e2; k < e3; ++k)
        f(k, std::integral_constant<int, 3>{});
    for (int k = e3; k < to; ++k)
        f(k, std::integral_constant<int, 0>{});
}

// Scale(s, n) < k exactly when s is below this (0 <= k <= n).
constexpr uint64_t ScaleLimit(int k, int n)
{
    return k <= 0 ? 0 : k >= n ? (uint64_t(1) << 32) : ((uint64_t(k) << 32) + uint64_t(n) - 1) / uint64_t(n);
}
constexpr uint64_t CentreLimit(int k) { return ScaleLimit(k, 150); }

inline void LayRowNarrow(uint32_t* dst, const uint32_t* patch, const uint8_t* m, int n, uint32_t alpha);

// Exact x div 255 for 16-bit x.
[[gnu::target("avx2")]] inline __m256i Div255Wide(__m256i x)
{
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(short(0x8081))), 7);
}

// Lay on 16-bit channels: d, p and the mask mm per channel, the opacity as keep
// = 255 - alpha and take = alpha.
[[gnu::target("avx2")]] inline __m256i LayWide(__m256i d, __m256i p, __m256i mm, __m256i keep, __m256i take)
{
    const __m256i a = Div255Wide(_mm256_add_epi16(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), mm)),
                                                  _mm256_mullo_epi16(p, mm)));
    return Div255Wide(_mm256_add_epi16(_mm256_mullo_epi16(d, keep), _mm256_mullo_epi16(a, take)));
}

// Lays the eight pixels from dst with their mask values m8 (byte i for pixel i).
[[gnu::target("avx2")]] inline void LayEightWide(uint32_t* dst, const uint32_t* patch, uint64_t m8, __m256i keep,
                                                 __m256i take)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i D = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    const __m256i P = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(patch));
    // Per pixel its mask value, then in each of its four channels: the
    // unpacked halves hold pixels 0, 1, 4, 5 and 2, 3, 6, 7.
    const __m256i m32 = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(int64_t(m8)));
    const __m256i mPairs = _mm256_or_si256(m32, _mm256_slli_epi32(m32, 16));
    const __m256i mLo = _mm256_unpacklo_epi32(mPairs, mPairs);
    const __m256i mHi = _mm256_unpackhi_epi32(mPairs, mPairs);
    const __m256i lo = LayWide(_mm256_unpacklo_epi8(D, zero), _mm256_unpacklo_epi8(P, zero), mLo, keep, take);
    const __m256i hi = LayWide(_mm256_unpackhi_epi8(D, zero), _mm256_unpackhi_epi8(P, zero), mHi, keep, take);
    const __m256i stamped = _mm256_andnot_si256(_mm256_cmpeq_epi32(m32, zero), opaque);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_or_si256(_mm256_packus_epi16(lo, hi), stamped));
}

// LayRow eight pixels at a time, where the processor has the instructions.
[[gnu::target("avx2")]] inline void LayRowWide(uint32_t* dst, const uint32_t* patch, const uint8_t* m, int n,
                                               uint32_t alpha)
{
    const __m256i keep = _mm256_set1_epi16(short(255 - alpha));
    const __m256i take = _mm256_set1_epi16(short(alpha));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t m8;
        std::memcpy(&m8, m + i, 8);
        if (m8 != 0)
            LayEightWide(dst + i, patch + i, m8, keep, take);
    }
    if (i == n)
        return;
    if (n < 8) {
        LayRowNarrow(dst + i, patch + i, m + i, n - i, alpha);
        return;
    }
    // The last eight pixels, with the mask of those laid already cleared: a
    // pixel under mask 0 stays as it is.
    uint64_t m8;
    std::memcpy(&m8, m + n - 8, 8);
    m8 &= ~uint64_t(0) << (8 * (8 - (n - i)));
    if (m8 != 0)
        LayEightWide(dst + n - 8, patch + n - 8, m8, keep, take);
}

// Lay for n pixels at once; m holds each pixel's mask value (0 leaves it alone).
inline void LayRow(uint32_t* dst, const uint32_t* patch, const uint8_t* m, int n, uint32_t alpha)
{
    const bool wide = simd::Has(simd::Level::Avx2);
    if (wide)
        LayRowWide(dst, patch, m, n, alpha);
    else
        LayRowNarrow(dst, patch, m, n, alpha);
}

inline void LayRowNarrow(uint32_t* dst, const uint32_t* patch, const uint8_t* m, int n, uint32_t alpha)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i k255 = _mm_set1_epi16(255);
    const __m128i kDiv = _mm_set1_epi16(short(0x8081));
    const __m128i keep = _mm_set1_epi16(short(255 - alpha));
    const __m128i take = _mm_set1_epi16(short(alpha));
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    // Exact x div 255 for 16-bit x.
    auto div255 = [&](__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, kDiv), 7); };
    auto lay = [&](__m128i d, __m128i p, __m128i mm) {
        const __m128i a = div255(_mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(k255, mm)), _mm_mullo_epi16(p, mm)));
        return div255(_mm_add_epi16(_mm_mullo_epi16(d, keep), _mm_mullo_epi16(a, take)));
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t m4;
        std::memcpy(&m4, m + i, 4);
        if (m4 == 0)
            continue;
        const __m128i D = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i P = _mm_loadu_si128(reinterpret_cast<const __m128i*>(patch + i));
        const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(m4)), zero);
        const __m128i mPairs = _mm_unpacklo_epi16(m16, m16);
        const __m128i mLo = _mm_unpacklo_epi32(mPairs, mPairs);
        const __m128i mHi = _mm_unpackhi_epi32(mPairs, mPairs);
        const __m128i lo = lay(_mm_unpacklo_epi8(D, zero), _mm_unpacklo_epi8(P, zero), mLo);
        const __m128i hi = lay(_mm_unpackhi_epi8(D, zero), _mm_unpackhi_epi8(P, zero), mHi);
        const __m128i stamped =
            _mm_andnot_si128(_mm_cmpeq_epi32(simd::Sse2::U8To32(_mm_cvtsi32_si128(int(m4))), zero), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_packus_epi16(lo, hi), stamped));
    }
    for (; i < n; ++i)
        if (m[i] != 0)
            dst[i] = Lay(dst[i], patch[i], m[i], alpha);
}

// The passes, in the files named after them.
// Brushstrokes2.cpp: the tiles' errors.
void ComputeTileErrors(StrokeRun& run);
// Brushstrokes2Underpainting.cpp: the coarse first layer.
void Underpaint(StrokeRun& run);
// Brushstrokes2Planning.cpp: the attempts drawn from the generator and their patches.
bool PlanAttempt(StrokeRun& run, int t, StrokePlan& plan);
void FillPatch(const StrokeRun& run, StrokePlan& plan);
// Pixels of a patch outside the picture keep what the strokes planned before
// it left there; run.patch holds that history. SettlePatch makes a patch
// wholly inside the picture that history; KeepOutsidePixelsOf gives a
// clipped patch's outside pixels the history and adds its inside ones to
// it; KeepOutsidePixels does both for a batch, in plan order.
void SettlePatch(StrokeRun& run, const StrokePlan& plan);
void KeepOutsidePixelsOf(StrokeRun& run, StrokePlan& plan);
void KeepOutsidePixels(StrokeRun& run, std::vector<StrokePlan>& plans, int count);
// Brushstrokes2Strokes.cpp: the rounds of strokes.
void PaintStrokes(StrokeRun& run);

} // namespace pv::brushstrokes2
