// Smooth painting's stroke drawing: the marked strokes drawn worst first,
// each its orientation's stamp tinted by its colour, in tiles side by side on
// the pool with the result of drawing them one after the other.

#include "effects/painting/smooth/SmoothRun.h"

#include "engine/Parallel.h"
#include "platform/graphics/PixelMath.h"
#include "platform/system/Simd.h"

#include <tbb/enumerable_thread_specific.h>

#include <immintrin.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace pv {

namespace {

// A stamp pixel tinted by a colour: per channel the product rounded to
// nearest (v / 255), which is what the colour filter's float product gives
// for every pair of bytes.
inline uint32_t Tint(uint32_t colour, uint32_t stamp)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= px::MulDiv255((colour >> shift) & 0xFF, (stamp >> shift) & 0xFF) << shift;
    return out;
}

// Rounded v / 255 of the products of 16-bit lanes (each below 2^8).
[[gnu::always_inline]] inline __m128i MulDiv255x8(__m128i a, __m128i b)
{
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

// Each pixel's alpha lane in all four of its 16-bit lanes.
[[gnu::always_inline]] inline __m128i AlphaLanes(__m128i v)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// Four pixels of a stamp tinted by `colour` (its bytes in 16-bit lanes, two
// pixels' worth) drawn source-over `dest`: per pixel Tint(colour, stamp)
// drawn source-over (a zero stamp pixel leaves its pixel as it is; an opaque
// one replaces it). TintedOver gives the four pixels st over d.
template <class S>
[[gnu::always_inline]] inline __m128i TintedOver(__m128i colour, __m128i st, __m128i d)
{
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255);
    const __m128i tintLo = MulDiv255x8(S::U8To16(st), colour);
    const __m128i tintHi = MulDiv255x8(_mm_unpackhi_epi8(st, zero), colour);
    const __m128i lo = MulDiv255x8(S::U8To16(d), _mm_sub_epi16(full, AlphaLanes(tintLo)));
    const __m128i hi = MulDiv255x8(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, AlphaLanes(tintHi)));
    return _mm_add_epi8(_mm_packus_epi16(tintLo, tintHi), _mm_packus_epi16(lo, hi));
}
template <class S>
[[gnu::always_inline]] inline void DrawFour(__m128i colour, const uint32_t* stamp, uint32_t* dest)
{
    const __m128i st = _mm_loadu_si128(reinterpret_cast<const __m128i*>(stamp));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), TintedOver<S>(colour, st, d));
}

// A stamp's rows are kept this many empty pixels wider than the stamp, so
// that a group of four may reach past its last column.
constexpr int kStampPad = 3;

// A group of four pixels of a stamp: its first pixel in the stamp's pixels
// and in the picture's, relative to the stamp's top left.
struct StampGroup {
    int32_t stampAt, destAt;
};

// n groups of four of a stroke's stamp, tinted by `colour` (colour16: its
// bytes in 16-bit lanes): a group's pixels in the picture start at
// at + shift + destAt (`at` a pixel of the stamp's first row drawn, shift
// taking it to the stamp's top left).
template <class S>
[[gnu::always_inline]] inline void DrawStampT(uint32_t* at, ptrdiff_t shift, __m128i colour16, const uint32_t* sr,
                                              const StampGroup* groups, size_t n)
{
    for (size_t g = 0; g < n; ++g)
        DrawFour<S>(colour16, sr + groups[g].stampAt, at + (shift + groups[g].destAt));
}
PV_SIMD_DISPATCH(void, DrawStamp,
                 (uint32_t * at, ptrdiff_t shift, __m128i colour16, const uint32_t* sr, const StampGroup* groups,
                  size_t n),
                 (at, shift, colour16, sr, groups, n))

// Rounded v / 255 of the products of 16-bit lanes, sixteen at a time.
PV_TARGET_AVX2 inline __m256i MulDiv255x16(__m256i a, __m256i b)
{
    const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
}

// Two groups of four (their pixels all different) drawn as DrawFour draws
// each: the 256-bit lanes hold the first group's pixels and the second's.
PV_TARGET_AVX2 inline void DrawTwoFours(__m256i colour, const uint32_t* stampA, uint32_t* destA, const uint32_t* stampB,
                                        uint32_t* destB)
{
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    const __m256i st =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(stampA))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(stampB)), 1);
    const __m256i tintLo = MulDiv255x16(_mm256_unpacklo_epi8(st, zero), colour);
    const __m256i tintHi = MulDiv255x16(_mm256_unpackhi_epi8(st, zero), colour);
    const __m256i d =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(destA))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(destB)), 1);
    const __m256i aLo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(tintLo, 0xFF), 0xFF);
    const __m256i aHi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(tintHi, 0xFF), 0xFF);
    const __m256i lo = MulDiv255x16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(full, aLo));
    const __m256i hi = MulDiv255x16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(full, aHi));
    const __m256i out = _mm256_add_epi8(_mm256_packus_epi16(tintLo, tintHi), _mm256_packus_epi16(lo, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destA), _mm256_castsi256_si128(out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destB), _mm256_extracti128_si256(out, 1));
}

// DrawStamp with AVX2: the groups two at a time.
PV_TARGET_AVX2 void DrawStampAvx2(uint32_t* at, ptrdiff_t shift, __m128i colour16, const uint32_t* sr,
                                  const StampGroup* groups, size_t n)
{
    const __m256i colour = _mm256_broadcastsi128_si256(colour16);
    size_t g = 0;
    for (; g + 1 < n; g += 2)
        DrawTwoFours(colour, sr + groups[g].stampAt, at + (shift + groups[g].destAt), sr + groups[g + 1].stampAt,
                     at + (shift + groups[g + 1].destAt));
    if (g < n)
        DrawFour<simd::Sse41>(colour16, sr + groups[g].stampAt, at + (shift + groups[g].destAt));
}

// DrawStampAvx2 for a stamp that its tile cuts on the left or right: only the
// pixels of stamp columns left..right are drawn (columns[g]: group g's first
// column). A group the tile cuts reads and writes only its pixels inside.
PV_TARGET_AVX2 void DrawCutStampAvx2(uint32_t* at, ptrdiff_t shift, __m128i colour16, const uint32_t* sr,
                                     const StampGroup* groups, const int16_t* columns, size_t n, int left, int right)
{
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i afterLeft = _mm_set1_epi32(left - 1), beforeRight = _mm_set1_epi32(right + 1);
    for (size_t g = 0; g < n; ++g) {
        const int c = columns[g];
        uint32_t* d = at + (shift + groups[g].destAt);
        if (c >= left && c + 3 <= right) {
            DrawFour<simd::Sse41>(colour16, sr + groups[g].stampAt, d);
            continue;
        }
        if (c > right || c + 3 < left)
            continue;
        const __m128i column = _mm_add_epi32(_mm_set1_epi32(c), lanes);
        const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(column, afterLeft), _mm_cmplt_epi32(column, beforeRight));
        // DrawFour on the pixels inside.
        const __m128i st = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sr + groups[g].stampAt));
        const __m128i dv = _mm_maskload_epi32(reinterpret_cast<const int*>(d), inside);
        _mm_maskstore_epi32(reinterpret_cast<int*>(d), inside, TintedOver<simd::Sse41>(colour16, st, dv));
    }
}

// The same for a stroke whose stamp the tile cuts: the stamp's rows y0..y1,
// columns x0..x1 of the tile, with its top left at (X, Y). Each row's span of
// painted pixels four a step, then one by one.
template <class S>
[[gnu::always_inline]] inline void DrawCutStampT(const SkPixmap& dest, uint32_t colour, __m128i colour16,
                                                 const uint32_t* sr, const std::pair<int, int>* span, int BS, int X,
                                                 int Y, int x0, int x1, int y0, int y1)
{
    for (int y = y0; y <= y1; ++y) {
        uint32_t* row = dest.row(y);
        // The stamp pixel under x is at so + x (so itself may be negative).
        const ptrdiff_t so = ptrdiff_t(y - Y) * (BS + kStampPad) - X;
        const int xa = std::max(x0, X + span[y - Y].first), xb = std::min(x1, X + span[y - Y].second);
        // A group may reach past the span onto the stamp row's
        // empty pixels, which draw nothing, but not past the tile.
        const int groupEnd = std::min(x1, X + BS - 1);
        int x = xa;
        for (; x <= xb && x + 3 <= groupEnd; x += 4)
            DrawFour<S>(colour16, sr + (so + x), row + x);
        for (; x <= xb; ++x) {
            if (sr[so + x] == 0)
                continue;
            const uint32_t s = Tint(colour, sr[so + x]);
            if (s == 0)
                continue;
            row[x] = (s >> 24) == 255 ? s : px::SrcOverCoverage(s, row[x], 255);
        }
    }
}
PV_SIMD_DISPATCH(void, DrawCutStamp,
                 (const SkPixmap& dest, uint32_t colour, __m128i colour16, const uint32_t* sr,
                  const std::pair<int, int>* span, int BS, int X, int Y, int x0, int x1, int y0, int y1),
                 (dest, colour, colour16, sr, span, BS, X, Y, x0, x1, y0, y1))

// The oriented stamps' pixels as the drawing reads them, per orientation.
struct StampPixels {
    std::vector<std::vector<uint32_t>> raw; // rows of BS + kStampPad pixels
    // Per stamp row the first and last painted column (an empty row: first > last).
    std::vector<std::vector<std::pair<int, int>>> spans;
    // Per row, the groups of four from its first painted pixel over its last;
    // row r's are groups[rowGroups[r]] .. groups[rowGroups[r + 1] - 1].
    std::vector<std::vector<StampGroup>> groups;
    std::vector<std::vector<uint32_t>> rowGroups;
    std::vector<std::vector<int16_t>> groupColumns; // each group's first column in the stamp
};

// destStride: the picture's, in pixels.
StampPixels StampPixelsOf(const OrientedStamps& st, size_t destStride)
{
    const int BS = st.BrushSize;
    const size_t stampStride = size_t(BS) + size_t(kStampPad);
    StampPixels out;
    out.raw.resize(st.Images.size());
    out.spans.resize(st.Images.size());
    out.groups.resize(st.Images.size());
    out.rowGroups.resize(st.Images.size());
    out.groupColumns.resize(st.Images.size());
    for (size_t o = 0; o < st.Images.size(); ++o) {
        SkPixmap pm;
        std::vector<uint32_t>& raw = out.raw[o];
        std::vector<std::pair<int, int>>& spans = out.spans[o];
        raw.assign(size_t(BS) * stampStride, 0u);
        spans.assign(size_t(BS), {BS, -1});
        if (!st.Images[o]->peekPixels(pm))
            continue;
        for (int y = 0; y < BS; ++y)
            for (int x = 0; x < BS; ++x) {
                const size_t at = size_t(y) * stampStride + size_t(x);
                raw[at] = pm.at(x, y);
                if (pm.at(x, y) != 0) {
                    spans[size_t(y)].first = std::min(spans[size_t(y)].first, x);
                    spans[size_t(y)].second = x;
                }
            }
        out.rowGroups[o].assign(size_t(BS) + 1, 0);
        for (int y = 0; y < BS; ++y) {
            for (int x = spans[size_t(y)].first; x <= spans[size_t(y)].second; x += 4) {
                out.groups[o].push_back(
                    {int32_t(size_t(y) * stampStride + size_t(x)), int32_t(size_t(y) * destStride + size_t(x))});
                out.groupColumns[o].push_back(int16_t(x));
            }
            out.rowGroups[o][size_t(y) + 1] = uint32_t(out.groups[o].size());
        }
    }
    return out;
}

// Per thread the keys of a tile's strokes and the sort's second buffer.
struct TileScratch {
    std::vector<uint64_t> keys, other;
};

// The keys below dropFrom of the strokes centred in columns cx0..cx1, rows
// cy0..cy1, from the highest index down.
inline void CollectStrokeKeys(const StrokeDrawing& d, int cx0, int cx1, int cy0, int cy1, std::vector<uint64_t>& keys)
{
    const int w = d.w;
    keys.clear();
    for (int y = cy1; y >= cy0; --y) {
        const TMatch* row = d.table + size_t(y) * size_t(w);
        for (int x = cx1; x >= cx0; --x) {
            const int32_t score = row[x].Score;
            if (score < kTaken)
                continue;
            const uint64_t key = (uint64_t(score - kTaken) << 32) | (uint32_t(y) * uint32_t(w) + uint32_t(x));
            if (key < d.dropFrom)
                keys.push_back(key);
        }
    }
}

// The keys of sc.keys in a stable sort from the highest score (of scoreBits
// bits) down, a byte at a time; returns the buffer of sc they end in.
inline const uint64_t* SortByScoreHighestFirst(TileScratch& sc, int scoreBits)
{
    const size_t n = sc.keys.size();
    if (sc.other.size() < n)
        sc.other.resize(n);
    uint64_t* src = sc.keys.data();
    uint64_t* dst = sc.other.data();
    for (int shift = 32; shift < 32 + scoreBits; shift += 8) {
        uint32_t count[256] = {};
        for (size_t k = 0; k < n; ++k)
            ++count[255 - ((src[k] >> shift) & 255)];
        if (std::find(std::begin(count), std::end(count), uint32_t(n)) != std::end(count))
            continue; // one digit for all: the order stands
        uint32_t offset = 0;
        for (uint32_t& c : count)
            offset += std::exchange(c, offset);
        for (size_t k = 0; k < n; ++k)
            dst[count[255 - ((src[k] >> shift) & 255)]++] = src[k];
        std::swap(src, dst);
    }
    return src;
}

// The tiles' size: large tiles cut fewer stamps, but a small picture needs
// small ones to keep every thread busy. A stamp cut only above or below is
// drawn almost as fast as a whole one, so large tiles are wider than tall.
struct TileSize {
    int w, h;
};
inline TileSize TileShape(int w, int h)
{
    return int64_t(w) * h >= 256 * 128 * 128 ? TileSize{256, 128} : TileSize{64, 64};
}

// The strokes that touch tile (tx, ty), highest key first, clipped to it.
inline void DrawTile(const StrokeDrawing& d, const StampPixels& stampPixels, const SkPixmap& dest, TileSize tile,
                     int tx, int ty, int scoreBits, TileScratch& sc)
{
    const int w = d.w, h = d.h, BS = d.stamps->BrushSize, H = d.stamps->HalfSize;
    const int tx0 = tx * tile.w, ty0 = ty * tile.h;
    const int tx1 = std::min(w, tx0 + tile.w) - 1, ty1 = std::min(h, ty0 + tile.h) - 1;
    // The centres of the strokes that touch a tile lie within this reach of it.
    const int reachBefore = BS - 1 - H, reachAfter = H;
    // The tile's strokes from the highest index down, then in a stable sort
    // from the highest score down: highest key first.
    const int cx0 = std::max(0, tx0 - reachBefore), cx1 = std::min(w - 1, tx1 + reachAfter);
    const int cy0 = std::max(0, ty0 - reachBefore), cy1 = std::min(h - 1, ty1 + reachAfter);
    CollectStrokeKeys(d, cx0, cx1, cy0, cy1, sc.keys);
    const size_t n = sc.keys.size();
    const uint64_t* sorted = SortByScoreHighestFirst(sc, scoreBits);
    const bool avx2 = simd::Has(simd::Level::Avx2);
    const ptrdiff_t stride = ptrdiff_t(dest.rowBytes / 4);
    for (size_t k = 0; k < n; ++k) {
        const uint32_t index = uint32_t(sorted[k]);
        const TMatch& m = d.table[index];
        const int X = int(index % uint32_t(w)) - H, Y = int(index / uint32_t(w)) - H;
        const uint32_t colour = MakeColor(255, m.R, m.G, m.B);
        const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour)), _mm_setzero_si128());
        const size_t angle = m.BrushAngle & kAngleBits;
        const uint32_t* sr = stampPixels.raw[angle].data();
        // A stamp whose columns lie inside the tile, with room for its
        // groups' reach past its last column, is drawn from its list of
        // groups, those of the rows inside the tile, without a test.
        // With AVX2, one that the tile cuts on the left or right is drawn from
        // it too, with its groups cut at the tile's sides, where its groups
        // lie inside the picture's rows.
        const bool inside = X >= tx0 && X + BS - 1 + kStampPad <= tx1;
        if (inside || (avx2 && X >= 0 && X + BS - 1 + kStampPad < w)) {
            const int r0 = std::max(0, ty0 - Y), r1 = std::min(BS - 1, ty1 - Y);
            const uint32_t* rows = stampPixels.rowGroups[angle].data();
            const StampGroup* groups = stampPixels.groups[angle].data() + rows[r0];
            const size_t n = rows[r1 + 1] - rows[r0];
            uint32_t* at = dest.row(Y + r0) + X;
            const ptrdiff_t shift = -ptrdiff_t(r0) * stride;
            if (!inside)
                DrawCutStampAvx2(at, shift, colour16, sr, groups, stampPixels.groupColumns[angle].data() + rows[r0], n,
                                 tx0 - X, tx1 - X);
            else if (avx2)
                DrawStampAvx2(at, shift, colour16, sr, groups, n);
            else
                DrawStamp(at, shift, colour16, sr, groups, n);
        } else {
            const int x0 = std::max(X, tx0), x1 = std::min(X + BS - 1, tx1);
            const int y0 = std::max(Y, ty0), y1 = std::min(Y + BS - 1, ty1);
            DrawCutStamp(dest, colour, colour16, sr, stampPixels.spans[angle].data(), BS, X, Y, x0, x1, y0, y1);
        }
    }
}

} // namespace

void DrawStrokes(const StrokeDrawing& d, const SkPixmap& dest, const std::function<bool(double)>& afterBand)
{
    const OrientedStamps& st = *d.stamps;
    const int w = d.w, h = d.h;
    if (w <= 0 || h <= 0 || st.Images.empty())
        return;
    const StampPixels stampPixels = StampPixelsOf(st, dest.rowBytes / 4);
    const TileSize tile = TileShape(w, h);
    const int tilesX = (w + tile.w - 1) / tile.w, tilesY = (h + tile.h - 1) / tile.h;
    const int scoreBits = SmoothBitsOf(uint64_t(std::max(d.marks.maxScore, 0)));
    tbb::enumerable_thread_specific<TileScratch> scratch;
    // Tiles share no pixels: the bands go to the pool a few at a time.
    const int bandsPerGroup = std::max(1, tilesY / 8);
    const auto pool = SmoothPaintingPool();
    for (int gy0 = 0; gy0 < tilesY; gy0 += bandsPerGroup) {
        const int gy1 = std::min(tilesY, gy0 + bandsPerGroup);
        ParallelForRangeIn(*pool, gy0 * tilesX, gy1 * tilesX, [&](int lo, int hi) {
            for (int t = lo; t < hi; ++t)
                DrawTile(d, stampPixels, dest, tile, t % tilesX, t / tilesX, scoreBits, scratch.local());
        });
        if (afterBand && !afterBand(double(gy1) / double(tilesY)))
            return;
    }
}

} // namespace pv
