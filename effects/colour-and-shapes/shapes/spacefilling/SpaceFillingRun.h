#pragma once
// One space-filling run of Mosaic (squares), Circles (discs) or Triangles: a
// private working copy of the picture, the analysis maps, then size levels
// from the largest shape down, each with parallel candidate searches and
// greedy acceptance, and finally gap filling and the optional outlines. The
// shape only changes the geometry and a few tuning values; everything else is
// this one run. The passes live in this folder's files, one each; the
// per-candidate and per-shape steps stay here so every pass inlines them.

#include "effects/colour-and-shapes/shapes/spacefilling/SpaceFilling.h"
#include "effects/colour-and-shapes/shapes/spacefilling/SpaceFillingContext.h"

#include "engine/Effect.h"
#include "platform/graphics/PolygonFill.h"
#include "platform/graphics/SkCanvas.h"
#include "platform/graphics/SkPaint.h"
#include "platform/graphics/SkPath.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace pv::spacefilling {

constexpr float kCoverageTarget = 0.9998f;
constexpr int kMaxSubPasses = 25;
// A part of a picture that placed at most this many shapes at a level
// searches the next in a fifth of the sub-passes, with five times the
// positions each: its shapes rarely meet within a sub-pass then, and every
// sub-pass costs the whole crew a wake-up.
constexpr int kPartFewShapes = 5;
constexpr int kPartSubPassMerge = 5;
// The fits (trials times rotations) a sub-pass holds for each member of its
// level's crew: a member's wake-up and wait cost about as much as a few
// hundred fits.
constexpr int kFitsPerCrewMember = 500;
constexpr double kSizeFactor = 0.93;

struct ShapeTuning {
    double span;  // rotation span (0: discs, never rotated)
    float Es;     // edge weight of small sizes
    float Ecap;   // edge level cap
    float Ts, Tl; // tolerance widening for small sizes and late coverage
    float F;      // trial factor
};

constexpr ShapeTuning Tuning(SpaceFillingShape shape)
{
    switch (shape) {
    case SpaceFillingShape::Circle: return {0.0, 0.55f, 0.9f, 3.5f, 2.0f, 1.6f};
    case SpaceFillingShape::Triangle: return {2.0 * kPi / 3.0, 0.5f, 0.85f, 2.5f, 1.5f, 1.0f};
    case SpaceFillingShape::Square: break;
    }
    return {kPi / 2.0, 0.5f, 0.85f, 2.5f, 1.5f, 1.0f};
}

// ------------------------------------------------------------------ sorting

// Quick sort, largest key first, with pivots drawn from a linear congruential
// generator (seed * 134775813 + 1, index (seed * n) >> 32). Equal keys end up
// in a scrambled order, which keeps equally sized shapes from being placed in
// scan order (a visible lattice); the generator is the run's own, so a run
// always sorts the same way.
template <typename T, typename Key>
void QuickSortDescending(T* a, int first, int last, Key key, uint32_t& seed)
{
    while (first < last) {
        seed = seed * 134775813u + 1u;
        const int pick = first + int((uint64_t(seed) * uint64_t(last - first + 1)) >> 32);
        const float pivot = key(a[pick]);
        int i = first, j = last;
        do {
            while (key(a[i]) > pivot)
                ++i;
            while (pivot > key(a[j]))
                --j;
            if (i <= j) {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Recurse into the smaller part, loop on the larger.
        if (j - first < last - i) {
            if (first < j)
                QuickSortDescending(a, first, j, key, seed);
            first = i;
        } else {
            if (i < last)
                QuickSortDescending(a, i, last, key, seed);
            last = j;
        }
    }
}

// ------------------------------------------------------------------ shapes

// The geometry of one shape kind: boxes, inside test and outline polygon.
template <SpaceFillingShape Kind>
struct ShapeOps;

template <>
struct ShapeOps<SpaceFillingShape::Square> {
    using Test = SquareTest;
    [[gnu::always_inline]] static Test MakeTest(float cx, float cy, float half, float c, float s)
    {
        return Test(cx, cy, half, c, s);
    }
    [[gnu::always_inline]] static Box EvalBox(const TSFDContext& ctx, float cx, float cy, float half, float c, float s)
    {
        return ctx.RadiusBox(cx, cy, int(std::ceil(double(half) * (std::fabs(c) + std::fabs(s)))));
    }
    static Box CoverBox(const TSFDContext& ctx, float cx, float cy, float half, float c, float s)
    {
        return EvalBox(ctx, cx, cy, half, c, s);
    }
};

template <>
struct ShapeOps<SpaceFillingShape::Circle> {
    using Test = CircleTest;
    [[gnu::always_inline]] static Test MakeTest(float cx, float cy, float half, float, float) { return {cx, cy, half}; }
    [[gnu::always_inline]] static Box EvalBox(const TSFDContext& ctx, float cx, float cy, float half, float, float)
    {
        return ctx.RadiusBox(cx, cy, int(std::ceil(half)));
    }
    static Box CoverBox(const TSFDContext& ctx, float cx, float cy, float half, float c, float s)
    {
        return EvalBox(ctx, cx, cy, half, c, s);
    }
};

template <>
struct ShapeOps<SpaceFillingShape::Triangle> {
    using Test = TriangleTest;
    [[gnu::always_inline]] static Test MakeTest(float cx, float cy, float half, float c, float s)
    {
        return {cx, cy, half, c, s};
    }
    [[gnu::always_inline]] static Box EvalBox(const TSFDContext& ctx, float cx, float cy, float half, float c, float s)
    {
        const TriangleTest t(cx, cy, half, c, s);
        const float minX = std::min({t.v0x, t.v1x, t.v2x}), maxX = std::max({t.v0x, t.v1x, t.v2x});
        const float minY = std::min({t.v0y, t.v1y, t.v2y}), maxY = std::max({t.v0y, t.v1y, t.v2y});
        return {std::max(0, int(std::floor(minX))), std::max(0, int(std::floor(minY))),
                std::min(ctx.w - 1, int(std::ceil(maxX))), std::min(ctx.h - 1, int(std::ceil(maxY)))};
    }
    static Box CoverBox(const TSFDContext& ctx, float cx, float cy, float half, float, float)
    {
        return ctx.RadiusBox(cx, cy, int(std::ceil(half)));
    }
};

// ------------------------------------------------------------------ the run

template <SpaceFillingShape Kind>
class SpaceFillingRun {
public:
    using Ops = ShapeOps<Kind>;
    static constexpr ShapeTuning kTuning = Tuning(Kind);

    SpaceFillingRun(const SpaceFillingValues& values, TSFDContext& ctx, bool preview, const ISkSurface& dest)
        : v_(values), ctx_(ctx), preview_(preview), dest_(dest), phases_(dest, preview)
    {
        dest_->peekPixels(destPixels_);
    }

    void EnableOutlines(TAlphaColor colour)
    {
        contourLayer_ = SkSurface::MakeRaster(ctx_.w, ctx_.h);
        contourLayer_->getCanvas()->clear(kColorTransparent);
        contourPaint_.setAntiAlias(true);
        contourPaint_.setStyle(SkPaintStyle::kStroke);
        contourPaint_.setStrokeJoin(SkStrokeJoin::kMiter);
        contourPaint_.miterLimit = 4;
        contourPaint_.setColor(colour | 0xFF000000u);
    }

    const ISkSurface& ContourLayer() const { return contourLayer_; }

    // A preview that paints more of the picture than its box shows: the box
    // is shown `part` of the run's picture, drawn in `shown`.
    void ShowOnly(const ISkSurface& shown, const SkIRect& part)
    {
        shown_ = shown;
        shownPart_ = part;
    }

    // The whole run: the flat-colour islands and size passes of each level
    // from the largest shape down, then the gaps (SpaceFillingLevels.cpp).
    SpaceFillingStats Run(int workers);

private:
    // ---------------------------------------------------------- islands (SpaceFillingIslands.cpp)

    void ComputeUniformIslands();
    int PlaceUniformIslands(float upper, float lower);

    // ---------------------------------------------------------- shapes

    static void Angle(float a, float& c, float& s)
    {
        c = float(std::cos(double(a)));
        s = float(std::sin(double(a)));
    }

    template <class S = simd::Sse2>
    [[gnu::always_inline]] bool Evaluate(float cx, float cy, float half, float c, float s, float edgeRejectLevel,
                                         float colorTolSq, TSFDCandidate& out, VarianceMemo* memo = nullptr) const
    {
        const bool test = half > 2;
        const Box box = test ? Ops::EvalBox(ctx_, cx, cy, half, c, s) : ctx_.SmallBox(cx, cy, half);
        const typename Ops::Test inside = Ops::MakeTest(cx, cy, half, c, s);
        if (!ctx_.template Evaluate<S>(box, half, inside, edgeRejectLevel, colorTolSq, out, memo))
            return false;
        out.X = cx, out.Y = cy, out.Half = half, out.CosR = c, out.SinR = s;
        return true;
    }

    bool IsAreaFree(const TSFDCandidate& cand) const
    {
        const bool test = cand.Half > 2;
        const Box box = test ? Ops::CoverBox(ctx_, cand.X, cand.Y, cand.Half, cand.CosR, cand.SinR)
                             : ctx_.SmallBox(cand.X, cand.Y, cand.Half);
        return ctx_.IsAreaFree(box, test, Ops::MakeTest(cand.X, cand.Y, cand.Half, cand.CosR, cand.SinR));
    }

    void MarkCovered(const TSFDCandidate& cand)
    {
        const bool test = cand.Half > 2;
        const Box box = test ? Ops::CoverBox(ctx_, cand.X, cand.Y, cand.Half, cand.CosR, cand.SinR)
                             : ctx_.SmallBox(cand.X, cand.Y, cand.Half);
        ctx_.MarkCovered(box, test, Ops::MakeTest(cand.X, cand.Y, cand.Half, cand.CosR, cand.SinR));
    }

    // Places a shape when its area is free and it fits; islands and gaps.
    bool TryShape(float cx, float cy, float half, float c, float s, float edgeRejectLevel, float colorTolSq,
                  TSFDCandidate& cand)
    {
        cand.X = cx, cand.Y = cy, cand.Half = half, cand.CosR = c, cand.SinR = s;
        if (!IsAreaFree(cand) || !Evaluate(cx, cy, half, c, s, edgeRejectLevel, colorTolSq, cand))
            return false;
        MarkCovered(cand);
        DrawShape(cand);
        return true;
    }

    // The shape's outline in device coordinates, enlarged by `grow`.
    int Outline(const TSFDCandidate& c, float grow, float* xy) const
    {
        const float s = c.Half + grow;
        if constexpr (Kind == SpaceFillingShape::Square) {
            const float corners[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
            for (int i = 0; i < 4; ++i) {
                const double x = corners[i][0], y = corners[i][1];
                xy[2 * i] = float(x * c.CosR - y * c.SinR + c.X);
                xy[2 * i + 1] = float(x * c.SinR + y * c.CosR + c.Y);
            }
            return 4;
        } else if constexpr (Kind == SpaceFillingShape::Triangle) {
            const double unit[3][2] = {{1, 0}, {-0.5, 0.8660254}, {-0.5, -0.8660254}};
            for (int i = 0; i < 3; ++i) {
                const double x = unit[i][0], y = unit[i][1];
                xy[2 * i] = float(double(s) * (x * c.CosR - y * c.SinR) + c.X);
                xy[2 * i + 1] = float(double(s) * (x * c.SinR + y * c.CosR) + c.Y);
            }
            return 3;
        } else {
            // A regular polygon of the disc's area, its edges about 1.5 pixels long.
            const int n = std::clamp(int(std::ceil(2.0 * kPi * s / 1.5)), 12, kMaxDiscVertices);
            const double k = double(s) * std::sqrt(2.0 * kPi / (n * std::sin(2.0 * kPi / n)));
            for (int i = 0; i < n; ++i) {
                const double a = 2.0 * kPi * i / n;
                xy[2 * i] = float(c.X + k * std::cos(a));
                xy[2 * i + 1] = float(c.Y + k * std::sin(a));
            }
            return n;
        }
    }

    void DrawShape(const TSFDCandidate& c)
    {
        ++shapes_;
        float xy[2 * kMaxDiscVertices];
        // The light seams the placement leaves between the shapes are part of
        // the look: a full render seen at a preview's zoom still shows them,
        // so a preview painted scaled down keeps its own seams too.
        const int n = Outline(c, 0.1f, xy);
        const uint32_t colour = 0xFF000000u | (uint32_t(c.R8) << 16) | (uint32_t(c.G8) << 8) | c.B8;
        filler_.fill(destPixels_, xy, n, colour);
        if (!contourLayer_)
            return;
        SkCanvas* canvas = contourLayer_->getCanvas();
        contourPaint_.setStrokeWidth(SpaceFillingOutlineWidth(Kind, c.Half, v_.Scale));
        if constexpr (Kind == SpaceFillingShape::Circle) {
            canvas->drawCircle(c.X, c.Y, c.Half, contourPaint_);
        } else {
            SkPath path;
            path.moveTo(xy[0], xy[1]);
            for (int i = 1; i < n; ++i)
                path.lineTo(xy[2 * i], xy[2 * i + 1]);
            path.close();
            canvas->drawPath(path, contourPaint_);
        }
    }

    // ---------------------------------------------------------- size levels (SpaceFillingLevels.cpp)

    int RunSizePass(float half, float contourFrac, float edgeRejectLevel, float colorTolSq, int trialsThisLevel,
                    int low, int high);
    // A size level's crew (SpaceFillingLevels.cpp): its lead runs the
    // sub-passes, every thread of it draws and fits trials.
    struct SizePass;
    int LeadSizePass(SizePass& pass);
    void CrewMember(SizePass& pass);
    void Work(SizePass& pass, VarianceMemo& memo);
    bool DrawSome(SizePass& pass, bool& pending);
    bool FitSome(SizePass& pass, VarianceMemo& memo, bool& left);

    // A run that paints a part of a picture for a box showing `shownPart_`
    // searches at each level only as far around it as the level's shapes and
    // their neighbours reach: the window it returns, to which it narrows the
    // open tiles and contour points the seeds are drawn from for good (the
    // levels' sizes only fall). Its level values follow the window's
    // coverage, which stands for the whole picture's (SpaceFillingLevels.cpp).
    SkIRect NarrowSearch(float half);
    double CoveredShare(const SkIRect& r) const;

    // ---------------------------------------------------------- gaps (SpaceFillingGaps.cpp)

    void FillRemainingGaps();

    // ---------------------------------------------------------- feedback

    // A preview's box shows the picture at most every 80 ms; a full render's
    // bar follows every report and its result shows at most every 200 ms.
    void Feedback(int percent)
    {
        CheckCancellation();
        const uint32_t now = GetTickMs();
        phases_.Bar(percent);
        if (preview_ ? now - lastTick_ < 80 : now - lastTick_ <= 200)
            return;
        lastTick_ = now;
        if (shown_) {
            // Copied pixel for pixel: a snapshot of the run's picture would
            // share the pixels the shapes are still written into.
            SkPixmap shown;
            if (shown_->peekPixels(shown) && shown.width >= shownPart_.width() && shown.height >= shownPart_.height())
                for (int y = 0; y < shownPart_.height(); ++y)
                    std::memcpy(shown.row(y), destPixels_.row(shownPart_.top + y) + shownPart_.left,
                                size_t(shownPart_.width()) * 4);
            phases_.PreviewStep(shown_, percent);
        } else {
            phases_.PreviewStep(percent);
        }
        phases_.ShowResultNow(dest_, -1, WhenCancelled::Skip);
    }

    static constexpr int kMaxDiscVertices = 1024;

    // A trial's position and, when the level draws one, its angle's draw.
    struct TrialSeed {
        float x, y, draw;
    };
    // One worker's seed sequence during a size pass: its generator and how
    // far it has been drawn (by one thread at a time) and fitted.
    struct alignas(64) SeedStream {
        uint32_t state = 1;
        int base = 0, end = 0, next = 0;
        std::atomic<int> drawn{0}, claimed{0};
        std::atomic<bool> finished{false}, busy{false};
    };
    static constexpr int kSeedChunk = 256;
    static constexpr int kFitChunk = 32;

    // What a size pass's trials are fitted with.
    struct FitSetup {
        float half, edgeRejectLevel, colorTolSq;
        int numRot;
        bool drawAngle;
        const float *rotCos, *rotSin;
    };
    // Fits trials [from, to) of the seeds: the best rotation of each into
    // found_ and taken_. One version per instruction set (SpaceFillingLevels.cpp),
    // the same candidates from each.
    void FitTrials(const FitSetup& setup, int from, int to, VarianceMemo& memo);
    template <class S>
    [[gnu::always_inline]] inline void FitTrialsT(const FitSetup& setup, int from, int to, VarianceMemo& memo);
    PV_TARGET_SSE41 void FitTrialsSse41(const FitSetup& setup, int from, int to, VarianceMemo& memo);
    void FitTrialsSse2(const FitSetup& setup, int from, int to, VarianceMemo& memo);

    const SpaceFillingValues v_;
    TSFDContext& ctx_;
    const bool preview_;
    ISkSurface dest_;
    const TRunPhases phases_; // what the run shows while it works
    SkPixmap destPixels_;
    PolygonFiller filler_;
    ISkSurface contourLayer_;
    ISkSurface shown_;
    SkIRect shownPart_;
    SkPaint contourPaint_;
    LevelStreak streak_;
    uint32_t sortSeed_ = 0; // the pivot generator of every sort in the run
    int workers_ = 1;
    int subPasses_ = kMaxSubPasses; // the sub-passes of the level under way
    uint32_t lastTick_ = 0;
    int64_t shapes_ = 0;
    // The size passes' trial buffers, kept from level to level.
    std::vector<TrialSeed> seeds_;
    std::vector<SeedStream> streams_;
    std::shared_ptr<tbb::task_arena> pool_;
    std::vector<TSFDCandidate> found_;
    std::vector<uint8_t> taken_;
    std::vector<TSFDCandidate> merged_;
};

} // namespace pv::spacefilling
