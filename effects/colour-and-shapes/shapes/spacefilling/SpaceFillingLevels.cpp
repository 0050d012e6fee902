// The size levels of a space-filling run: from the largest shape down, each
// level places the flat-colour islands of its size, then searches candidate
// positions on the pool in sub-passes and accepts the best-scoring ones
// wherever they still fit.

#include "effects/colour-and-shapes/shapes/spacefilling/SpaceFillingRun.h"

#include "engine/Parallel.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace pv::spacefilling {
namespace {

// The size passes' own pool: they keep the machine busy only in short bursts
// between the serial acceptance steps. Held by each run, so a resize never
// pulls the pool from under a running pass.
std::shared_ptr<tbb::task_arena> SizePassPool()
{
    static PrivatePool pool(BurstPoolSize());
    return pool.Get();
}

} // namespace

template <SpaceFillingShape Kind>
SpaceFillingStats SpaceFillingRun<Kind>::Run(int workers)
{
    workers_ = std::max(1, workers);
    streams_ = std::vector<SeedStream>(size_t(workers_));
    pool_ = SizePassPool();
    lastTick_ = GetTickMs();
    SpaceFillingStats stats;
    stats.Levels = v_.Levels;
    stats.StartCovered = ctx_.CoveredCount;
    phases_.Step(0);
    ComputeUniformIslands();

    const int64_t total = int64_t(ctx_.w) * int64_t(ctx_.h);
    const int64_t target = Round64(double(total) * double(kCoverageTarget));
    const float Hmax = v_.Hmax, Hmin = v_.Hmin;
    float half = Hmax;
    int level = 0;
    int lastAccepted = kPartFewShapes + 1;
    while (half >= Hmin) {
        CheckCancellation();
        if (ctx_.CoveredCount >= target)
            break;
        ++stats.LevelsRun;
        const float t = Hmax > Hmin ? float((double(half) - Hmin) / (double(Hmax) - Hmin)) : 0.5f;
        const float contourFrac = float(0.4 * t + 0.1);
        float cov = float(double(ctx_.CoveredCount) / double(total));
        // A part of a picture searches only near what its box shows, and its
        // level values follow the coverage there, which stands for the whole
        // picture's.
        const bool part = v_.PartOfPicture && shown_;
        const SkIRect window = part ? NarrowSearch(half) : SkIRect::MakeWH(ctx_.w, ctx_.h);
        if (part)
            cov = float(CoveredShare(window));
        const float trialScale =
            cov <= 0.78f ? float(1.0 + 0.5 * cov) : float(std::max(0.45, 1.39 - 2.2 * (double(cov) - 0.78)));
        const float late = cov > 0.85f ? float(std::min(1.0, (double(cov) - 0.85) / 0.15)) : 0.0f;
        const float small = t < 0.7f ? float((0.7 - t) / 0.7) : 0.0f;
        const float edgeRejectLevel =
            float(std::min(double(kTuning.Ecap), 0.25 * t + 0.15 + double(kTuning.Es) * small + 0.45 * late));
        const float colorTolSq = float(double(v_.T0) * (1.0 + double(kTuning.Ts) * small + double(kTuning.Tl) * late));
        float ratio = float(double(Hmax) / std::max(1.0, double(half)));
        if (0.5 * Hmax > half)
            ratio = float(std::min(8.0, double(ratio) * ratio));
        else
            ratio = std::min(5.0f, ratio);
        if (ratio < 1)
            ratio = 1;
        const float damping = half > 15 ? float(std::max(0.5, 15.0 / half)) : 1.0f;
        const double trialsRaw = double(v_.Trials) * kTuning.F * double(trialScale) * double(ratio) * double(damping);
        int trialsThisLevel = SpaceFillingLevelTrials(trialsRaw, v_.AreaScale);
        float seedContourFrac = contourFrac;
        if (part) {
            // What the whole picture's search draws within the window.
            const double area = double(window.width()) * double(window.height());
            const SpaceFillingPartSearch search = SpaceFillingPartTrials(
                trialsThisLevel, contourFrac, v_.WholeArea > 0 ? area / v_.WholeArea : 1.0,
                v_.WholeContours > 0 ? double(ctx_.ContourCount) / double(v_.WholeContours) : 0.0);
            trialsThisLevel = search.Trials;
            seedContourFrac = search.ContourFrac;
            const int merge = lastAccepted <= kPartFewShapes ? kPartSubPassMerge : 1;
            subPasses_ = kMaxSubPasses / merge;
            trialsThisLevel = SpaceFillingLevelTrials(double(trialsThisLevel) * merge, 1.0);
        }
        const int low = Round(double(level) / v_.Levels * 95.0);
        const int high = Round(double(level + 1) / v_.Levels * 95.0);

        stats.IslandsPerLevel.push_back(PlaceUniformIslands(float(half / kSizeFactor), half));
        const int accepted =
            RunSizePass(half, seedContourFrac, edgeRejectLevel, colorTolSq, trialsThisLevel, low, high);
        stats.AcceptedPerLevel.push_back(accepted);
        lastAccepted = accepted;
        // The full render's streaks count the whole picture, where a level
        // rarely places nothing: a part of it runs every level.
        if (streak_.LevelDone(accepted) && !v_.PartOfPicture)
            break;
        half = float(kSizeFactor * half);
        ++level;
    }
    FillRemainingGaps();
    stats.Covered = ctx_.CoveredCount;
    stats.Shapes = shapes_;
    return stats;
}

// A sub-pass of a preview lasts a few hundred microseconds and the
// acceptance between two of them some tens: a crew that slept at once would
// turn every sub-pass into system calls that wake each member, which cost a
// quarter of a preview. Its waits spin about as long as an acceptance before
// they sleep, still bounded on a busy machine.
constexpr int kCrewSpins = 16 * TWaitSpot::kSpins;

// One size level's sub-passes and the crew that searches them: the level's
// values and where its threads meet. Sub-pass `open` is open for work (0:
// none, -1: the level is over); `inside` counts the threads working on it,
// which the acceptance waits out. Every chunk of seeds drawn counts in
// `chunks`: a thread with nothing to draw or fit sleeps until another chunk
// is out or every trial is taken, and both wake it. `stop` ends every wait
// and every search early: the level is over, the run cancelled, or a member
// failed (its exception kept in `failure` for the run's thread).
template <SpaceFillingShape Kind>
struct SpaceFillingRun<Kind>::SizePass {
    SizePass(const FitSetup& fit, float contours, int trialCount, int from, int to, int64_t coverage)
        : setup(fit), contourFrac(contours), trials(trialCount), low(from), high(to), target(coverage)
    {}

    const FitSetup setup;
    const float contourFrac;
    const int trials, low, high;
    const int64_t target;
    std::atomic<int> open{0}, inside{0}, chunks{0};
    std::atomic<bool> stop{false};
    TWaitSpot called, emptied, chunkOut;
    std::mutex failing;
    std::exception_ptr failure;

    void Stop()
    {
        stop.store(true, std::memory_order_seq_cst);
        called.Wake();
        emptied.Wake();
        chunkOut.Wake();
    }
    // A wait's look between its sleeps: Esc, or a stale preview, stops the level.
    void StopWhenCancelled()
    {
        if (IsEffectCancelled())
            Stop();
    }
    std::exception_ptr Failure()
    {
        const std::lock_guard<std::mutex> hold(failing);
        return failure;
    }
    void Fail(std::exception_ptr error)
    {
        {
            const std::lock_guard<std::mutex> hold(failing);
            if (!failure)
                failure = std::move(error);
        }
        Stop();
    }
};

template <SpaceFillingShape Kind>
SkIRect SpaceFillingRun<Kind>::NarrowSearch(float half)
{
    // A shape reaching into the part lies within sqrt(2) half of it, and the
    // shapes that compete with it for its place within as much again.
    const int reach = int(std::ceil(2.0 * std::sqrt(2.0) * double(half)));
    SkIRect window = shownPart_.makeOutset(reach, reach);
    if (!window.intersect(SkIRect::MakeWH(ctx_.w, ctx_.h)))
        return shownPart_;
    int kept = 0;
    for (int i = 0; i < ctx_.OpenTilesCount; ++i) {
        const int tile = ctx_.OpenTiles[size_t(i)];
        const int ty = tile / ctx_.TilesX, tx = tile - ty * ctx_.TilesX;
        if (16 * tx < window.right && 16 * (tx + 1) > window.left && 16 * ty < window.bottom &&
            16 * (ty + 1) > window.top)
            ctx_.OpenTiles[size_t(kept++)] = tile;
    }
    ctx_.OpenTilesCount = kept;
    // A seed drawn near a contour point lies `half` from it.
    const SkIRect near = window.makeOutset(int(std::ceil(half)), int(std::ceil(half)));
    kept = 0;
    for (int i = 0; i < ctx_.ContourCount; ++i) {
        const TSFDPoint p = ctx_.ContourPts[size_t(i)];
        if (near.contains(p.X, p.Y))
            ctx_.ContourPts[size_t(kept++)] = p;
    }
    ctx_.ContourCount = kept;
    return window;
}

template <SpaceFillingShape Kind>
double SpaceFillingRun<Kind>::CoveredShare(const SkIRect& r) const
{
    int64_t covered = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        const size_t from = size_t(y) * size_t(ctx_.w) + size_t(r.left), to = from + size_t(r.width());
        size_t i = from;
        for (; i < to && (i & 63) != 0; ++i)
            covered += TSFDContext::Bit(ctx_.CoveredBits.data(), i);
        for (; i + 64 <= to; i += 64)
            covered += std::popcount(ctx_.CoveredBits[i >> 6]);
        for (; i < to; ++i)
            covered += TSFDContext::Bit(ctx_.CoveredBits.data(), i);
    }
    const int64_t area = int64_t(r.width()) * r.height();
    return area > 0 ? double(covered) / double(area) : 1.0;
}

template <SpaceFillingShape Kind>
int SpaceFillingRun<Kind>::RunSizePass(float half, float contourFrac, float edgeRejectLevel, float colorTolSq,
                                       int trialsThisLevel, int low, int high)
{
    const int numRot = kTuning.span > 0 ? RotationsForSize(half, v_.Quality) : 1;
    std::vector<float> rotCos, rotSin;
    if (numRot > 1)
        for (float a : SpaceFillingAngles(Kind, half, v_.Quality)) {
            float c, s;
            Angle(a, c, s);
            rotCos.push_back(c);
            rotSin.push_back(s);
        }
    const int64_t total = int64_t(ctx_.w) * int64_t(ctx_.h);
    const bool drawAngle = numRot == 1 && kTuning.span > 0 && half > 2;
    ctx_.PrepareBlocked(edgeRejectLevel);
    if (seeds_.size() < size_t(trialsThisLevel)) {
        seeds_.resize(size_t(trialsThisLevel));
        found_.resize(size_t(trialsThisLevel));
        taken_.resize(size_t(trialsThisLevel));
    }
    SizePass pass({half, edgeRejectLevel, colorTolSq, numRot, drawAngle, rotCos.data(), rotSin.data()}, contourFrac,
                  trialsThisLevel, low, high, Round64(double(total) * double(kCoverageTarget)));
    // One crew for the whole level: between the sub-passes its threads wait
    // here rather than going back to the pool, whose idle threads, on a busy
    // machine, give their processor away for a whole turn and answer the
    // next loop only when it comes back. Its members wait for the lead, so
    // none may run on the lead's stack: the lead's own parallel work (showing
    // the picture copies it on the pool) runs isolated, and a thread waiting
    // for the crew's end runs nothing but the crew's pieces. A level of few
    // fits takes fewer members, and one of very few none: waking a member
    // costs more than its share of them. Which thread fits a trial never
    // changes what it finds.
    int accepted = 0;
    const int64_t fits = int64_t(trialsThisLevel) * numRot;
    const int crew =
        int(std::clamp<int64_t>((fits + kFitsPerCrewMember - 1) / kFitsPerCrewMember, 1, pool_->max_concurrency()));
    if (crew == 1) {
        tbb::this_task_arena::isolate([&] { accepted = LeadSizePass(pass); });
        return accepted;
    }
    IsolatedParallelForRangeIn(*pool_, 0, crew, [&](int first, int) {
        if (first != 0)
            return CrewMember(pass);
        // Whatever ends the level, an abort included, lets the crew go.
        struct Release {
            SizePass& pass;
            ~Release()
            {
                pass.open.store(-1, std::memory_order_seq_cst);
                pass.Stop();
            }
        } release{pass};
        tbb::this_task_arena::isolate([&] { accepted = LeadSizePass(pass); });
    });
    return accepted;
}

// Draws the next chunk of a sequence no other thread is drawing.
template <SpaceFillingShape Kind>
bool SpaceFillingRun<Kind>::DrawSome(SizePass& pass, bool& pending)
{
    pending = false;
    const float half = pass.setup.half;
    for (int i = 0; i < workers_; ++i) {
        SeedStream& stream = streams_[size_t(i)];
        if (stream.finished.load(std::memory_order_acquire))
            continue;
        pending = true;
        if (stream.busy.exchange(true, std::memory_order_acquire))
            continue;
        if (!stream.finished.load(std::memory_order_relaxed)) {
            TrialSeed* out = seeds_.data() + size_t(stream.base);
            const int to = std::min(stream.end, stream.next + kSeedChunk);
            pass.StopWhenCancelled();
            uint32_t state = stream.state;
            for (int k = stream.next; k < to; ++k) {
                TrialSeed& seed = out[k];
                ctx_.PickSeed(half, pass.contourFrac, 150, state, seed.x, seed.y);
                seed.draw = pass.setup.drawAngle ? TSFDContext::RngFloat(state) : 0.0f;
            }
            stream.state = state;
            stream.next = to;
            stream.drawn.store(to, std::memory_order_release);
            if (to == stream.end)
                stream.finished.store(true, std::memory_order_release);
        }
        stream.busy.store(false, std::memory_order_release);
        pass.chunks.fetch_add(1, std::memory_order_release);
        pass.chunkOut.Wake();
        return true;
    }
    return false;
}

// Fits a chunk of drawn trials nobody has claimed.
template <SpaceFillingShape Kind>
bool SpaceFillingRun<Kind>::FitSome(SizePass& pass, VarianceMemo& memo, bool& left)
{
    left = false;
    for (int i = 0; i < workers_; ++i) {
        SeedStream& stream = streams_[size_t(i)];
        const int drawn = stream.drawn.load(std::memory_order_acquire);
        int claimed = stream.claimed.load(std::memory_order_relaxed);
        if (claimed < stream.end)
            left = true;
        while (claimed < drawn) {
            const int to = std::min(drawn, claimed + kFitChunk);
            if (stream.claimed.compare_exchange_weak(claimed, to, std::memory_order_relaxed)) {
                // The last claim may end every other thread's wait.
                if (to == stream.end)
                    pass.chunkOut.Wake();
                FitTrials(pass.setup, stream.base + claimed, stream.base + to, memo);
                return true;
            }
        }
    }
    return false;
}

// Draws and fits until every trial of the open sub-pass is taken.
template <SpaceFillingShape Kind>
void SpaceFillingRun<Kind>::Work(SizePass& pass, VarianceMemo& memo)
{
    for (;;) {
        if (pass.stop.load(std::memory_order_relaxed))
            return;
        const int seen = pass.chunks.load(std::memory_order_acquire);
        bool pending = false, left = false;
        if (DrawSome(pass, pending) || FitSome(pass, memo, left))
            continue;
        if (!pending && !left)
            return;
        pass.chunkOut.Wait(
            [&] {
                if (pass.chunks.load(std::memory_order_acquire) != seen || pass.stop.load(std::memory_order_relaxed))
                    return true;
                for (int i = 0; i < workers_; ++i)
                    if (streams_[size_t(i)].claimed.load(std::memory_order_relaxed) < streams_[size_t(i)].end)
                        return false;
                return true;
            },
            [&] { pass.StopWhenCancelled(); }, kCrewSpins);
    }
}

// A crew member: works on each sub-pass it finds open, until the level is
// over, the run is cancelled or a thread of the crew failed. It counts
// itself in before its last look at `open`, and the acceptance closes the
// sub-pass before it looks at the count, so either the member sees the
// sub-pass closed or the acceptance waits for it. What it raises goes to the
// lead, never past the member still counted in.
template <SpaceFillingShape Kind>
void SpaceFillingRun<Kind>::CrewMember(SizePass& pass)
{
    bool in = false;
    auto leave = [&] {
        in = false;
        if (pass.inside.fetch_sub(1, std::memory_order_acq_rel) == 1)
            pass.emptied.Wake();
    };
    try {
        VarianceMemo memo;
        int last = 0;
        for (;;) {
            pass.called.Wait(
                [&] {
                    return pass.open.load(std::memory_order_acquire) != last ||
                           pass.stop.load(std::memory_order_relaxed);
                },
                [&] { pass.StopWhenCancelled(); }, kCrewSpins);
            last = pass.open.load(std::memory_order_acquire);
            if (last < 0 || pass.stop.load(std::memory_order_relaxed))
                return;
            if (last == 0)
                continue;
            in = true;
            pass.inside.fetch_add(1, std::memory_order_seq_cst);
            if (pass.open.load(std::memory_order_seq_cst) == last)
                Work(pass, memo);
            leave();
        }
    } catch (...) {
        if (in)
            leave();
        pass.Fail(std::current_exception());
    }
}

// The sub-passes themselves, on the thread that leads the crew; returns the
// shapes accepted.
template <SpaceFillingShape Kind>
int SpaceFillingRun<Kind>::LeadSizePass(SizePass& pass)
{
    VarianceMemo memo;
    std::vector<TSFDCandidate>& merged = merged_;
    const int trials = pass.trials;
    int acceptedTotal = 0, streak = 0;
    for (int subPass = 1; subPass <= subPasses_; ++subPass) {
        CheckCancellation();
        if (ctx_.CoveredCount >= pass.target)
            break;
        const int quota = trials / workers_;
        ctx_.PrepareDivisors();
        // Each worker's seed sequence never depends on the fits, so the
        // sequences are drawn a chunk at a time by whichever thread finds
        // one free, and every thread fits the trials already drawn when no
        // sequence is free: trial k of worker i sits at i * quota + k, so
        // the candidates come out in the same order as worker by worker.
        for (int i = 0; i < workers_; ++i) {
            SeedStream& stream = streams_[size_t(i)];
            stream.state = uint32_t(i + 1) * 7919u + uint32_t(subPass) * 31337u + 1969u;
            if (stream.state == 0)
                stream.state = 1;
            stream.base = i * quota;
            stream.end = quota + (i == workers_ - 1 ? trials % workers_ : 0);
            stream.next = 0;
            stream.drawn.store(0, std::memory_order_relaxed);
            stream.claimed.store(0, std::memory_order_relaxed);
            stream.finished.store(stream.end == 0, std::memory_order_relaxed);
            stream.busy.store(false, std::memory_order_relaxed);
        }
        pass.open.store(subPass, std::memory_order_seq_cst);
        pass.called.Wake();
        Work(pass, memo);
        pass.open.store(0, std::memory_order_seq_cst);
        pass.emptied.Wait([&] { return pass.inside.load(std::memory_order_seq_cst) == 0; }, [] { CheckCancellation(); },
                          kCrewSpins);
        if (pass.stop.load(std::memory_order_seq_cst)) {
            // The sub-pass's trials are not all fitted: the run ends here.
            if (const std::exception_ptr failure = pass.Failure())
                std::rethrow_exception(failure);
            CheckCancellation();
            throw EAbort();
        }
        merged.clear();
        for (int t = 0; t < trials; ++t)
            if (taken_[size_t(t)])
                merged.push_back(found_[size_t(t)]);
        const size_t n = merged.size();
        if (n == 0) {
            if (++streak >= 3 && !v_.PartOfPicture)
                break;
            continue;
        }
        QuickSortDescending(
            merged.data(), 0, int(merged.size()) - 1, [](const TSFDCandidate& c) { return c.Score; }, sortSeed_);
        int acceptedNow = 0;
        for (const TSFDCandidate& cand : merged) {
            if (!IsAreaFree(cand))
                continue;
            MarkCovered(cand);
            DrawShape(cand);
            ++acceptedNow;
        }
        acceptedTotal += acceptedNow;
        ctx_.CompactOpenTiles();
        if (acceptedNow == 0) {
            if (++streak >= 3 && !v_.PartOfPicture)
                break;
        } else {
            streak = 0;
        }
        Feedback(std::clamp(pass.low + Round((pass.high - pass.low) * std::min(1.0, subPass / 20.0)), 0, 99));
    }
    return acceptedTotal;
}

template <SpaceFillingShape Kind>
template <class S>
void SpaceFillingRun<Kind>::FitTrialsT(const FitSetup& setup, int from, int to, VarianceMemo& memo)
{
    TSFDCandidate cand;
    for (int t = from; t < to; ++t) {
        const TrialSeed seed = seeds_[size_t(t)];
        float best = -1;
        bool taken = false;
        memo.Clear();
        for (int r = 0; r < setup.numRot; ++r) {
            float c = 1, s = 0;
            if (setup.numRot > 1) {
                c = setup.rotCos[r];
                s = setup.rotSin[r];
            } else if (setup.drawAngle) {
                Angle(float(double(seed.draw) * kTuning.span), c, s);
            }
            if (Evaluate<S>(seed.x, seed.y, setup.half, c, s, setup.edgeRejectLevel, setup.colorTolSq, cand, &memo) &&
                cand.Score > best) {
                best = cand.Score;
                found_[size_t(t)] = cand;
                taken = true;
            }
        }
        taken_[size_t(t)] = taken ? 1 : 0;
    }
}

template <SpaceFillingShape Kind>
void SpaceFillingRun<Kind>::FitTrialsSse41(const FitSetup& setup, int from, int to, VarianceMemo& memo)
{
    FitTrialsT<simd::Sse41>(setup, from, to, memo);
}

template <SpaceFillingShape Kind>
void SpaceFillingRun<Kind>::FitTrialsSse2(const FitSetup& setup, int from, int to, VarianceMemo& memo)
{
    FitTrialsT<simd::Sse2>(setup, from, to, memo);
}

template <SpaceFillingShape Kind>
void SpaceFillingRun<Kind>::FitTrials(const FitSetup& setup, int from, int to, VarianceMemo& memo)
{
    if (simd::Has(simd::Level::Sse41))
        FitTrialsSse41(setup, from, to, memo);
    else
        FitTrialsSse2(setup, from, to, memo);
}

template SpaceFillingStats SpaceFillingRun<SpaceFillingShape::Square>::Run(int);
template SpaceFillingStats SpaceFillingRun<SpaceFillingShape::Circle>::Run(int);
template SpaceFillingStats SpaceFillingRun<SpaceFillingShape::Triangle>::Run(int);
template int SpaceFillingRun<SpaceFillingShape::Square>::RunSizePass(float, float, float, float, int, int, int);
template int SpaceFillingRun<SpaceFillingShape::Circle>::RunSizePass(float, float, float, float, int, int, int);
template int SpaceFillingRun<SpaceFillingShape::Triangle>::RunSizePass(float, float, float, float, int, int, int);

} // namespace pv::spacefilling
