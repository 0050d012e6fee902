#pragma once
// The state a space-filling run works on: the picture's rows, the analysis
// maps (edge map, strong-edge points, 16-pixel tiles, flat-colour islands),
// which pixels are covered, and the fit test of a shape's box against them.

#include "effects/colour-and-shapes/shapes/spacefilling/SpaceFillingShapes.h"

#include "engine/Parallel.h"
#include "platform/system/LargeBuffer.h"
#include "platform/system/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pv::spacefilling {

constexpr double kPi = 3.14159265358979323846;

// ------------------------------------------------------------------ records

struct TSFDCandidate {
    float X, Y, Half, CosR, SinR;
    uint8_t R8, G8, B8;
    float Score;
};

// A flat-colour island: its grid point (row-major over the island grid, see
// TSFDContext::IslandX) and the half size of its largest flat square.
struct TSFDUniformCenter {
    uint32_t Cell;
    float MaxHalf;
};

struct TSFDPoint {
    int32_t X, Y;
};

// One entry of a summed-area table: sums of R, G, B and of their squares over
// the rectangle above and left of it. When every rectangle the run asks about
// sums to less than 2^32, the entries are kept modulo 2^32 (half the memory):
// differences of such entries are still exact.
template <typename T>
struct SatCellOf {
    T R, G, B, R2, G2, B2;
};
using SatWide = SatCellOf<int64_t>;
using SatNarrow = SatCellOf<uint32_t>;
struct SatSums {
    int64_t R, G, B, R2, G2, B2;
};

// ------------------------------------------------------------------ context

// Exact division and remainder of 32-bit values by a fixed divisor with two
// multiplications instead of a division (the seed picking divides by the same
// counts millions of times).
struct ExactDivisor {
    uint64_t magic = 0;
    uint32_t d = 1;
    void Set(uint32_t divisor)
    {
        d = std::max<uint32_t>(1, divisor);
        magic = d > 1 ? UINT64_MAX / d + 1 : 0;
    }
    uint32_t Div(uint32_t a) const { return d > 1 ? uint32_t((static_cast<unsigned __int128>(magic) * a) >> 64) : a; }
    uint32_t Mod(uint32_t a) const
    {
        return d > 1 ? uint32_t((static_cast<unsigned __int128>(magic * a) * d) >> 64) : 0;
    }
};

class TSFDContext;

// The rotations of one trial share the seed, and often their box: its colour
// variance is looked up once.
struct VarianceMemo {
    int count = 0;
    Box boxes[8];
    float values[8];
    void Clear() { count = 0; }
    float Get(const TSFDContext& ctx, const Box& box);
};

// A circle of directions for the seed picking of a part of a picture: the
// seeds of a preview need to fall where the full render's would, not on the
// very pixels, and a table spares it a sine and cosine per try, most of
// which land on covered pixels and are drawn again.
struct SeedDirections {
    static constexpr int kCount = 4096;
    float cos[kCount], sin[kCount];
    SeedDirections()
    {
        for (int i = 0; i < kCount; ++i) {
            cos[i] = float(std::cos(2.0 * kPi * i / kCount));
            sin[i] = float(std::sin(2.0 * kPi * i / kCount));
        }
    }
};
const SeedDirections& TheSeedDirections();

class TSFDContext {
public:
    int w = 0, h = 0;
    // The run paints a part of a picture (a preview): seeds may take their
    // directions from a table (SeedDirections) rather than from the library.
    const SeedDirections* Directions = nullptr;
    std::vector<const uint32_t*> SrcRows;
    LargeBuffer<float> EdgeMap;
    LargeBuffer<uint8_t> Covered;
    // Set once the flat-colour islands are known: from then on a candidate's
    // whole box must be near-uniform too.
    bool TestBoxVariance = false;
    std::vector<int32_t> TileCoveredCount;
    std::vector<int32_t> TileCapacity;
    int TilesX = 0, TilesY = 0;
    std::vector<TSFDPoint> ContourPts;
    int ContourCount = 0;
    std::vector<int32_t> OpenTiles;
    int OpenTilesCount = 0;
    std::vector<TSFDUniformCenter> UniformCenters;
    int UniformCount = 0;
    int UniformCursor = 0;
    // The island grid: every third pixel from (IslandFirst, IslandFirst),
    // IslandColumns points a row.
    int IslandFirst = 0;
    int IslandColumns = 1;
    int IslandX(const TSFDUniformCenter& c) const { return IslandFirst + 3 * int(c.Cell % uint32_t(IslandColumns)); }
    int IslandY(const TSFDUniformCenter& c) const { return IslandFirst + 3 * int(c.Cell / uint32_t(IslandColumns)); }
    int64_t CoveredCount = 0;
    // During a size level: pixels that reject any candidate at the level's
    // edge level (a strong edge or covered), one bit each in 8 x 8 blocks (one
    // 64-bit word per block), so a shape's box touches few cache lines and
    // the parallel search reads neither edge values nor covered flags.
    // Checking covered pixels unconditionally answers as the tile test does:
    // tiles without covered pixels hold none.
    LargeBuffer<uint64_t> BlockedBits;
    int BlocksX = 0;
    float BlockedLevel = 0;
    bool HasBlocked = false;
    // `Covered` as bits: the seed picking reads it at random places, and the
    // bit plane of even a large picture stays in the caches.
    LargeBuffer<uint64_t> CoveredBits;

    static bool Bit(const uint64_t* bits, size_t i) { return (bits[i >> 6] >> (i & 63)) & 1u; }
    static void SetBit(uint64_t* bits, size_t i) { bits[i >> 6] |= uint64_t(1) << (i & 63); }
    size_t BlockBit(int x, int y) const
    {
        return ((size_t(y >> 3) * size_t(BlocksX) + size_t(x >> 3)) << 6) | size_t(((y & 7) << 3) | (x & 7));
    }
    // Whether any of the pixels first, first + step, ... up to last (step 1
    // to 3) in row y is blocked: eight columns of a block at a time.
    bool AnyBlocked(const uint64_t* bits, int y, int first, int last, int step) const
    {
        const uint64_t* words = bits + size_t(y >> 3) * size_t(BlocksX);
        const int shift = (y & 7) << 3;
        for (int bx = first >> 3; bx <= last >> 3; ++bx) {
            const uint32_t byte = uint32_t(words[bx] >> shift) & 0xFFu;
            if (byte == 0)
                continue;
            const int x0 = bx << 3;
            const int lo = std::max(first, x0) - x0, hi = std::min(last, x0 + 7) - x0;
            uint32_t mask = (0xFFu << lo) & (0xFFu >> (7 - hi));
            if (step == 2)
                mask &= ((first - x0) & 1) == 0 ? 0x55u : 0xAAu;
            else if (step == 3)
                mask &= 0x49u << (((first - x0) % 3 + 3) % 3);
            if (byte & mask)
                return true;
        }
        return false;
    }

    void PrepareBlocked(float edgeRejectLevel)
    {
        BlocksX = (w + 7) / 8;
        const int blocksY = (h + 7) / 8;
        if (BlockedBits.empty())
            BlockedBits = LargeBuffer<uint64_t>(size_t(BlocksX) * size_t(blocksY));
        ParallelForRange(
            0, blocksY,
            [&](int lo, int hi) {
                for (int by = lo; by < hi; ++by) {
                    uint64_t* words = BlockedBits.data() + size_t(by) * size_t(BlocksX);
                    std::fill_n(words, BlocksX, uint64_t(0));
                    for (int y = by * 8; y < std::min(h, by * 8 + 8); ++y) {
                        const size_t row = size_t(y) * size_t(w);
                        const unsigned shiftRow = unsigned(y & 7) << 3;
                        for (int x = 0; x < w; ++x) {
                            const uint64_t blocked = uint64_t(Covered[row + size_t(x)] |
                                                              (EdgeMap[row + size_t(x)] > edgeRejectLevel ? 1 : 0));
                            words[x >> 3] |= blocked << (shiftRow | unsigned(x & 7));
                        }
                    }
                }
            },
            4);
        BlockedLevel = edgeRejectLevel;
        HasBlocked = true;
    }

    static void RngStep(uint32_t& state)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
    }
    static float RngFloat(uint32_t& state)
    {
        RngStep(state);
        return float(double(state) / 4294967295.0);
    }
    // Divisors of the counts the seed picking draws from (set before each
    // parallel search, while the counts stay fixed).
    ExactDivisor ContourDiv, OpenTilesDiv, TilesXDiv;
    void PrepareDivisors()
    {
        ContourDiv.Set(uint32_t(std::max(1, ContourCount)));
        OpenTilesDiv.Set(uint32_t(std::max(1, OpenTilesCount)));
        TilesXDiv.Set(uint32_t(std::max(1, TilesX)));
    }
    static int RngInt(uint32_t& state, const ExactDivisor& bound)
    {
        if (bound.d <= 1)
            return 0;
        RngStep(state);
        return int(bound.Mod(state));
    }

    static int RngInt(uint32_t& state, int bound)
    {
        if (bound <= 1)
            return 0;
        RngStep(state);
        return bound == 16 ? int(state & 15u) : int(state % uint32_t(bound));
    }

    static float Variance(int64_t n, int64_t r, int64_t g, int64_t b, int64_t r2, int64_t g2, int64_t b2)
    {
        const double dn = double(n);
        const float mr = float(double(r) / dn), mg = float(double(g) / dn), mb = float(double(b) / dn);
        return float((double(r2) / dn - double(mr) * mr) + (double(g2) / dn - double(mg) * mg) +
                     (double(b2) / dn - double(mb) * mb));
    }

    // The colour variance of a box of pixels (SpaceFillingMaps.cpp).
    float BoxVariance(int x0, int y0, int x1, int y1) const;

    bool BboxAllTilesEmpty(const Box& b) const
    {
        for (int ty = b.y0 / 16; ty <= b.y1 / 16; ++ty)
            for (int tx = b.x0 / 16; tx <= b.x1 / 16; ++tx)
                if (TileCoveredCount[size_t(tx) + size_t(ty) * size_t(TilesX)] != 0)
                    return false;
        return true;
    }

    bool IsCovered(int x, int y) const { return Bit(CoveredBits.data(), size_t(x) + size_t(y) * size_t(w)); }

    void Cover(int x, int y)
    {
        uint8_t& c = Covered[size_t(x) + size_t(y) * size_t(w)];
        if (c)
            return;
        c = 1;
        SetBit(CoveredBits.data(), size_t(x) + size_t(y) * size_t(w));
        if (HasBlocked)
            SetBit(BlockedBits.data(), BlockBit(x, y));
        ++CoveredCount;
        ++TileCoveredCount[size_t(x / 16) + size_t(y / 16) * size_t(TilesX)];
    }

    // The box of a shape of half size 2 or less: every pixel in it counts.
    [[gnu::always_inline]] Box SmallBox(float cx, float cy, float half) const
    {
        return {std::max(0, int(std::ceil(double(cx) - half - 1))), std::max(0, int(std::ceil(double(cy) - half - 1))),
                std::min(w - 1, int(std::floor(double(cx) + half))),
                std::min(h - 1, int(std::floor(double(cy) + half)))};
    }

    [[gnu::always_inline]] Box RadiusBox(float cx, float cy, int r) const
    {
        return {std::max(0, int(std::floor(cx)) - r), std::max(0, int(std::floor(cy)) - r),
                std::min(w - 1, int(std::ceil(cx)) + r), std::min(h - 1, int(std::ceil(cy)) + r)};
    }

    void PickSeed(float half, float contourFrac, int retries, uint32_t& state, float& sx, float& sy) const
    {
        float m = float(1.42 * half);
        if (m > w / 2.0 - 1)
            m = float(std::max(1.0, w / 2.0 - 1));
        if (m > h / 2.0 - 1)
            m = float(std::max(1.0, h / 2.0 - 1));
        const float hiX = float(w - 1 - double(m)), hiY = float(h - 1 - double(m));
        for (int attempt = 0; attempt <= retries; ++attempt) {
            bool nearContour = false;
            if (ContourCount > 0)
                nearContour = contourFrac > RngFloat(state);
            if (nearContour) {
                const TSFDPoint p = ContourPts[size_t(RngInt(state, ContourDiv))];
                const float turn = RngFloat(state);
                if (Directions) {
                    const int k = std::min(int(turn * float(SeedDirections::kCount)), SeedDirections::kCount - 1);
                    sx = float(p.X) + half * Directions->cos[k];
                    sy = float(p.Y) + half * Directions->sin[k];
                } else {
                    const float a = float(turn * (2.0 * kPi));
                    sx = float(p.X + double(half) * std::cos(double(a)));
                    sy = float(p.Y + double(half) * std::sin(double(a)));
                }
            } else if (OpenTilesCount > 0) {
                const uint32_t tile = uint32_t(OpenTiles[size_t(RngInt(state, OpenTilesDiv))]);
                const int ty = int(TilesXDiv.Div(tile)), tx = int(tile) - ty * TilesX;
                sx = float(16 * tx + RngInt(state, std::min(16 * (tx + 1), w) - 16 * tx) + 0.5);
                sy = float(16 * ty + RngInt(state, std::min(16 * (ty + 1), h) - 16 * ty) + 0.5);
            } else {
                sx = float(m + double(RngFloat(state)) * (w - 1 - 2.0 * m));
                sy = float(m + double(RngFloat(state)) * (h - 1 - 2.0 * m));
            }
            if (sx < m)
                sx = m;
            if (sx > hiX)
                sx = hiX;
            if (sy < m)
                sy = m;
            if (sy > hiY)
                sy = hiY;
            const int px = std::clamp(Round(sx), 0, w - 1), py = std::clamp(Round(sy), 0, h - 1);
            if (!IsCovered(px, py))
                return;
        }
    }

    // Fit test over a box: `inside` is applied only when half > 2. S as for
    // Columns: the size passes inline it into a function per instruction set.
    template <class S = simd::Sse2, typename Inside>
    [[gnu::always_inline]] bool Evaluate(const Box& box, float half, const Inside& inside, float edgeRejectLevel,
                                         float colorTolSq, TSFDCandidate& out, VarianceMemo* memo = nullptr) const
    {
        out.Score = 0;
        if (box.empty())
            return false;
        const int64_t boxPixels = int64_t(box.x1 - box.x0 + 1) * int64_t(box.y1 - box.y0 + 1);
        const bool useBlocked = HasBlocked && edgeRejectLevel == BlockedLevel;
        const bool tilesEmpty = !useBlocked && BboxAllTilesEmpty(box);
        const int step = half < 6 ? 1 : std::min(3, int(std::floor(half / 8.0)) + 1);
        const bool test = half > 2;
        auto rowSpan = [&](float py) __attribute__((always_inline))
        {
            ColumnSpan span{box.x0, box.x1, box.x0, box.x1};
            if (test) {
                span = Columns<S>(inside.Row(py), box.x0, box.x1);
                if (span.from > box.x0 && step > 1) {
                    const int skip = span.from - box.x0;
                    span.from = box.x0 + (step == 2 ? (skip + 1) & ~1 : (skip + 2) / 3 * 3);
                }
            }
            return span;
        };
        // In a size level most candidates fail on a blocked pixel: that pass
        // reads only the bit plane, and the colours are summed afterwards.
        // Any blocked pixel inside rejects, so the rows may be read in any
        // order: the middle one, the widest, first.
        if (useBlocked) {
            const uint64_t* bits = BlockedBits.data();
            auto blockedRow = [&](int y) __attribute__((always_inline))
            {
                const float py = float(y) + 0.5f;
                const ColumnSpan span = rowSpan(py);
                // The columns certainly inside are read a block at a time;
                // those either side of them need the exact test.
                const int inLast = std::min(span.inTo, span.to);
                int x = span.from;
                for (; x <= span.to && x < span.inFrom; x += step)
                    if (Bit(bits, BlockBit(x, y)) && inside(float(x) + 0.5f, py))
                        return true;
                if (x <= inLast) {
                    if (AnyBlocked(bits, y, x, inLast, step))
                        return true;
                    x += ((inLast - x) / step + 1) * step;
                }
                for (; x <= span.to; x += step)
                    if (Bit(bits, BlockBit(x, y)) &&
                        ((x >= span.inFrom && x <= span.inTo) || inside(float(x) + 0.5f, py)))
                        return true;
                return false;
            };
            const int middle = box.y0 + (box.y1 - box.y0) / 2 / step * step;
            if (blockedRow(middle))
                return false;
            for (int y = box.y0; y <= box.y1; y += step)
                if (y != middle && blockedRow(y))
                    return false;
        }
        // Every test here only rejects, so their order does not change the
        // outcome: the whole-box variance from the tables comes after the
        // bit plane, which turns away most candidates, and before the pixel
        // pass, as it turns away most of the rest.
        if (TestBoxVariance && half >= 6 && boxPixels >= 4) {
            const float variance = memo ? memo->Get(*this, box) : BoxVariance(box.x0, box.y0, box.x1, box.y1);
            if (double(variance) > 1.5 * double(colorTolSq))
                return false;
        }
        int64_t n = 0, r = 0, g = 0, b = 0, r2 = 0, g2 = 0, b2 = 0;
        for (int y = box.y0; y <= box.y1; y += step) {
            const float py = float(y) + 0.5f;
            const ColumnSpan span = rowSpan(py);
            const uint32_t* row = SrcRows[size_t(y)];
            const float* edges = EdgeMap.data() + size_t(y) * size_t(w);
            const uint8_t* covered = Covered.data() + size_t(y) * size_t(w);
            for (int x = span.from; x <= span.to; x += step) {
                if ((x < span.inFrom || x > span.inTo) && !inside(float(x) + 0.5f, py))
                    continue;
                if (!useBlocked) {
                    if (edges[x] > edgeRejectLevel)
                        return false;
                    if (!tilesEmpty && covered[x])
                        return false;
                }
                const uint32_t p = row[x];
                const int64_t cr = (p >> 16) & 0xFF, cg = (p >> 8) & 0xFF, cb = p & 0xFF;
                r += cr, g += cg, b += cb;
                r2 += cr * cr, g2 += cg * cg, b2 += cb * cb;
                ++n;
            }
        }
        if (n < 2)
            return false;
        const float variance = Variance(n, r, g, b, r2, g2, b2);
        if (variance > colorTolSq)
            return false;
        const double dn = double(n);
        out.R8 = uint8_t(std::clamp(Round(double(float(double(r) / dn))), 0, 255));
        out.G8 = uint8_t(std::clamp(Round(double(float(double(g) / dn))), 0, 255));
        out.B8 = uint8_t(std::clamp(Round(double(float(double(b) / dn))), 0, 255));
        out.Score = float(double(half) * half * (1.0 - double(variance) / std::max(1.0, double(colorTolSq))));
        return true;
    }

    template <typename Inside>
    bool IsAreaFree(const Box& box, bool test, const Inside& inside) const
    {
        if (box.empty() || BboxAllTilesEmpty(box))
            return true;
        for (int y = box.y0; y <= box.y1; ++y) {
            const uint8_t* covered = Covered.data() + size_t(y) * size_t(w);
            const float py = float(y) + 0.5f;
            const ColumnSpan span =
                test ? Columns(inside.Row(py), box.x0, box.x1) : ColumnSpan{box.x0, box.x1, box.x0, box.x1};
            for (int x = span.from; x <= span.to; ++x)
                if (covered[x] && ((x >= span.inFrom && x <= span.inTo) || inside(float(x) + 0.5f, py)))
                    return false;
        }
        return true;
    }

    template <typename Inside>
    void MarkCovered(const Box& box, bool test, const Inside& inside)
    {
        for (int y = box.y0; y <= box.y1; ++y) {
            const float py = float(y) + 0.5f;
            const ColumnSpan span =
                test ? Columns(inside.Row(py), box.x0, box.x1) : ColumnSpan{box.x0, box.x1, box.x0, box.x1};
            for (int x = span.from; x <= span.to; ++x)
                if ((x >= span.inFrom && x <= span.inTo) || inside(float(x) + 0.5f, py))
                    Cover(x, y);
        }
    }

    void CompactOpenTiles()
    {
        int i = 0;
        while (i < OpenTilesCount) {
            const int tile = OpenTiles[size_t(i)];
            if (TileCoveredCount[size_t(tile)] >= TileCapacity[size_t(tile)]) {
                OpenTiles[size_t(i)] = OpenTiles[size_t(OpenTilesCount - 1)];
                --OpenTilesCount;
            } else {
                ++i;
            }
        }
    }
};

inline float VarianceMemo::Get(const TSFDContext& ctx, const Box& box)
{
    for (int i = 0; i < count; ++i)
        if (boxes[i].x0 == box.x0 && boxes[i].y0 == box.y0 && boxes[i].x1 == box.x1 && boxes[i].y1 == box.y1)
            return values[i];
    const float v = ctx.BoxVariance(box.x0, box.y0, box.x1, box.y1);
    if (count < 8) {
        boxes[count] = box;
        values[count++] = v;
    }
    return v;
}

// ------------------------------------------------------------------ maps (SpaceFillingMaps.cpp)

// The Sobel magnitude of the picture's grey over `maximum` (the picture's own
// strongest edge when 0), which it returns. A part of a picture is measured
// against the whole picture's strongest edge, as the full render measures it:
// against its own, a soft part would count its faintest edges as strong.
float BuildEdgeMap(TSFDContext& ctx, float maximum = 0);
void BuildContourPoints(TSFDContext& ctx);
void InitTiles(TSFDContext& ctx);

} // namespace pv::spacefilling
