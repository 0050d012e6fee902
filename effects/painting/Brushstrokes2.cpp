// Brushstrokes 2 paints the picture with short curved strokes of three
// bristle-brush masks, from large to small. Each stroke follows the direction
// of the source's edges under its start, carries a patch of jittered source
// colours, and goes where the canvas still differs most from the source (tiles
// of 32 x 32 pixels weighted by their error). In trial mode a stroke is taken
// back when it brings the pixels it covered no closer to the source. On an
// erased canvas a coarse underpainting at half size is laid first. The result
// is sharpened and its saturation changed.
//
// A translucent source is painted in its straight colour, as an opaque
// picture, and takes the source's alpha at the end.
//
// The run draws from the process-wide generator in one fixed order, so a seed
// repeats a painting. That sequence is one path by nature: how many draws a
// patch pixel takes depends on the values drawn before it. Only the draws
// follow it; the patches, the underpainting's rows and strokes whose tiles do
// not meet are painted on the shared pool, each pixel seeing its strokes in
// the sequence's order, so the painting does not depend on the thread count.

#include "effects/painting/Brushstrokes2.h"

#include "engine/StraightColour.h"
#include "engine/ImageHelpers.h"
#include "engine/SharpenSurface.h"
#include "engine/Repository.h"
#include "engine/VibrancePop.h"
#include "platform/system/LargeBuffer.h"
#include "platform/system/Numbers.h"
#include "platform/system/Simd.h"
#include "platform/system/Threads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include <immintrin.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_group.h>

namespace pv {

// ------------------------------------------------------------------ derived values

Brushstrokes2Values Brushstrokes2ValuesFor(int P1, int P2, int P3, int P4, [[maybe_unused]] int P5)
{
    Brushstrokes2Values p;
    p.lengthDivisor = std::max(1, 28 - P1 / 10);
    // A script's huge P2 would make a run endless: the factor stops growing at P2 = 200.
    p.strokeFactor = int(2 * int64_t(std::min(P2, 200)) / 25 + 1);
    p.rejectBelow = 255 - 2 * int64_t(P2);
    p.acceptFactor = float(P3) / 256.0f + 1.0f;
    p.saturation = int(std::clamp<int64_t>(2 * int64_t(P4) - 100, -100, 100));
    p.saturate = P4 != 128 && p.saturation != 0;
    return p;
}

int64_t OllivanderAttempts(int w, int h, int strokeFactor, int multiplier)
{
    return int64_t(w) * int64_t(h) * int64_t(strokeFactor) / 48400 * int64_t(multiplier);
}

void OllivanderTiles::BuildWeights()
{
    running.resize(error.size());
    total = 0;
    for (size_t i = 0; i < error.size(); ++i) {
        const int64_t e = error[i];
        total += rejected[i] > 20 ? e / (rejected[i] / 20 + 1) : std::max<int64_t>(1, e);
        running[i] = total;
    }
}

int OllivanderTiles::Pick(RunRandom& random) const
{
    const int count = int(running.size());
    if (total <= 0)
        return random(count);
    const int64_t r = int64_t(random.Float() * double(total));
    int lo = 0, hi = count - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (running[size_t(mid)] < r)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void LoadOllivanderBrushes(BrushMaskData brushes[3])
{
    TForm3& repository = Form3();
    const TRepositoryImage* images[3] = {&repository.PaintBrushSim, &repository.PaintBrushSim2,
                                         &repository.PaintBrushSim3};
    const char* files[3] = {"PaintBrushSim.png", "PaintBrushSim2.png", "PaintBrushSim3.png"};
    for (int i = 0; i < 3; ++i) {
        const QImage bitmap = images[i]->bitmap();
        LoadBrushMask(bitmap.isNull() ? nullptr : &bitmap, brushes[i].alpha, brushes[i].w, brushes[i].h,
                      QString::fromLatin1(files[i]));
    }
}

namespace {

// Weights of a shrink from n to m pixels along one axis: output i averages
// the source span [i n / m, (i + 1) n / m), partial pixels by their share.
struct ShrinkTap {
    int from = 0;
    std::vector<double> weights;
};
std::vector<ShrinkTap> ShrinkTaps(int n, int m)
{
    std::vector<ShrinkTap> taps(static_cast<size_t>(m));
    const double f = double(n) / double(m);
    for (int i = 0; i < m; ++i) {
        const double a = i * f, b = std::min(double(n), (i + 1) * f);
        ShrinkTap& tap = taps[size_t(i)];
        tap.from = int(std::floor(a));
        for (int j = tap.from; j < n && j < b; ++j)
            tap.weights.push_back((std::min(b, double(j + 1)) - std::max(a, double(j))) / f);
    }
    return taps;
}

} // namespace

BrushMaskData ScaleBrushMask(const BrushMaskData& mask, double scale)
{
    if (!(scale < 1.0) || mask.w <= 0 || mask.h <= 0)
        return mask;
    BrushMaskData out;
    out.w = std::min(mask.w, std::max(2, Round(mask.w * scale)));
    out.h = std::min(mask.h, std::max(2, Round(mask.h * scale)));
    const std::vector<ShrinkTap> across = ShrinkTaps(mask.w, out.w), down = ShrinkTaps(mask.h, out.h);
    std::vector<double> rows(size_t(mask.w) * size_t(out.h), 0.0);
    for (int y = 0; y < out.h; ++y) {
        const ShrinkTap& tap = down[size_t(y)];
        for (size_t k = 0; k < tap.weights.size(); ++k)
            for (int x = 0; x < mask.w; ++x)
                rows[size_t(y) * size_t(mask.w) + size_t(x)] +=
                    tap.weights[k] * mask.alpha[(size_t(tap.from) + k) * size_t(mask.w) + size_t(x)];
    }
    out.alpha.resize(size_t(out.w) * size_t(out.h));
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const ShrinkTap& tap = across[size_t(x)];
            double sum = 0;
            for (size_t k = 0; k < tap.weights.size(); ++k)
                sum += tap.weights[k] * rows[size_t(y) * size_t(mask.w) + size_t(tap.from) + k];
            out.alpha[size_t(y) * size_t(out.w) + size_t(x)] = uint8_t(std::clamp(Round(sum), 0, 255));
        }
    return out;
}

// ------------------------------------------------------------------ the run

namespace {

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
    int block = 40; // underpainting blocks
    int jitter[8] = {-3, -2, -1, 0, 1, 2, 3, 0}; // colour sample offsets, from -3 to 3
    bool scaled() const { return scale != 1.0; }
    // A length at full size and a full-size length scaled (at least 1). The
    // pool's threads do not carry the preview's scale: the run holds it.
    int unscaled(int pixels) const { return scaled() ? Round(pixels / scale) : pixels; }
    int scaledLength(int pixels) const { return scaled() ? std::max(1, Round(pixels * scale)) : pixels; }

    SkPixmap src; // the source copy
    LargeBuffer<uint32_t> srcPixels;
    ISkSurface dest;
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
    // it (-1: none yet), per stroke the earlier strokes it waits for and the
    // later ones that wait for it.
    std::vector<int> tileLast;
    std::vector<int> seenBy;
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

// Edge directions from a 3 x 3 gradient of the strongest channel. Weak edges
// get a random direction, drawn pixel by pixel in row order.
void BuildEdgeField(StrokeRun& run)
{
    const int w = run.w, h = run.h;
    run.length = LargeBuffer<uint8_t>(size_t(w) * size_t(h));
    run.angle = LargeBuffer<float>(size_t(w) * size_t(h));
    // Weak pixels per row, so that each row's draws can start from the seed
    // the rows above it leave.
    std::vector<uint32_t> weak(size_t(h), 0u);
    ParallelForRange(1, h - 1, [&](int lo, int hi) {
        for (int y = lo; y < hi; ++y) {
            if (y % 64 == 0)
                CheckCancellation();
            const uint32_t* up = run.src.row(y - 1);
            const uint32_t* mid = run.src.row(y);
            const uint32_t* down = run.src.row(y + 1);
            for (int x = 1; x < w - 1; ++x) {
                int gx = 0, gy = 0;
                for (int shift = 16; shift >= 0; shift -= 8) {
                    auto c = [shift](const uint32_t* row, int i) { return Channel(row[i], shift); };
                    const int cy = 3 * c(up, x - 1) + 10 * c(up, x) + 3 * c(up, x + 1) - 3 * c(down, x - 1) -
                                   10 * c(down, x) - 3 * c(down, x + 1);
                    const int cx = 3 * c(up, x - 1) + 10 * c(mid, x - 1) + 3 * c(down, x - 1) - 3 * c(up, x + 1) -
                                   10 * c(mid, x + 1) - 3 * c(down, x + 1);
                    if (shift == 16 || std::abs(cy) > std::abs(gy))
                        gy = cy;
                    if (shift == 16 || std::abs(cx) > std::abs(gx))
                        gx = cx;
                }
                const size_t i = run.index(x, y);
                const int len = (std::abs(gx) + std::abs(gy)) / 32;
                run.length[i] = uint8_t(len);
                if (run.length[i] >= 5)
                    run.angle[i] = std::atan2(float(gy), float(gx)) + 1.5707f;
                else
                    ++weak[size_t(y)];
            }
        }
    }, 16);
    // Row y's first draw follows the weak pixels of the rows above it.
    std::vector<uint64_t> before(size_t(h) + 1, 0);
    for (int y = 0; y < h; ++y)
        before[size_t(y) + 1] = before[size_t(y)] + weak[size_t(y)];
    const uint32_t seed = run.random.seed;
    ParallelForRange(
        1, h - 1,
        [&](int lo, int hi) {
            RunRandom random{StepsOf(before[size_t(lo)]).Apply(seed)};
            for (int y = lo; y < hi; ++y)
                for (int x = 1; x < w - 1; ++x) {
                    const size_t i = run.index(x, y);
                    if (run.length[i] < 5)
                        run.angle[i] = float(random.Float() * 6.28);
                }
        },
        16);
    run.random.seed = StepsOf(before[size_t(h)]).Apply(seed);
    ReportEffectProgress(run.dest, run.preview, 5);
}

void ComputeTileErrors(StrokeRun& run)
{
    OllivanderTiles& tiles = run.tiles;
    const int T = run.tile;
    ParallelFor(0, tiles.tilesY, [&](int ty) {
        for (int tx = 0; tx < tiles.tilesX; ++tx) {
            int64_t e = 0;
            for (int y = ty * T; y < std::min(run.h, ty * T + T); ++y) {
                const uint32_t* d = run.destMap.row(y);
                const uint32_t* s = run.src.row(y);
                for (int x = tx * T; x < std::min(run.w, tx * T + T); ++x)
                    e += ColourDistance(d[x], s[x]);
            }
            const size_t t = size_t(ty) * size_t(tiles.tilesX) + size_t(tx);
            tiles.error[t] = e;
            tiles.rejected[t] = 0;
        }
    });
}

void QueueDisplay(const ISkSurface& surface)
{
    TEngineHost* host = EngineHost();
    if (!host)
        return;
    ISkImage snap = surface->makeImageSnapshot();
    RunOnUIQueued([snap = std::move(snap)] { ShowIntermediateResult(snap, -1); }, host->QueuedCallContext());
}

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
            : [m] "+r"(m) : [r] "r"(r), [limit] "r"(uint64_t(64) << 32), [block] "r"(ThirdsBlock(1)) : "cc");
    if constexpr (Blocks >= 3)
        asm("cmp %[limit], %[r]\n\tcmovae %[block], %[m]"
            : [m] "+r"(m) : [r] "r"(r), [limit] "r"(uint64_t(128) << 32), [block] "r"(ThirdsBlock(2)) : "cc");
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

// The strokes of one row of underpainting blocks: their colours and stamps,
// and the generator's seed at the start of every stamp row, so the rows can be
// laid apart from the sequence that drew them.
struct UnderBatch {
    struct Stroke {
        uint32_t colour = 0, alpha = 0;
        int firstStamp = 0, stampCount = 0;
    };
    std::vector<Stroke> strokes;
    std::vector<SkIPoint> stamps;   // top-left corners, in order
    std::vector<uint32_t> rowSeeds; // brush height per stamp
    int top = 0, bottom = 0;        // rows of the layer the batch touches
};

// The draws of block row by, in the order the strokes lay them: per stroke its
// drift, opacity, colour and length, per stamp its drift, per covered pixel
// the colour jitter (one or two draws, only the seed is kept here).
void DrawUnderBatch(StrokeRun& run, int by, int hw, int hh, const std::vector<std::vector<int>>& maskColumns,
                    UnderBatch& batch)
{
    const int w = run.w, h = run.h;
    const BrushMaskData& brush = *run.brush;
    const int BW = brush.w, BH = brush.h;
    RunRandom& rnd = run.random;
    batch.strokes.clear();
    batch.stamps.clear();
    batch.rowSeeds.clear();
    batch.top = hh;
    batch.bottom = 0;
    const int B = run.block;
    for (int bx = 0; bx <= hw / B; ++bx) {
        CheckCancellation();
        const int x0 = B * bx, y0 = B * by;
        double theta = run.angle[run.index(std::clamp(BW / 2 + x0 / 2, 1, w - 2), std::clamp(BH / 2 + y0 / 2, 1, h - 2))];
        double drift = rnd.Float() * 0.005 - 0.0025;
        const uint32_t alpha = uint32_t(std::clamp(rnd(run.P5 / 10) + 15, 0, 255));
        const uint32_t C = run.src.row(std::clamp((BH / 2 + y0) * 2, 0, h - 1))[std::clamp((BW / 2 + x0) * 2, 0, w - 1)];
        if (run.hasAlpha && (C >> 24) == 0)
            continue;
        int steps = rnd(run.unscaled(hw + hh) / 128);
        steps += rnd(20);
        steps += 10;
        steps = run.scaledLength(steps);
        batch.strokes.push_back({C, alpha, int(batch.stamps.size()), steps + 1});
        // The pixels' draws follow the value each first draw gives (s1, the
        // seed one step on), which keeps one multiply off the path.
        uint32_t s1 = RunRandom::Next(rnd.seed);
        for (int k = 0; k <= steps; ++k) {
            const int sx = x0 + int(std::floor(k * std::cos(theta)));
            const int sy = y0 + int(std::floor(k * std::sin(theta)));
            rnd.seed = kBack.Apply(s1);
            if (rnd(100) >= 75)
                drift += rnd.Float() * 0.003 - 0.0015;
            s1 = RunRandom::Next(rnd.seed);
            theta += drift * run.turn;
            batch.stamps.push_back({sx, sy});
            batch.top = std::min(batch.top, std::max(0, sy));
            batch.bottom = std::max(batch.bottom, std::min(hh, sy + BH));
            const int pxLo = std::max(0, -sx), pxHi = std::min(BW, hw - sx);
            for (int py = 0; py < BH; ++py) {
                batch.rowSeeds.push_back(kBack.Apply(s1));
                const int y = sy + py;
                if (y < 0 || y >= hh || pxLo >= pxHi)
                    continue;
                const std::vector<int>& columns = maskColumns[size_t(py)];
                const auto first = std::lower_bound(columns.begin(), columns.end(), pxLo);
                if (run.hasAlpha) {
                    const uint32_t* srcRow = run.src.row(std::clamp(2 * y, 0, h - 1));
                    for (auto c = first; c != columns.end() && *c < pxHi; ++c) {
                        if ((srcRow[std::clamp(2 * (sx + *c), 0, w - 1)] >> 24) == 0)
                            continue;
                        s1 = DivisibleBy3(RunRandom::Scale(s1, *c + py + 1)) ? kStep2.Apply(s1) : kStep1.Apply(s1);
                    }
                    continue;
                }
                // The mask's columns rise, and so does k = column + py + 1.
                auto c = first;
                const auto last = std::lower_bound(c, columns.end(), pxHi);
                if (c == last)
                    continue;
                ForThirdsRuns(*c + py + 1, *(last - 1) + py + 2, [&](int k, auto blocks) {
                    if (*c + py + 1 != k)
                        return;
                    ++c;
                    if constexpr (blocks() == 0)
                        s1 = DivisibleBy3(RunRandom::Scale(s1, k)) ? kStep2.Apply(s1) : kStep1.Apply(s1);
                    else
                        s1 = SelectThirds<blocks()>(s1, uint32_t(k), kStep2.Apply(s1), kStep1.Apply(s1));
                });
            }
        }
        rnd.seed = kBack.Apply(s1);
    }
}

// Lays the rows [lo, hi) of a batch's strokes on the layer, stroke after
// stroke and stamp after stamp, each row from its recorded seed.
void LayRow(uint32_t* dst, const uint32_t* patch, const uint8_t* m, int n, uint32_t alpha);

void LayUnderBatch(const StrokeRun& run, const UnderBatch& batch, int lo, int hi, int hw, std::vector<uint32_t>& under)
{
    const int w = run.w, h = run.h;
    const BrushMaskData& brush = *run.brush;
    const int BW = brush.w, BH = brush.h;
    // One stamp row's colours, and its mask without the pixels a translucent
    // source leaves bare; the row is then laid four pixels at a time.
    std::vector<uint32_t> colours(size_t(BW), 0u);
    std::vector<uint8_t> maskRow(size_t(BW), 0);
    for (const UnderBatch::Stroke& stroke : batch.strokes) {
        const uint32_t C = stroke.colour;
        for (int k = stroke.firstStamp; k < stroke.firstStamp + stroke.stampCount; ++k) {
            const int sx = batch.stamps[size_t(k)].fX, sy = batch.stamps[size_t(k)].fY;
            const int py0 = std::max(0, lo - sy), py1 = std::min(BH, hi - sy);
            const int pxFrom = std::max(0, -sx), pxTo = std::min(BW, hw - sx);
            if (pxFrom >= pxTo)
                continue;
            for (int py = py0; py < py1; ++py) {
                const int y = sy + py;
                const uint8_t* mask = brush.alpha.data() + size_t(py) * size_t(BW);
                const uint32_t* srcRow = run.src.row(std::clamp(2 * y, 0, h - 1));
                if (run.hasAlpha) {
                    for (int px = pxFrom; px < pxTo; ++px)
                        maskRow[size_t(px)] = (srcRow[std::clamp(2 * (sx + px), 0, w - 1)] >> 24) == 0 ? 0 : mask[px];
                    mask = maskRow.data();
                }
                // The draws follow s1, each pixel's first draw, as in DrawUnderBatch.
                uint32_t s1 = RunRandom::Next(batch.rowSeeds[size_t(k) * size_t(BH) + size_t(py)]);
                ForThirdsRuns(pxFrom + py + 1, pxTo + py + 1, [&](int number, auto blocks) {
                    const int px = number - py - 1;
                    if (mask[px] == 0)
                        return;
                    // j = -Random(10) when Random(px + py + 1) mod 3 = 0, else 15.
                    const uint32_t s2 = kStep1.Apply(s1);
                    const bool dark = DivisibleBy3(RunRandom::Scale(s1, number));
                    const int j = dark ? -RunRandom::Scale(s2, 10) : 15;
                    if constexpr (blocks() == 0)
                        s1 = dark ? kStep2.Apply(s1) : s2;
                    else
                        s1 = SelectThirds<blocks()>(s1, uint32_t(number), kStep2.Apply(s1), s2);
                    colours[size_t(px)] = MakeColor(255, ClampToByte(Channel(C, 16) + j),
                                                    ClampToByte(Channel(C, 8) + j), ClampToByte(Channel(C, 0) + j));
                });
                LayRow(under.data() + size_t(y) * size_t(hw) + size_t(sx + pxFrom), colours.data() + pxFrom,
                       mask + pxFrom, pxTo - pxFrom, stroke.alpha);
            }
        }
    }
}

// The coarse first layer: blocks of 40 pixels at half size, each one stroke of
// the large brush in the source colour under it. One row of blocks is drawn
// from the generator while the one before it is laid, in bands of layer rows
// on the pool; every pixel sees the strokes in the same order as one after the
// other would lay them.
void Underpaint(StrokeRun& run)
{
    const int w = run.w, h = run.h;
    int hw = w / 2, hh = h / 2;
    if (hw < 10 || hh < 10) {
        hw = w;
        hh = h;
    }
    std::vector<uint32_t> under(size_t(hw) * size_t(hh), 0xFFFFFFFFu);
    const BrushMaskData& brush = *run.brush;
    std::vector<std::vector<int>> maskColumns(size_t(brush.h));
    for (int py = 0; py < brush.h; ++py)
        for (int px = 0; px < brush.w; ++px)
            if (brush.alpha[size_t(py) * size_t(brush.w) + size_t(px)] != 0)
                maskColumns[size_t(py)].push_back(px);
    const int rows = hh / run.block;
    UnderBatch batches[2];
    auto lay = [&](const UnderBatch& batch) {
        ParallelForRange(batch.top, batch.bottom, [&](int lo, int hi) { LayUnderBatch(run, batch, lo, hi, hw, under); }, 4);
    };
    const bool preview = ThreadIsPreview;
    const int generation = ThreadPreviewGeneration;
    const int runId = ThreadRunId;
    DrawUnderBatch(run, 0, hw, hh, maskColumns, batches[0]);
    for (int by = 0; by <= rows; ++by) {
        if (by % 4 == 0) {
            CheckCancellation();
            ReportEffectProgress(run.dest, run.preview, Round(15.0 * by / (rows + 1)) + 5);
        }
        const UnderBatch& current = batches[by & 1];
        if (by == rows) {
            lay(current);
            break;
        }
        SharedPool().execute([&] {
            tbb::parallel_invoke(
                [&] {
                    PreviewScope scope(preview, generation, runId);
                    DrawUnderBatch(run, by + 1, hw, hh, maskColumns, batches[(by + 1) & 1]);
                },
                [&] {
                    PreviewScope scope(preview, generation, runId);
                    lay(current);
                });
        });
    }
    CheckCancellation();
    const ISkImage layer = SkImage::MakeRasterCopy(under.data(), hw, hh, size_t(hw) * 4);
    run.dest->getCanvas()->drawImageRect(layer, SkRect::MakeWH(float(w), float(h)), SkSamplingOptions::Linear());
    if (!run.preview)
        QueueDisplay(run.dest);
}

// Draws one attempt of round t. False when a placement test drops it.
bool PlanAttempt(StrokeRun& run, int t, StrokePlan& plan)
{
    RunRandom& rnd = run.random;
    const int w = run.w, h = run.h;
    const BrushMaskData& brush = *run.brush;
    const int BW = brush.w, BH = brush.h;
    const bool guided = rnd(100) < 90;
    int x0, y0;
    if (guided) {
        const int tile = run.tiles.Pick(rnd);
        x0 = (tile % run.tiles.tilesX) * run.tile + rnd(run.tile) - BW / 2;
        y0 = (tile / run.tiles.tilesX) * run.tile + rnd(run.tile) - BH / 2;
    } else {
        x0 = rnd(w - 1) - BW / 2;
        y0 = rnd(h - 1) - BH / 2;
    }
    const int cx = x0 + BW / 2, cy = y0 + BH / 2;
    const bool inside = run.inside(cx, cy);
    const int len = inside ? run.length[run.index(cx, cy)] : 0;
    if (guided) {
        if (t > 50 && inside && len < rnd(t / 8))
            return false;
    } else {
        if (rnd(290) < run.p.rejectBelow)
            return false;
        if (t > 50 && (!inside || len < rnd(t / 4)))
            return false;
    }

    double theta = (cx >= 1 && cx < w - 1 && cy >= 1 && cy < h - 1) ? double(run.angle[run.index(cx, cy)])
                                                                      : rnd.Float() * 6.28;
    const int bias = rnd(100) < 70 ? -50 : 100;
    double drift = rnd.Float() * 0.009 - 0.0045;
    int steps = 10;
    if (inside) {
        const int d = run.p.lengthDivisor;
        steps = rnd((500 - t) / d);
        steps = std::max(8, std::min(150, steps + 2 * len / d));
    }
    steps = run.scaledLength(steps);
    int opacity = rnd(run.P5 / 2 + t / 30);
    opacity = std::clamp(opacity + run.P5 / 8, 1, 255);

    // The colour patch's draws; the patch itself is painted later from the
    // first draw of each pixel (FillPatch), as the draws need no picture.
    const int nearCentre = run.P3 / 5 + 80;
    const int pxLo = std::max(0, -x0), pxHi = std::min(BW, w - x0);
    const int pyLo = std::max(0, -y0), pyHi = std::min(BH, h - y0);
    plan.x0 = x0;
    plan.y0 = y0;
    plan.bias = bias;
    plan.clipped = pxLo > 0 || pyLo > 0 || pxHi < BW || pyHi < BH;
    // Per pixel two or three draws lead to the centre test and three more
    // follow unless it passes: the four possible next seeds are steps of the
    // generator from this one, and only the dark test (which needs the pixel's
    // number) lies on the sequence's path; the centre test is one comparison.
    const uint64_t centreBelow = CentreLimit(nearCentre - bias);
    // The loop follows s1, the value of each pixel's first draw, rather than
    // the seed before it: the next pixel's s1 is then a step of this one and
    // only the dark test's multiply lies on the path.
    uint32_t s1 = RunRandom::Next(rnd.seed);
    plan.draws.resize(size_t(std::max(0, pyHi - pyLo)) * size_t(std::max(0, pxHi - pxLo)));
    uint32_t* draw = plan.draws.data();
    auto row = [&](int py, auto centre) {
        ForThirdsRuns(pxLo + py + 1, pxHi + py + 1, [&](int k, auto blocks) {
            *draw++ = s1;
            const uint32_t light = kStep1.Apply(s1), dark = kStep2.Apply(s1);
            uint32_t lightNext = kStep5.Apply(s1), darkNext = kStep6.Apply(s1);
            if constexpr (centre()) {
                lightNext = SelectBelow(light, centreBelow, dark, lightNext);
                darkNext = SelectBelow(dark, centreBelow, kStep3.Apply(s1), darkNext);
            }
            if constexpr (blocks() == 0)
                s1 = DivisibleBy3(RunRandom::Scale(s1, k)) ? darkNext : lightNext;
            else
                s1 = SelectThirds<blocks()>(s1, uint32_t(k), darkNext, lightNext);
        });
    };
    // A bias of 100 never takes the centre: its loop leaves the tests out.
    for (int py = pyLo; py < pyHi; ++py) {
        if (centreBelow > 0)
            row(py, std::true_type{});
        else
            row(py, std::false_type{});
    }
    rnd.seed = kBack.Apply(s1);

    plan.stamps.clear();
    for (int k = 0; k <= steps; ++k) {
        plan.stamps.push_back({x0 + int(std::floor(k * std::cos(theta))), y0 + int(std::floor(k * std::sin(theta)))});
        if (run.trial) {
            if (rnd(100) > 80)
                drift += rnd.Float() * 0.003 - 0.0015;
        } else if (rnd(100) > 85) {
            drift += rnd.Float() * 0.002 - 0.001;
        }
        theta += drift * run.turn;
    }
    plan.cx = cx;
    plan.cy = cy;
    plan.opacity = uint32_t(opacity);
    plan.brush = &brush;
    return true;
}

// FillPatchAt's pixels eight at a time, from px while eight remain before
// pxHi; the first pixel left.
struct PatchRow {
    const uint32_t* draw;
    uint32_t* patch;
    int px, pxHi, py, x0, y, centreX, centreY;
    uint64_t centreBelow, wideBelow;
};

// High halves of the eight 32 x 32-bit products.
[[gnu::target("avx2")]] inline __m256i MulHigh(__m256i a, __m256i b)
{
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a, b), 32);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
    return _mm256_blend_epi32(even, odd, 0xAA);
}
[[gnu::target("avx2")]] inline __m256i StepsWide(__m256i s, GeneratorSteps k)
{
    return _mm256_add_epi32(_mm256_mullo_epi32(s, _mm256_set1_epi32(int(k.mul))), _mm256_set1_epi32(int(k.add)));
}
// All bits of the lanes with v < limit (limit <= 2^32).
[[gnu::target("avx2")]] inline __m256i BelowWide(__m256i v, uint64_t limit)
{
    if (limit > 0xFFFFFFFFu)
        return _mm256_set1_epi32(-1);
    const __m256i flip = _mm256_set1_epi32(int(0x80000000u));
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(int(uint32_t(limit) ^ 0x80000000u)), _mm256_xor_si256(v, flip));
}

template <bool Scaled>
[[gnu::target("avx2")]] int FillPatchRowWide(const StrokeRun& run, const PatchRow& r)
{
    const __m256i iota = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lastX = _mm256_set1_epi32(run.w - 1), lastY = _mm256_set1_epi32(run.h - 1);
    const __m256i width = _mm256_set1_epi32(run.w);
    const __m256i centreX = _mm256_set1_epi32(r.centreX), centreY = _mm256_set1_epi32(r.centreY);
    const __m256i rowY = _mm256_set1_epi32(r.y);
    const __m256i jitter = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.jitter));
    const __m256i bytes = _mm256_set1_epi32(0x010101);
    const int* src = reinterpret_cast<const int*>(run.src.row(0));
    if (r.pxHi - r.px < 8)
        return r.px;
    // A pixel's colour depends on its own draw alone, so a row's last eight
    // are done again where they overlap the chunk before.
    for (int px = r.px, last = r.pxHi - 8;; px = std::min(px + 8, last)) {
        const uint32_t* draw = r.draw + (px - r.px);
        const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(draw));
        const __m256i k = _mm256_add_epi32(_mm256_set1_epi32(px + r.py + 1), iota);
        const __m256i s2 = StepsWide(s1, kStep1);
        // Scale(s1, k) mod 3 = 0 by the inverse of 3.
        const __m256i third = _mm256_mullo_epi32(MulHigh(s1, k), _mm256_set1_epi32(int(0xAAAAAAABu)));
        const __m256i dark = _mm256_cmpeq_epi32(_mm256_min_epu32(third, _mm256_set1_epi32(0x55555555)), third);
        const __m256i j = _mm256_blendv_epi8(_mm256_set1_epi32(25),
                                             _mm256_sub_epi32(zero, MulHigh(s2, _mm256_set1_epi32(20))), dark);
        const __m256i s3 = _mm256_blendv_epi8(s2, StepsWide(s1, kStep2), dark);
        const __m256i s4 = StepsWide(s3, kStep1);
        const __m256i s5 = StepsWide(s4, kStep1);
        const __m256i s6 = StepsWide(s5, kStep1);
        const __m256i span = _mm256_blendv_epi8(_mm256_set1_epi32(3), _mm256_set1_epi32(7), BelowWide(s4, r.wideBelow));
        const __m256i half = _mm256_srli_epi32(span, 1);
        __m256i dx = _mm256_sub_epi32(MulHigh(s5, span), half);
        __m256i dy = _mm256_sub_epi32(MulHigh(s6, span), half);
        if constexpr (Scaled) {
            const __m256i three = _mm256_set1_epi32(3);
            dx = _mm256_permutevar8x32_epi32(jitter, _mm256_add_epi32(dx, three));
            dy = _mm256_permutevar8x32_epi32(jitter, _mm256_add_epi32(dy, three));
        }
        const __m256i centre = BelowWide(s3, r.centreBelow);
        const __m256i x = _mm256_add_epi32(_mm256_set1_epi32(r.x0 + px), iota);
        __m256i sx = _mm256_blendv_epi8(_mm256_add_epi32(x, dx), centreX, centre);
        __m256i sy = _mm256_blendv_epi8(_mm256_add_epi32(rowY, dy), centreY, centre);
        sx = _mm256_min_epi32(_mm256_max_epi32(sx, zero), lastX);
        sy = _mm256_min_epi32(_mm256_max_epi32(sy, zero), lastY);
        const __m256i c =
            _mm256_i32gather_epi32(src, _mm256_add_epi32(_mm256_mullo_epi32(sy, width), sx), 4);
        // Each channel plus j, held to 0..255.
        const __m256i up = _mm256_mullo_epi32(_mm256_max_epi32(j, zero), bytes);
        const __m256i down = _mm256_mullo_epi32(_mm256_max_epi32(_mm256_sub_epi32(zero, j), zero), bytes);
        const __m256i out = _mm256_subs_epu8(_mm256_adds_epu8(c, up), down);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.patch + px),
                            _mm256_or_si256(_mm256_and_si256(out, _mm256_set1_epi32(0x00FFFFFF)),
                                            _mm256_set1_epi32(int(0xFF000000u))));
        if (px == last)
            return r.pxHi;
    }
}

// The colour patch of a planned stroke: the source near each pixel, or at the
// centre, jittered. Pixels outside the picture are left to KeepOutsidePixels.
// Scaled: the offsets follow the preview's scale.
template <bool Scaled>
void FillPatchAt(const StrokeRun& run, StrokePlan& plan)
{
    const bool wide = simd::Has(simd::Level::Avx2);
    // The wide rows index the source with 32-bit offsets.
    const bool rowsWide = wide && int64_t(run.w) * int64_t(run.h) < (int64_t(1) << 31);
    const int w = run.w, h = run.h;
    const int BW = plan.brush->w, BH = plan.brush->h;
    const int x0 = plan.x0, y0 = plan.y0, bias = plan.bias;
    const int centreX = std::clamp(plan.cx, 0, w - 1), centreY = std::clamp(plan.cy, 0, h - 1);
    const int nearCentre = run.P3 / 5 + 80;
    // Random(150) + bias < nearCentre and Random(100) < P3 as bounds on the draw.
    const uint64_t centreBelow = CentreLimit(nearCentre - bias);
    const uint64_t wideBelow = ScaleLimit(std::clamp(run.P3, 0, 100), 100);
    plan.patch.resize(size_t(BW) * size_t(BH));
    const uint32_t* draw = plan.draws.data();
    const int pxLo = std::max(0, -x0), pxHi = std::min(BW, w - x0);
    for (int py = std::max(0, -y0); py < std::min(BH, h - y0); ++py) {
        const int y = y0 + py;
        uint32_t* patch = plan.patch.data() + size_t(py) * size_t(BW);
        // Samples come from a few rows around this one: ask for the rows ahead.
        const uint32_t* ahead = run.src.row(std::min(h - 1, y + 4));
        for (int px = pxLo; px < pxHi; px += 16)
            __builtin_prefetch(ahead + x0 + px);
        int px = pxLo;
        if (rowsWide) {
            px = FillPatchRowWide<Scaled>(
                run, PatchRow{draw, patch, pxLo, pxHi, py, x0, y, centreX, centreY, centreBelow, wideBelow});
            draw += px - pxLo;
        }
        for (; px < pxHi; ++px) {
            const int x = x0 + px;
            // The draws of the rule below, from the pixel's first one, with
            // conditional moves for its coin tosses: j = -Random(20) when
            // Random(px + py + 1) mod 3 = 0, else 25; the centre when
            // Random(150) + bias < nearCentre; else an offset of Random(7) - 3
            // per axis when Random(100) < P3, else Random(3) - 1.
            const uint32_t s1 = *draw++;
            const uint32_t s2 = RunRandom::Next(s1);
            const bool dark = DivisibleBy3(RunRandom::Scale(s1, px + py + 1));
            const int j = int(SelectIf(dark, uint32_t(-RunRandom::Scale(s2, 20)), 25u));
            const uint32_t s3 = SelectIf(dark, kStep2.Apply(s1), s2);
            const uint32_t s4 = RunRandom::Next(s3);
            const uint32_t s5 = RunRandom::Next(s4);
            const uint32_t s6 = RunRandom::Next(s5);
            const uint32_t span = SelectBelow(s4, wideBelow, 7u, 3u);
            int dx = RunRandom::Scale(s5, int32_t(span)) - int(span / 2);
            int dy = RunRandom::Scale(s6, int32_t(span)) - int(span / 2);
            if constexpr (Scaled) {
                dx = run.jitter[dx + 3];
                dy = run.jitter[dy + 3];
            }
            const int sx = int(SelectBelow(s3, centreBelow, uint32_t(centreX), uint32_t(x + dx)));
            const int sy = int(SelectBelow(s3, centreBelow, uint32_t(centreY), uint32_t(y + dy)));
            const uint32_t s = run.src.row(std::clamp(sy, 0, h - 1))[std::clamp(sx, 0, w - 1)];
            patch[px] = MakeColor(255, ClampToByte(Channel(s, 16) + j), ClampToByte(Channel(s, 8) + j),
                                  ClampToByte(Channel(s, 0) + j));
        }
    }
}

void FillPatch(const StrokeRun& run, StrokePlan& plan)
{
    if (run.scaled())
        FillPatchAt<true>(run, plan);
    else
        FillPatchAt<false>(run, plan);
}

// Pixels of a patch outside the picture keep what the strokes planned before
// it left there; run.patch holds that history. A patch wholly inside the
// picture replaces all of it, so only the last such patch is copied, when a
// clipped patch or the end of the batch needs it.
void KeepOutsidePixels(StrokeRun& run, std::vector<StrokePlan>& plans, int count)
{
    const StrokePlan* pending = nullptr;
    auto settle = [&] {
        if (!pending)
            return;
        const int BW = pending->brush->w, BH = pending->brush->h;
        for (int py = 0; py < BH; ++py)
            std::copy_n(pending->patch.data() + size_t(py) * size_t(BW), BW,
                        run.patch.data() + size_t(py) * size_t(run.patchStride));
        pending = nullptr;
    };
    for (int i = 0; i < count; ++i) {
        StrokePlan& plan = plans[size_t(i)];
        if (!plan.clipped) {
            pending = &plan;
            continue;
        }
        settle();
        const int BW = plan.brush->w, BH = plan.brush->h;
        for (int py = 0; py < BH; ++py) {
            const bool rowInside = plan.y0 + py >= 0 && plan.y0 + py < run.h;
            uint32_t* mine = plan.patch.data() + size_t(py) * size_t(BW);
            uint32_t* kept = run.patch.data() + size_t(py) * size_t(run.patchStride);
            for (int px = 0; px < BW; ++px) {
                if (rowInside && plan.x0 + px >= 0 && plan.x0 + px < run.w)
                    kept[px] = mine[px];
                else
                    mine[px] = kept[px];
            }
        }
    }
    settle();
}

void LayRowNarrow(uint32_t* dst, const uint32_t* patch, const uint8_t* m, int n, uint32_t alpha);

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
[[gnu::target("avx2")]] void LayRowWide(uint32_t* dst, const uint32_t* patch, const uint8_t* m, int n, uint32_t alpha)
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
void LayRow(uint32_t* dst, const uint32_t* patch, const uint8_t* m, int n, uint32_t alpha)
{
    const bool wide = simd::Has(simd::Level::Avx2);
    if (wide)
        LayRowWide(dst, patch, m, n, alpha);
    else
        LayRowNarrow(dst, patch, m, n, alpha);
}

void LayRowNarrow(uint32_t* dst, const uint32_t* patch, const uint8_t* m, int n, uint32_t alpha)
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
        const __m128i stamped = _mm_andnot_si128(_mm_cmpeq_epi32(simd::Sse2::U8To32(_mm_cvtsi32_si128(int(m4))), zero), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_packus_epi16(lo, hi), stamped));
    }
    for (; i < n; ++i)
        if (m[i] != 0)
            dst[i] = Lay(dst[i], patch[i], m[i], alpha);
}

// Adds to sumA and sumB the distances to q[i] of a[i] and of b[i] over the
// pixels with cover[i] set, four at a time.
inline void CoveredDistances(const uint32_t* a, const uint32_t* b, const uint32_t* q, const uint8_t* cover, int n,
                             int64_t& sumA, int64_t& sumB)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    __m128i accA = zero, accB = zero;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t c4;
        std::memcpy(&c4, cover + i, 4);
        if (c4 == 0)
            continue;
        const __m128i lanes =
            _mm_andnot_si128(_mm_cmpeq_epi32(simd::Sse2::U8To32(_mm_cvtsi32_si128(int(c4))), zero), rgb);
        const __m128i Q = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i)), lanes);
        const __m128i A = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)), lanes);
        const __m128i B = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)), lanes);
        accA = _mm_add_epi64(accA, _mm_sad_epu8(A, Q));
        accB = _mm_add_epi64(accB, _mm_sad_epu8(B, Q));
    }
    sumA += _mm_cvtsi128_si64(accA) + simd::Sse2::Extract64<1>(accA);
    sumB += _mm_cvtsi128_si64(accB) + simd::Sse2::Extract64<1>(accB);
    for (; i < n; ++i)
        if (cover[i]) {
            sumA += ColourDistance(a[i], q[i]);
            sumB += ColourDistance(b[i], q[i]);
        }
}

// Lays a planned stroke; in trial mode keeps it only when it brings the
// pixels it covered closer to the source, and lets the tiles learn either way.
void ApplyStroke(StrokeRun& run, const StrokePlan& plan, StrokeScratch& scratch)
{
    const BrushMaskData& brush = *plan.brush;
    const int BW = brush.w, BH = brush.h;
    int left = run.w, top = run.h, right = 0, bottom = 0; // covered box, [left, right) x [top, bottom)
    for (const SkIPoint& s : plan.stamps) {
        left = std::min(left, std::max(0, s.fX));
        top = std::min(top, std::max(0, s.fY));
        right = std::max(right, std::min(run.w, s.fX + BW));
        bottom = std::max(bottom, std::min(run.h, s.fY + BH));
    }
    if (left >= right || top >= bottom)
        return;
    const int bw = right - left, bh = bottom - top;
    const bool trial = run.trial;
    if (trial) {
        scratch.before.resize(size_t(bw) * size_t(bh));
        scratch.cover.assign(size_t(bw) * size_t(bh), 0);
        for (int y = top; y < bottom; ++y)
            std::copy_n(run.destMap.row(y) + left, bw, scratch.before.data() + size_t(y - top) * size_t(bw));
    }
    scratch.maskRow.resize(size_t(BW));
    for (const SkIPoint& s : plan.stamps) {
        const int px0 = std::max(0, -s.fX), px1 = std::min(BW, run.w - s.fX);
        const int py0 = std::max(0, -s.fY), py1 = std::min(BH, run.h - s.fY);
        if (px0 >= px1)
            continue;
        for (int py = py0; py < py1; ++py) {
            const int y = s.fY + py;
            const uint8_t* m = brush.alpha.data() + size_t(py) * size_t(BW);
            if (run.hasAlpha) {
                // Pixels the source leaves fully transparent take no paint.
                const uint32_t* srcRow = run.src.row(y) + s.fX;
                for (int px = px0; px < px1; ++px)
                    scratch.maskRow[size_t(px)] = (srcRow[px] >> 24) == 0 ? 0 : m[px];
                m = scratch.maskRow.data();
            }
            LayRow(run.destMap.row(y) + s.fX + px0, plan.patch.data() + size_t(py) * size_t(BW) + px0, m + px0,
                   px1 - px0, plan.opacity);
            if (trial) {
                uint8_t* cover = scratch.cover.data() + size_t(y - top) * size_t(bw) + size_t(s.fX + px0 - left);
                for (int px = px0; px < px1; ++px)
                    cover[px - px0] |= m[px];
            }
        }
    }
    if (!trial)
        return;

    // The covered pixels' distances to the source before and after, per tile.
    const int T = run.tile;
    const int tx0 = left / T, tx1 = (right - 1) / T, ty0 = top / T, ty1 = (bottom - 1) / T;
    const int tilesAcross = tx1 - tx0 + 1;
    const size_t boxTiles = size_t(tilesAcross) * size_t(ty1 - ty0 + 1);
    scratch.tileOld.assign(boxTiles, 0);
    scratch.tileNow.assign(boxTiles, 0);
    for (int y = top; y < bottom; ++y) {
        const size_t rowTile = size_t(y / T - ty0) * size_t(tilesAcross);
        const size_t at = size_t(y - top) * size_t(bw);
        for (int tx = tx0; tx <= tx1; ++tx) {
            const int a = std::max(left, tx * T), b = std::min(right, tx * T + T);
            CoveredDistances(scratch.before.data() + at + size_t(a - left), run.destMap.row(y) + a, run.src.row(y) + a,
                             scratch.cover.data() + at + size_t(a - left), b - a,
                             scratch.tileOld[rowTile + size_t(tx - tx0)], scratch.tileNow[rowTile + size_t(tx - tx0)]);
        }
    }
    int64_t errOld = 0, errNew = 0;
    for (size_t i = 0; i < boxTiles; ++i) {
        errOld += 32 * scratch.tileOld[i];
        errNew += 32 * scratch.tileNow[i];
    }
    if (errOld == 0 && errNew == 0) {
        bool any = false;
        for (uint8_t c : scratch.cover)
            any |= c != 0;
        if (!any)
            return; // nothing was stamped
    }
    const bool centreInside = run.inside(plan.cx, plan.cy);
    if (double(errNew) * double(run.p.acceptFactor) >= double(errOld)) {
        for (int y = top; y < bottom; ++y)
            std::copy_n(scratch.before.data() + size_t(y - top) * size_t(bw), bw, run.destMap.row(y) + left);
        if (centreInside)
            ++run.tiles.rejected[size_t(run.tileOf(plan.cx, plan.cy))];
        return;
    }
    // A tile's error moves pixel by pixel and stops at zero. It cannot reach
    // zero while it is at least the covered pixels' old distances, as each
    // pixel takes off at most its own: then the sum is the same.
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) {
            const size_t i = size_t(ty - ty0) * size_t(tilesAcross) + size_t(tx - tx0);
            int64_t& e = run.tiles.error[size_t(ty) * size_t(run.tiles.tilesX) + size_t(tx)];
            if (e >= scratch.tileOld[i]) {
                e += scratch.tileNow[i] - scratch.tileOld[i];
                continue;
            }
            const int a = std::max(left, tx * T), b = std::min(right, tx * T + T);
            for (int y = std::max(top, ty * T); y < std::min(bottom, ty * T + T); ++y) {
                const size_t at = size_t(y - top) * size_t(bw);
                const uint32_t* now = run.destMap.row(y);
                const uint32_t* q = run.src.row(y);
                for (int x = a; x < b; ++x)
                    if (scratch.cover[at + size_t(x - left)])
                        e = std::max<int64_t>(0, e + ColourDistance(now[x], q[x]) -
                                                     ColourDistance(scratch.before[at + size_t(x - left)], q[x]));
            }
        }
    if (centreInside)
        run.tiles.rejected[size_t(run.tileOf(plan.cx, plan.cy))] = 0;
}

// The tiles a planned stroke may read or change: those under its box.
struct TileBox {
    int tx0 = 0, ty0 = 0, tx1 = -1, ty1 = -1; // inclusive
};
TileBox TilesOf(const StrokeRun& run, const StrokePlan& plan)
{
    const int BW = plan.brush->w, BH = plan.brush->h;
    int left = run.w, top = run.h, right = 0, bottom = 0;
    for (const SkIPoint& s : plan.stamps) {
        left = std::min(left, std::max(0, s.fX));
        top = std::min(top, std::max(0, s.fY));
        right = std::max(right, std::min(run.w, s.fX + BW));
        bottom = std::max(bottom, std::min(run.h, s.fY + BH));
    }
    if (left >= right || top >= bottom)
        return {};
    const int T = run.tile;
    return {left / T, top / T, (right - 1) / T, (bottom - 1) / T};
}

// Below this many stamped pixels a batch's strokes or patches take less time
// on one thread than handing them to the pool's (which a small preview's
// strokes never pay back).
constexpr int64_t kPoolWork = 48 * 1024;
int64_t StrokeWork(const StrokePlan& plan)
{
    return int64_t(plan.stamps.size()) * int64_t(plan.brush->w) * int64_t(plan.brush->h);
}

// Lays a batch of planned strokes. A stroke reads and changes only the canvas
// under its box and the tiles there, so strokes whose tiles do not meet
// commute: a stroke waits for the strokes before it that touched any of its
// tiles, and starts on the pool as soon as the last of them is done. Every
// tile sees its strokes in plan order, so the canvas and the tiles end as if
// laid one after the other.
void ApplyBatch(StrokeRun& run, std::vector<StrokePlan>& plans, int count)
{
    int64_t work = 0;
    for (int i = 0; i < count && work < kPoolWork; ++i)
        work += StrokeWork(plans[size_t(i)]);
    if (count <= 1 || work < kPoolWork) {
        StrokeScratch& scratch = run.scratch.local();
        for (int i = 0; i < count; ++i)
            ApplyStroke(run, plans[size_t(i)], scratch);
        return;
    }
    const size_t n = size_t(count);
    if (run.waitingSize < n) {
        run.waiting.reset(new std::atomic<int>[n]);
        run.waitingSize = n;
    }
    std::atomic<int>* waiting = run.waiting.get();
    std::vector<int>& tileLast = run.tileLast;
    std::vector<int>& seenBy = run.seenBy;
    std::vector<std::pair<int, int>>& after = run.after;
    seenBy.assign(n, -1);
    after.clear();
    run.ready.clear();
    std::vector<TileBox> boxes(n);
    const size_t across = size_t(run.tiles.tilesX);
    for (int i = 0; i < count; ++i) {
        const TileBox b = TilesOf(run, plans[size_t(i)]);
        boxes[size_t(i)] = b;
        int earlier = 0;
        for (int ty = b.ty0; ty <= b.ty1; ++ty)
            for (int tx = b.tx0; tx <= b.tx1; ++tx) {
                int& last = tileLast[size_t(ty) * across + size_t(tx)];
                if (last >= 0 && seenBy[size_t(last)] != i) {
                    seenBy[size_t(last)] = i;
                    after.emplace_back(last, i);
                    ++earlier;
                }
                last = i;
            }
        waiting[size_t(i)].store(earlier, std::memory_order_relaxed);
        if (earlier == 0)
            run.ready.push_back(i);
    }
    for (const TileBox& b : boxes)
        for (int ty = b.ty0; ty <= b.ty1; ++ty)
            std::fill_n(tileLast.begin() + ptrdiff_t(size_t(ty) * across + size_t(b.tx0)), b.tx1 - b.tx0 + 1, -1);
    // Per stroke the strokes waiting for it, in plan order.
    std::vector<int>& nextStart = run.nextStart;
    std::vector<int>& next = run.next;
    nextStart.assign(n + 1, 0);
    for (const auto& e : after)
        ++nextStart[size_t(e.first) + 1];
    for (size_t i = 0; i < n; ++i)
        nextStart[i + 1] += nextStart[i];
    next.resize(after.size());
    {
        std::vector<int> fill(nextStart.begin(), nextStart.end() - 1);
        for (const auto& e : after)
            next[size_t(fill[size_t(e.first)]++)] = e.second;
    }

    // Lays a stroke, then whichever stroke it was the last one to wait for; a
    // second such stroke goes to the pool.
    tbb::task_group group;
    struct Runner {
        StrokeRun* run;
        std::vector<StrokePlan>* plans;
        const int* nextStart;
        const int* next;
        std::atomic<int>* waiting;
        tbb::task_group* group;
        bool preview;
        int generation, runId;
        void operator()(int i) const
        {
            PreviewScope scope(preview, generation, runId);
            StrokeScratch& scratch = run->scratch.local();
            while (i >= 0) {
                ApplyStroke(*run, (*plans)[size_t(i)], scratch);
                int follow = -1;
                for (int e = nextStart[i]; e < nextStart[i + 1]; ++e) {
                    const int j = next[e];
                    if (waiting[j].fetch_sub(1, std::memory_order_acq_rel) != 1)
                        continue;
                    if (follow < 0) {
                        follow = j;
                    } else {
                        const Runner self = *this;
                        group->run([self, j] { self(j); });
                    }
                }
                i = follow;
            }
        }
    };
    const Runner runner{&run,   &plans,          nextStart.data(),        next.data(), waiting,
                        &group, ThreadIsPreview, ThreadPreviewGeneration, ThreadRunId};
    SharedPool().execute([&] {
        for (int i : run.ready)
            group.run([runner, i] { runner(i); });
        group.wait();
    });
}

// The attempts of round t. Drawing them (the generator's long sequence)
// touches nothing that painting them does (the patches, the canvas, the
// tiles), so while one batch is painted the next is drawn; the result is the
// same as one attempt after the other. A round's first batch is drawn alone
// and its last painted alone, as the next round's tile weights need the
// canvas: batches start small, grow, and shrink again towards the end.
void PaintRound(StrokeRun& run, int t, int64_t attempts)
{
    if (attempts <= 0)
        return;
    constexpr int64_t kSmallest = 16, kLargest = 512;
    std::vector<int64_t>& ends = run.batchEnds;
    ends.clear();
    for (int64_t at = 0, grow = kSmallest; at < attempts; grow = std::min(kLargest, 2 * grow)) {
        const int64_t left = attempts - at;
        at += std::min({grow, std::max(kSmallest, left / 2), left});
        ends.push_back(at);
    }
    std::vector<StrokePlan>* plans = run.plans;
    int counts[2] = {0, 0};
    auto draw = [&](int64_t from, int64_t to, int slot) {
        int& count = counts[slot];
        count = 0;
        for (int64_t s = from; s < to; ++s) {
            if (s % 25 == 0)
                CheckCancellation();
            if (plans[slot].size() <= size_t(count))
                plans[slot].emplace_back();
            if (PlanAttempt(run, t, plans[slot][size_t(count)]))
                ++count;
        }
    };
    const int64_t brushArea = int64_t(run.brush->w) * int64_t(run.brush->h);
    auto paint = [&](int slot) {
        auto fill = [&](int lo, int hi) {
            for (int i = lo; i < hi; ++i)
                FillPatch(run, plans[slot][size_t(i)]);
        };
        if (counts[slot] * brushArea < kPoolWork)
            fill(0, counts[slot]);
        else
            ParallelForRange(0, counts[slot], fill);
        KeepOutsidePixels(run, plans[slot], counts[slot]);
        ApplyBatch(run, plans[slot], counts[slot]);
    };
    const bool preview = ThreadIsPreview;
    const int generation = ThreadPreviewGeneration;
    const int runId = ThreadRunId;
    draw(0, ends[0], 0);
    int slot = 0;
    for (size_t b = 1; b < ends.size(); ++b, slot ^= 1) {
        // A batch whose patches alone hold too little work is drawn after the
        // last one is laid, on this thread.
        if ((ends[b] - ends[b - 1]) * brushArea < kPoolWork) {
            paint(slot);
            draw(ends[b - 1], ends[b], slot ^ 1);
            continue;
        }
        SharedPool().execute([&] {
            tbb::parallel_invoke(
                [&] {
                    PreviewScope scope(preview, generation, runId);
                    draw(ends[b - 1], ends[b], slot ^ 1);
                },
                [&] {
                    PreviewScope scope(preview, generation, runId);
                    paint(slot);
                });
        });
    }
    paint(slot);
}

void PaintStrokes(StrokeRun& run)
{
    CheckCancellation();
    ComputeTileErrors(run);
    run.tiles.BuildWeights();
    int maxW = 0, maxH = 0;
    for (const BrushMaskData& b : run.brushes) {
        maxW = std::max(maxW, b.w);
        maxH = std::max(maxH, b.h);
    }
    run.patchStride = maxW;
    run.patch.assign(size_t(maxW) * size_t(maxH), 0u);
    int multiplier = 1;
    for (int t = 0; t <= 500; ++t) {
        if (t == 50)
            run.brush = &run.brushes[1];
        if (t == 400) {
            run.brush = &run.brushes[2];
            multiplier = 12;
        }
        if (run.doClear && t == 15)
            run.trial = true;
        if (t == 5 || t == 10 || t == 15 || t == 50 || t == 200 || t == 400)
            ComputeTileErrors(run);
        run.tiles.BuildWeights();
        CheckCancellation();
        if (t % 5 == 0) {
            ReportEffectProgress(run.dest, run.preview, Round(t * 80.0 / 500.0) + 20);
            if (!run.preview && t % 10 == 0)
                QueueDisplay(run.dest);
        }
        // Attempts 0..n of the round.
        PaintRound(run, t, OllivanderAttempts(run.unscaled(run.w), run.unscaled(run.h), run.p.strokeFactor, multiplier) + 1);
    }
}

} // namespace

void Ollivander(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    if (!Source || !Dest)
        return;
    CheckCancellation();
    StrokeRun run;
    SkPixmap source;
    if (!Source->peekPixels(source) || !source.valid())
        return;
    run.w = source.width;
    run.h = source.height;
    if (run.w <= 9 || run.h <= 9)
        return;
    // The strokes sample the source all over the picture: a copy on large
    // pages saves an address translation miss on nearly every patch row.
    run.srcPixels = LargeBuffer<uint32_t>(size_t(run.w) * size_t(run.h));
    run.src = SkPixmap{reinterpret_cast<uint8_t*>(run.srcPixels.data()), run.w, run.h, size_t(run.w) * 4};
    run.hasAlpha = ImageHasTranslucentPixel(Source);
    // Translucent sources are painted in straight colour (alpha kept).
    ParallelForRange(0, run.h, [&](int lo, int hi) {
        for (int y = lo; y < hi; ++y) {
            if (run.hasAlpha)
                std::transform(source.row(y), source.row(y) + run.w, run.src.row(y), UnpremultiplyPixel);
            else
                std::copy_n(source.row(y), run.w, run.src.row(y));
        }
    }, 32);
    CheckCancellation();

    run.preview = Preview;
    run.dest = Dest;
    if (Preview) {
        Dest->getCanvas()->clear(kColorTransparent);
        run.doClear = true;
    } else {
        const CanvasStart start = StartEffectCanvas(
            Dest, CanvasStartOptions{ClearRule::InputTest, run.hasAlpha, kColorWhite, KeepMode::DrawBase});
        run.doClear = start.DoClear;
    }
    if (!Dest->peekPixels(run.destMap) || run.destMap.width < run.w || run.destMap.height < run.h)
        return;
    // A kept translucent canvas is painted on in straight colour too.
    if (run.hasAlpha && !run.doClear)
        ParallelForRange(0, run.h, [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                uint32_t* d = run.destMap.row(y);
                for (int x = 0; x < run.w; ++x)
                    d[x] = 0xFF000000u | UnpremultiplyPixel(d[x]);
            }
        }, 16);

    CheckCancellation();
    run.trial = !run.doClear;
    run.p = Brushstrokes2ValuesFor(P1, P2, P3, P4, P5);
    run.P3 = P3;
    run.P5 = P5;
    if (Preview && ThreadPreviewScale < 1.0) {
        run.scale = ThreadPreviewScale;
        run.turn = 1.0 / run.scale;
        run.tile = PreviewScaledLength(32, 4);
        run.block = PreviewScaledLength(40, 4);
        for (int i = 0; i < 7; ++i)
            run.jitter[i] = Round((i - 3) * run.scale);
    }
    run.tiles.tilesX = (run.w + run.tile - 1) / run.tile;
    run.tiles.tilesY = (run.h + run.tile - 1) / run.tile;
    const size_t tileCount = size_t(run.tiles.tilesX) * size_t(run.tiles.tilesY);
    run.tiles.error.assign(tileCount, 0);
    run.tiles.rejected.assign(tileCount, 0);
    run.tiles.running.assign(tileCount, 0);
    run.tileLast.assign(tileCount, -1);

    // The run draws from its own copy of the generator and hands the seed back.
    run.random.seed = RandSeed();
    struct SeedBack {
        RunRandom& r;
        ~SeedBack() { SetRandSeed(r.seed); }
    } seedBack{run.random};

    CheckCancellation();
    BuildEdgeField(run);

    CheckCancellation();
    LoadOllivanderBrushes(run.brushes);
    if (run.scaled())
        for (BrushMaskData& brush : run.brushes)
            brush = ScaleBrushMask(brush, run.scale);
    run.brush = &run.brushes[0];
    CheckCancellation();

    if (run.doClear) {
        Underpaint(run);
        if (!Dest->peekPixels(run.destMap))
            return;
    }
    PaintStrokes(run);

    CheckCancellation();
    // The sharpening works on single pixels, which a scaled-down preview
    // shows at the zoom's fraction of their strength.
    SharpenSurface(nullptr, Dest, Round((run.doClear ? 40 : 10) * run.scale));
    if (run.p.saturate)
        VibrancePopInPlace(Dest, 0, run.p.saturation, 0, 0, 100, false);
    if (run.hasAlpha) {
        if (!Dest->peekPixels(run.destMap))
            return;
        GiveSourceAlpha(run.src, run.destMap);
    }
    ReportEffectFinished(Dest, Preview);
}

PV_REGISTER_EFFECT(305, Ollivander);

} // namespace pv
