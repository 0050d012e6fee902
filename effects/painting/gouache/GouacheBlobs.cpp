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

#include <smmintrin.h>

namespace pv {
namespace {

constexpr int kParallelFillPixels = 32768;
constexpr int kFillChunk = 16384;
constexpr uint32_t kDisplayIntervalMs = 1800;

bool Acceptable(const GouacheRun& run, const GouacheBlobScan& scan, float phi)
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
uint32_t BlobColour(const GouacheBlobScan& scan, float phi)
{
    const int mR = int(scan.sumR / scan.n), mG = int(scan.sumG / scan.n), mB = int(scan.sumB / scan.n);
    const float delta = 1.0f - 0.75f * phi;
    const float kappa = (float(RandomFloat()) * 0.2f - 0.08f) * delta + 1.0f;
    const float beta = (float(RandomFloat()) * 0.08f - 0.03f) * delta + 1.0f;
    const float eta = (float(RandomFloat()) * 0.12f - 0.06f) * delta;
    const int Y0 = (mR + mG + mB) / 3;
    auto grade = [&](int m) { return Clamp(Round(double((float(Y0) + float(m - Y0) * kappa) * beta)), 0, 255); };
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

bool ImprovesPainting(const GouacheRun& run, const GouacheBlobScan& scan, uint32_t colour, int Q)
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
                BlobDistances(run, c * kFillChunk, std::min(scan.n, (c + 1) * kFillChunk), colour, parts[2 * size_t(c)],
                              parts[2 * size_t(c) + 1]);
        });
        for (int c = 0; c < chunks; ++c) {
            before += parts[2 * size_t(c)];
            after += parts[2 * size_t(c) + 1];
        }
    }
    return 100 * after < int64_t(Q) * before;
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
    run.phases.Step(value);
    run.phases.ShowResult(run.dest, -1, WhenCancelled::Show);
}

void PaintSeed(GouacheRun& run, const GouacheLayerValues& lv, GouacheSeedLookahead& ahead, int64_t q)
{
    const int32_t seedIndex = int32_t(GouacheKeyIndex(run.keys[run.keys.size() - 1 - size_t(q)]));
    const int x = seedIndex % run.w, y = seedIndex / run.w;
    const uint32_t c0 = run.src[size_t(seedIndex)];
    if (run.Coverage[size_t(seedIndex)] != 0) {
        const uint32_t flat = run.Flat[size_t(seedIndex)];
        if (GouacheColourDistance(flat, c0) < 90 && !(GouacheNearWhite(flat) && !GouacheNearWhite(c0)))
            return;
    }
    const GouacheSeedLookahead::Profile& pr = ahead.get(q);
    const GouacheLocalStructure ls = pr.ls;
    GrowGouacheSpokes(run, pr);
    RoughenGouacheOutline(run, ls.phi);
    const GouacheBlobScan scan = RasteriseGouacheBlob(run, x, y);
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

void PaintGouachePixels(uint32_t* work, const int32_t* pixels, size_t n, uint32_t colour)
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

void PaintGouacheLayer(GouacheRun& run, int layer)
{
    CheckCancellation();
    run.layer = layer;
    const int L = run.p.L;
    GouacheLayerValues lv;
    lv.R = run.R = GouacheLayerRadius(run.p.B, layer);
    lv.fullR = GouacheLayerRadius(run.p.FullB, layer);
    // A scaled preview leaves out the layers whose blobs would be under two
    // of its pixels in radius: at the smallest radius it paints they would
    // come out as specks far larger than the full render's.
    if (run.p.scale < 1 && lv.fullR * run.p.scale < 2)
        return;
    PrepareGouacheLayerSpokes(run);

    lv.U = CountGouacheUnpainted(run);
    lv.C = GouacheSeedCapacity(run.w, run.h, lv.R, lv.U, run.p.S);
    lv.P = lv.C * (int64_t(lv.R) * lv.R / 2);
    lv.V = GouacheCoveragePenalty(L, layer);
    lv.Q = GouacheAcceptancePercent(L, layer);
    lv.probe = lv.R / 2;
    run.pixelBudget = lv.P;

    CollectGouacheCandidates(run, lv);

    run.paintedCount = 0;
    run.keysTaken = 0;
    {
        GouacheSeedLookahead ahead(run, int64_t(run.keys.size()));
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
