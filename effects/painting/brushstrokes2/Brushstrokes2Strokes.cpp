// Brushstrokes 2's stroke layers: the rounds of attempts, drawn in batches
// while the batch before is laid (or, for the large brushes on a large
// picture, handed to the pool one by one as they are drawn), each stroke laid
// on the canvas as soon as the earlier strokes under its tiles are, and in
// trial mode taken back when it brings the pixels it covered no closer to the
// source.

#include "effects/painting/brushstrokes2/Brushstrokes2Run.h"

#include "platform/system/Threads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace pv::brushstrokes2 {

namespace {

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

// The pixels a planned stroke's stamps cover, clipped to the picture (empty
// when none).
SkIRect CoveredBox(const StrokeRun& run, const StrokePlan& plan)
{
    const int BW = plan.brush->w, BH = plan.brush->h;
    int left = run.w, top = run.h, right = 0, bottom = 0;
    for (const SkIPoint& s : plan.stamps) {
        left = std::min(left, std::max(0, s.fX));
        top = std::min(top, std::max(0, s.fY));
        right = std::max(right, std::min(run.w, s.fX + BW));
        bottom = std::max(bottom, std::min(run.h, s.fY + BH));
    }
    return SkIRect::MakeLTRB(left, top, right, bottom);
}

// Lays a planned stroke; in trial mode keeps it only when it brings the
// pixels it covered closer to the source, and lets the tiles learn either way.
void ApplyStroke(StrokeRun& run, const StrokePlan& plan, StrokeScratch& scratch)
{
    const BrushMaskData& brush = *plan.brush;
    const int BW = brush.w, BH = brush.h;
    const SkIRect covered = CoveredBox(run, plan);
    const int left = covered.left, top = covered.top, right = covered.right, bottom = covered.bottom;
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
    const SkIRect covered = CoveredBox(run, plan);
    const int left = covered.left, top = covered.top, right = covered.right, bottom = covered.bottom;
    if (left >= right || top >= bottom)
        return {};
    const int T = run.tile;
    return {left / T, top / T, (right - 1) / T, (bottom - 1) / T};
}

// Below this many stamped pixels a batch's strokes or patches take less time
// on one thread than handing them to the pool's (which a small preview's
// strokes never pay back).
constexpr int64_t kPoolWork = 48 * 1024;
// A round's strokes go to the pool one by one, as they are drawn, when a
// stamp of its brush covers at least this many pixels and the picture has
// this many tiles; strokes of smaller brushes, or on so few tiles that most
// of them wait for one another, go in batches.
constexpr int64_t kStreamedBrush = 32 * 32;
constexpr int64_t kStreamedTiles = 16 * 16;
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
    auto layInOrder = [&] {
        StrokeScratch& scratch = run.scratch.local();
        for (int i = 0; i < count; ++i)
            ApplyStroke(run, plans[size_t(i)], scratch);
    };
    int64_t work = 0;
    for (int i = 0; i < count; ++i)
        work += StrokeWork(plans[size_t(i)]);
    if (count <= 1 || work < kPoolWork) {
        layInOrder();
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
    // Per stroke the length of the longest chain of strokes it waits for.
    std::vector<int>& depth = run.depth;
    depth.assign(n, 0);
    int longest = 0;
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
                    depth[size_t(i)] = std::max(depth[size_t(i)], depth[size_t(last)] + 1);
                    ++earlier;
                }
                last = i;
            }
        longest = std::max(longest, depth[size_t(i)]);
        waiting[size_t(i)].store(earlier, std::memory_order_relaxed);
        if (earlier == 0)
            run.ready.push_back(i);
    }
    for (const TileBox& b : boxes)
        for (int ty = b.ty0; ty <= b.ty1; ++ty)
            std::fill_n(tileLast.begin() + ptrdiff_t(size_t(ty) * across + size_t(b.tx0)), b.tx1 - b.tx0 + 1, -1);
    // Where the strokes mostly wait for one another (a small picture, its
    // tiles all under most strokes), handing each to the pool costs more
    // than it spares: they are laid here, in plan order.
    if (work / (longest + 1) < kPoolWork) {
        layInOrder();
        return;
    }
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
    TaskGroup group;
    struct Runner {
        StrokeRun* run;
        std::vector<StrokePlan>* plans;
        const int* nextStart;
        const int* next;
        std::atomic<int>* waiting;
        TaskGroup* group;
        void operator()(int i) const
        {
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
                        group->Run([self, j] { self(j); });
                    }
                }
                i = follow;
            }
        }
    };
    const Runner runner{&run, &plans, nextStart.data(), next.data(), waiting, &group};
    for (int i : run.ready)
        group.Run([runner, i] { runner(i); });
    group.Wait();
}

// The strokes of a round laid as they are drawn. This thread draws the
// attempts (the generator's one sequence) and hands each planned stroke to the
// pool at once: its patch is painted there, then it waits for its turn in the
// chain of patches (a clipped patch takes the pixels outside the picture from
// the patches before it, in plan order) and for the earlier strokes that
// touched any of its tiles, and is laid as soon as both are done. Every tile
// sees its strokes in plan order, so the canvas and the tiles end as if the
// strokes were laid one after the other, while drawing never waits for
// laying until every slot holds a stroke not yet laid.
class StrokeStream {
public:
    // Strokes drawn ahead at most: as many as two of the largest batches.
    static constexpr int kSlots = 1024;

    explicit StrokeStream(StrokeRun& run) : run_(run), nodes_(size_t(kSlots)), order_(size_t(kSlots))
    {
        const size_t tiles = size_t(run.tiles.tilesX) * size_t(run.tiles.tilesY);
        tileSlot_.assign(tiles, -1);
        tileSeq_.assign(tiles, -1);
        for (int i = kSlots - 1; i >= 0; --i)
            free_.push_back(i);
    }

    // A free plan to draw the next attempt into (the last one again when it
    // held no stroke); when every slot is taken, first waits for the strokes
    // on their way.
    StrokePlan& Next()
    {
        if (drawing_ < 0) {
            bool none;
            {
                std::lock_guard lock(mutex_);
                none = free_.empty();
            }
            if (none)
                Drain();
            std::lock_guard lock(mutex_);
            drawing_ = free_.back();
            free_.pop_back();
        }
        return nodes_[size_t(drawing_)].plan;
    }

    // The plan Next gave holds a stroke: paint its patch and lay it in turn.
    void Submit()
    {
        const int slot = drawing_;
        drawing_ = -1;
        Node& node = nodes_[size_t(slot)];
        const TileBox box = TilesOf(run_, node.plan);
        const size_t across = size_t(run_.tiles.tilesX);
        {
            std::lock_guard lock(mutex_);
            const int64_t seq = nextSeq_++;
            node.seq = seq;
            node.waiting = 1; // its patch
            node.holds = 1;   // until laid
            node.filled = node.done = false;
            node.seenBy = -1;
            node.next.clear();
            order_[size_t(seq % kSlots)] = slot;
            for (int ty = box.ty0; ty <= box.ty1; ++ty)
                for (int tx = box.tx0; tx <= box.tx1; ++tx) {
                    const size_t t = size_t(ty) * across + size_t(tx);
                    const int last = tileSlot_[t];
                    if (last >= 0) {
                        Node& before = nodes_[size_t(last)];
                        if (before.seq == tileSeq_[t] && !before.done && before.seenBy != seq) {
                            before.seenBy = seq;
                            before.next.push_back(slot);
                            ++node.waiting;
                        }
                    }
                    tileSlot_[t] = slot;
                    tileSeq_[t] = seq;
                }
        }
        Spawn([this, slot] { Fill(slot); });
    }

    // Waits until every stroke handed over is laid; run.patch then holds
    // the history of the patches.
    void Drain()
    {
        Wait();
        std::lock_guard lock(mutex_);
        if (pending_ >= 0) {
            SettlePatch(run_, nodes_[size_t(pending_)].plan);
            Release(pending_);
            pending_ = -1;
        }
    }

    // Waits for the strokes on their way, whatever happens; for leaving early.
    void Wait() { group_.Wait(); }

private:
    struct Node {
        StrokePlan plan;
        int64_t seq = -1;
        int waiting = 0; // its patch, and the earlier strokes it waits for
        int holds = 0;   // its laying, and being the patch history's source
        bool filled = false, done = false;
        int64_t seenBy = -1;   // the last stroke that counted it
        std::vector<int> next; // the strokes waiting for it
    };

    template <typename F>
    void Spawn(F&& f)
    {
        group_.Run(std::forward<F>(f));
    }

    // Under the lock: one reader of the slot's plan is done with it; with the
    // last one the slot may be drawn into again.
    void Release(int slot)
    {
        if (--nodes_[size_t(slot)].holds == 0)
            free_.push_back(slot);
    }

    // Under the lock: one wait of the slot's stroke is over.
    void Ready(int slot, std::vector<int>& ready)
    {
        if (--nodes_[size_t(slot)].waiting == 0)
            ready.push_back(slot);
    }

    // Paints the slot's patch, then takes the chain of patches as far as the
    // patches painted allow.
    void Fill(int slot)
    {
        FillPatch(run_, nodes_[size_t(slot)].plan);
        std::vector<int> ready;
        {
            std::lock_guard lock(mutex_);
            nodes_[size_t(slot)].filled = true;
            for (; chained_ < nextSeq_; ++chained_) {
                const int at = order_[size_t(chained_ % kSlots)];
                Node& node = nodes_[size_t(at)];
                if (!node.filled)
                    break;
                if (!node.plan.clipped) {
                    if (pending_ >= 0)
                        Release(pending_);
                    pending_ = at;
                    ++node.holds;
                } else {
                    if (pending_ >= 0) {
                        SettlePatch(run_, nodes_[size_t(pending_)].plan);
                        Release(pending_);
                        pending_ = -1;
                    }
                    KeepOutsidePixelsOf(run_, node.plan);
                }
                Ready(at, ready);
            }
        }
        LayFrom(ready);
    }

    // Lays the strokes ready, and those they were the last one to wait for:
    // the first here, the others on the pool.
    void LayFrom(std::vector<int>& ready)
    {
        while (!ready.empty()) {
            const int slot = ready.front();
            for (size_t k = 1; k < ready.size(); ++k) {
                const int other = ready[k];
                Spawn([this, other] {
                    std::vector<int> again{other};
                    LayFrom(again);
                });
            }
            ready.clear();
            Node& node = nodes_[size_t(slot)];
            ApplyStroke(run_, node.plan, run_.scratch.local());
            std::lock_guard lock(mutex_);
            node.done = true;
            for (const int later : node.next)
                Ready(later, ready);
            Release(slot);
        }
    }

    StrokeRun& run_;
    std::vector<Node> nodes_;
    std::vector<int> order_; // by sequence number modulo kSlots: the slot
    std::vector<int> free_;
    std::vector<int> tileSlot_;    // per tile the last stroke that touched it
    std::vector<int64_t> tileSeq_; // and its sequence number
    std::mutex mutex_;
    int64_t nextSeq_ = 0;
    int64_t chained_ = 0; // the first stroke whose patch is not yet in the chain
    int pending_ = -1;    // the last patch wholly inside the picture, not yet made the history
    int drawing_ = -1;
    TaskGroup group_;
};

// The attempts of round t streamed to the pool, for strokes large enough that
// each repays its handing over.
void StreamRound(StrokeRun& run, StrokeStream& stream, int t, int64_t attempts)
{
    struct Leave {
        StrokeStream& stream;
        ~Leave()
        {
            try {
                stream.Wait();
            } catch (...) {}
        }
    } leave{stream};
    for (int64_t s = 0; s < attempts; ++s) {
        if (s % 25 == 0)
            CheckCancellation();
        if (PlanAttempt(run, t, stream.Next()))
            stream.Submit();
    }
    stream.Drain();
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
        ParallelInvoke([&] { draw(ends[b - 1], ends[b], slot ^ 1); }, [&] { paint(slot); });
    }
    paint(slot);
}

} // namespace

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
    std::unique_ptr<StrokeStream> stream;
    if (SharedPool().max_concurrency() > 1 && int64_t(run.tiles.tilesX) * int64_t(run.tiles.tilesY) >= kStreamedTiles)
        stream = std::make_unique<StrokeStream>(run);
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
            run.phases.Step(Round(t * 80.0 / 500.0) + 20);
            if (t % 10 == 0)
                run.phases.ShowResult(run.dest, -1, WhenCancelled::Show);
        }
        // Attempts 0..n of the round.
        const int64_t attempts =
            OllivanderAttempts(run.unscaled(run.w), run.unscaled(run.h), run.p.strokeFactor, multiplier) + 1;
        if (stream && int64_t(run.brush->w) * int64_t(run.brush->h) >= kStreamedBrush)
            SharedPool().execute([&] { StreamRound(run, *stream, t, attempts); });
        else
            PaintRound(run, t, attempts);
    }
}

} // namespace pv::brushstrokes2
