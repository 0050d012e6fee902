// Watercolor splashes paints the source with splash marks cut from the
// watercolour brush sheet, in passes from large to small marks. A luminance
// gradient map turns each mark along the edge under it, and each stamp's own
// principal axis is laid along that direction. The first two passes lay marks
// on a jittered grid; the later passes look for the places where the canvas
// differs most from the source and add a mark there only when it improves the
// canvas enough.

#include "effects/painting/watercolor/WatercolorSplashes.h"

#include "effects/painting/brushes/BrushStamp.h"
#include "engine/EngineHost.h"
#include "engine/ImageHelpers.h"
#include "platform/system/Errors.h"
#include "platform/system/Memory.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"
#include "engine/Parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <thread>
#include <vector>

namespace pv {

// ------------------------------------------------------------------ derived values

WatercolorSplashesValues WatercolorSplashesValuesFor(int P1, int P2, int P3, int P4, int P5, bool doClear)
{
    WatercolorSplashesValues v;
    // Sizes are capped at 512 anyway; P3 and P4 beyond the sliders' range
    // would only multiply the grid or the passes.
    P1 = Clamp(P1, -1000, 1000);
    P2 = Clamp(P2, -1000, 1000);
    P3 = Clamp(P3, 1, 100);
    P4 = Clamp(P4, 0, 100);
    v.MinSize = Clamp(Round(5.12 * P1), 3, 512);
    if (P2 < P1)
        P2 = P1;
    // Marks are at least 3 pixels, as the smallest size is: sliders at 0
    // still paint.
    v.MaxSize = std::clamp(Round(5.12 * P2), 3, 512);
    v.GridDivisor = P3 / 15.0 + 0.8;
    v.MinSize = std::min(v.MinSize, v.MaxSize);
    v.DoClear = doClear;
    if (!doClear) {
        v.MaxSize = std::max(3, (2 * v.MaxSize) / 3);
        v.MinSize = std::min(v.MinSize, v.MaxSize);
    }
    v.Scale = ThreadPreviewScale;
    v.MinSize = PreviewScaledLength(v.MinSize, 2);
    v.MaxSize = PreviewScaledLength(v.MaxSize, 2);
    v.Passes = Round(0.04 * P4) + 10;
    v.StampTries = P4 < 20 ? 1 : (P4 < 50 ? 2 : (P4 < 70 ? 3 : (P4 < 90 ? 5 : 8)));
    v.PositionSamples = P4 > 80 ? 30 : (P4 > 50 ? 20 : 10);
    v.EarlyStop = P4 < 75;
    v.ThresholdShift = P4 > 70 ? -10 : 0;
    v.Opacity = std::max(0.1f, static_cast<float>(P5 / 100.0f));
    return v;
}

WatercolorSplashesPass ComputeWatercolorSplashesPass(const WatercolorSplashesValues& v, int k)
{
    WatercolorSplashesPass p;
    const float t = float(v.Passes - k) / float(v.Passes);
    p.Size = v.MinSize + Round(double(v.MaxSize - v.MinSize) * double(t * t * t));
    const int s = p.Size;
    p.Grid = t > 0.87f;
    p.GridStep = std::max(1, Round(s / v.GridDivisor));
    const int C = kSplashScratchSide / 2;
    const int hw = Round(0.7 * s) + 2;
    p.lo = std::max(0, C - hw);
    p.hi = std::min(kSplashScratchSide - 1, C + hw);
    // A scaled preview tries and samples as the full size does: its marks
    // cover as much of the picture, and a score read every q pixels costs
    // scale² of theirs.
    const int full = v.Scale != 1 ? Round(s / v.Scale) : s;
    p.Tries = v.StampTries + (full > 40 ? 2 : 0);
    const double f = double(v.MaxSize - s) / double(std::max(1, v.MaxSize - v.MinSize));
    p.Threshold = std::max(2, Round(50 * f) + 3 + v.ThresholdShift);
    if (!v.DoClear)
        p.Threshold /= 2;
    p.Free = k == 0 && v.DoClear;
    p.MinImprovement = Round64(0.1 * double(s) * s);
    if (!v.DoClear)
        p.MinImprovement /= 4;
    p.ScoreStep = full > 50 ? 4 : (full > 30 ? 3 : 2);
    return p;
}

int WatercolorSplashesPositions(int w, int h, int s, double scale)
{
    const double area = ReferenceAreaScale(w, h) / (scale * scale);
    const double positions = 3.0 * w * double(h) / (double(s) * s);
    return int(Round64(std::clamp(positions, 200.0 * area, 30000.0 * area)));
}

// ------------------------------------------------------------------ the run

namespace {

constexpr int64_t kFreeImprovement = 100000;

struct SplashRun {
    int w = 0, h = 0;
    std::vector<uint32_t*> src, dst;
    WatercolorSplashesValues v;
    BrushStampSet stamps;
    GradientMap map;
};

// A placed mark: what drawing it at full size, shading and laying it need.
struct SplashMark {
    const ISkImage* stamp = nullptr;
    TAlphaColor colour = 0;
    float rotation = 0;
    int size = 0;
    int x = 0, y = 0;
    int lo = 0, hi = 0; // the scratch window it is laid from
};

// Draws a mark at full size on the scratch and shades its relief.
void DrawMark(const SplashRun& run, StampScratch& scratch, const SplashMark& m)
{
    DrawStamp(scratch, *m.stamp, m.colour, run.v.Opacity, m.rotation, float(m.size),
              SkSamplingOptions::LinearMipmapNearest(), {}, ScratchOver(scratch, m.x, m.y, run.w, run.h, 1));
    const int C = scratch.center(), s = m.size;
    if (s >= 15)
        ApplyBrushRelief(scratch, s,
                         ScratchWindow::Square(std::max(1, C - s / 2 - 2), std::min(scratch.side() - 2, C + s / 2 + 2)),
                         20);
}

// The side of a scratch that holds all of a mark of size s (a stamp reaches
// s / 2 (|cos| + |sin|) + 1 from the centre, its window 0.7 s + 2) with room
// to spare, so the mark is drawn there exactly as on the full scratch.
int MarkScratchSide(int s) { return std::min(kSplashScratchSide, 2 * (3 * s / 4 + 8)); }

// The picture pixels a scratch window lands on with the scratch's centre at
// (x, y) (not clipped to the picture).
SkIRect WindowOnPicture(int x, int y, int lo, int hi)
{
    const int C = kSplashScratchSide / 2;
    return SkIRect::MakeLTRB(x - C + lo, y - C + lo, x - C + hi + 1, y - C + hi + 1);
}

bool Meet(const SkIRect& a, const SkIRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The placed marks of a full render are drawn at full size and shaded on the
// pool, each on a scratch of its own, while this thread goes on choosing the
// next ones; this thread lays them on the canvas in the order they were
// placed. Before it reads the canvas it lays the pending marks up to the last
// one that covers what it reads, so every choice sees the canvas as laying
// each mark before choosing the next would leave it: the same painting.
class MarkLaying {
public:
    MarkLaying(SplashRun& run, int slots) : run_(run)
    {
        for (int i = 0; i < slots; ++i)
            slots_.push_back(std::make_unique<Slot>());
    }
    MarkLaying(const MarkLaying&) = delete;
    MarkLaying& operator=(const MarkLaying&) = delete;
    // A pending draw reads this run and its scratch: they outlive it. The
    // draws keep their failures in their slots, so the wait has none to
    // pass on; leaving with a failure on its way, it may not throw.
    ~MarkLaying()
    {
        try {
            group_.Wait();
        } catch (...) {}
    }

    void Place(const SplashMark& mark)
    {
        if (placed_ - laid_ == int64_t(slots_.size()))
            LayNext();
        Slot& slot = SlotOf(placed_++);
        // The mark on a scratch of its size, its window moved with the centre.
        const int side = MarkScratchSide(mark.size);
        if (!slot.scratch || slot.scratch->side() != side)
            slot.scratch = std::make_unique<StampScratch>(side);
        const int shift = slot.scratch->center() - kSplashScratchSide / 2;
        slot.mark = mark;
        slot.mark.lo += shift;
        slot.mark.hi += shift;
        slot.box = WindowOnPicture(mark.x, mark.y, mark.lo, mark.hi);
        slot.failure = nullptr;
        slot.state.store(kWaiting, std::memory_order_release);
        Slot* target = &slot;
        group_.Run([this, target] {
            Draw(*target);
            DropStampAlphaCopies();
        });
    }
    // Lays the pending marks up to the last one that meets `box`.
    void Settle(const SkIRect& box)
    {
        int64_t last = -1;
        for (int64_t i = laid_; i < placed_; ++i)
            if (Meet(SlotOf(i).box, box))
                last = i;
        while (laid_ <= last)
            LayNext();
    }
    int64_t Placed() const { return placed_; }
    // Called with a mark's box before it is laid on the canvas.
    void SetBeforeLaying(std::function<void(const SkIRect&)> hook) { beforeLaying_ = std::move(hook); }
    void SettleAll()
    {
        while (laid_ < placed_)
            LayNext();
    }
    // The scratch of try t of a mark of size s.
    StampScratch& TryScratch(int t, int s)
    {
        if (tries_.size() <= size_t(t))
            tries_.resize(size_t(t) + 1);
        const int side = MarkScratchSide(s);
        if (!tries_[size_t(t)] || tries_[size_t(t)]->side() != side)
            tries_[size_t(t)] = std::make_unique<StampScratch>(side);
        return *tries_[size_t(t)];
    }

private:
    static constexpr int kWaiting = 0, kDrawing = 1, kDrawn = 2;
    struct Slot {
        std::unique_ptr<StampScratch> scratch;
        SplashMark mark;
        SkIRect box;
        std::atomic<int> state{kDrawn};
        std::exception_ptr failure;
    };
    Slot& SlotOf(int64_t i) { return *slots_[size_t(i % int64_t(slots_.size()))]; }

    // Whoever takes a waiting mark first draws it: a pool thread, or this
    // thread when it needs the mark before any pool thread took it.
    void Draw(Slot& slot)
    {
        int expected = kWaiting;
        if (!slot.state.compare_exchange_strong(expected, kDrawing, std::memory_order_acq_rel))
            return;
        try {
            DrawMark(run_, *slot.scratch, slot.mark);
        } catch (...) {
            slot.failure = std::current_exception();
        }
        slot.state.store(kDrawn, std::memory_order_release);
        drawn_.Wake();
    }
    void LayNext()
    {
        Slot& slot = SlotOf(laid_++);
        Draw(slot);
        drawn_.Wait([&] { return slot.state.load(std::memory_order_acquire) == kDrawn; }, [] { CheckCancellation(); });
        if (slot.failure)
            std::rethrow_exception(slot.failure);
        if (beforeLaying_)
            beforeLaying_(slot.box);
        CompositeStamp(*slot.scratch, ScratchWindow::Square(slot.mark.lo, slot.mark.hi), run_.dst.data(), run_.w,
                       run_.h, slot.mark.x, slot.mark.y);
    }

    SplashRun& run_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::unique_ptr<StampScratch>> tries_;
    int64_t placed_ = 0, laid_ = 0;
    std::function<void(const SkIRect&)> beforeLaying_;
    TWaitSpot drawn_; // where this thread waits for a mark a pool thread draws
    TaskGroup group_;
};

// shift: how much further from the scratch's edges its centre is than on
// the full scratch (the window and lattice move with it).
int64_t ScoreSplash(const SplashRun& run, const StampScratch& scratch, const WatercolorSplashesPass& p, int x, int y,
                    int shift = 0)
{
    int64_t improvement = 0, sumBefore = 0, count = 0;
    ForEachStampPixel(scratch, ScratchWindow::Square(p.lo + shift, p.hi + shift), StampLattice{p.ScoreStep, shift},
                      run.src.data(), run.dst.data(), run.w, run.h, x, y,
                      [&](uint32_t src, uint32_t dst, uint32_t stamp) {
                          const int before = PixelError(src, dst);
                          improvement += before - PixelError(src, CompositePixel(stamp, dst));
                          sumBefore += before;
                          ++count;
                      });
    // A mark where the canvas already matches is not wanted.
    if (count > 0 && sumBefore / count < p.Threshold)
        improvement -= kFreeImprovement;
    return improvement;
}

// Places a mark at (x, y): lays it here, or hands it to `laying`.
void PlaceSplash(SplashRun& run, StampScratch& scratch, const WatercolorSplashesPass& p, int x, int y,
                 MarkLaying* laying)
{
    // The straight colour at its alpha: a translucent pixel is not darkened twice.
    const TAlphaColor colour =
        (x >= 0 && y >= 0 && x < run.w && y < run.h) ? UnpremultiplyPixel(run.src[size_t(y)][x]) : kColorBlack;
    const TGradientInfo& cell = run.map.cellAt(x, y);
    const double direction = cell.Magnitude >= kEdgeMagnitude ? double(cell.Angle) + std::numbers::pi / 2
                                                              : Random(360) * std::numbers::pi / 180.0;
    const int s = p.Size;
    int64_t best = -2147483647;
    bool found = false;
    int bestStamp = 0;
    float bestRotation = 0;
    if (laying && !p.Free) {
        // The tries' stamps and turns are drawn first; every try is drawn on
        // a scratch of its own and scored on the pool; the tries are then
        // taken in order as one after the other would take them, and the
        // generator goes back to where the last try taken left it.
        struct Try {
            int j = 0;
            float rotation = 0;
            bool drawn = false;
            uint32_t seedAfter = 0;
            int64_t improvement = 0;
        };
        std::vector<Try> tries(static_cast<size_t>(std::max(0, p.Tries)));
        for (Try& c : tries) {
            c.j = Random(run.stamps.count());
            c.drawn = bool(run.stamps.stamps[size_t(c.j)]);
            if (c.drawn)
                c.rotation = float(direction - double(run.stamps.angles[size_t(c.j)]) +
                                   (Random(40) - 20) * std::numbers::pi / 180.0);
            c.seedAfter = RandSeed();
        }
        if (tries.empty())
            return;
        laying->Settle(WindowOnPicture(x, y, p.lo, p.hi));
        std::vector<StampScratch*> scratches(tries.size());
        for (size_t t = 0; t < tries.size(); ++t)
            scratches[t] = &laying->TryScratch(int(t), s);
        const std::thread::id caller = std::this_thread::get_id();
        auto tryOne = [&](int t) {
            Try& c = tries[size_t(t)];
            if (!c.drawn)
                return;
            StampScratch& sc = *scratches[size_t(t)];
            const int shift = sc.center() - kSplashScratchSide / 2;
            DrawStamp(sc, run.stamps.stamps[size_t(c.j)], colour, run.v.Opacity, c.rotation, float(s),
                      SkSamplingOptions::LinearMipmapNearest(), StampLattice{p.ScoreStep, shift},
                      ScratchOver(sc, x, y, run.w, run.h, 0));
            c.improvement = ScoreSplash(run, sc, p, x, y, shift);
            // The pool's threads keep no brush copies past the painting.
            if (std::this_thread::get_id() != caller)
                DropStampAlphaCopies();
        };
        // Isolated: while this thread waits for the tries it takes no pending
        // mark's drawing, which would hold up the choice of the next mark.
        IsolatedParallelForRange(0, int(tries.size()), [&](int lo, int hi) {
            for (int t = lo; t < hi; ++t)
                tryOne(t);
        });
        size_t last = tries.size() - 1;
        for (size_t t = 0; t < tries.size(); ++t) {
            const Try& c = tries[t];
            if (!c.drawn)
                continue;
            if (c.improvement > best) {
                best = c.improvement;
                bestStamp = c.j;
                bestRotation = c.rotation;
                found = true;
            }
            if (run.v.EarlyStop && c.improvement > 2 * p.MinImprovement) {
                last = t;
                break;
            }
        }
        SetRandSeed(tries[last].seedAfter);
    }
    for (int t = 0; t < p.Tries && !(laying && !p.Free); ++t) {
        const int j = Random(run.stamps.count());
        if (!run.stamps.stamps[size_t(j)])
            continue;
        const float rotation =
            float(direction - double(run.stamps.angles[size_t(j)]) + (Random(40) - 20) * std::numbers::pi / 180.0);
        int64_t improvement = kFreeImprovement;
        if (!p.Free) {
            DrawStamp(scratch, run.stamps.stamps[size_t(j)], colour, run.v.Opacity, rotation, float(s),
                      SkSamplingOptions::LinearMipmapNearest(), StampLattice{p.ScoreStep, 0},
                      ScratchOver(scratch, x, y, run.w, run.h, 0));
            if (laying)
                laying->Settle(WindowOnPicture(x, y, p.lo, p.hi));
            improvement = ScoreSplash(run, scratch, p, x, y);
        }
        if (improvement > best) {
            best = improvement;
            bestStamp = j;
            bestRotation = rotation;
            found = true;
        }
        if (run.v.EarlyStop && improvement > 2 * p.MinImprovement)
            break;
    }
    if (!found || best <= p.MinImprovement)
        return;
    const SplashMark mark{&run.stamps.stamps[size_t(bestStamp)], colour, bestRotation, s, x, y, p.lo, p.hi};
    if (laying) {
        laying->Place(mark);
        return;
    }
    DrawMark(run, scratch, mark);
    CompositeStamp(scratch, ScratchWindow::Square(p.lo, p.hi), run.dst.data(), run.w, run.h, x, y);
}

// For tests: every scoring a pool thread takes runs out of memory.
std::atomic<bool> gFailPoolScorings{false};

// A search pass of a full render, its positions chosen ahead: this thread
// takes each position's draws and reads the canvas at its samples as if the
// positions before it had laid no mark and no try had stopped their tries
// early (most positions lay nothing); the pool draws and scores the tries of
// the chosen positions side by side; this thread takes the positions in
// order as one after the other would take them. A position whose generator
// state is not the one it started from (a try before it stopped early) is
// chosen again with all after it; one whose samples or scored window meet a
// mark laid since it was chosen is chosen again and scored here. So every
// position taken sees the canvas and the generator as the one-at-a-time
// painting leaves them.
class SearchStream {
public:
    SearchStream(SplashRun& run, const WatercolorSplashesPass& p, MarkLaying& laying)
        : run_(run), p_(p), laying_(laying), placedBase_(laying.Placed()),
          threadScratches_(size_t(std::max(1, SharedPool().max_concurrency())))
    {
        for (int i = 0; i < kMostAhead; ++i) {
            slots_.push_back(std::make_unique<Slot>());
            slots_.back()->samples.resize(size_t(std::max(0, run.v.PositionSamples)));
            slots_.back()->tries.resize(size_t(std::max(0, p.Tries)));
            slots_.back()->improvements.resize(size_t(std::max(0, p.Tries)));
        }
        // A mark laid where a position being scored reads waits for that
        // scoring (which is then not used).
        laying_.SetBeforeLaying([this](const SkIRect& box) { Hold(box); });
    }
    SearchStream(const SearchStream&) = delete;
    SearchStream& operator=(const SearchStream&) = delete;
    // The pool's scorings read this stream and the canvas: they end first.
    ~SearchStream()
    {
        laying_.SetBeforeLaying({});
        for (const std::unique_ptr<Slot>& slot : slots_)
            Cancel(*slot);
        // The scorings keep their failures in their slots (see ~MarkLaying).
        try {
            group_.Wait();
        } catch (...) {}
    }

    void Run(int positions)
    {
        uint32_t seed = RandSeed(); // the generator as the positions taken leave it
        nextSeed_ = seed;
        int ahead = kLeastAhead;
        int sinceRestart = 0;
        for (int taken = 0; taken < positions;) {
            CheckCancellation();
            taken_ = taken;
            while (chosen_ < positions && chosen_ - taken < ahead)
                Choose(SlotOf(chosen_++));
            Slot& slot = SlotOf(taken);
            if (slot.seedBefore != seed) {
                // A try stopped early: the positions after it start elsewhere.
                for (int i = taken; i < chosen_; ++i)
                    Cancel(SlotOf(i));
                chosen_ = taken;
                nextSeed_ = seed;
                ahead = std::clamp((ahead + sinceRestart / 2) / 2, kLeastAhead, kMostAhead);
                sinceRestart = 0;
                continue;
            }
            if (MeetsPlaced(slot)) {
                // Chosen again on the canvas as it now is; the positions
                // after it hold while the generator ends where they started.
                Cancel(slot);
                SetRandSeed(seed);
                const int64_t placed = laying_.Placed();
                int x = 0, y = 0;
                if (Sample(slot, x, y) >= p_.Threshold)
                    PlaceSplash(run_, laying_.TryScratch(0, p_.Size), p_, x, y, &laying_);
                if (laying_.Placed() != placed)
                    placed_.push_back(WindowOnPicture(x, y, p_.lo, p_.hi));
                seed = RandSeed();
            } else {
                seed = Take(slot);
            }
            ++taken;
            ++sinceRestart;
            if (sinceRestart > 4 * ahead)
                ahead = std::min(kMostAhead, 2 * ahead);
        }
        SetRandSeed(seed);
    }

private:
    static constexpr int kLeastAhead = 4, kMostAhead = 32;
    static constexpr int kPatience = 200; // microseconds
    static constexpr int kIdle = 0, kWaiting = 1, kScoring = 2, kScored = 3;
    struct Point {
        int x = 0, y = 0;
    };
    struct Try {
        int j = 0;
        float rotation = 0;
        bool drawn = false;
        uint32_t seedAfter = 0;
    };
    struct Slot {
        uint32_t seedBefore = 0, seedAfter = 0; // seedAfter: when no try stops early
        int64_t placedBefore = 0;               // the marks placed when it was chosen
        int x = 0, y = 0;
        bool chosen = false;
        TAlphaColor colour = 0;
        std::vector<Point> samples;
        std::vector<Try> tries;
        std::vector<int64_t> improvements; // of the tries, as its scoring leaves them
        std::atomic<int> state{kIdle};
        std::atomic<bool> dropped{false}; // its scoring is no longer wanted
        std::exception_ptr failure;
    };
    Slot& SlotOf(int i) { return *slots_[size_t(i) % slots_.size()]; }

    // Draws a position's samples and reads the canvas there; returns the
    // largest error and where it is.
    int Sample(Slot& slot, int& bx, int& by)
    {
        for (Point& q : slot.samples) {
            q.x = Random(run_.w);
            q.y = Random(run_.h);
            __builtin_prefetch(run_.src[size_t(q.y)] + q.x);
            __builtin_prefetch(run_.dst[size_t(q.y)] + q.x);
        }
        int bestError = -1;
        for (const Point& q : slot.samples) {
            laying_.Settle(SkIRect::MakeXYWH(q.x, q.y, 1, 1));
            const int e = PixelError(run_.src[size_t(q.y)][q.x], run_.dst[size_t(q.y)][q.x]);
            if (e > bestError) {
                bestError = e;
                bx = q.x;
                by = q.y;
            }
        }
        return bestError;
    }

    // The next position as if nothing before it laid a mark or stopped its
    // tries early: its samples read, its tries' stamps and turns drawn, and
    // its tries handed to the pool.
    void Choose(Slot& slot)
    {
        Cancel(slot);
        SetRandSeed(nextSeed_);
        slot.seedBefore = nextSeed_;
        slot.placedBefore = laying_.Placed();
        slot.failure = nullptr;
        const int bestError = Sample(slot, slot.x, slot.y);
        slot.chosen = bestError >= p_.Threshold && !slot.tries.empty();
        if (bestError >= p_.Threshold) {
            const int x = slot.x, y = slot.y;
            slot.colour = (x >= 0 && y >= 0 && x < run_.w && y < run_.h) ? UnpremultiplyPixel(run_.src[size_t(y)][x])
                                                                         : kColorBlack;
            const TGradientInfo& cell = run_.map.cellAt(x, y);
            const double direction = cell.Magnitude >= kEdgeMagnitude ? double(cell.Angle) + std::numbers::pi / 2
                                                                      : Random(360) * std::numbers::pi / 180.0;
            for (Try& c : slot.tries) {
                c.j = Random(run_.stamps.count());
                c.drawn = bool(run_.stamps.stamps[size_t(c.j)]);
                if (c.drawn)
                    c.rotation = float(direction - double(run_.stamps.angles[size_t(c.j)]) +
                                       (Random(40) - 20) * std::numbers::pi / 180.0);
                c.seedAfter = RandSeed();
            }
        }
        slot.seedAfter = nextSeed_ = RandSeed();
        if (!slot.chosen) {
            slot.state.store(kScored, std::memory_order_release);
            return;
        }
        laying_.Settle(WindowOnPicture(slot.x, slot.y, p_.lo, p_.hi));
        slot.dropped.store(false, std::memory_order_relaxed);
        slot.state.store(kWaiting, std::memory_order_release);
        Slot* target = &slot;
        group_.Run([this, target] {
            const int index = tbb::this_task_arena::current_thread_index();
            const auto scratch = [this, index]() -> StampScratch& {
                if (gFailPoolScorings.load(std::memory_order_relaxed))
                    throw std::bad_alloc();
                return ThreadScratch(index);
            };
            if (index >= 0 && Score(*target, scratch))
                DropStampAlphaCopies(); // the pool's threads keep no brush copies past the painting
        });
    }
    StampScratch& ThreadScratch(int index)
    {
        std::unique_ptr<StampScratch>& sc = threadScratches_[size_t(index) % threadScratches_.size()];
        const int side = MarkScratchSide(p_.Size);
        if (!sc || sc->side() != side)
            sc = std::make_unique<StampScratch>(side);
        return *sc;
    }

    // Whoever takes a waiting position first scores it: a pool thread, or
    // this thread when it needs the position before any pool thread took it.
    // The tries are scored in order up to the one that stops them; a dropped
    // position's scoring ends at the next try, unfinished.
    // scratch() gives the scratch to score on; a failure, there or in the
    // scoring, is kept in the slot for this thread to take.
    template <typename Scratch>
    bool Score(Slot& slot, Scratch&& scratch)
    {
        int expected = kWaiting;
        if (!slot.state.compare_exchange_strong(expected, kScoring, std::memory_order_acq_rel))
            return false;
        bool finished = true;
        try {
            finished = ScoreTries(slot, scratch(), slot.improvements, &slot.dropped);
        } catch (...) {
            slot.failure = std::current_exception();
        }
        slot.state.store(finished ? kScored : kIdle, std::memory_order_release);
        scored_.Wake();
        return true;
    }
    // Scores the tries into `out` in order up to the one that stops them;
    // false when `dropped` was set first.
    bool ScoreTries(const Slot& slot, StampScratch& sc, std::vector<int64_t>& out, const std::atomic<bool>* dropped)
    {
        const int shift = sc.center() - kSplashScratchSide / 2;
        for (size_t t = 0; t < slot.tries.size(); ++t) {
            if (dropped && dropped->load(std::memory_order_relaxed))
                return false;
            const Try& c = slot.tries[t];
            if (!c.drawn)
                continue;
            DrawStamp(sc, run_.stamps.stamps[size_t(c.j)], slot.colour, run_.v.Opacity, c.rotation, float(p_.Size),
                      SkSamplingOptions::LinearMipmapNearest(), StampLattice{p_.ScoreStep, shift},
                      ScratchOver(sc, slot.x, slot.y, run_.w, run_.h, 0));
            out[t] = ScoreSplash(run_, sc, p_, slot.x, slot.y, shift);
            if (run_.v.EarlyStop && out[t] > 2 * p_.MinImprovement)
                break;
        }
        return true;
    }
    // While a pool thread scores it, this thread scores the positions after
    // it that no pool thread has taken yet, rather than wait idle; returns the
    // tries' improvements. A pool thread that does not finish soon (one the
    // system has put aside) is not waited for: this thread scores the
    // position again on its own.
    const std::vector<int64_t>& AwaitScore(Slot& slot)
    {
        StampScratch& sc = laying_.TryScratch(0, p_.Size);
        const auto own = [&sc]() -> StampScratch& { return sc; };
        Score(slot, own);
        for (int i = taken_ + 1; i < chosen_ && slot.state.load(std::memory_order_acquire) == kScoring; ++i)
            if (Slot& next = SlotOf(i); &next != &slot)
                Score(next, own);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::microseconds(kPatience);
        while (slot.state.load(std::memory_order_acquire) == kScoring) {
            if (std::chrono::steady_clock::now() > giveUp) {
                own_.assign(slot.tries.size(), 0);
                ScoreTries(slot, sc, own_, nullptr);
                return own_;
            }
            std::this_thread::yield();
        }
        return slot.improvements;
    }
    // No pool thread scores the position from now on (one scoring it ends first).
    void Cancel(Slot& slot)
    {
        slot.dropped.store(true, std::memory_order_relaxed);
        int expected = kWaiting;
        if (slot.state.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel))
            return;
        // Not ended by Esc: the scoring reads this stream until it stops,
        // which the drop makes it do at its next try.
        scored_.Wait([&] { return slot.state.load(std::memory_order_acquire) != kScoring; });
    }
    // Before a mark is laid over `box`: the positions being scored there.
    void Hold(const SkIRect& box)
    {
        for (int i = taken_; i < chosen_; ++i) {
            Slot& slot = SlotOf(i);
            if (slot.chosen && Meet(box, WindowOnPicture(slot.x, slot.y, p_.lo, p_.hi)))
                Cancel(slot);
        }
    }

    // Takes a position scored ahead; returns the generator after it.
    uint32_t Take(Slot& slot)
    {
        if (!slot.chosen)
            return slot.seedAfter;
        const std::vector<int64_t>* improvements = &AwaitScore(slot);
        if (improvements == &slot.improvements && slot.state.load(std::memory_order_acquire) != kScored) {
            // Held back for a mark that turned out not to meet it: scored here.
            slot.dropped.store(false, std::memory_order_relaxed);
            slot.state.store(kWaiting, std::memory_order_release);
            improvements = &AwaitScore(slot);
        }
        if (improvements == &slot.improvements && slot.failure)
            std::rethrow_exception(slot.failure);
        int64_t best = -2147483647;
        bool found = false;
        size_t bestTry = 0, last = slot.tries.size() - 1;
        for (size_t t = 0; t < slot.tries.size(); ++t) {
            if (!slot.tries[t].drawn)
                continue;
            const int64_t improvement = (*improvements)[t];
            if (improvement > best) {
                best = improvement;
                bestTry = t;
                found = true;
            }
            if (run_.v.EarlyStop && improvement > 2 * p_.MinImprovement) {
                last = t;
                break;
            }
        }
        if (found && best > p_.MinImprovement) {
            const Try& c = slot.tries[bestTry];
            laying_.Place(SplashMark{&run_.stamps.stamps[size_t(c.j)], slot.colour, c.rotation, p_.Size, slot.x, slot.y,
                                     p_.lo, p_.hi});
            placed_.push_back(WindowOnPicture(slot.x, slot.y, p_.lo, p_.hi));
        }
        return slot.tries[last].seedAfter;
    }
    // Whether a mark placed since the position was chosen meets what it read.
    bool MeetsPlaced(const Slot& slot) const
    {
        for (size_t i = size_t(slot.placedBefore - placedBase_); i < placed_.size(); ++i) {
            const SkIRect& box = placed_[i];
            for (const Point& q : slot.samples)
                if (Meet(box, SkIRect::MakeXYWH(q.x, q.y, 1, 1)))
                    return true;
            if (slot.chosen && Meet(box, WindowOnPicture(slot.x, slot.y, p_.lo, p_.hi)))
                return true;
        }
        return false;
    }

    SplashRun& run_;
    const WatercolorSplashesPass& p_;
    MarkLaying& laying_;
    const int64_t placedBase_;
    std::vector<SkIRect> placed_; // the boxes of the marks placed in this pass
    std::vector<std::unique_ptr<StampScratch>> threadScratches_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<int64_t> own_; // a position's improvements scored by this thread
    uint32_t nextSeed_ = 0;
    int chosen_ = 0, taken_ = 0;
    TWaitSpot scored_; // where this thread waits for a scoring a pool thread ends
    TaskGroup group_;
};

std::atomic<int> gMarksAhead{6};

// Every mark done, a preview's box shows the picture and a full render's
// result shows it (kept once cancelled: what was painted stays).
void Paint(SplashRun& run, const ISkSurface& Dest, const TRunPhases& phases)
{
    const bool Preview = phases.Preview();
    StampScratch scratch(kSplashScratchSide);
    std::unique_ptr<MarkLaying> laying;
    if (const int ahead = gMarksAhead.load(); !Preview && ahead > 0)
        laying = std::make_unique<MarkLaying>(run, ahead);
    MarkLaying* const ahead = laying.get();
    const int N = run.v.Passes;
    for (int k = 0; k <= N; ++k) {
        CheckCancellation();
        const WatercolorSplashesPass p = ComputeWatercolorSplashesPass(run.v, k);
        if (p.Grid) {
            for (int y = Random(p.GridStep); y < run.h; y += p.GridStep) {
                CheckCancellation();
                for (int x = Random(p.GridStep); x < run.w; x += p.GridStep)
                    PlaceSplash(run, scratch, p, x, y, ahead);
            }
        } else {
            const int s = std::max(1, p.Size);
            const int positions = WatercolorSplashesPositions(run.w, run.h, s, run.v.Scale);
            if (ahead)
                SearchStream(run, p, *ahead).Run(positions);
            for (int n = 0; n < positions && !ahead; ++n) {
                CheckCancellation();
                int bx = 0, by = 0, bestError = -1;
                for (int m = 0; m < run.v.PositionSamples; ++m) {
                    const int x = Random(run.w);
                    const int y = Random(run.h);
                    const int e = PixelError(run.src[size_t(y)][x], run.dst[size_t(y)][x]);
                    if (e > bestError) {
                        bestError = e;
                        bx = x;
                        by = y;
                    }
                }
                if (bestError >= p.Threshold)
                    PlaceSplash(run, scratch, p, bx, by, ahead);
            }
        }
        if (ahead)
            ahead->SettleAll();
        phases.PreviewStep(Round((k + 1) * 100.0 / (N + 1)) + 1);
        phases.ShowResult(Dest, std::min(100, Round((k + 1) * 100.0 / (N + 1)) + 1), WhenCancelled::Show);
    }
}

} // namespace

int SetSplashMarksAhead(int marks) { return gMarksAhead.exchange(std::max(0, marks)); }

void FailSplashPoolScoringsForTests(bool fail) { gFailPoolScorings = fail; }

void NewDirectionalStrokesgood(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                               bool Preview)
{
    CheckCancellation();
    if (!Source || !Dest)
        return;
    SplashRun run;
    run.w = Source->width();
    run.h = Source->height();
    if (run.w < 10 || run.h < 10)
        return;
    CheckCancellation();
    SkPixmap srcPm, dstPm;
    if (!Source->peekPixels(srcPm))
        return;
    run.src = RowPointers(srcPm);
    CheckCancellation();
    if (!Dest->peekPixels(dstPm) || dstPm.width < run.w || dstPm.height < run.h)
        return;
    run.dst = RowPointers(dstPm);

    bool doClear;
    if (Preview) {
        Dest->getCanvas()->clear(kColorTransparent);
        doClear = true;
    } else {
        CanvasStartOptions start{ClearRule::SourceTest};
        start.source = Source;
        doClear = StartEffectCanvas(Dest, start).DoClear;
    }
    const TRunPhases phases(Dest, Preview);
    phases.ShowResult(Dest, 1, WhenCancelled::Show);
    run.v = WatercolorSplashesValuesFor(P1, P2, P3, P4, P5, doClear);
    try {
        CheckCancellation();
        run.map = BuildGradientMap(Source);
        run.stamps = CutBrushSheet(WorkingBrushSheet(), BrushCutMode::Tested);
        ComputeBrushAngles(run.stamps, kSplashOrientation);
        // Without a single stamp there is nothing to paint with.
        if (!run.stamps.empty())
            Paint(run, Dest, phases);
        // The marks' scratches go back to the system before the result is
        // shown and saved.
        if (!Preview)
            ReleaseFreeMemory();
    } catch (const EAbort&) {
        // A cancelled render keeps what it painted and its last display. A
        // preview that became stale ends as an abort, so nothing of it is shown.
        if (Preview)
            throw;
        return;
    }
    phases.ShowResult(Dest, 101, WhenCancelled::Show);
}

PV_REGISTER_EFFECT(303, NewDirectionalStrokesgood);

} // namespace pv
