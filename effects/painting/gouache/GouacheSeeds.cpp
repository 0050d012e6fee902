// The candidate seeds of one layer of gouache blobs: random pixels and
// unpainted ones, scored against the painting so far (unpainted, far from
// the paint, near white paint over colour score higher) and sorted.

#include "effects/painting/gouache/GouacheRun.h"

#include "platform/system/Numbers.h"

#include <algorithm>

namespace pv {

// Counts the unpainted pixels (with source alpha) of the layer per block of
// pixel indices, into UBlockStart; returns their number.
int64_t CountGouacheUnpainted(GouacheRun& run)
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

namespace {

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

void AddCandidate(GouacheRun& run, const GouacheLayerValues& lv, int x, int y)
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

} // namespace

void CollectGouacheCandidates(GouacheRun& run, const GouacheLayerValues& lv)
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

} // namespace pv
