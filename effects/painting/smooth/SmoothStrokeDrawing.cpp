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

// A stamp pixel as the colour filter sees it (0..1 lanes), zero where empty.
struct alignas(16) Lanes {
    float v[4];
};

// Four pixels of a tinted stamp over `dest`: per pixel exactly
// px::Store1(colour * lanes) drawn source-over (a zero stamp pixel leaves its
// pixel as it is; an opaque one replaces it).
template <class S>
[[gnu::always_inline]] inline void DrawFour(__m128 colour, const Lanes* lanes, uint32_t* dest)
{
    const __m128 scale = _mm_set1_ps(255.0f);
    auto tint = [&](int q) { return _mm_cvtps_epi32(_mm_mul_ps(_mm_mul_ps(colour, _mm_load_ps(lanes[q].v)), scale)); };
    const __m128i s = _mm_packus_epi16(_mm_packs_epi32(tint(0), tint(1)), _mm_packs_epi32(tint(2), tint(3)));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dest));
    // 255 - source alpha for every channel, in 16-bit lanes.
    const __m128i alphaOf = _mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m128i alphaOfHi = _mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(128);
    auto over = [&](__m128i dw, __m128i ia) {
        const __m128i v = _mm_add_epi16(_mm_mullo_epi16(dw, ia), half);
        return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
    };
    const __m128i lo = over(S::U8To16(d), _mm_sub_epi16(full, S::Shuffle8(s, alphaOf)));
    const __m128i hi = over(_mm_unpackhi_epi8(d, _mm_setzero_si128()), _mm_sub_epi16(full, S::Shuffle8(s, alphaOfHi)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dest), _mm_add_epi8(s, _mm_packus_epi16(lo, hi)));
}

// One stroke's stamp (its rows y0..y1, columns x0..x1 of the tile) with its
// top left at (X, Y): four pixels a step, then one by one.
template <class S>
[[gnu::always_inline]] inline void DrawStampT(const SkPixmap& dest, __m128 colour, const Lanes* sl, const uint32_t* sr,
                                              const std::pair<int, int>* span, int BS, int X, int Y, int x0, int x1,
                                              int y0, int y1)
{
    for (int y = y0; y <= y1; ++y) {
        uint32_t* row = dest.row(y);
        // The stamp pixel under x is at so + x (so itself may be negative).
        const ptrdiff_t so = ptrdiff_t(y - Y) * BS - X;
        const int xa = std::max(x0, X + span[y - Y].first), xb = std::min(x1, X + span[y - Y].second);
        // A group may reach past the span onto the stamp row's
        // empty pixels, which draw nothing, but not past the tile.
        const int groupEnd = std::min(x1, X + BS - 1);
        int x = xa;
        for (; x <= xb && x + 3 <= groupEnd; x += 4)
            DrawFour<S>(colour, sl + (so + x), row + x);
        for (; x <= xb; ++x) {
            if (sr[so + x] == 0)
                continue;
            const uint32_t s = px::Store1(_mm_mul_ps(colour, _mm_load_ps(sl[so + x].v)));
            if (s == 0)
                continue;
            row[x] = (s >> 24) == 255 ? s : px::SrcOverCoverage(s, row[x], 255);
        }
    }
}
PV_SIMD_DISPATCH(void, DrawStamp,
                 (const SkPixmap& dest, __m128 colour, const Lanes* sl, const uint32_t* sr,
                  const std::pair<int, int>* span, int BS, int X, int Y, int x0, int x1, int y0, int y1),
                 (dest, colour, sl, sr, span, BS, X, Y, x0, x1, y0, y1))

// The oriented stamps' pixels as the drawing reads them, per orientation.
struct StampPixels {
    std::vector<std::vector<Lanes>> lanes;
    std::vector<std::vector<uint32_t>> raw;
    // Per stamp row the first and last painted column (an empty row: first > last).
    std::vector<std::vector<std::pair<int, int>>> spans;
};

StampPixels StampPixelsOf(const OrientedStamps& st)
{
    const int BS = st.BrushSize;
    StampPixels out;
    out.lanes.resize(st.Images.size());
    out.raw.resize(st.Images.size());
    out.spans.resize(st.Images.size());
    for (size_t o = 0; o < st.Images.size(); ++o) {
        SkPixmap pm;
        std::vector<Lanes>& lanes = out.lanes[o];
        std::vector<uint32_t>& raw = out.raw[o];
        std::vector<std::pair<int, int>>& spans = out.spans[o];
        lanes.assign(size_t(BS) * size_t(BS), Lanes{});
        raw.assign(size_t(BS) * size_t(BS), 0u);
        spans.assign(size_t(BS), {BS, -1});
        if (!st.Images[o]->peekPixels(pm))
            continue;
        for (int y = 0; y < BS; ++y)
            for (int x = 0; x < BS; ++x) {
                const size_t at = size_t(y) * size_t(BS) + size_t(x);
                raw[at] = pm.at(x, y);
                _mm_store_ps(lanes[at].v, px::Load1(pm.at(x, y)));
                if (pm.at(x, y) != 0) {
                    spans[size_t(y)].first = std::min(spans[size_t(y)].first, x);
                    spans[size_t(y)].second = x;
                }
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

constexpr int kTile = 64;

// The strokes that touch tile (tx, ty), highest key first, clipped to it.
inline void DrawTile(const StrokeDrawing& d, const StampPixels& stampPixels, const SkPixmap& dest, int tx, int ty,
                     int scoreBits, TileScratch& sc)
{
    const int w = d.w, h = d.h, BS = d.stamps->BrushSize, H = d.stamps->HalfSize;
    const int tx0 = tx * kTile, ty0 = ty * kTile;
    const int tx1 = std::min(w, tx0 + kTile) - 1, ty1 = std::min(h, ty0 + kTile) - 1;
    // The centres of the strokes that touch a tile lie within this reach of it.
    const int reachBefore = BS - 1 - H, reachAfter = H;
    // The tile's strokes from the highest index down, then in a stable sort
    // from the highest score down: highest key first.
    const int cx0 = std::max(0, tx0 - reachBefore), cx1 = std::min(w - 1, tx1 + reachAfter);
    const int cy0 = std::max(0, ty0 - reachBefore), cy1 = std::min(h - 1, ty1 + reachAfter);
    CollectStrokeKeys(d, cx0, cx1, cy0, cy1, sc.keys);
    const size_t n = sc.keys.size();
    const uint64_t* sorted = SortByScoreHighestFirst(sc, scoreBits);
    for (size_t k = 0; k < n; ++k) {
        const uint32_t index = uint32_t(sorted[k]);
        const TMatch& m = d.table[index];
        const int X = int(index % uint32_t(w)) - H, Y = int(index / uint32_t(w)) - H;
        const int x0 = std::max(X, tx0), x1 = std::min(X + BS - 1, tx1);
        const int y0 = std::max(Y, ty0), y1 = std::min(Y + BS - 1, ty1);
        const __m128 colour = px::Load1(MakeColor(255, m.R, m.G, m.B));
        const Lanes* sl = stampPixels.lanes[m.BrushAngle].data();
        const uint32_t* sr = stampPixels.raw[m.BrushAngle].data();
        const std::pair<int, int>* span = stampPixels.spans[m.BrushAngle].data();
        DrawStamp(dest, colour, sl, sr, span, BS, X, Y, x0, x1, y0, y1);
    }
}

} // namespace

void DrawStrokes(const StrokeDrawing& d, const SkPixmap& dest, const std::function<bool(double)>& afterBand)
{
    const OrientedStamps& st = *d.stamps;
    const int w = d.w, h = d.h;
    if (w <= 0 || h <= 0 || st.Images.empty())
        return;
    const StampPixels stampPixels = StampPixelsOf(st);
    const int tilesX = (w + kTile - 1) / kTile, tilesY = (h + kTile - 1) / kTile;
    const int scoreBits = SmoothBitsOf(uint64_t(std::max(d.marks.maxScore, 0)));
    tbb::enumerable_thread_specific<TileScratch> scratch;
    // Tiles share no pixels: the bands go to the pool a few at a time.
    const int bandsPerGroup = std::max(1, tilesY / 8);
    const auto pool = SmoothPaintingPool();
    for (int gy0 = 0; gy0 < tilesY; gy0 += bandsPerGroup) {
        const int gy1 = std::min(tilesY, gy0 + bandsPerGroup);
        ParallelForRangeIn(*pool, gy0 * tilesX, gy1 * tilesX, [&](int lo, int hi) {
            for (int tile = lo; tile < hi; ++tile)
                DrawTile(d, stampPixels, dest, tile % tilesX, tile / tilesX, scoreBits, scratch.local());
        });
        if (afterBand && !afterBand(double(gy1) / double(tilesY)))
            return;
    }
}

} // namespace pv
