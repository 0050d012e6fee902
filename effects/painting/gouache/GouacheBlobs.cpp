// One layer of gouache blobs: candidate seeds scored against the painting so
// far, then, highest score first, a blob grown from each seed along spokes,
// shaped by the local edge direction, given an irregular outline, coloured
// with the mean source colour plus a small variation and painted when it
// improves the painting.

#include "effects/painting/gouache/GouacheRun.h"

#include "engine/ImageHelpers.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include <smmintrin.h>

#include <tbb/task_group.h>

namespace pv {
namespace {

constexpr int kParallelRasterPixels = 4096;
constexpr int kRasterChunkRows = 128;
constexpr int kParallelFillPixels = 32768;
constexpr int kFillChunk = 16384;
constexpr uint32_t kDisplayIntervalMs = 1800;

struct LayerValues {
    int R = 0;
    int fullR = 0;       // the radius a full render takes (R but in a scaled preview)
    int64_t U = 0;       // unpainted pixels with paint to receive
    int64_t C = 0;       // seed capacity
    int64_t P = 0;       // pixel budget
    int V = 0;           // coverage penalty
    int Q = 0;           // acceptance percentage
    int probe = 0;       // probe offset
};

// Counts the unpainted pixels (with source alpha) of the layer per block of
// pixel indices, into UBlockStart; returns their number.
int64_t CountUnpainted(GouacheRun& run)
{
    const size_t n = run.count();
    const int blocks = int((n + kGouacheBlockPixels - 1) / kGouacheBlockPixels);
    int64_t* start = run.UBlockStart.data();
    GouacheParallel(
        0, blocks,
        [&](int lo, int hi) {
            for (int b = lo; b < hi; ++b) {
                const size_t i0 = size_t(b) * kGouacheBlockPixels, i1 = std::min(n, i0 + kGouacheBlockPixels);
                int64_t c = 0;
                for (size_t i = i0; i < i1; ++i)
                    c += (run.Coverage[i] == 0 && (run.src[i] >> 24) != 0) ? 1 : 0;
                start[b + 1] = c;
            }
        },
        1024);
    start[0] = 0;
    for (int b = 0; b < blocks; ++b)
        start[b + 1] += start[b];
    return start[blocks];
}

// The pixel index of the k-th unpainted pixel (0-based, in index order).
int32_t NthUnpainted(const GouacheRun& run, int64_t k)
{
    const auto& start = run.UBlockStart;
    const size_t b = size_t(std::upper_bound(start.begin(), start.end(), k) - start.begin()) - 1;
    int64_t left = k - start[b];
    const size_t n = run.count();
    for (size_t i = b * kGouacheBlockPixels; i < n; ++i)
        if (run.Coverage[i] == 0 && (run.src[i] >> 24) != 0 && left-- == 0)
            return int32_t(i);
    return 0;
}

void AddCandidate(GouacheRun& run, const LayerValues& lv, int x, int y)
{
    const int w = run.w, h = run.h;
    const size_t i = size_t(y) * size_t(w) + size_t(x);
    if (run.EdgeMap[i] > run.p.E)
        return;
    const uint32_t s = run.src[i];
    if ((s >> 24) == 0)
        return;
    const bool painted = run.Coverage[i] != 0;
    const uint32_t flat = run.Flat[i];
    const int d = GouacheColourDistance(s, flat);
    if (lv.V < 90 && painted && d < 90)
        return;
    int64_t score = d;
    if (!painted)
        score += 8000;
    if (run.layer == 0)
        score += 3 * int64_t(GouacheLuma(s));
    if (lv.V > 0 && painted) {
        const int r = lv.probe;
        auto cov = [&](int px, int py) { return run.Coverage[size_t(py) * size_t(w) + size_t(px)] != 0 ? 1 : 0; };
        const int probes = cov(x, y) + cov(std::min(x + r, w - 1), y) + cov(std::max(x - r, 0), y) +
                           cov(x, std::min(y + r, h - 1)) + cov(x, std::max(y - r, 0));
        score = std::max<int64_t>(0, score - int64_t(lv.V) * probes);
    }
    if (run.DoClear && GouacheNearWhite(flat) && !GouacheNearWhite(s))
        score += 3000;
    run.keys.push_back(PackGouacheKey(score, int64_t(i)));
}

void CollectCandidates(GouacheRun& run, const LayerValues& lv)
{
    run.keys.clear();
    run.keys.reserve(size_t(lv.C) * 8);
    SequentialRandom rng;
    const int64_t random = 6 * lv.C / run.p.CandidateDivisor, unpainted = 2 * lv.C / run.p.CandidateDivisor;
    for (int64_t k = 0; k < random; ++k) {
        const int x = rng.Random(run.w);
        const int y = rng.Random(run.h);
        AddCandidate(run, lv, x, y);
    }
    if (lv.U > 0)
        for (int64_t k = 0; k < unpainted; ++k) {
            const int32_t i = NthUnpainted(run, rng.Random(int32_t(lv.U)));
            AddCandidate(run, lv, i % run.w, i / run.w);
        }
    std::sort(run.keys.begin(), run.keys.end());
    run.seedCapacity = std::min<int64_t>(lv.C, int64_t(run.keys.size()));
}

// Direction along the edges near the seed, how strongly oriented the
// neighbourhood is (A) and how flat (phi).
struct LocalStructure {
    float A = 0;
    float phi = 1;
    float dx = 1, dy = 0;
};

LocalStructure MeasureStructure(const GouacheRun& run, int x, int y, uint32_t c0)
{
    const int w = run.w, h = run.h, R = run.R;
    const int step = R >= 8 ? R / 8 : 1;
    int64_t Sxx = 0, Syy = 0, Sxy = 0, n = 0;
    for (int yy = std::max(y - R, 1); yy <= std::min(h - 2, y + R); yy += step) {
        const size_t row = size_t(yy) * size_t(w);
        for (int xx = std::max(x - R, 1); xx <= std::min(w - 2, x + R); xx += step) {
            const size_t i = row + size_t(xx);
            if (GouacheColourDistance(run.src[i], c0) > 180)
                continue;
            const int64_t gx = GouacheLuma(run.src[i + 1]) - GouacheLuma(run.src[i - 1]);
            const int64_t gy = GouacheLuma(run.src[i + size_t(w)]) - GouacheLuma(run.src[i - size_t(w)]);
            Sxx += gx * gx;
            Syy += gy * gy;
            Sxy += gx * gy;
            ++n;
        }
    }
    LocalStructure ls;
    if (n > 16 && Sxx + Syy > 1) {
        const double M = double(Sxx + Syy);
        const double mean = M / double(n);
        ls.phi = float(1.0 - std::clamp((mean - 60.0) / 340.0, 0.0, 1.0));
        const double dxy = double(Sxx - Syy);
        ls.A = float(std::sqrt(dxy * dxy + 4.0 * double(Sxy) * double(Sxy)) / M *
                     std::clamp((mean - 200.0) / 500.0, 0.0, 1.0));
        const float theta = float(0.5 * std::atan2(2.0 * double(Sxy), dxy) + std::numbers::pi / 2);
        ls.dx = std::cos(theta);
        ls.dy = std::sin(theta);
    }
    return ls;
}

// A spoke's walk, set by the spoke's direction and the local structure.
struct SpokeShape {
    float cj = 1, sj = 0, sigma = 1, q = 1;
    int T = 0;
};

SpokeShape ShapeSpoke(const GouacheRun& run, int j, const LocalStructure& ls)
{
    const float A = ls.A;
    const float s0 = 1.0f - 0.45f * A, s1 = 1.0f + 0.9f * A;
    SpokeShape sh;
    sh.cj = run.cosT[size_t(j)];
    sh.sj = run.sinT[size_t(j)];
    const float v = sh.cj * ls.dx + sh.sj * ls.dy;
    const float v2 = v * v;
    sh.sigma = s0 + (s1 - s0) * v2;
    sh.T = Round(double((1.0f - A * (0.6f - 0.45f * v2)) * 180.0f));
    sh.q = A * (0.5f - v2) + 1.0f;
    return sh;
}

// A spoke's budget: R plus a draw of 0..R/4, stretched by sigma.
int64_t SpokeBudget(int R, int draw, float sigma) { return Round(double(float(R + draw) * sigma)); }

// Room for one spoke's costs: sigma stays below 2, and every step costs at
// least 1, so a walk that stays within the largest budget takes fewer steps.
// The costs stay below that budget, which fits 16 bits while the layer
// radius is below 26000 pixels (a picture of 2 gigapixels at the largest
// blob size).
int SpokeCostRoom(int R) { return 2 * (R + R / 4) + 8; }

// Walks a spoke from the seed while it stays on the picture and its
// spending stays below the largest budget it may draw; cost[t - 1] is what
// the first t steps spend (at least 1 a step, so it only grows). Returns
// the steps recorded. The walk reads only the source and its edges, so it
// can run ahead of the blobs on any thread.
int WalkSpokeCosts(const GouacheRun& run, int x, int y, uint32_t c0, const SpokeShape& sh, uint16_t* cost, int room)
{
    const int R = run.R, E = run.p.E;
    const int64_t most = SpokeBudget(R, R / 4, sh.sigma);
    int64_t spent = 0;
    int t = 1;
    for (; t <= room; ++t) {
        const int px = Round(double(float(x) + 0.5f + float(t) * sh.cj));
        const int py = Round(double(float(y) + 0.5f + float(t) * sh.sj));
        if (px < 0 || py < 0 || px >= run.w || py >= run.h)
            break;
        const size_t i = size_t(py) * size_t(run.w) + size_t(px);
        const int dc = GouacheColourDistance(run.src[i], c0);
        const int ev = run.EdgeMap[i];
        if (dc > sh.T) {
            spent += dc / run.p.c;
        } else if (ev > E / 4) {
            const int64_t ratio = int64_t(ev) * ev / E;
            spent += Round64(double(float(ratio) * float(R) * sh.sigma * sh.q)) / run.p.e;
        }
        spent += 1;
        if (spent >= most)
            break;
        cost[t - 1] = uint16_t(spent);
    }
    return t - 1;
}

// What a seed's blob needs before its first draw: the local structure and
// every spoke's costs. It depends only on the seed and the source, so it is
// worked out on the pool a window of seeds ahead of the blob loop (which
// does a seed itself when no worker has begun it); the results are the same
// whoever works them out.
class SeedLookahead {
public:
    struct Profile {
        LocalStructure ls;
        std::unique_ptr<uint16_t[]> cost; // spoke j's costs from j * room (only what its steps wrote)
        std::unique_ptr<int32_t[]> steps;
    };

    SeedLookahead(GouacheRun& run, int64_t seeds) : run_(run), seeds_(seeds)
    {
        room_ = SpokeCostRoom(run.R);
        const int64_t perSeed = int64_t(run.QSpokes) * room_;
        window_ = int(std::clamp<int64_t>(kWindowCosts / std::max<int64_t>(perSeed, 1), 1, kMostWindow));
        slots_ = std::make_unique<Slot[]>(size_t(window_));
        for (int k = 0; k < window_; ++k) {
            slots_[size_t(k)].tag.store(-1, std::memory_order_relaxed);
            slots_[size_t(k)].profile.cost.reset(new uint16_t[size_t(perSeed)]);
            slots_[size_t(k)].profile.steps.reset(new int32_t[size_t(run.QSpokes)]);
        }
        own_.cost.reset(new uint16_t[size_t(perSeed)]);
        own_.steps.reset(new int32_t[size_t(run.QSpokes)]);
    }
    ~SeedLookahead()
    {
        if (spawned_)
            GouachePool().execute([&] { group_.wait(); });
    }
    SeedLookahead(const SeedLookahead&) = delete;
    SeedLookahead& operator=(const SeedLookahead&) = delete;

    // The profile of seed q (in the loop's order), once the seeds before it
    // are done with.
    const Profile& get(int64_t q)
    {
        const int64_t limit = std::min(seeds_, q + window_);
        if (scheduled_ < limit && (limit - scheduled_ >= kChunk || limit == seeds_ || scheduled_ <= q)) {
            // Seed s takes the slot of seed s - window, which the loop has
            // passed, unless a worker is still on that one (a seed the loop
            // skipped): then the loop works out seed s itself.
            const int64_t from = scheduled_, to = limit;
            for (int64_t s = from; s < to; ++s) {
                Slot& slot = slots_[size_t(s % window_)];
                int64_t tag = slot.tag.load(std::memory_order_acquire);
                while ((tag & 3) != 1 && !slot.tag.compare_exchange_weak(tag, s * 4, std::memory_order_acq_rel)) {
                }
            }
            scheduled_ = to;
            GouachePool().execute([&] {
                for (int64_t s = from; s < to; s += kChunk) {
                    const int64_t e = std::min(to, s + kChunk);
                    group_.run([this, s, e] {
                        for (int64_t k = s; k < e; ++k)
                            tryWork(k);
                    });
                }
            });
            spawned_ = true;
        }
        // A seed a worker is still on is worked out again here rather than
        // waited for: the worker may not be running.
        if (tryWork(q))
            return slots_[size_t(q % window_)].profile;
        Work(q, own_);
        return own_;
    }

private:
    // Half a MiB of costs: the seeds of the large first layers are few and
    // slow, and the painting's peak memory is taken during them.
    static constexpr int64_t kWindowCosts = int64_t(1) << 18;
    static constexpr int64_t kMostWindow = 96;
    static constexpr int64_t kChunk = 8;
    struct Slot {
        std::atomic<int64_t> tag; // 4 q + 0 waiting, 1 under way, 2 done
        Profile profile;
    };

    // Works out seed q unless someone has begun it.
    bool tryWork(int64_t q)
    {
        Slot& slot = slots_[size_t(q % window_)];
        int64_t expected = q * 4;
        if (!slot.tag.compare_exchange_strong(expected, q * 4 + 1, std::memory_order_acq_rel))
            return expected == q * 4 + 2;
        Work(q, slot.profile);
        slot.tag.store(q * 4 + 2, std::memory_order_release);
        return true;
    }

    void Work(int64_t q, Profile& pr) const
    {
        const int32_t seed = int32_t(GouacheKeyIndex(run_.keys[run_.keys.size() - 1 - size_t(q)]));
        const int x = seed % run_.w, y = seed / run_.w;
        const uint32_t c0 = run_.src[size_t(seed)];
        pr.ls = MeasureStructure(run_, x, y, c0);
        for (int j = 0; j < run_.QSpokes; ++j)
            pr.steps[size_t(j)] = WalkSpokeCosts(run_, x, y, c0, ShapeSpoke(run_, j, pr.ls),
                                                 pr.cost.get() + size_t(j) * size_t(room_), room_);
    }

    GouacheRun& run_;
    const int64_t seeds_;
    int room_ = 0, window_ = 0;
    int64_t scheduled_ = 0;
    std::unique_ptr<Slot[]> slots_;
    Profile own_;
    tbb::task_group group_;
    bool spawned_ = false;
};

// Every spoke's budget is drawn in spoke order; a spoke then reaches the
// last step whose costs stay below its budget (at least 2 when not even the
// first does).
void GrowSpokes(GouacheRun& run, const SeedLookahead::Profile& pr)
{
    const int m = run.QSpokes, R = run.R;
    const size_t room = size_t(SpokeCostRoom(R));
    SequentialRandom rng;
    for (int j = 0; j < m; ++j) {
        const float sigma = ShapeSpoke(run, j, pr.ls).sigma;
        const int64_t budget = SpokeBudget(R, rng.Random(R / 4 + 1), sigma);
        const uint16_t* cost = pr.cost.get() + size_t(j) * room;
        const int steps = int(std::lower_bound(cost, cost + pr.steps[size_t(j)], budget) - cost);
        run.SpokeR[size_t(j)] = steps > 0 ? steps : 2;
    }
}

void RoughenOutline(GouacheRun& run, float phi)
{
    int runLeft = 0;
    float factor = 1;
    {
        SequentialRandom rng;
        for (int j = 0; j < run.QSpokes; ++j) {
            if (runLeft == 0) {
                runLeft = rng.Random(4) + 2;
                factor = float(rng.RandomFloat()) * 0.44f + 0.68f;
                if (rng.Random(7) == 0)
                    factor += 0.5f;
                factor = (factor - 1.0f) * (1.0f - 0.65f * phi) + 1.0f;
            }
            --runLeft;
            run.SpokeR[size_t(j)] = std::max(2, Round(double(float(run.SpokeR[size_t(j)]) * factor)));
        }
    }
    SmoothCyclicIntArray(run.SpokeR, run.QSpokes, 0.9f * phi + 0.55f);
}

// Pixels within this many spoke steps of a spoke's direction take the exact
// outline: the sector test below and the exact angle may disagree there.
constexpr double kSectorMargin = 1e-3;
// From this outline radius on, rows are rasterised a sector's run of columns
// at a time.
constexpr int kRunsFromRadius = 96;
// Smaller blobs find a pixel's spoke angle in a table of the offsets from
// the seed, as the outline test works it out.
constexpr int kAngleReach = kRunsFromRadius;
constexpr size_t kAngleSide = 2 * kAngleReach + 1;

void BuildSpokeAngles(GouacheRun& run)
{
    run.SpokeAngle.resize(kAngleSide * kAngleSide);
    const float twoPi = float(2 * std::numbers::pi);
    GouacheParallel(0, int(kAngleSide), [&](int lo, int hi) {
        for (int r = lo; r < hi; ++r)
            for (int c = 0; c < int(kAngleSide); ++c) {
                float alpha = std::atan2(float(r - kAngleReach), float(c - kAngleReach));
                if (alpha < 0)
                    alpha += twoPi;
                run.SpokeAngle[size_t(r) * kAngleSide + size_t(c)] = alpha / run.QAngleStep;
            }
    });
}

// The largest r >= 0 with r * r <= v, or -1 when v < 0.
int FloorSqrt(int64_t v)
{
    if (v < 0)
        return -1;
    int r = int(std::sqrt(double(v)));
    while (r > 0 && int64_t(r) * r > v)
        --r;
    while (int64_t(r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

// What one row of the blob contributes: its pixel indices, how many of them
// are painted already and their source colour sums.
struct RowTake {
    int32_t* idx = nullptr;
    int cnt = 0, cov = 0;
    int64_t sr = 0, sg = 0, sb = 0;
};

inline void TakePixel(const GouacheRun& run, size_t i, RowTake& t)
{
    const uint32_t s = run.src[i];
    if ((s >> 24) == 0)
        return;
    t.idx[t.cnt++] = int32_t(i);
    t.sr += (s >> 16) & 0xFF;
    t.sg += (s >> 8) & 0xFF;
    t.sb += s & 0xFF;
    if (run.Coverage[i] != 0)
        ++t.cov;
}

// Takes columns x0..x1 of the row, all inside the outline. An opaque source
// has paint to receive everywhere: four pixels a step.
void TakeSpan(const GouacheRun& run, size_t rowBase, int x0, int x1, RowTake& t)
{
    int x = x0;
    if (!run.hasTransparency && x + 3 <= x1) {
        const uint32_t* src = run.src + rowBase;
        const uint8_t* cov = run.Coverage.data() + rowBase;
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1), four = _mm_set1_epi32(4);
        const __m128i maskR = _mm_set1_epi32(0x00FF0000), maskG = _mm_set1_epi32(0x0000FF00),
                      maskB = _mm_set1_epi32(0x000000FF);
        __m128i accR = zero, accG = zero, accB = zero, accC = zero;
        __m128i index = _mm_add_epi32(_mm_set1_epi32(int32_t(rowBase) + x), _mm_setr_epi32(0, 1, 2, 3));
        int32_t* out = t.idx + t.cnt;
        const int from = x;
        for (; x + 3 <= x1; x += 4) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
            accR = _mm_add_epi64(accR, _mm_sad_epu8(_mm_and_si128(p, maskR), zero));
            accG = _mm_add_epi64(accG, _mm_sad_epu8(_mm_and_si128(p, maskG), zero));
            accB = _mm_add_epi64(accB, _mm_sad_epu8(_mm_and_si128(p, maskB), zero));
            int32_t c;
            std::memcpy(&c, cov + x, 4);
            accC = _mm_add_epi64(accC, _mm_sad_epu8(_mm_min_epu8(_mm_cvtsi32_si128(c), one), zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), index);
            out += 4;
            index = _mm_add_epi32(index, four);
        }
        auto total = [](__m128i v) { return _mm_cvtsi128_si64(v) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)); };
        t.cnt += x - from;
        t.sr += total(accR);
        t.sg += total(accG);
        t.sb += total(accB);
        t.cov += int(total(accC));
    }
    for (; x <= x1; ++x)
        TakePixel(run, rowBase + size_t(x), t);
}

// Rasterises row r of the box into idx; its count, covered count and sums go
// into the row tables. Most of a row is decided without an angle: the inner
// circle is inside; in the ring around it each pixel lies in the sector of
// two spokes, and away from their directions the sector's radii decide it,
// inside below the shorter spoke, outside beyond the longer one, the exact
// outline only between them. Along a row each sector is one run of columns.
void RasteriseRow(GouacheRun& run, int r, int32_t* idx)
{
    const int y = run.QY0 + r;
    const int oy = y - run.Qsy;
    const int64_t oy2 = int64_t(oy) * oy;
    const int64_t maxR2 = int64_t(run.QMaxR) * run.QMaxR, minR2 = int64_t(run.QMinR) * run.QMinR;
    const float twoPi = float(2 * std::numbers::pi);
    const int m = run.QSpokes, sx = run.Qsx;
    const double* sectorCos = run.SectorCos.data();
    const double* sectorSin = run.SectorSin.data();
    const int64_t* sectorIn = run.SectorIn.data();
    const int64_t* sectorOut = run.SectorOut.data();
    const size_t rowBase = size_t(y) * size_t(run.w);
    RowTake t;
    t.idx = idx;
    // Only the columns inside the longest spoke's circle can belong to the blob.
    const int reach = FloorSqrt(maxR2 - oy2);
    const int xFrom = std::max(run.QX0, sx - reach), xTo = std::min(run.QX1, sx + reach);
    const double vy = double(oy);
    // side(k, x) is |v| sin(angle of v - angle of spoke k) for the pixel in
    // column x; along the row it never decreases or never increases.
    auto side = [&](int k, int x) { return sectorCos[k] * vy - sectorSin[k] * double(x - sx); };
    // Pixels this close to a spoke's side (|side| below it) may be near it.
    const double nearSide = std::sqrt(run.SectorMargin2 * double(maxR2)) * 1.000001 + 1e-9;

    // The outline by its angle, as the sector test cannot decide it. A
    // polynomial angle (off by less than 2e-5) decides all but the pixels
    // within a small margin of the outline: the outline radius changes by at
    // most the longest spoke per sector, and the exact angle, sector and
    // radius below differ from it by far less than that margin allows. Next
    // to angle 0 the exact sector may wrap: that is left to the exact test.
    const double spokeStep = 2 * std::numbers::pi / double(m);
    const double outlineMargin = double(run.QMaxR) * 2e-3 + 1e-2;
    auto onOutline = [&](int ox, int64_t d2) {
        const double ax = std::abs(double(ox)), ay = std::abs(double(oy));
        const double lo = std::min(ax, ay), hi = std::max(ax, ay);
        if (hi > 0) {
            const double q = lo / hi, q2 = q * q;
            double angle = q * (0.9998660 + q2 * (-0.3302995 + q2 * (0.1801410 + q2 * (-0.0851330 + q2 * 0.0208351))));
            if (ay > ax)
                angle = std::numbers::pi / 2 - angle;
            if (ox < 0)
                angle = std::numbers::pi - angle;
            if (oy < 0)
                angle = 2 * std::numbers::pi - angle;
            const double f = angle / spokeStep;
            if (f > 0.01 && f < double(m) - 0.01) {
                const int k = std::min(int(f), m - 1);
                const double r0 = double(run.SpokeR[size_t(k)]);
                const double r1 = double(run.SpokeR[size_t(k + 1 == m ? 0 : k + 1)]);
                const double rho = r0 + (r1 - r0) * (f - double(k)) + 0.5;
                const double dd = double(d2);
                if (rho > outlineMargin && dd <= (rho - outlineMargin) * (rho - outlineMargin))
                    return true;
                if (dd > (rho + outlineMargin) * (rho + outlineMargin))
                    return false;
            }
        }
        float alpha = std::atan2(float(oy), float(ox));
        if (alpha < 0)
            alpha += twoPi;
        const float f = alpha / run.QAngleStep;
        int j = Trunc(f);
        if (j >= run.QSpokes)
            j = 0;
        const float r0 = float(run.SpokeR[size_t(j)]);
        const float r1 = float(run.SpokeR[size_t((j + 1) % run.QSpokes)]);
        const float rho = r0 + (r1 - r0) * (f - float(j)) + 0.5f;
        return double(d2) <= double(rho) * double(rho);
    };
    // A pixel of sector j, j1 the next spoke, tested in full.
    auto inSector = [&](int x, int j, int j1) {
        const int ox = x - sx;
        const int64_t d2 = int64_t(ox) * ox + oy2;
        const double a = side(j, x), b = side(j1, x);
        const double near = run.SectorMargin2 * double(d2);
        bool exact = a * a < near || b * b < near;
        if (!exact) {
            if (d2 > sectorOut[j])
                return false;
            exact = d2 > sectorIn[j];
        }
        return !exact || onOutline(ox, d2);
    };
    // Columns lo..hi of sector j away from its spokes' directions.
    auto byRadii = [&](int lo, int hi, int j) {
        const int rIn = FloorSqrt(sectorIn[j] - oy2), rOut = FloorSqrt(sectorOut[j] - oy2);
        auto ring = [&](int from, int to) {
            for (int x = std::max(from, lo); x <= std::min(to, hi); ++x) {
                const int ox = x - sx;
                if (onOutline(ox, int64_t(ox) * ox + oy2))
                    TakePixel(run, rowBase + size_t(x), t);
            }
        };
        if (rOut < 0)
            return;
        if (rIn < 0) {
            ring(sx - rOut, sx + rOut);
            return;
        }
        ring(sx - rOut, sx - rIn - 1);
        const int a = std::max(lo, sx - rIn), b = std::min(hi, sx + rIn);
        if (a <= b)
            TakeSpan(run, rowBase, a, b, t);
        ring(sx + rIn + 1, sx + rOut);
    };
    // The last column up to x1 where side(k) keeps the sign it has in column
    // x: >= 0 when keepNonNegative, else < 0.
    auto lastWithSign = [&](int k, int x, int x1, bool keepNonNegative) {
        const double s = sectorSin[k];
        // side(k) falls along the row when s > 0, rises when s < 0.
        if (s == 0 || (keepNonNegative ? s < 0 : s > 0))
            return x1;
        auto keeps = [&](int c) { return keepNonNegative ? side(k, c) >= 0 : side(k, c) < 0; };
        const double root = double(sx) + vy * run.SectorCot[size_t(k)];
        int e = int(std::clamp(std::floor(root), double(x), double(x1)));
        while (e < x1 && keeps(e + 1))
            ++e;
        while (e > x && !keeps(e))
            --e;
        return e;
    };
    // Columns near a spoke's direction: where |side(k)| may be below nearSide.
    auto nearColumns = [&](int k, int x, int end, int& from, int& to) {
        // side(k) runs one way along the run: none of it is near when both
        // ends lie that far on one side.
        const double e0 = side(k, x), e1 = side(k, end);
        if ((e0 >= nearSide && e1 >= nearSide) || (e0 <= -nearSide && e1 <= -nearSide)) {
            from = 1;
            to = 0;
            return;
        }
        const double s = std::abs(sectorSin[k]);
        if (s < 1e-6) {
            from = x;
            to = end;
            return;
        }
        const double root = double(sx) + vy * run.SectorCot[size_t(k)];
        const double half = nearSide / s + 1e-6;
        from = int(std::clamp(std::floor(root - half), double(x), double(end) + 1));
        to = int(std::clamp(std::ceil(root + half), double(x) - 1, double(end)));
    };
    int j = 0; // sector of the last run
    // Moves j to the sector of column x, side(j) >= 0 > side(j + 1), and
    // returns the spoke after it.
    auto sectorAt = [&](int x) {
        double a = side(j, x);
        while (a < 0) {
            j = j == 0 ? m - 1 : j - 1;
            a = side(j, x);
        }
        int j1 = j + 1 == m ? 0 : j + 1;
        double b = side(j1, x);
        while (b >= 0) {
            j = j1;
            j1 = j1 + 1 == m ? 0 : j1 + 1;
            b = side(j1, x);
        }
        return j1;
    };
    auto ringColumns = [&](int x0, int x1) {
        for (int x = x0; x <= x1;) {
            const int j1 = sectorAt(x);
            const int end = std::min(lastWithSign(j, x, x1, true), lastWithSign(j1, x, x1, false));
            // Within the run, the columns near either spoke are tested in full.
            int n0, n1, m0, m1;
            nearColumns(j, x, end, n0, n1);
            nearColumns(j1, x, end, m0, m1);
            if (m0 < n0) {
                std::swap(n0, m0);
                std::swap(n1, m1);
            }
            int c = x;
            auto careful = [&](int from, int to) {
                from = std::max(from, c);
                to = std::min(to, end);
                if (from > to)
                    return;
                if (from > c)
                    byRadii(c, from - 1, j);
                for (int col = from; col <= to; ++col)
                    if (inSector(col, j, j1))
                        TakePixel(run, rowBase + size_t(col), t);
                c = to + 1;
            };
            careful(n0, n1);
            careful(m0, m1);
            if (c <= end)
                byRadii(c, end, j);
            x = end + 1;
        }
    };
    // A small blob's sectors cross a row in a few columns each: there every
    // column follows the sector on its own.
    // The angle of every offset is in the layer's table: the outline's exact
    // radius is one look-up and an interpolation away.
    auto ringPixels = [&](int x0, int x1) {
        const float* angles = run.SpokeAngle.data() + size_t(oy + kAngleReach) * kAngleSide + kAngleReach - sx;
        const float* radii = run.SpokeRadius.data();
        auto inside = [&](int x) {
            const float f = angles[x];
            int k = Trunc(f);
            if (k >= m)
                k = 0;
            const float r0 = radii[k], r1 = radii[k + 1];
            const float rho = r0 + (r1 - r0) * (f - float(k)) + 0.5f;
            const int ox = x - sx;
            return double(int64_t(ox) * ox + oy2) <= double(rho) * double(rho);
        };
        if (run.hasTransparency) {
            for (int x = x0; x <= x1; ++x)
                if (inside(x))
                    TakePixel(run, rowBase + size_t(x), t);
            return;
        }
        // Opaque: every pixel is taken or not without a branch (the outline
        // would mispredict one), its index written in any case.
        const uint32_t* src = run.src + rowBase;
        const uint8_t* cov = run.Coverage.data() + rowBase;
        for (int x = x0; x <= x1; ++x) {
            const uint32_t in = inside(x) ? 1u : 0u, mask = 0u - in;
            const uint32_t p = src[x] & mask;
            t.idx[t.cnt] = int32_t(rowBase + size_t(x));
            t.cnt += int(in);
            t.sr += (p >> 16) & 0xFF;
            t.sg += (p >> 8) & 0xFF;
            t.sb += p & 0xFF;
            t.cov += int((cov[x] != 0 ? 1u : 0u) & in);
        }
    };
    auto ring = [&](int x0, int x1) {
        if (run.QMaxR >= kRunsFromRadius)
            ringColumns(x0, x1);
        else
            ringPixels(x0, x1);
    };
    const int inner = FloorSqrt(minR2 - oy2);
    const int inFrom = std::max(xFrom, sx - inner), inTo = std::min(xTo, sx + inner);
    if (inFrom <= inTo) {
        ring(xFrom, inFrom - 1);
        TakeSpan(run, rowBase, inFrom, inTo, t);
        ring(inTo + 1, xTo);
    } else {
        ring(xFrom, xTo);
    }
    run.RowCnt[size_t(r)] = t.cnt;
    run.RowCov[size_t(r)] = t.cov;
    run.RowSumR[size_t(r)] = t.sr;
    run.RowSumG[size_t(r)] = t.sg;
    run.RowSumB[size_t(r)] = t.sb;
}

template <typename T>
void GrowTo(std::vector<T>& v, size_t n)
{
    if (v.size() < n)
        v.resize(n);
}

struct BlobScan {
    int n = 0;
    int covered = 0;
    int64_t sumR = 0, sumG = 0, sumB = 0;
};

BlobScan RasteriseBlob(GouacheRun& run, int x, int y)
{
    const auto [mn, mx] = std::minmax_element(run.SpokeR.begin(), run.SpokeR.begin() + run.QSpokes);
    run.QMaxR = std::max(1, *mx);
    run.QMinR = *mn;
    run.Qsx = x;
    run.Qsy = y;
    run.QX0 = std::max(x - run.QMaxR, 0);
    run.QX1 = std::min(x + run.QMaxR, run.w - 1);
    run.QY0 = std::max(y - run.QMaxR, 0);
    const int y1 = std::min(y + run.QMaxR, run.h - 1);
    run.QBBW = run.QX1 - run.QX0 + 1;
    run.QBBH = y1 - run.QY0 + 1;
    const size_t boxPixels = size_t(run.QBBW) * size_t(run.QBBH);
    for (auto* v : {&run.RowCnt, &run.RowCov})
        GrowTo(*v, size_t(run.QBBH));
    for (auto* v : {&run.RowSumR, &run.RowSumG, &run.RowSumB})
        GrowTo(*v, size_t(run.QBBH));
    if (run.QMaxR < kRunsFromRadius) {
        run.SpokeRadius.resize(size_t(run.QSpokes) + 1);
        for (int j = 0; j <= run.QSpokes; ++j)
            run.SpokeRadius[size_t(j)] = float(run.SpokeR[size_t(j % run.QSpokes)]);
    }
    // Between the shorter and the longer of a sector's two spokes (plus half
    // a pixel) its outline needs the exact radius.
    for (int j = 0; j < run.QSpokes; ++j) {
        const int64_t s0 = run.SpokeR[size_t(j)], s1 = run.SpokeR[size_t((j + 1) % run.QSpokes)];
        const int64_t inner = std::min(s0, s1), outer = std::max(s0, s1);
        run.SectorIn[size_t(j)] = inner * inner + inner;
        run.SectorOut[size_t(j)] = outer * outer + outer;
    }

    // Rows are rasterised a chunk at a time behind the blob's pixels so far,
    // then move up to join them, one after the other.
    BlobScan scan;
    const size_t W = size_t(run.QBBW);
    for (int c0 = 0; c0 < run.QBBH; c0 += kRasterChunkRows) {
        const int c1 = std::min(run.QBBH, c0 + kRasterChunkRows);
        const size_t base = size_t(scan.n);
        const size_t needed = base + size_t(c1 - c0) * W;
        if (run.BlobPix.size() < needed) {
            run.BlobPix.reserve(std::max(needed, run.BlobPix.size() + run.BlobPix.size() / 2));
            run.BlobPix.resize(needed);
        }
        int32_t* rows = run.BlobPix.data() + base;
        if (boxPixels < size_t(kParallelRasterPixels)) {
            for (int r = c0; r < c1; ++r)
                RasteriseRow(run, r, rows + size_t(r - c0) * W);
        } else {
            GouacheParallel(c0, c1, [&](int lo, int hi) {
                for (int r = lo; r < hi; ++r)
                    RasteriseRow(run, r, rows + size_t(r - c0) * W);
            });
        }
        for (int r = c0; r < c1; ++r) {
            const int cnt = run.RowCnt[size_t(r)];
            const size_t from = base + size_t(r - c0) * W;
            if (from != size_t(scan.n) && cnt > 0)
                std::memmove(run.BlobPix.data() + scan.n, run.BlobPix.data() + from, size_t(cnt) * sizeof(int32_t));
            scan.n += cnt;
            scan.covered += run.RowCov[size_t(r)];
            scan.sumR += run.RowSumR[size_t(r)];
            scan.sumG += run.RowSumG[size_t(r)];
            scan.sumB += run.RowSumB[size_t(r)];
        }
    }
    return scan;
}

bool Acceptable(const GouacheRun& run, const BlobScan& scan, float phi)
{
    const int64_t n = scan.n;
    if (n == 0)
        return false;
    const int64_t p = std::min(run.p.F, run.p.FCap);
    const int64_t g2 = int64_t(run.p.g) * run.p.g;
    if (6 * n < p * p)
        return false;
    if (n < Round64(double(2.0f * float(g2) * phi)) + 2 * g2)
        return false;
    if (n < 4 * p * p && 4 * n < int64_t(run.QMaxR) * run.QMaxR)
        return false;
    return true;
}

// The blob's colour: its mean, with a little random contrast, brightness and
// hue shift (less in flat regions).
uint32_t BlobColour(const BlobScan& scan, float phi)
{
    const int mR = int(scan.sumR / scan.n), mG = int(scan.sumG / scan.n), mB = int(scan.sumB / scan.n);
    const float delta = 1.0f - 0.75f * phi;
    const float kappa = (float(RandomFloat()) * 0.2f - 0.08f) * delta + 1.0f;
    const float beta = (float(RandomFloat()) * 0.08f - 0.03f) * delta + 1.0f;
    const float eta = (float(RandomFloat()) * 0.12f - 0.06f) * delta;
    const int Y0 = (mR + mG + mB) / 3;
    auto grade = [&](int m) {
        return Clamp(Round(double((float(Y0) + float(m - Y0) * kappa) * beta)), 0, 255);
    };
    const int R1 = grade(mR), G1 = grade(mG), B1 = grade(mB);
    float R2, G2, B2;
    if (eta >= 0) {
        R2 = float(R1) + eta * float(G1 - R1);
        G2 = float(G1) + eta * float(B1 - G1);
        B2 = float(B1) + eta * float(R1 - B1);
    } else {
        R2 = float(R1) - eta * float(B1 - R1);
        G2 = float(G1) - eta * float(R1 - G1);
        B2 = float(B1) - eta * float(G1 - B1);
    }
    auto ch = [](float v) { return uint32_t(Clamp(Round(double(v)), 0, 255)); };
    return 0xFF000000u | (ch(R2) << 16) | (ch(G2) << 8) | ch(B2);
}

// The colour distances to the source of the blob's pixels k0..k1-1, before
// (the flat paint) and after (the blob's colour): byte sums of absolute
// differences, four pixels a step.
void BlobDistances(const GouacheRun& run, int k0, int k1, uint32_t colour, int64_t& before, int64_t& after)
{
    const int32_t* pix = run.BlobPix.data();
    const uint32_t* src = run.src;
    const uint32_t* flat = run.Flat.data();
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    const __m128i paint = _mm_set1_epi32(int32_t(colour & 0x00FFFFFFu));
    __m128i b = _mm_setzero_si128(), a = _mm_setzero_si128();
    int k = k0;
    for (; k + 3 < k1; k += 4) {
        const size_t i0 = size_t(pix[k]);
        __m128i s, f;
        // The pixels run along rows: four in a row are read as one.
        if (pix[k + 3] - pix[k] == 3) {
            s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i0));
            f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flat + i0));
        } else {
            const size_t i1 = size_t(pix[k + 1]), i2 = size_t(pix[k + 2]), i3 = size_t(pix[k + 3]);
            s = _mm_setr_epi32(int32_t(src[i0]), int32_t(src[i1]), int32_t(src[i2]), int32_t(src[i3]));
            f = _mm_setr_epi32(int32_t(flat[i0]), int32_t(flat[i1]), int32_t(flat[i2]), int32_t(flat[i3]));
        }
        s = _mm_and_si128(s, rgb);
        f = _mm_and_si128(f, rgb);
        b = _mm_add_epi64(b, _mm_sad_epu8(f, s));
        a = _mm_add_epi64(a, _mm_sad_epu8(paint, s));
    }
    before = _mm_cvtsi128_si64(b) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(b, b));
    after = _mm_cvtsi128_si64(a) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(a, a));
    for (; k < k1; ++k) {
        const size_t i = size_t(pix[k]);
        before += GouacheColourDistance(flat[i], src[i]);
        after += GouacheColourDistance(colour, src[i]);
    }
}

bool ImprovesPainting(const GouacheRun& run, const BlobScan& scan, uint32_t colour, int Q)
{
    int64_t before = 0, after = 0;
    if (scan.n < kParallelFillPixels) {
        BlobDistances(run, 0, scan.n, colour, before, after);
    } else {
        // Whole sums: the same in any order.
        const int chunks = (scan.n + kFillChunk - 1) / kFillChunk;
        std::vector<int64_t> parts(2 * size_t(chunks));
        GouacheParallel(0, chunks, [&](int lo, int hi) {
            for (int c = lo; c < hi; ++c)
                BlobDistances(run, c * kFillChunk, std::min(scan.n, (c + 1) * kFillChunk), colour,
                              parts[2 * size_t(c)], parts[2 * size_t(c) + 1]);
        });
        for (int c = 0; c < chunks; ++c) {
            before += parts[2 * size_t(c)];
            after += parts[2 * size_t(c) + 1];
        }
    }
    return 100 * after < int64_t(Q) * before;
}

// Paints `colour` at the n pixels of pixels into work, on the pool when many.
void PaintPixels(uint32_t* work, const int32_t* pixels, size_t n, uint32_t colour)
{
    auto fill = [&](size_t lo, size_t hi) {
        for (size_t k = lo; k < hi; ++k)
            work[size_t(pixels[k])] = colour;
    };
    if (n < size_t(kParallelFillPixels)) {
        fill(0, n);
        return;
    }
    const int chunks = int((n + kFillChunk - 1) / kFillChunk);
    GouacheParallel(0, chunks, [&](int lo, int hi) {
        for (int c = lo; c < hi; ++c)
            fill(size_t(c) * kFillChunk, std::min(n, size_t(c + 1) * kFillChunk));
    });
}

void FillBlob(GouacheRun& run, int n, uint32_t colour)
{
    // Under stamps still printing, Work is painted after them.
    const bool hold = run.printing.holdPaint(run.QX0, run.QY0, run.QX1, run.QY0 + run.QBBH - 1, n);
    if (hold)
        run.printing.deferFill(run.Work, run.BlobPix.data(), n, colour);
    auto fill = [&](int lo, int hi) {
        if (hold) {
            for (int k = lo; k < hi; ++k) {
                const size_t i = size_t(run.BlobPix[size_t(k)]);
                run.Flat[i] = colour;
                run.Coverage[i] = 1;
            }
            return;
        }
        for (int k = lo; k < hi; ++k) {
            const size_t i = size_t(run.BlobPix[size_t(k)]);
            run.Work[i] = colour;
            run.Flat[i] = colour;
            run.Coverage[i] = 1;
        }
    };
    if (n < kParallelFillPixels) {
        fill(0, n);
        return;
    }
    const int chunks = (n + kFillChunk - 1) / kFillChunk;
    GouacheParallel(0, chunks, [&](int lo, int hi) {
        for (int c = lo; c < hi; ++c)
            fill(c * kFillChunk, std::min(n, (c + 1) * kFillChunk));
    });
}

void ShowLayerProgress(GouacheRun& run)
{
    run.displayClock = GetTickMs();
    const int64_t byKeys = run.keysTaken * 100 / std::max<int64_t>(int64_t(run.keys.size()), 1);
    const int64_t byPixels = run.paintedCount * 100 / std::max<int64_t>(run.pixelBudget, 1);
    const int percent = int(std::max(byKeys, byPixels));
    const int value = (percent * 90 / 100 + 90 * run.layer) / run.p.L + 5;
    ShowGouacheWork(run);
    if (run.preview) {
        SafeUpdatePreview(run.dest, value);
        return;
    }
    SafeUpdateProgress(value);
    if (TEngineHost* host = EngineHost()) {
        ISkImage snapshot = run.dest->makeImageSnapshot();
        RunOnUIQueued([snapshot = std::move(snapshot)] { ShowIntermediateResult(snapshot, -1); },
                      host->QueuedCallContext());
    }
}

void PaintSeed(GouacheRun& run, const LayerValues& lv, SeedLookahead& ahead, int64_t q)
{
    const int32_t seedIndex = int32_t(GouacheKeyIndex(run.keys[run.keys.size() - 1 - size_t(q)]));
    const int x = seedIndex % run.w, y = seedIndex / run.w;
    const uint32_t c0 = run.src[size_t(seedIndex)];
    if (run.Coverage[size_t(seedIndex)] != 0) {
        const uint32_t flat = run.Flat[size_t(seedIndex)];
        if (GouacheColourDistance(flat, c0) < 90 && !(GouacheNearWhite(flat) && !GouacheNearWhite(c0)))
            return;
    }
    const SeedLookahead::Profile& pr = ahead.get(q);
    const LocalStructure ls = pr.ls;
    GrowSpokes(run, pr);
    RoughenOutline(run, ls.phi);
    const BlobScan scan = RasteriseBlob(run, x, y);
    if (!Acceptable(run, scan, ls.phi))
        return;
    const uint32_t colour = BlobColour(scan, ls.phi);
    if (2 * int64_t(scan.covered) > scan.n && !ImprovesPainting(run, scan, colour, lv.Q))
        return;
    FillBlob(run, scan.n, colour);
    if (run.p.StrokeAmp > 0 && GouacheFullLength(run.p, run.QMaxR) >= 8 && lv.fullR >= 6)
        PaintGouacheStrokes(run, scan.n, colour);
    run.paintedCount += scan.n;
}

} // namespace

void GouacheRun::PendingStamps::PaintDeferred()
{
    for (const Fill& f : deferred_)
        PaintPixels(work_, deferredPixels_.data() + f.from, f.count, f.colour);
    deferred_.clear();
    deferredPixels_.clear();
}

void PaintGouacheLayer(GouacheRun& run, int layer)
{
    CheckCancellation();
    run.layer = layer;
    const int L = run.p.L;
    LayerValues lv;
    lv.R = run.R = GouacheLayerRadius(run.p.B, layer);
    lv.fullR = GouacheLayerRadius(run.p.FullB, layer);
    // A scaled preview leaves out the layers whose blobs would be under two
    // of its pixels in radius: at the smallest radius it paints they would
    // come out as specks far larger than the full render's.
    if (run.p.scale < 1 && lv.fullR * run.p.scale < 2)
        return;
    run.QSpokes = std::clamp(run.R, 16, 64);
    run.QAngleStep = float(2 * std::numbers::pi / run.QSpokes);
    run.SpokeR.assign(size_t(run.QSpokes), 0);
    run.cosT.resize(size_t(run.QSpokes));
    run.sinT.resize(size_t(run.QSpokes));
    for (auto* v : {&run.SectorCos, &run.SectorSin, &run.SectorCot})
        v->resize(size_t(run.QSpokes));
    for (auto* v : {&run.SectorIn, &run.SectorOut})
        v->resize(size_t(run.QSpokes));
    for (int j = 0; j < run.QSpokes; ++j) {
        const double angle = double(j) * double(run.QAngleStep);
        run.cosT[size_t(j)] = float(std::cos(angle));
        run.sinT[size_t(j)] = float(std::sin(angle));
        run.SectorCos[size_t(j)] = std::cos(angle);
        run.SectorSin[size_t(j)] = std::sin(angle);
        run.SectorCot[size_t(j)] = run.SectorCos[size_t(j)] / run.SectorSin[size_t(j)];
    }
    run.SectorMargin2 = std::pow(std::sin(kSectorMargin * double(run.QAngleStep)), 2);
    BuildSpokeAngles(run);

    lv.U = CountUnpainted(run);
    lv.C = GouacheSeedCapacity(run.w, run.h, lv.R, lv.U, run.p.S);
    lv.P = lv.C * (int64_t(lv.R) * lv.R / 2);
    lv.V = GouacheCoveragePenalty(L, layer);
    lv.Q = GouacheAcceptancePercent(L, layer);
    lv.probe = lv.R / 2;
    run.pixelBudget = lv.P;

    CollectCandidates(run, lv);

    run.paintedCount = 0;
    run.keysTaken = 0;
    {
        SeedLookahead ahead(run, int64_t(run.keys.size()));
        for (int64_t q = 0; q < int64_t(run.keys.size()) && run.paintedCount < lv.P; ++q) {
            // Every seed: the blobs of the first layers take a while each, and
            // a stale preview stops within one of them.
            CheckCancellation();
            if (GetTickMs() - run.displayClock > kDisplayIntervalMs)
                ShowLayerProgress(run);
            ++run.keysTaken;
            PaintSeed(run, lv, ahead, q);
        }
    }
    run.printing.wait();
}

} // namespace pv
