// Watercolor paints the picture as many flat, overlapping colour patches. Each
// patch grows from a sampled centre along equally spaced rays until the colour
// under a ray departs from the centre's; the star-shaped outline is smoothed
// and filled with the centre colour. Patches start large and shrink to a pixel
// by the end of the run. The painting is then softened by colour similarity,
// its colours lifted, the source's edges drawn in as soft dark strokes, and it
// is sharpened.
//
// On an erased canvas every patch is painted. A run that starts from an earlier
// result keeps a patch only when it brings the covered pixels clearly closer to
// the source. Either way the patches go into the run's own copy of the canvas,
// held in huge pages: patch edges step from row to row all over the picture.
// The rays read a copy of the source laid out in 4 x 4 blocks, one cache line
// each, so a ray in any direction stays on a line for several steps.
//
// A preview of a region larger than the box is painted scaled down, but never
// below half size: further down the late patches, a few pixels wide in the
// full render, would become single-pixel specks and the outlines would step.

#include "effects/painting/watercolor/Watercolor.h"

#include "effects/painting/watercolor/EdgeStrokeOverlay.h"
#include "engine/SharpenSurface.h"
#include "engine/SimilaritySmoothSurface.h"
#include "engine/DebugLog.h"
#include "engine/VibrancePop.h"
#include "engine/Workers.h"
#include "platform/graphics/PolygonFill.h"
#include "platform/system/LargeBuffer.h"
#include "platform/system/Numbers.h"
#include "platform/system/Simd.h"
#include "platform/system/Threads.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace pv {

// ------------------------------------------------------------------ derived values

WatercolorValues WatercolorValuesFor(int P1, int P2, int P3, int P4, int W, int H, bool Preview, bool Sanity,
                                     double previewScale, int pictureW, int pictureH)
{
    WatercolorValues p;
    const int64_t area = int64_t(std::max(W, 0)) * int64_t(std::max(H, 0));
    // A preview paints its region with the region's share of the full
    // render's patches, at the full render's sizes: the picture's count and
    // sizes grow with the picture, so a region of a large picture painted
    // with a count of its own came out finer and busier than the Apply.
    const double shown = previewScale < 1 ? double(area) / (previewScale * previewScale) : double(area);
    if (!Preview || pictureW <= 0 || pictureH <= 0 || double(pictureW) * double(pictureH) < shown) {
        pictureW = previewScale < 1 ? Round(W / previewScale) : W;
        pictureH = previewScale < 1 ? Round(H / previewScale) : H;
    }
    const double picture = double(pictureW) * double(pictureH);
    const double share = Preview && picture > 0 ? shown / picture : 1.0;

    // More spokes than the picture has border pixels add nothing but time.
    p.spokes = int(std::min<int64_t>(std::max(3, P2 / 2), std::max<int64_t>(50, int64_t(W) + H)));
    p.complexity = static_cast<float>(std::min(1.0, std::max(0.0, P2 / 100.0)));
    p.baseThreshold = Round(140.0 - 80.0 * double(p.complexity));
    p.sigma = 0.8f - 0.5f * p.complexity;
    p.kernelSum = 0;
    for (int j = -3; j <= 3; ++j) {
        const float t = float(j) / p.sigma;
        p.kernel[size_t(j) + 3] = std::exp(-0.5f * t * t);
        p.kernelSum += p.kernel[size_t(j) + 3];
    }
    p.threshold = Sanity ? std::max(15, p.baseThreshold / 2) : p.baseThreshold;

    p.scale = (pictureW > 2048 && pictureH > 2048) ? std::min(5.0, picture / 4194304.0) : 1.0;
    const double n = std::nearbyint(500.0 * (double(P1) + 1.0) * p.scale * share);
    // A negative count (P1 <= -2 from a script or the command line) paints no patch.
    p.shapeCount = int64_t(std::clamp(n, 0.0, double(std::numeric_limits<int32_t>::max())));
    p.brushSize = static_cast<float>((0.02f * float(P3) * float(P3) + 0.2f * float(P3)) * p.scale);
    if (previewScale < 1) {
        // Rays step over scaled pixels: their length budget and the fixed
        // cost of a colour jump shrink with them, the per-step costs stay.
        p.brushSize *= static_cast<float>(previewScale);
        p.jumpDivisor = static_cast<float>(8.0 / previewScale);
    }
    p.opacity = static_cast<float>(Clamp(P4, 0, 100) / 100.0);
    p.plannedPaths = 0;
    for (int64_t i = 1; i <= p.shapeCount; ++i)
        p.plannedPaths += CentralSpokeExtraAttempts(i, p.shapeCount) + 1;
    return p;
}

// The smoothing's own sizes: at most five pixels around, on a copy half the
// picture's size when the picture is large enough for it.
constexpr int kSmoothRadius = 5;
constexpr int kSmoothDownsample = 2;

SkIRect WatercolorSmoothedArea(const SkIRect& crop, int pictureW, int pictureH)
{
    const SkIRect own = SkIRect::MakeWH(crop.width(), crop.height());
    const int f = SimilaritySmoothFactor(pictureW, pictureH, kSmoothRadius, kSmoothDownsample, false);
    if (f <= 1 || crop.isEmpty() || crop.left < 0 || crop.top < 0)
        return own;
    // A picture of odd size has cells a little wider than f, which cells of
    // f from its corner follow to within a pixel.
    auto before = [f](int at) { return at % f; };
    auto after = [f](int at) { return (f - at % f) % f; };
    return SkIRect::MakeLTRB(-before(crop.left), -before(crop.top), own.right + after(crop.right),
                             own.bottom + after(crop.bottom));
}

int CentralSpokeExtraAttempts(int64_t i, int64_t N)
{
    if (N <= 0)
        return 0;
    // NOLINTNEXTLINE(bugprone-integer-division): the middle try, rounded down, on purpose
    return std::max(0, Round(double((i - N / 2) * 8) / double(N)));
}

int64_t CentralSpokeBudgetBase(int64_t i, int64_t N, float brushSize)
{
    if (N <= 0)
        return 1;
    const double v = double(brushSize + 0.5f) * 8.0 * double(N - i) / double(N);
    // Budgets beyond the generator's range reach past any picture anyway.
    return int64_t(std::clamp(std::nearbyint(v), -2147483647.0, 2147483646.0)) + 1;
}

namespace {

// The distance itself, inlined into the ray walk (its innermost step).
[[gnu::always_inline]] inline int Redmean(uint32_t A, uint32_t B)
{
    constexpr uint32_t kAlphaThreshold = 10;
    const uint32_t aa = A >> 24, ba = B >> 24;
    if (aa < kAlphaThreshold || ba < kAlphaThreshold)
        return (aa < kAlphaThreshold && ba < kAlphaThreshold) ? 0 : 255;
    const int ar = int((A >> 16) & 0xFF), br = int((B >> 16) & 0xFF);
    const int m = (ar + br) >> 1;
    const int dR = ar - br;
    const int dG = int((A >> 8) & 0xFF) - int((B >> 8) & 0xFF);
    const int dB = int(A & 0xFF) - int(B & 0xFF);
    const int s = (((m + 512) * dR * dR) >> 8) + 4 * dG * dG + (((767 - m) * dB * dB) >> 8);
    const int root = Round(std::sqrt(double(s)));
    if (aa == ba)
        return root;
    const float q = float(std::abs(int(aa) - int(ba))) / 255.0f;
    return Round(double(root) * (double(q) * 0.5 + 1.0));
}

} // namespace

int RedmeanAlphaDistance(uint32_t A, uint32_t B) { return Redmean(A, B); }

// ------------------------------------------------------------------ the run

namespace {

// Rays with at least this budget are walked in parallel.
constexpr int64_t kParallelWalkBudget = 160;

const char* BoolText(bool b) { return b ? "True" : "False"; }

struct SpokeRun {
    // Inputs.
    SkPixmap src;                 // the source picture itself, row-major
    LargeBuffer<uint32_t> blocks; // the same pixels in 4 x 4 blocks
    int blocksPerRow = 0;
    int w = 0, h = 0;
    bool preview = false;
    TRunPhases phases{false, {}};
    int generation = 0;
    ISkSurface dest;
    SkPixmap destMap;
    bool doClear = true;
    bool sanity = false;
    bool hasTransparency = false;
    uint32_t backgroundColor = kColorWhite;
    WatercolorValues p;
    SkIRect smoothArea = {}; // where the painting is softened, in its own pixels

    // Tables and scratch, made once per run.
    std::vector<float> cosT, sinT;
    std::vector<int> radii;
    std::vector<int64_t> budgets;
    std::vector<float> smoothed;
    std::vector<float> outline;
    LargeBuffer<uint32_t> canvas; // w x h: Dest's pixels, or the base picture's in sanity mode
    SkPixmap canvasMap;
    std::vector<uint32_t> strokeBox; // one patch alone, over its bounding box
    PolygonFiller filler;

    // Progress.
    int64_t i = 0;
    int64_t attempts = 0;
    uint32_t startTick = 0, phaseTick = 0, lastDisplay = 0;

    uint32_t* canvasRow(int y) { return canvasMap.row(y); }
    bool paintsInDest() const { return canvasMap.base == destMap.base; }
    const uint32_t* srcRow(int y) const { return src.row(y); }
    size_t blockIndex(int x, int y) const
    {
        return (size_t(y >> 2) * size_t(blocksPerRow) + size_t(x >> 2)) * 16 + size_t((y & 3) << 2) + size_t(x & 3);
    }
    uint32_t srcAt(int x, int y) const { return blocks[blockIndex(x, y)]; }
    uint32_t elapsed() const { return GetTickMs() - startTick; }

    void abortIfCancelled()
    {
        if (!IsEffectCancelled())
            return;
        TEngineHost* host = EngineHost();
        DebugLogFmt("CS.Cancel: preview=%s generation=%d currentGeneration=%d paths=%d/%d elapsed=%dms",
                    BoolText(preview), generation, host ? host->FPreviewGeneration.load() : 0, attempts, p.plannedPaths,
                    elapsed());
        phases.BarNow(101);
        throw EAbort();
    }
};

void CopyRows(const SkPixmap& from, const SkPixmap& to)
{
    const int w = std::min(from.width, to.width), h = std::min(from.height, to.height);
    for (int y = 0; y < h; ++y)
        std::copy_n(from.row(y), w, to.row(y));
}

// Fills `to`, the picture `from` grown to `area` (in from's pixels), with
// from's pixels and, beyond them, its nearest edge pixels.
void CopyGrown(const SkPixmap& from, const SkIRect& area, const SkPixmap& to)
{
    for (int y = 0; y < to.height; ++y) {
        const uint32_t* row = from.row(Clamp(y + area.top, 0, from.height - 1));
        uint32_t* out = to.row(y);
        for (int x = 0; x < to.width; ++x)
            out[x] = row[Clamp(x + area.left, 0, from.width - 1)];
    }
}

// The canvas start: previews always start from white and paint straight into
// the result (a small picture, shown as it grows); a full render either
// clears to its background colour or, without erasing, copies the base
// picture into its own work buffer and paints there.
void StartCanvas(SpokeRun& run)
{
    if (run.preview) {
        run.dest->getCanvas()->clear(kColorWhite);
        run.doClear = true;
        run.sanity = false;
        run.canvasMap = SkPixmap{run.destMap.base, run.w, run.h, run.destMap.rowBytes};
        return;
    }
    run.canvas = LargeBuffer<uint32_t>(size_t(run.w) * size_t(run.h));
    run.canvasMap = SkPixmap{reinterpret_cast<uint8_t*>(run.canvas.data()), run.w, run.h, size_t(run.w) * 4};
    {
        CanvasStartOptions options;
        options.rule = ClearRule::OwnColour;
        options.ownColour = run.backgroundColor;
        options.keep = KeepMode::CopyBase;
        const CanvasStart start = StartEffectCanvas(run.dest, options);
        run.doClear = start.DoClear;
        if (!run.doClear && start.BaseImage)
            start.BaseImage->readPixels(run.canvas.data(), size_t(run.w) * 4, 0, 0, run.w, run.h);
    }
    run.sanity = !run.doClear;
    if (run.doClear)
        CopyRows(run.destMap, run.canvasMap);
}

// Up to eight random pixels; the one where the canvas differs most from the
// source wins. On an erased canvas a still-white pixel over a non-white source
// pixel is taken at once.
void ChooseCentre(SpokeRun& run, int& cx, int& cy)
{
    int best = -1;
    for (int t = 0; t < 8; ++t) {
        const int x = Random(run.w);
        const int y = Random(run.h);
        const uint32_t s = run.srcAt(x, y);
        const uint32_t c = run.canvasRow(y)[x];
        const int d = Redmean(s, c);
        if (d > best) {
            best = d;
            cx = x;
            cy = y;
        }
        if (run.doClear && c == 0xFFFFFFFFu && s != 0xFFFFFFFFu && (!run.hasTransparency || (s >> 24) >= 10)) {
            cx = x;
            cy = y;
            return;
        }
    }
}

// Steps of a ray taken together: their positions and colour distances are
// worked out at once, then the budget is spent on them in order.
constexpr int kSpokeChunk = 8;

// The pixel positions of ray steps r0 .. r0 + kSpokeChunk - 1.
inline void SpokePositions(float cx, float cy, float ck, float sk, int r0, int* px, int* py)
{
    // Rounded to nearest, ties to even (the default rounding mode).
    const __m128 vcx = _mm_set1_ps(cx), vcy = _mm_set1_ps(cy), vck = _mm_set1_ps(ck), vsk = _mm_set1_ps(sk);
    for (int j = 0; j < kSpokeChunk; j += 4) {
        const __m128 r = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(r0 + j), _mm_setr_epi32(0, 1, 2, 3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + j), _mm_cvtps_epi32(_mm_add_ps(vcx, _mm_mul_ps(r, vck))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(py + j), _mm_cvtps_epi32(_mm_add_ps(vcy, _mm_mul_ps(r, vsk))));
    }
}

// Redmean distances of n opaque pixels from the opaque colour C.
template <class S>
[[gnu::always_inline]] inline void OpaqueDistances(const uint32_t* P, uint32_t C, int n, int* d)
{
    // The square root in single precision rounds to the same integer: a sum
    // of squares below 2^20 has its root at least 1e-4 away from a half.
    const __m128i bytes = _mm_set1_epi32(0xFF);
    const __m128i br = _mm_set1_epi32(int((C >> 16) & 0xFF)), bg = _mm_set1_epi32(int((C >> 8) & 0xFF)),
                  bb = _mm_set1_epi32(int(C & 0xFF));
    for (int j = 0; j < n; j += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + j));
        const __m128i ar = _mm_and_si128(_mm_srli_epi32(p, 16), bytes);
        const __m128i m = _mm_srli_epi32(_mm_add_epi32(ar, br), 1);
        const __m128i dR = _mm_sub_epi32(ar, br);
        const __m128i dG = _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(p, 8), bytes), bg);
        const __m128i dB = _mm_sub_epi32(_mm_and_si128(p, bytes), bb);
        const __m128i red = _mm_srai_epi32(S::MulLo32(_mm_add_epi32(m, _mm_set1_epi32(512)), S::MulLo32(dR, dR)), 8);
        const __m128i green = _mm_slli_epi32(S::MulLo32(dG, dG), 2);
        const __m128i blue = _mm_srai_epi32(S::MulLo32(_mm_sub_epi32(_mm_set1_epi32(767), m), S::MulLo32(dB, dB)), 8);
        const __m128 sum = _mm_cvtepi32_ps(_mm_add_epi32(_mm_add_epi32(red, green), blue));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j), _mm_cvtps_epi32(_mm_sqrt_ps(sum)));
    }
}

// Walks one ray from the centre until its budget runs out, the picture ends or
// (at high complexity) a transparent pixel is met; returns the last radius.
template <class S>
[[gnu::always_inline]] inline int WalkSpokeT(const SpokeRun& run, float cx, float cy, int k, uint32_t C, int64_t budget)
{
    const float c = run.p.complexity;
    const bool stopAtHoles = double(c) > 0.6;
    const bool halveAtJumps = double(c) > 0.8;
    const int T = run.p.threshold;
    const double jumpDivisor = run.p.jumpDivisor;
    const float ck = run.cosT[size_t(k)], sk = run.sinT[size_t(k)];
    int radius = 1;
    // Each step may land on another cache line: the next chunk's pixels are
    // asked for while this one is compared.
    int px[kSpokeChunk], py[kSpokeChunk], nextX[kSpokeChunk], nextY[kSpokeChunk];
    uint32_t P[kSpokeChunk];
    int d[kSpokeChunk];
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < run.w && y < run.h; };
    SpokePositions(cx, cy, ck, sk, 1, px, py);
    for (int j = 0; j < kSpokeChunk; ++j)
        if (inside(px[j], py[j]))
            __builtin_prefetch(run.blocks.data() + run.blockIndex(px[j], py[j]));
    for (int r0 = 1;; r0 += kSpokeChunk) {
        // Every step takes at least 1 from the budget: a budget this small
        // ends within the chunk (most rays of the small late patches).
        const bool last = budget <= kSpokeChunk;
        if (!last) {
            SpokePositions(cx, cy, ck, sk, r0 + kSpokeChunk, nextX, nextY);
            for (int j = 0; j < kSpokeChunk; ++j)
                if (inside(nextX[j], nextY[j]))
                    __builtin_prefetch(run.blocks.data() + run.blockIndex(nextX[j], nextY[j]));
        }
        // The steps up to the picture's edge (or as many as the budget allows).
        const int wanted = last ? int(budget) : kSpokeChunk;
        int n = 0;
        uint32_t opaque = 0xFF000000u;
        for (; n < wanted && inside(px[n], py[n]); ++n) {
            P[n] = run.srcAt(px[n], py[n]);
            opaque &= P[n];
        }
        for (int j = n; j < kSpokeChunk; ++j)
            P[j] = C;
        if ((opaque & C) >> 24 == 0xFF)
            OpaqueDistances<S>(P, C, kSpokeChunk, d);
        else
            for (int j = 0; j < n; ++j)
                d[j] = Redmean(P[j], C);
        for (int j = 0; j < n; ++j) {
            if (run.hasTransparency && (P[j] >> 24) < 10) {
                budget /= 2;
                if (stopAtHoles)
                    return radius;
            } else if (d[j] > T) {
                budget = halveAtJumps ? budget / 2 : budget * 3 / 4;
                budget -= Round(d[j] / jumpDivisor);
            } else {
                budget -= std::max(1, Round(d[j] / 16.0));
            }
            budget -= 1;
            if (budget <= 0)
                return radius;
            radius = r0 + j;
        }
        if (n < kSpokeChunk || last)
            return radius;
        std::copy_n(nextX, kSpokeChunk, px);
        std::copy_n(nextY, kSpokeChunk, py);
    }
}
PV_SIMD_DISPATCH(int, WalkSpoke, (const SpokeRun& run, float cx, float cy, int k, uint32_t C, int64_t budget),
                 (run, cx, cy, k, C, budget))

// Merges the patch drawn alone in strokeBox into the work buffer when it brings
// the covered pixels closer to the source by the outline's factor.
void MergeIfCloser(SpokeRun& run, int x0, int y0, int bw, int bh, float irregularity)
{
    const double factor = std::max(1.0, 1.7 - 0.4 * double(irregularity));
    int64_t before = 0, after = 0;
    auto composite = [](uint32_t K, uint32_t D, int shift) {
        const uint32_t inv = 255 - (K >> 24);
        return ((K >> shift) & 0xFF) + ((D >> shift) & 0xFF) * inv / 255;
    };
    for (int y = 0; y < bh; ++y) {
        const uint32_t* k = run.strokeBox.data() + size_t(y) * size_t(bw);
        const uint32_t* d = run.canvasRow(y0 + y) + x0;
        const uint32_t* q = run.srcRow(y0 + y) + x0;
        for (int x = 0; x < bw; ++x) {
            if ((k[x] >> 24) == 0)
                continue;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int qc = int((q[x] >> shift) & 0xFF);
                before += std::abs(int((d[x] >> shift) & 0xFF) - qc);
                after += std::abs(int(composite(k[x], d[x], shift)) - qc);
            }
        }
    }
    if (!(before > 0 && double(before) > double(after) * factor))
        return;
    for (int y = 0; y < bh; ++y) {
        const uint32_t* k = run.strokeBox.data() + size_t(y) * size_t(bw);
        uint32_t* d = run.canvasRow(y0 + y) + x0;
        for (int x = 0; x < bw; ++x) {
            if ((k[x] >> 24) == 0)
                continue;
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8)
                out |= std::min<uint32_t>(255, composite(k[x], d[x], shift)) << shift;
            d[x] = out;
        }
    }
}

void ReportPatchProgress(SpokeRun& run)
{
    const int percent = Round(double(run.i) / double(run.p.shapeCount) * 75.0);
    if (run.preview) {
        if (run.i % std::max<int64_t>(1, run.p.shapeCount / 20) == 0) {
            if (!run.paintsInDest())
                CopyRows(run.canvasMap, run.destMap);
            run.phases.PreviewStep(percent);
        }
        return;
    }
    if (GetTickMs() - run.lastDisplay <= 200)
        return;
    // Without a main window nothing would show the picture: no copy.
    run.phases.ShowResultNowOf(
        [&run] { return SkImage::MakeRasterCopy(run.canvas.data(), run.w, run.h, size_t(run.w) * 4); }, percent);
    run.abortIfCancelled();
    run.lastDisplay = GetTickMs();
}

// One attempt at patch i: centre, rays, outline, drawing, progress.
void PaintPatch(SpokeRun& run, int64_t budgetBase)
{
    run.abortIfCancelled();
    ++run.attempts;
    int x = 0, y = 0;
    ChooseCentre(run, x, y);
    const uint32_t C = run.srcAt(x, y);
    if (run.hasTransparency && (C >> 24) < 10)
        return;
    const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
    const int S = run.p.spokes;

    // The rays only read the source, so with their budgets drawn in order they
    // can be walked at once; long ones are worth spreading over the pool.
    for (int k = 0; k < S; ++k)
        run.budgets[size_t(k)] = budgetBase + Random(int32_t(budgetBase)) / 4;
    auto walk = [&](int lo, int hi) {
        for (int k = lo; k < hi; ++k)
            run.radii[size_t(k)] = WalkSpoke(run, cx, cy, k, C, run.budgets[size_t(k)]);
    };
    if (budgetBase >= kParallelWalkBudget && S >= 4)
        tbb::parallel_for(tbb::blocked_range<int>(0, S, 1),
                          [&](const tbb::blocked_range<int>& r) { walk(r.begin(), r.end()); });
    else
        walk(0, S);
    if (S >= 5) {
        for (int k = 0; k < S; ++k) {
            float sum = 0;
            for (int j = -3; j <= 3; ++j) {
                // Around the outline: S >= 5 wraps at most once.
                const int at = k + j < 0 ? k + j + S : k + j >= S ? k + j - S : k + j;
                sum += float(run.radii[size_t(at)]) * run.p.kernel[size_t(j) + 3];
            }
            run.smoothed[size_t(k)] = sum / run.p.kernelSum;
        }
        for (int k = 0; k < S; ++k)
            run.radii[size_t(k)] = Round(run.smoothed[size_t(k)]);
    }

    float left = std::numeric_limits<float>::max(), top = left;
    float right = std::numeric_limits<float>::lowest(), bottom = right;
    for (int k = 0; k <= S; ++k) {
        const float r = float(run.radii[size_t(k % S)]);
        const float px = cx + r * run.cosT[size_t(k)], py = cy + r * run.sinT[size_t(k)];
        run.outline[2 * size_t(k)] = px;
        run.outline[2 * size_t(k) + 1] = py;
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
    }

    // The patch colour is the centre's, at the patch opacity. Translucent
    // centres are un-premultiplied first so the patch is not darkened twice.
    const uint32_t alpha = uint32_t(run.hasTransparency ? Round(double(C >> 24) * double(run.p.opacity))
                                                        : Round(255.0 * double(run.p.opacity)));
    const uint32_t colour = PremultiplyColor((alpha << 24) | (UnpremultiplyPixel(C) & 0x00FFFFFFu));

    if (!run.sanity) {
        run.filler.fill(run.canvasMap, run.outline.data(), S + 1, colour);
    } else {
        const int x0 = std::max(0, int(std::floor(left))), y0 = std::max(0, int(std::floor(top)));
        const int x1 = std::min(run.w - 1, int(std::ceil(right))), y1 = std::min(run.h - 1, int(std::ceil(bottom)));
        if (x1 >= x0 && y1 >= y0) {
            // The patch alone on a transparent raster covering just its box.
            const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
            run.strokeBox.assign(size_t(bw) * size_t(bh), 0u);
            for (int k = 0; k <= S; ++k) {
                run.outline[2 * size_t(k)] -= float(x0);
                run.outline[2 * size_t(k) + 1] -= float(y0);
            }
            run.filler.fill(SkPixmap{reinterpret_cast<uint8_t*>(run.strokeBox.data()), bw, bh, size_t(bw) * 4},
                            run.outline.data(), S + 1, colour);
            const auto [mn, mx] = std::minmax_element(run.radii.begin(), run.radii.begin() + S);
            const float irregularity = *mx > 0 ? 1.0f - float(*mn) / float(*mx) : 0.0f;
            MergeIfCloser(run, x0, y0, bw, bh, irregularity);
        }
    }
    ReportPatchProgress(run);
}

void PaintPatches(SpokeRun& run)
{
    const int64_t N = run.p.shapeCount;
    int nextThreshold = 10;
    run.phaseTick = GetTickMs();
    run.lastDisplay = run.phaseTick;
    for (run.i = 1; run.i <= N; ++run.i) {
        run.abortIfCancelled();
        const int extra = CentralSpokeExtraAttempts(run.i, N);
        const int64_t base = CentralSpokeBudgetBase(run.i, N, run.p.brushSize);
        for (int a = 0; a <= extra; ++a)
            PaintPatch(run, base);
        if (run.i * 75 / N >= nextThreshold) {
            DebugLogFmt("CS.Main: %d%% paths=%d/%d phase=%dms total=%dms", run.i * 75 / N, run.attempts,
                        run.p.plannedPaths, GetTickMs() - run.phaseTick, run.elapsed());
            nextThreshold += 15;
        }
    }
    DebugLogFmt("CS.Main: complete paths=%d/%d phase=%dms total=%dms", run.attempts, run.p.plannedPaths,
                GetTickMs() - run.phaseTick, run.elapsed());
}

void Finish(SpokeRun& run, const ISkImage& Source, int P5)
{
    run.abortIfCancelled();
    // In sanity mode Dest is cleared and the work buffer drawn on it; on an
    // erased canvas the buffer already holds everything Dest held.
    if (run.sanity)
        run.dest->getCanvas()->clear(kColorTransparent);
    if (!run.paintsInDest())
        CopyRows(run.canvasMap, run.destMap);
    run.canvas.reset();
    run.blocks.reset();

    const int threads = std::min(8, ProcessorCount());
    DebugLogFmt("CS.Smooth: start threads=%d downsample=2 total=%dms", threads, run.elapsed());
    const uint32_t smoothTick = GetTickMs();
    const bool preview = run.preview;
    const ISkSurface& dest = run.dest;
    const TRunPhases& phases = run.phases;
    // A preview painted scaled down smooths over the same share of the picture.
    const double scale = preview ? ThreadPreviewScale : 1.0;
    const int radius = scale < 1 ? std::max(1, Round(kSmoothRadius * scale)) : kSmoothRadius;
    const float spatialSigma = scale < 1 ? static_cast<float>(1.2 * scale) : 1.2f;
    const auto smooth = [&](const ISkSurface& surface) {
        SimilaritySmoothSurface_MT(
            surface, nullptr, radius, 30, 3, false, spatialSigma, 5.0f, threads,
            [&phases](float f) {
                const int percent = 75 + Round(15.0 * double(f));
                phases.PreviewStep(percent);
                phases.BarNow(percent);
            },
            kSmoothDownsample);
    };
    const SkIRect own = SkIRect::MakeWH(run.w, run.h);
    // A crop halved along other lines than the full render's stretches its
    // half-size copy by a little more than two, so its pixels drift across
    // the copy's: a fine ripple that the sharpening then brings out all over
    // the crop's smooth areas.
    const ISkSurface grown =
        run.smoothArea == own ? nullptr : SkSurface::MakeRaster(run.smoothArea.width(), run.smoothArea.height());
    if (grown) {
        SkPixmap g;
        grown->peekPixels(g);
        CopyGrown(run.destMap, run.smoothArea, g);
        smooth(grown);
        for (int y = 0; y < run.h; ++y)
            std::copy_n(g.row(y - run.smoothArea.top) - run.smoothArea.left, run.w, run.destMap.row(y));
    } else {
        smooth(dest);
    }
    run.abortIfCancelled();
    DebugLogFmt("CS.Smooth: complete phase=%dms total=%dms", GetTickMs() - smoothTick, run.elapsed());
    phases.PreviewStep(92);

    VibrancePopInPlace(dest, 8, 5, 2, 40, 70, preview);
    phases.PreviewStep(95);

    ApplyEdgeStrokeOverlay(Source, dest, 5, 230, preview ? PreviewScaledLength(10, 2) : 10, 0, P5);
    run.abortIfCancelled();
    phases.PreviewStep(98);

    SharpenSurface(nullptr, dest, run.doClear ? 40 : 10);

    phases.FinishPreview();
    phases.BarNow(101);
}

void RunCentralSpoke(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                     bool Preview, const std::optional<uint32_t>& seed)
{
    SpokeRun run;
    run.preview = Preview;
    run.phases = TRunPhases(Dest, Preview);
    run.generation = ThreadPreviewGeneration;
    run.dest = Dest;
    run.startTick = GetTickMs();
    if (!Source || !Dest) {
        DebugLog("CS.Start: invalid nil source or destination");
        return;
    }
    DebugLogFmt("CS.Start: preview=%s generation=%d source=%dx%d params=%d,%d,%d,%d,%d cpus=%d", BoolText(Preview),
                run.generation, Source->width(), Source->height(), P1, P2, P3, P4, P5, ProcessorCount());
    run.abortIfCancelled();

    // The source is already a premultiplied raster: read in place, plus the block copy.
    if (!Source->peekPixels(run.src) || !run.src.valid())
        return;
    run.w = run.src.width;
    run.h = run.src.height;
    if (!Dest->peekPixels(run.destMap) || run.destMap.width < run.w || run.destMap.height < run.h)
        return;
    run.blocksPerRow = (run.w + 3) / 4;
    run.blocks = LargeBuffer<uint32_t>(size_t(run.blocksPerRow) * size_t((run.h + 3) / 4) * 16);
    ParallelForRange(
        0, run.h,
        [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                const uint32_t* row = run.src.row(y);
                for (int x = 0; x < run.w; ++x)
                    run.blocks[run.blockIndex(x, y)] = row[x];
            }
        },
        16);

    // A picture counts as transparent only when more than one pixel in a
    // thousand is not opaque.
    const int64_t allowance = int64_t(run.w) * int64_t(run.h) / 1000;
    int64_t translucent = 0;
    for (int y = 0; y < run.h && !run.hasTransparency; ++y) {
        const uint32_t* row = run.srcRow(y);
        for (int x = 0; x < run.w; ++x)
            translucent += (row[x] >> 24) != 0xFF;
        run.hasTransparency = translucent > allowance;
    }
    run.backgroundColor = run.hasTransparency ? kColorTransparent : kColorWhite;

    StartCanvas(run);

    int pictureW = 0, pictureH = 0;
    if (Preview)
        RunOnUISync([&] {
            if (const TEngineHost* host = EngineHost(); host && host->FSkSourceImage) {
                pictureW = host->FSkSourceImage->width();
                pictureH = host->FSkSourceImage->height();
            }
        });
    run.p = WatercolorValuesFor(P1, P2, P3, P4, run.w, run.h, Preview, run.sanity, Preview ? ThreadPreviewScale : 1.0,
                                pictureW, pictureH);
    run.smoothArea = SkIRect::MakeWH(run.w, run.h);
    if (Preview && ThreadPreviewScale == 1.0)
        if (const TPictureAround around = FindPictureAround(Source); around.whole)
            run.smoothArea = WatercolorSmoothedArea(around.crop, around.whole->width(), around.whole->height());
    const int S = run.p.spokes;
    run.cosT.resize(size_t(S) + 1);
    run.sinT.resize(size_t(S) + 1);
    for (int k = 0; k <= S; ++k) {
        const double angle = double(k) * 2.0 * std::numbers::pi / double(S);
        run.cosT[size_t(k)] = static_cast<float>(std::cos(angle));
        run.sinT[size_t(k)] = static_cast<float>(std::sin(angle));
    }
    run.radii.assign(size_t(S), 1);
    run.budgets.assign(size_t(S), 0);
    run.smoothed.assign(size_t(S), 0.0f);
    run.outline.assign(2 * (size_t(S) + 1), 0.0f);
    if (seed)
        SetRandSeed(*seed);
    else
        Randomize();
    DebugLogFmt("CS.Setup: size=%dx%d shapes=%d plannedPaths=%d spokes=%d clear=%s sanity=%s alpha=%s "
                "smoothThreads=%d elapsed=%dms",
                run.w, run.h, run.p.shapeCount, run.p.plannedPaths, S, BoolText(run.doClear), BoolText(run.sanity),
                BoolText(run.hasTransparency), std::min(8, ProcessorCount()), run.elapsed());

    // The patches' parallel pieces (long rays, large fills) run on the shared pool.
    SharedPool().execute([&] { PaintPatches(run); });
    const uint32_t postTick = GetTickMs();
    Finish(run, Source, P5);
    DebugLogFmt("CS.Done: preview=%s paths=%d/%d post=%dms total=%dms", BoolText(Preview), run.attempts,
                run.p.plannedPaths, GetTickMs() - postTick, run.elapsed());
}

} // namespace

void CentralSpokeEffect(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                        bool Preview)
{
    RunCentralSpoke(Source, Dest, P1, P2, P3, P4, P5, Preview, std::nullopt);
}

void CentralSpokeEffectSeeded(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                              bool Preview, uint32_t seed)
{
    RunCentralSpoke(Source, Dest, P1, P2, P3, P4, P5, Preview, seed);
}

PV_REGISTER_EFFECT(300, CentralSpokeEffect);

} // namespace pv
