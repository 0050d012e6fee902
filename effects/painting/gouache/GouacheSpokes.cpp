// The spokes of a gouache blob: the local structure around its seed, what
// each spoke's walk from the seed costs (worked out a window of seeds ahead
// on the pool), the spokes' lengths drawn from those costs, and the
// irregular outline.

#include "effects/painting/gouache/GouacheRun.h"

#include "engine/ImageHelpers.h"
#include "platform/system/Numbers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pv {
namespace {

GouacheLocalStructure MeasureStructure(const GouacheRun& run, int x, int y, uint32_t c0)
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
    GouacheLocalStructure ls;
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

SpokeShape ShapeSpoke(const GouacheRun& run, int j, const GouacheLocalStructure& ls)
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

} // namespace

GouacheSeedLookahead::GouacheSeedLookahead(GouacheRun& run, int64_t seeds) : run_(run), seeds_(seeds)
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

GouacheSeedLookahead::~GouacheSeedLookahead()
{
    // The seeds' work allocates nothing, so no job has a failure to pass
    // on; the pool's own may not leave a destructor.
    if (spawned_)
        try {
            GouachePool().execute([&] { group_.wait(); });
        } catch (...) {}
}

const GouacheSeedLookahead::Profile& GouacheSeedLookahead::get(int64_t q)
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
            while ((tag & 3) != 1 && !slot.tag.compare_exchange_weak(tag, s * 4, std::memory_order_acq_rel)) {}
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

bool GouacheSeedLookahead::tryWork(int64_t q)
{
    Slot& slot = slots_[size_t(q % window_)];
    int64_t expected = q * 4;
    if (!slot.tag.compare_exchange_strong(expected, q * 4 + 1, std::memory_order_acq_rel))
        return expected == q * 4 + 2;
    Work(q, slot.profile);
    slot.tag.store(q * 4 + 2, std::memory_order_release);
    return true;
}

void GouacheSeedLookahead::Work(int64_t q, Profile& pr) const
{
    const int32_t seed = int32_t(GouacheKeyIndex(run_.keys[run_.keys.size() - 1 - size_t(q)]));
    const int x = seed % run_.w, y = seed / run_.w;
    const uint32_t c0 = run_.src[size_t(seed)];
    pr.ls = MeasureStructure(run_, x, y, c0);
    for (int j = 0; j < run_.QSpokes; ++j)
        pr.steps[size_t(j)] = WalkSpokeCosts(run_, x, y, c0, ShapeSpoke(run_, j, pr.ls),
                                             pr.cost.get() + size_t(j) * size_t(room_), room_);
}

// Every spoke's budget is drawn in spoke order; a spoke then reaches the
// last step whose costs stay below its budget (at least 2 when not even the
// first does).
void GrowGouacheSpokes(GouacheRun& run, const GouacheSeedLookahead::Profile& pr)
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

void RoughenGouacheOutline(GouacheRun& run, float phi)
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

} // namespace pv
