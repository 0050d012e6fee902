// Watercolor 2 paints the picture as flat washes. Random seed pixels grow
// square rings outward while the colour stays close to the seed's; the
// connected part of what a seed gathered is filled with its average colour,
// shifted by a small random tint and by the grain of the watercolour paper,
// and small holes inside it are closed. What no wash covers is filled from the
// source. Brightness, dark accents along the source's edges and saturation
// follow.
//
// Colours are worked on straight (not premultiplied): translucent pixels get
// the wash colour at their own alpha, so the result stays a valid
// premultiplied picture; opaque pictures are unaffected by this.
//
// Growth only ever looks at pixels that are still unpainted (or too
// transparent, which end a run of accepted pixels): two bit sets, one by rows
// and one by columns, list them, so a ring passing over painted paper costs
// nothing and the late, very tolerant seeds stay cheap. A ring side is tested
// four pixels at a time from a copy of the colours laid out along its own
// direction (a column side reads a transposed copy), and what it accepts is
// kept as bits in the same layout, one 64-pixel word at a time.

#include "effects/painting/watercolor/Watercolor2.h"

#include "engine/Repository.h"
#include "platform/system/LargeBuffer.h"
#include "platform/system/Numbers.h"
#include "platform/system/Simd.h"
#include "platform/system/Threads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace pv {

// ------------------------------------------------------------------ derived values

Watercolor2Values Watercolor2ValuesFor(int P1, [[maybe_unused]] int P2, int P3, int P4, int P5)
{
    Watercolor2Values p;
    p.seedingLimit = Round64(1.4 * double(P1));
    const int64_t shift = Round64(2.55 * double(P3)) - 127;
    p.brighten = shift != 0;
    p.brightness = int(std::clamp<int64_t>(shift, -255, 255));
    const float strength = float(P4) / 50.0f;
    p.edges = double(strength) > 0.01;
    // Edge values are bytes: a cap above 255 (P4 > 196) lets them saturate at 255.
    p.edgeCap = int(std::clamp<int64_t>(Round64(65.0 * double(P4) / 50.0), 0, 255));
    const int64_t s = 2 * int64_t(P5) - 100;
    p.saturate = s != 0;
    p.saturation = float(double(s) / 100.0 + 1.0);
    return p;
}

int RegionGrowingTolerance(int P2, int r, int64_t n, bool preview)
{
    const int64_t floorPart = int64_t(uint32_t(P2) >> 3);
    const int64_t t = std::max(floorPart, int64_t(P2) - r) + 1 + (int64_t(P2) + 1) * n / (preview ? 32 : 512);
    return int(std::clamp<int64_t>(t, std::numeric_limits<int>::min(), 766));
}

WatercolorPaperGrid WatercolorPaperFrom(const ISkImage& picture)
{
    WatercolorPaperGrid paper;
    SkPixmap pm;
    if (!picture || !picture->peekPixels(pm) || pm.width <= 0 || pm.height <= 0)
        return paper;
    const int xMax = std::min(pm.width - 1, 1023), yMax = std::min(pm.height - 1, 767);
    int64_t sum = 0;
    for (int y = 0; y <= yMax; ++y) {
        const uint32_t* row = pm.row(y);
        for (int x = 0; x <= xMax; ++x) {
            const uint8_t red = ColorR(UnpremultiplyPixel(row[x]));
            paper.bytes[size_t(x) * 768 + size_t(y)] = red;
            sum += red;
        }
    }
    paper.mean = (xMax > 0 && yMax > 0) ? int(sum / (int64_t(xMax + 1) * (yMax + 1))) : 128;
    paper.loaded = true;
    return paper;
}

const WatercolorPaperGrid& LoadWatercolorPaper()
{
    static const WatercolorPaperGrid paper = WatercolorPaperFrom(Form3().VCLwatercolortexture.image());
    return paper;
}

// ------------------------------------------------------------------ the run

namespace {

// Per-pixel state bits.
constexpr uint8_t kPainted = 1;
constexpr uint8_t kSolid = 8;     // source alpha at least 128
constexpr uint8_t kSeedable = 16; // solid and not near white

// Scans read whole groups of four past a line's last pixel.
constexpr size_t kScanPad = 4;

constexpr uint32_t kDisplayIntervalMs = 500;

inline int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
inline int ColourDistance(uint32_t a, uint32_t b)
{
    return std::abs(Channel(a, 16) - Channel(b, 16)) + std::abs(Channel(a, 8) - Channel(b, 8)) +
           std::abs(Channel(a, 0) - Channel(b, 0));
}
// A straight colour written at alpha a.
inline uint32_t AtAlpha(int r, int g, int b, uint8_t a)
{
    const uint32_t c = MakeColor(a, uint8_t(r), uint8_t(g), uint8_t(b));
    return a == 255 ? c : PremultiplyColor(c);
}

struct GrowRun {
    int w = 0, h = 0;
    bool preview = false;
    bool doClear = true;
    bool hasTransparency = false;
    int P2 = 0;
    Watercolor2Values p;
    const WatercolorPaperGrid* paper = nullptr;

    // Smoothed source, straight colour; its alpha byte is the source's, so the
    // top bit says whether the pixel is solid. srcByColumns is the same, column
    // after column, for the column sides of the rings.
    LargeBuffer<uint32_t> src, srcByColumns;
    LargeBuffer<uint8_t> flags;
    // Pixels that growth must look at (unpainted, or below alpha 128), by rows and by columns.
    LargeBuffer<uint64_t> rowBits, colBits;
    // Pixels the current seed's rings accepted, by the side that found them,
    // and the part of them connected to the seed (by rows).
    LargeBuffer<uint64_t> rowAccepted, colAccepted, reached;
    size_t rowWords = 0, colWords = 0;
    std::vector<int32_t> queue;
    std::vector<int> ringTotals;
    ISkSurface work;
    SkPixmap workMap;
    int64_t painted = 0;
    uint32_t lastDisplay = 0;
    TRunPhases phases{false, {}};

    size_t index(int x, int y) const { return size_t(y) * size_t(w) + size_t(x); }

    bool accepted(int x, int y) const
    {
        return ((rowAccepted[size_t(y) * rowWords + size_t(x >> 6)] >> (x & 63)) |
                (colAccepted[size_t(x) * colWords + size_t(y >> 6)] >> (y & 63))) &
               1;
    }
    uint64_t& reachedWord(int x, int y) { return reached[size_t(y) * rowWords + size_t(x >> 6)]; }

    // Paints one pixel and takes it out of the growth bit sets; the caller counts it.
    void paint(int x, int y, int r, int g, int b, int offset)
    {
        const size_t i = index(x, y);
        workMap.row(y)[x] = AtAlpha(std::clamp(r + offset, 0, 254), std::clamp(g + offset, 0, 254),
                                    std::clamp(b + offset, 0, 254), uint8_t(src[i] >> 24));
        flags[i] |= kPainted;
        rowBits[size_t(y) * rowWords + size_t(x >> 6)] &= ~(uint64_t(1) << (x & 63));
        colBits[size_t(x) * colWords + size_t(y >> 6)] &= ~(uint64_t(1) << (y & 63));
    }
};

// SmoothSource for pixels x .. x + 3 of the middle line, all of them at least
// two pixels from every border. Per lane, 16-bit sums of blue, green, red and
// the count (a 1 in the alpha byte of every accepted neighbour); 25 x 255 fits.
// The quotients are truncated from float divisions, which are exact here.
template <class S>
[[gnu::always_inline]] inline void Smooth4(const uint32_t* const lines[5], int x, uint32_t* out)
{
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF), counted = _mm_set1_epi32(0x01000000);
    const __m128i limit = _mm_set1_epi32(36), ones8 = _mm_set1_epi8(1), ones16 = _mm_set1_epi16(1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[2] + x));
    __m128i lo = zero, hi = zero;
    for (int dy = 0; dy < 5; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[dy] + x + dx));
            const __m128i d = _mm_and_si128(_mm_sub_epi8(_mm_max_epu8(q, c), _mm_min_epu8(q, c)), rgb);
            const __m128i dist = _mm_madd_epi16(S::MaddUbs(d, ones8), ones16);
            const __m128i ok = _mm_and_si128(_mm_cmplt_epi32(dist, limit), _mm_srai_epi32(q, 31));
            const __m128i v = _mm_and_si128(_mm_or_si128(_mm_and_si128(q, rgb), counted), ok);
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
        }
    auto divide = [](__m128i sums) {
        const __m128 s = _mm_cvtepi32_ps(sums);
        return _mm_cvttps_epi32(_mm_div_ps(s, _mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3))));
    };
    const __m128i p01 = S::PackUS32(divide(S::U16To32(lo)), divide(_mm_unpackhi_epi16(lo, zero)));
    const __m128i p23 = S::PackUS32(divide(S::U16To32(hi)), divide(_mm_unpackhi_epi16(hi, zero)));
    const __m128i mean = _mm_packus_epi16(p01, p23);
    // Solid pixels take the mean with their own alpha; the others stay as they are.
    const __m128i smoothed = _mm_or_si128(_mm_and_si128(mean, rgb), _mm_andnot_si128(rgb, c));
    const __m128i solid = _mm_srai_epi32(c, 31);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), S::BlendV8(c, smoothed, solid));
}

// Smooth4 from x on while four more pixels end at or before end; returns where it stopped.
template <class S>
[[gnu::always_inline]] inline int Smooth4RowT(const uint32_t* const* lines, int x, int end, uint32_t* out)
{
    for (; x + 4 <= end; x += 4)
        Smooth4<S>(lines, x, out + x);
    return x;
}
PV_SIMD_DISPATCH(int, Smooth4Row, (const uint32_t* const* lines, int x, int end, uint32_t* out), (lines, x, end, out))

// Colour-similar smoothing over 5 x 5 on straight colour: the mean of the
// solid neighbours within 35 of the pixel (|dR| + |dG| + |dB|); pixels below
// alpha 128 are kept. An opaque picture is its own straight colour and is
// read in place.
void SmoothSource(GrowRun& run, const SkPixmap& source)
{
    const int w = run.w, h = run.h;
    LargeBuffer<uint32_t> straight;
    if (run.hasTransparency) {
        straight = LargeBuffer<uint32_t>(size_t(w) * size_t(h));
        ParallelForRange(
            0, h,
            [&](int lo, int hi) {
                for (int y = lo; y < hi; ++y) {
                    const uint32_t* in = source.row(y);
                    for (int x = 0; x < w; ++x)
                        straight[run.index(x, y)] = UnpremultiplyPixel(in[x]);
                }
            },
            16);
    }
    auto row = [&](int y) { return run.hasTransparency ? straight.data() + run.index(0, y) : source.row(y); };

    auto smoothOne = [&](int x, int y) {
        const uint32_t c = row(y)[x];
        if ((c >> 24) < 128)
            return c;
        int sr = 0, sg = 0, sb = 0, count = 0;
        for (int yy = std::max(0, y - 2); yy <= std::min(h - 1, y + 2); ++yy) {
            const uint32_t* line = row(yy);
            for (int xx = std::max(0, x - 2); xx <= std::min(w - 1, x + 2); ++xx) {
                const uint32_t q = line[xx];
                if ((q >> 24) < 128 || ColourDistance(q, c) > 35)
                    continue;
                sr += Channel(q, 16);
                sg += Channel(q, 8);
                sb += Channel(q, 0);
                ++count;
            }
        }
        return MakeColor(uint8_t(c >> 24), uint8_t(sr / count), uint8_t(sg / count), uint8_t(sb / count));
    };

    ParallelForRange(
        0, h,
        [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                uint32_t* out = run.src.data() + run.index(0, y);
                int x = 0;
                if (y >= 2 && y < h - 2) {
                    const uint32_t* lines[5] = {row(y - 2), row(y - 1), row(y), row(y + 1), row(y + 2)};
                    for (; x < 2; ++x)
                        out[x] = smoothOne(x, y);
                    x = Smooth4Row(lines, x, w - 2, out);
                }
                for (; x < w; ++x)
                    out[x] = smoothOne(x, y);
                uint8_t* f = run.flags.data() + run.index(0, y);
                for (x = 0; x < w; ++x) {
                    const uint32_t s = out[x];
                    const bool nearWhite = Channel(s, 16) >= 250 && Channel(s, 8) >= 250 && Channel(s, 0) >= 250;
                    f[x] = (s >> 24) < 128 ? 0 : nearWhite ? kSolid : uint8_t(kSolid | kSeedable);
                }
            }
        },
        8);
}

// The column-by-column copy of the smoothed source, in tiles that stay in cache.
void TransposeSource(GrowRun& run)
{
    const int w = run.w, h = run.h;
    constexpr int kTile = 64;
    ParallelForRange(0, (w + kTile - 1) / kTile, [&](int lo, int hi) {
        for (int tx = lo; tx < hi; ++tx) {
            const int x0 = tx * kTile, x1 = std::min(w, x0 + kTile);
            for (int y0 = 0; y0 < h; y0 += kTile) {
                const int y1 = std::min(h, y0 + kTile);
                for (int x = x0; x < x1; ++x) {
                    uint32_t* out = run.srcByColumns.data() + size_t(x) * size_t(h);
                    for (int y = y0; y < y1; ++y)
                        out[y] = run.src[run.index(x, y)];
                }
            }
        }
    });
}

void InitBits(GrowRun& run)
{
    run.rowWords = (size_t(run.w) + 63) / 64;
    run.colWords = (size_t(run.h) + 63) / 64;
    run.rowBits = LargeBuffer<uint64_t>(run.rowWords * size_t(run.h));
    run.colBits = LargeBuffer<uint64_t>(run.colWords * size_t(run.w));
    run.rowAccepted = LargeBuffer<uint64_t>(run.rowWords * size_t(run.h));
    run.reached = LargeBuffer<uint64_t>(run.rowWords * size_t(run.h));
    run.colAccepted = LargeBuffer<uint64_t>(run.colWords * size_t(run.w));
    auto fill = [](uint64_t* words, size_t count, int bits) {
        std::fill_n(words, count, ~uint64_t(0));
        if (bits % 64 != 0)
            words[count - 1] = (uint64_t(1) << (bits % 64)) - 1;
    };
    for (int y = 0; y < run.h; ++y)
        fill(run.rowBits.data() + size_t(y) * run.rowWords, run.rowWords, run.w);
    for (int x = 0; x < run.w; ++x)
        fill(run.colBits.data() + size_t(x) * run.colWords, run.colWords, run.h);
}

// The colour test of a ring, for four pixels at a time.
template <class S>
struct RingTest {
    uint32_t seedColour = 0;
    int tolerance = 0;
    __m128i seed, limit;
    RingTest(uint32_t c, int t) : seedColour(c), tolerance(t), seed(_mm_set1_epi32(int(c))), limit(_mm_set1_epi32(t)) {}
    // Bit k: pixel k is solid and |dR| + |dG| + |dB| is below the tolerance.
    [[gnu::always_inline]] unsigned Accept4(const uint32_t* p) const
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i d =
            _mm_and_si128(_mm_sub_epi8(_mm_max_epu8(v, seed), _mm_min_epu8(v, seed)), _mm_set1_epi32(0x00FFFFFF));
        const __m128i sum = _mm_madd_epi16(S::MaddUbs(d, _mm_set1_epi8(1)), _mm_set1_epi16(1));
        // The alpha byte's top bit (solid) survives the AND only where the sum passed.
        const __m128i ok = _mm_and_si128(_mm_cmplt_epi32(sum, limit), v);
        return unsigned(_mm_movemask_ps(_mm_castsi128_ps(ok)));
    }
};

// One side of a ring: pixels from..to (inclusive) along a row or a column,
// visited through the side's bit set. Returns the longest run of accepted
// pixels; painted pixels neither lengthen nor reset a run.
template <bool Column, class S>
[[gnu::always_inline]] inline int ScanSide(GrowRun& run, int line, int from, int to, const RingTest<S>& test)
{
    const uint64_t* words =
        Column ? run.colBits.data() + size_t(line) * run.colWords : run.rowBits.data() + size_t(line) * run.rowWords;
    uint64_t* marks = Column ? run.colAccepted.data() + size_t(line) * run.colWords
                             : run.rowAccepted.data() + size_t(line) * run.rowWords;
    const uint32_t* pixels =
        Column ? run.srcByColumns.data() + size_t(line) * size_t(run.h) : run.src.data() + size_t(line) * size_t(run.w);
    int length = 0, longest = 0;
    for (int wi = from >> 6; wi <= to >> 6; ++wi) {
        uint64_t open = words[wi];
        if (wi == from >> 6)
            open &= ~uint64_t(0) << (from & 63);
        if (wi == to >> 6 && (to & 63) != 63)
            open &= (uint64_t(2) << (to & 63)) - 1;
        if (!open)
            continue;
        const uint32_t* p = pixels + size_t(wi) * 64;
        uint64_t acc = 0;
        for (uint64_t groups = open; groups;) {
            const int g = std::countr_zero(groups) & ~3;
            acc |= uint64_t(test.Accept4(p + g)) << g;
            groups &= ~(uint64_t(15) << g);
        }
        acc &= open;
        uint64_t breaks = open & ~acc;
        marks[wi] |= acc;
        // Runs of accepted bits between breaking ones; painted pixels (no bit) are skipped.
        while (acc) {
            const uint64_t before = (uint64_t(1) << std::countr_zero(acc)) - 1;
            if (breaks & before)
                length = 0;
            breaks &= ~before;
            if (!breaks) {
                length += std::popcount(acc);
                acc = 0;
            } else {
                const uint64_t upTo = (uint64_t(1) << std::countr_zero(breaks)) - 1;
                length += std::popcount(acc & upTo);
                acc &= ~upTo;
            }
            longest = std::max(longest, length);
        }
        if (breaks)
            length = 0;
    }
    return longest;
}

// Ring r around (x, y): the longest accepted runs of its four sides added up.
// Rings are independent of one another: only ring r reads or marks row y - r
// and y + r and column x - r and x + r.
template <class S>
[[gnu::always_inline]] inline int ScanRingT(GrowRun& run, int x, int y, int r, uint32_t seedColour, int64_t n)
{
    const int w = run.w, h = run.h;
    const RingTest<S> test(seedColour, RegionGrowingTolerance(run.P2, r, n, run.preview));
    const int x0 = std::max(0, x - r), x1 = std::min(w - 1, x + r);
    const int y0 = std::max(0, y - r), y1 = std::min(h - 1, y + r);
    int total = 0;
    if (y - r >= 0)
        total += ScanSide<false>(run, y - r, x0, x1, test);
    if (y + r < h)
        total += ScanSide<false>(run, y + r, x0, x1, test);
    if (x - r >= 0)
        total += ScanSide<true>(run, x - r, y0, y1, test);
    if (x + r < w)
        total += ScanSide<true>(run, x + r, y0, y1, test);
    return total;
}
PV_SIMD_DISPATCH(int, ScanRing, (GrowRun & run, int x, int y, int r, uint32_t seedColour, int64_t n),
                 (run, x, y, r, seedColour, n))

bool RingEndsGrowth(int r, int total) { return (r < 20 && total <= 3) || (r >= 20 && total <= 10); }

// Forgets what ring r accepted.
void ClearRing(GrowRun& run, int x, int y, int r)
{
    const int w = run.w, h = run.h;
    const size_t x0 = size_t(std::max(0, x - r)) >> 6, x1 = size_t(std::min(w - 1, x + r)) >> 6;
    const size_t y0 = size_t(std::max(0, y - r)) >> 6, y1 = size_t(std::min(h - 1, y + r)) >> 6;
    auto clear = [](uint64_t* words, size_t from, size_t to) { std::fill(words + from, words + to + 1, 0); };
    if (y - r >= 0)
        clear(run.rowAccepted.data() + size_t(y - r) * run.rowWords, x0, x1);
    if (y + r < h)
        clear(run.rowAccepted.data() + size_t(y + r) * run.rowWords, x0, x1);
    if (x - r >= 0)
        clear(run.colAccepted.data() + size_t(x - r) * run.colWords, y0, y1);
    if (x + r < w)
        clear(run.colAccepted.data() + size_t(x + r) * run.colWords, y0, y1);
}

struct RegionBox {
    int left, top, right, bottom;
    int64_t area() const { return int64_t(right - left + 1) * (bottom - top + 1); }
};

// Forgets what the seed's rings 1..last accepted and, given its box, what its
// search reached.
void ClearMarks(GrowRun& run, int x, int y, int last, const RegionBox* box = nullptr)
{
    for (int r = 1; r <= last; ++r)
        ClearRing(run, x, y, r);
    if (box)
        for (int py = box->top; py <= box->bottom; ++py) {
            uint64_t* words = run.reached.data() + size_t(py) * run.rowWords;
            std::fill(words + (box->left >> 6), words + (box->right >> 6) + 1, 0);
        }
}

// The accepted pixels 4-connected to the seed, marked in the reached bits a
// row span at a time (a span's rows above and below are searched for the
// spans they continue into); returns how many there are, and their box.
int64_t ReachFromSeed(GrowRun& run, int x, int y, RegionBox& box)
{
    const int w = run.w, h = run.h;
    auto reached = [&](int px, int py) { return (run.reachedWord(px, py) >> (px & 63)) & 1; };
    auto open = [&](int px, int py) { return !reached(px, py) && run.accepted(px, py); };
    box = {x, y, x, y};
    int64_t count = 0;
    run.queue.clear();
    run.queue.push_back(int32_t(run.index(x, y)));
    bool seed = true;
    while (!run.queue.empty()) {
        const int i = run.queue.back();
        run.queue.pop_back();
        const int py = i / w, px = i - py * w;
        // Pixels are queued once per span that touches them; the first one to be taken spans them.
        if (!seed && reached(px, py))
            continue;
        seed = false;
        int xl = px, xr = px;
        while (xl > 0 && open(xl - 1, py))
            --xl;
        while (xr < w - 1 && open(xr + 1, py))
            ++xr;
        uint64_t* words = run.reached.data() + size_t(py) * run.rowWords;
        for (int wi = xl >> 6; wi <= xr >> 6; ++wi) {
            uint64_t bits = ~uint64_t(0);
            if (wi == xl >> 6)
                bits &= ~uint64_t(0) << (xl & 63);
            if (wi == xr >> 6 && (xr & 63) != 63)
                bits &= (uint64_t(2) << (xr & 63)) - 1;
            words[wi] |= bits;
        }
        count += xr - xl + 1;
        box.left = std::min(box.left, xl);
        box.right = std::max(box.right, xr);
        box.top = std::min(box.top, py);
        box.bottom = std::max(box.bottom, py);
        for (const int ny : {py - 1, py + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            bool inSpan = false;
            for (int qx = xl; qx <= xr; ++qx) {
                const bool o = open(qx, ny);
                if (o && !inSpan)
                    run.queue.push_back(int32_t(run.index(qx, ny)));
                inSpan = o;
            }
        }
    }
    return count;
}

// Grows rings until one ends the growth; returns that ring (or the last one
// the picture has). Small rings go one by one; from kParallelRings on, a
// block of rings is scanned on the pool and the rings after the first one
// that ends growth are forgotten again, so the marks are the same as one by
// one on any number of workers.
int GrowRings(GrowRun& run, int x, int y, uint32_t seedColour, int64_t n)
{
    constexpr int kParallelRings = 48;
    const int ringMax = std::max({x, run.w - x - 1, y, run.h - y - 1});
    int r = 1;
    for (; r <= ringMax && r < kParallelRings; ++r)
        if (RingEndsGrowth(r, ScanRing(run, x, y, r, seedColour, n)))
            return r;
    while (r <= ringMax) {
        const int end = std::min(ringMax + 1, r + std::max(32, r / 4));
        run.ringTotals.assign(size_t(end - r), 0);
        ParallelForRange(r, end, [&](int lo, int hi) {
            for (int ring = lo; ring < hi; ++ring)
                run.ringTotals[size_t(ring - r)] = ScanRing(run, x, y, ring, seedColour, n);
        });
        for (int ring = r; ring < end; ++ring)
            if (RingEndsGrowth(ring, run.ringTotals[size_t(ring - r)])) {
                for (int later = ring + 1; later < end; ++later)
                    ClearRing(run, x, y, later);
                return ring;
            }
        r = end;
    }
    return ringMax;
}

// Boxes from this many pixels on are summed and painted on the pool.
constexpr int64_t kParallelBox = 1 << 16;

// Runs body(rowFrom, rowTo) over the box's rows in blocks of 64 aligned rows
// (a block owns its word of every column bit set), on the pool for large boxes.
template <typename Body>
void ForRowBlocks(const RegionBox& box, Body&& body)
{
    auto blocks = [&](int lo, int hi) {
        for (int block = lo; block < hi; ++block)
            body(std::max(box.top, block * 64), std::min(box.bottom, block * 64 + 63));
    };
    if (box.area() < kParallelBox)
        blocks(box.top >> 6, (box.bottom >> 6) + 1);
    else
        ParallelForRange(box.top >> 6, (box.bottom >> 6) + 1, blocks);
}

// Calls f(px) for every reached pixel of row py within the box.
template <typename F>
void ForReachedInRow(const GrowRun& run, const RegionBox& box, int py, F&& f)
{
    const uint64_t* words = run.reached.data() + size_t(py) * run.rowWords;
    for (int wi = box.left >> 6; wi <= box.right >> 6; ++wi)
        for (uint64_t bits = words[wi]; bits; bits &= bits - 1)
            f(wi * 64 + std::countr_zero(bits));
}

// Channel sums of the source over the reached pixels (integer sums: the same in any order).
std::array<int64_t, 3> RegionSums(const GrowRun& run, const RegionBox& box)
{
    std::mutex mutex;
    std::array<int64_t, 3> total{};
    ForRowBlocks(box, [&](int y0, int y1) {
        std::array<int64_t, 3> part{};
        for (int py = y0; py <= y1; ++py) {
            const uint32_t* row = run.src.data() + run.index(0, py);
            ForReachedInRow(run, box, py, [&](int px) {
                part[0] += Channel(row[px], 16);
                part[1] += Channel(row[px], 8);
                part[2] += Channel(row[px], 0);
            });
        }
        std::lock_guard lock(mutex);
        for (size_t c = 0; c < 3; ++c)
            total[c] += part[c];
    });
    return total;
}

// Paints the reached pixels, then closes holes: the unpainted solid pixels of
// the box (two pixels in from its border) with at least 8 reached pixels
// around them in 5 x 5. The hole test reads only reached bits and the pixel's
// own state, so rows are independent of one another.
void PaintRegion(GrowRun& run, const RegionBox& box, int x, int y, int r, int g, int b)
{
    const bool holes = box.right - box.left >= 4 && box.bottom - box.top >= 4;
    const int bw = box.right - box.left + 1;
    std::atomic<int64_t> painted{0};
    auto paintAt = [&](int px, int py) {
        run.paint(px, py, r, g, b, run.paper->Offset(int64_t(x) + r + px, int64_t(y) + r + py));
    };
    ForRowBlocks(box, [&](int y0, int y1) {
        int64_t count = 0;
        std::vector<int> columns; // reached pixels per column over rows py - 2 .. py + 2
        auto addRow = [&](int yy, int sign) {
            ForReachedInRow(run, box, yy, [&](int px) { columns[size_t(px - box.left)] += sign; });
        };
        for (int py = y0; py <= y1; ++py) {
            ForReachedInRow(run, box, py, [&](int px) {
                paintAt(px, py);
                ++count;
            });
            if (!holes || py < box.top + 2 || py > box.bottom - 2)
                continue;
            if (columns.empty()) {
                columns.assign(size_t(bw), 0);
                for (int yy = py - 2; yy <= py + 2; ++yy)
                    addRow(yy, 1);
            } else {
                addRow(py - 3, -1);
                addRow(py + 2, 1);
            }
            int window = columns[0] + columns[1] + columns[2] + columns[3] + columns[4];
            const uint8_t* f = run.flags.data() + run.index(0, py);
            for (int px = box.left + 2; px <= box.right - 2; ++px) {
                if (px > box.left + 2)
                    window += columns[size_t(px + 2 - box.left)] - columns[size_t(px - 3 - box.left)];
                if ((f[px] & (kSolid | kPainted)) == kSolid && window >= 8) {
                    paintAt(px, py);
                    ++count;
                }
            }
        }
        painted += count;
    });
    run.painted += painted.load();
}

// Grows, checks and paints the region of one seed.
void GrowRegion(GrowRun& run, int x, int y, int64_t n)
{
    const uint32_t seedColour = run.src[run.index(x, y)];

    const int last = GrowRings(run, x, y, seedColour, n);
    if (last < 8) {
        ClearMarks(run, x, y, last);
        return;
    }

    // The part connected to the seed.
    RegionBox box{};
    const int64_t count = ReachFromSeed(run, x, y, box);
    if (count < 4) {
        ClearMarks(run, x, y, last, &box);
        return;
    }

    const std::array<int64_t, 3> sums = RegionSums(run, box);
    const int tint = Random(24) - 8;
    const int r = std::clamp(int(sums[0] / count) + tint, 0, 254);
    const int g = std::clamp(int(sums[1] / count) + tint, 0, 254);
    const int b = std::clamp(int(sums[2] / count) + tint, 0, 254);
    PaintRegion(run, box, x, y, r, g, b);
    ClearMarks(run, x, y, last, &box);
}

void ReportSeeding(GrowRun& run)
{
    CheckCancellation();
    const int64_t area = std::max<int64_t>(1, int64_t(run.w) * run.h);
    const int percent = int(std::min<int64_t>(84, run.painted * 85 / area));
    run.phases.Step(run.work, percent);
    // A full render's result: a snapshot of the whole picture costs
    // milliseconds, shown at most twice a second.
    const uint32_t now = GetTickMs();
    if (now - run.lastDisplay < kDisplayIntervalMs)
        return;
    run.lastDisplay = now;
    run.phases.ShowResultNow(run.work, -1, WhenCancelled::Skip);
}

void SeedRegions(GrowRun& run)
{
    const int64_t seeds = (int64_t(run.w) + run.h) * 100;
    const int64_t unit = std::max<int64_t>(1, int64_t(run.w) * run.h / 140);
    run.lastDisplay = GetTickMs();
    for (int64_t n = 0; n <= seeds; ++n) {
        if (n % 256 == 0)
            ReportSeeding(run);
        int x = 0, y = 0;
        bool found = false;
        for (int t = 0; t < 501 && !found; ++t) {
            x = Random(run.w);
            y = Random(run.h);
            const uint8_t f = run.flags[run.index(x, y)];
            found = (f & (kSeedable | kPainted)) == kSeedable;
        }
        if (!found || run.painted / unit > run.p.seedingLimit)
            break;
        GrowRegion(run, x, y, n);
    }
}

// Whatever no region covered is taken from the source (erased canvas only).
void FillLeftovers(GrowRun& run)
{
    ParallelForRange(
        0, run.h,
        [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                uint32_t* out = run.workMap.row(y);
                for (int x = 0; x < run.w; ++x) {
                    const size_t i = run.index(x, y);
                    if ((run.flags[i] & (kSolid | kPainted)) != kSolid)
                        continue;
                    const uint32_t c = run.src[i];
                    const int o = run.paper->Offset(x, y);
                    out[x] = AtAlpha(std::clamp(Channel(c, 16) + o, 0, 254), std::clamp(Channel(c, 8) + o, 0, 254),
                                     std::clamp(Channel(c, 0) + o, 0, 254), uint8_t(c >> 24));
                }
            }
        },
        16);
}

// Edge values of the smoothed source (bytes, 0 along the border).
LargeBuffer<uint8_t> EdgeMap(const GrowRun& run)
{
    const int w = run.w, h = run.h;
    LargeBuffer<uint8_t> edges(size_t(w) * size_t(h));
    ParallelForRange(
        1, h - 1,
        [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y)
                for (int x = 1; x < w - 1; ++x) {
                    const size_t i = run.index(x, y);
                    auto solid = [&](size_t j) { return (run.src[j] >> 24) >= 128; };
                    if (!solid(i) || !solid(i - 1) || !solid(i + 1) || !solid(i - size_t(w)) || !solid(i + size_t(w)))
                        continue;
                    int sum = 0;
                    for (int shift = 0; shift <= 16; shift += 8) {
                        auto c = [&](int dx, int dy) { return Channel(run.src[run.index(x + dx, y + dy)], shift); };
                        const int gx = c(1, -1) + 2 * c(1, 0) + c(1, 1) - c(-1, -1) - 2 * c(-1, 0) - c(-1, 1);
                        const int gy = c(-1, 1) + 2 * c(0, 1) + c(1, 1) - c(-1, -1) - 2 * c(0, -1) - c(1, -1);
                        sum += std::abs(gx) + std::abs(gy);
                    }
                    const uint32_t s = run.src[i];
                    int e = sum / 6;
                    e = e * (356 - (Channel(s, 16) + Channel(s, 8) + Channel(s, 0)) / 3) / 256;
                    edges[i] = uint8_t(std::min(e, run.p.edgeCap));
                }
        },
        16);
    return edges;
}

// Brightness, edge accents and saturation, pixel by pixel in that order.
// Translucent pixels are worked on in straight colour and premultiplied again.
void FinishColours(GrowRun& run, const LargeBuffer<uint8_t>* edges)
{
    const int w = run.w, h = run.h;
    const Watercolor2Values& p = run.p;
    ParallelForRange(
        0, h,
        [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                uint32_t* out = run.workMap.row(y);
                for (int x = 0; x < w; ++x) {
                    const size_t i = run.index(x, y);
                    if (!run.doClear && !(run.flags[i] & kPainted))
                        continue;
                    int accent = 0;
                    if (edges && x >= 1 && y >= 1 && x < w - 1 && y < h - 1 && (*edges)[i] >= 8) {
                        int neighbours = 0;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx)
                                neighbours += (dx != 0 || dy != 0) && (*edges)[run.index(x + dx, y + dy)] >= 8;
                        if (neighbours >= 3)
                            accent = (*edges)[i];
                    }
                    const uint32_t pixel = out[x];
                    const uint8_t a = uint8_t(pixel >> 24);
                    const bool tone = a >= 10;
                    if (!(tone && (p.brighten || p.saturate)) && accent == 0)
                        continue;
                    const uint32_t c = a == 255 ? pixel : UnpremultiplyPixel(pixel);
                    int ch[3] = {Channel(c, 16), Channel(c, 8), Channel(c, 0)};
                    if (tone && p.brighten)
                        for (int& v : ch)
                            v = std::clamp(v + p.brightness, 0, 255);
                    for (int& v : ch)
                        v = std::max(0, v - accent);
                    if (tone && p.saturate) {
                        const float l = 0.299f * float(ch[0]) + 0.587f * float(ch[1]) + 0.114f * float(ch[2]);
                        for (int& v : ch)
                            v = std::clamp(Round(double(l + (float(v) - l) * p.saturation)), 0, 255);
                    }
                    out[x] = AtAlpha(ch[0], ch[1], ch[2], a);
                }
            }
        },
        8);
}

} // namespace

void RegionGrowing(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    if (!Source || !Dest)
        return;
    CheckCancellation();
    GrowRun run;
    run.paper = &LoadWatercolorPaper();
    run.p = Watercolor2ValuesFor(P1, P2, P3, P4, P5);
    run.P2 = P2;
    run.preview = Preview;
    run.phases = TRunPhases(Dest, Preview);

    SkPixmap source;
    if (!Source->peekPixels(source) || !source.valid())
        return;
    run.w = source.width;
    run.h = source.height;
    if (run.w < 4 || run.h < 4)
        return;
    const size_t area = size_t(run.w) * size_t(run.h);
    run.src = LargeBuffer<uint32_t>(area + kScanPad);
    run.flags = LargeBuffer<uint8_t>(area);
    run.hasTransparency = ImageHasTranslucentPixel(Source);
    CheckCancellation();
    SmoothSource(run, source);

    // A full render on a cleared canvas of the picture's size paints straight
    // into Dest; otherwise on a canvas of its own, copied into Dest at the end.
    const TAlphaColor background = run.hasTransparency ? kColorTransparent : kColorWhite;
    CanvasStart start;
    if (!Preview) {
        CanvasStartOptions options{ClearRule::InputTest, run.hasTransparency, background, KeepMode::RecordOnly};
        start = StartEffectCanvas(Dest, options);
        run.doClear = start.DoClear;
    }
    SkPixmap destMap;
    if (!Preview && run.doClear && Dest->peekPixels(destMap) && destMap.width == run.w && destMap.height == run.h)
        run.work = Dest;
    else
        run.work = SkSurface::MakeRaster(run.w, run.h);
    if (!run.work)
        return;
    if (run.doClear) {
        run.work->getCanvas()->clear(background);
    } else if (start.BaseImage) {
        run.work->getCanvas()->clear(kColorTransparent);
        run.work->getCanvas()->drawImage(start.BaseImage, 0, 0);
    }
    if (!run.work->peekPixels(run.workMap))
        return;
    InitBits(run);
    run.srcByColumns = LargeBuffer<uint32_t>(area + kScanPad);
    TransposeSource(run);

    SeedRegions(run);
    run.rowBits.reset();
    run.colBits.reset();
    run.rowAccepted.reset();
    run.colAccepted.reset();
    run.reached.reset();
    run.srcByColumns.reset();
    run.queue = {};

    CheckCancellation();
    run.phases.Step(run.work, 85);
    if (run.doClear)
        FillLeftovers(run);
    CheckCancellation();
    LargeBuffer<uint8_t> edges;
    if (run.p.edges)
        edges = EdgeMap(run);
    FinishColours(run, run.p.edges ? &edges : nullptr);
    run.phases.Step(run.work, 90);

    SkPixmap out;
    if (run.work != Dest) {
        if (!Dest->peekPixels(out) || out.width < run.w || out.height < run.h)
            return;
        ParallelForRange(
            0, run.h,
            [&](int lo, int hi) {
                for (int y = lo; y < hi; ++y)
                    std::copy_n(run.workMap.row(y), run.w, out.row(y));
            },
            32);
    }
    run.phases.Finish();
}

PV_REGISTER_EFFECT(301, RegionGrowing);

} // namespace pv
