// Brushstrokes 2's planning: each attempt of a round drawn from the
// generator (its place, placement tests, length, opacity, the path of its
// colour patch's draws and its stamps), and the patches painted from those
// draws on the pool.

#include "effects/painting/brushstrokes2/Brushstrokes2Run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pv::brushstrokes2 {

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

    double theta =
        (cx >= 1 && cx < w - 1 && cy >= 1 && cy < h - 1) ? double(run.angle[run.index(cx, cy)]) : rnd.Float() * 6.28;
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

namespace {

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
        const __m256i j =
            _mm256_blendv_epi8(_mm256_set1_epi32(25), _mm256_sub_epi32(zero, MulHigh(s2, _mm256_set1_epi32(20))), dark);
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
        const __m256i c = _mm256_i32gather_epi32(src, _mm256_add_epi32(_mm256_mullo_epi32(sy, width), sx), 4);
        // Each channel plus j, held to 0..255.
        const __m256i up = _mm256_mullo_epi32(_mm256_max_epi32(j, zero), bytes);
        const __m256i down = _mm256_mullo_epi32(_mm256_max_epi32(_mm256_sub_epi32(zero, j), zero), bytes);
        const __m256i out = _mm256_subs_epu8(_mm256_adds_epu8(c, up), down);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(r.patch + px),
            _mm256_or_si256(_mm256_and_si256(out, _mm256_set1_epi32(0x00FFFFFF)), _mm256_set1_epi32(int(0xFF000000u))));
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

} // namespace

void FillPatch(const StrokeRun& run, StrokePlan& plan)
{
    if (run.scaled())
        FillPatchAt<true>(run, plan);
    else
        FillPatchAt<false>(run, plan);
}

void SettlePatch(StrokeRun& run, const StrokePlan& plan)
{
    const int BW = plan.brush->w, BH = plan.brush->h;
    for (int py = 0; py < BH; ++py)
        std::copy_n(plan.patch.data() + size_t(py) * size_t(BW), BW,
                    run.patch.data() + size_t(py) * size_t(run.patchStride));
}

void KeepOutsidePixelsOf(StrokeRun& run, StrokePlan& plan)
{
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

// A patch wholly inside the picture replaces all of run.patch, so only the
// last such patch is copied, when a clipped patch or the end of the batch
// needs it.
void KeepOutsidePixels(StrokeRun& run, std::vector<StrokePlan>& plans, int count)
{
    const StrokePlan* pending = nullptr;
    for (int i = 0; i < count; ++i) {
        StrokePlan& plan = plans[size_t(i)];
        if (!plan.clipped) {
            pending = &plan;
            continue;
        }
        if (pending)
            SettlePatch(run, *pending);
        pending = nullptr;
        KeepOutsidePixelsOf(run, plan);
    }
    if (pending)
        SettlePatch(run, *pending);
}

} // namespace pv::brushstrokes2
