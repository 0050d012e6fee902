// Oil pastel repaints the source with marks cut from the pastel brush sheet.
// Over 1001 steps the stroke size falls from large to small; at every step the
// effect looks for places where the canvas still differs most from the
// source, tries a few stamps at random angles there, tinted with the source
// colour under the stroke's centre, and keeps the best one only when it
// improves the canvas enough. Kept strokes get a raised relief.

#include "effects/painting/OilPastel.h"

#include "effects/painting/brushes/BrushStamp.h"
#include "engine/EngineHost.h"
#include "platform/system/Numbers.h"
#include "platform/system/Simd.h"
#include "platform/system/Threads.h"

#include <QTime>

#include <smmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace pv {

// ------------------------------------------------------------------ derived values

OilPastelValues OilPastelValuesFor(int P1, int P2, int P3, int P4, int P5, int w, int h, bool doClear)
{
    OilPastelValues v;
    // Script-sized values are held to the sliders' range: every step tries
    // its strokes one after another, so larger sizes, repeats or effort
    // would only make a run last for hours.
    P1 = Clamp(P1, 0, 100);
    P2 = Clamp(P2, 0, 100);
    if (P1 >= P2)
        P1 = P2 - 5;
    if (P1 < 0)
        P1 = 0;
    v.MinSize = 4 * P1 + 3;
    v.MaxSize = 4 * P2 + 3;
    if (!doClear)
        v.MaxSize = (2 * v.MaxSize) / 3;
    v.MinSize = std::min(v.MinSize, v.MaxSize);
    v.Scale = ThreadPreviewScale;
    if (v.Scale != 1) {
        v.MinSize = PreviewScaledLength(v.MinSize, 2);
        v.MaxSize = PreviewScaledLength(v.MaxSize, 2);
    }
    v.Repeats = Clamp(P3, 1, 100);
    v.Quality = Clamp(P4, 1, 100);
    v.StampTries = v.Quality / 15 + 1;
    v.Opacity = std::max(0.1f, static_cast<float>(P5 / 100.0f));
    const int bound = std::min({v.MaxSize, w / 2, h / 2});
    v.ScratchSide = std::max(370, Round(1.6 * bound) + 20);
    v.AreaScale = std::max(1.0, double(std::max(w, 0)) * double(std::max(h, 0)) / kOilPastelBudgetArea);
    return v;
}

int OilPastelRepeatCount(const OilPastelValues& v, const OilPastelStep& st, bool paperShows)
{
    const int base = st.Repeats + 1;
    if (!paperShows)
        return base;
    return int(std::max<int64_t>(base, Round64(base * v.AreaScale)));
}

bool OilPastelPaperShows(int64_t paperLeft, int64_t area)
{
    return double(paperLeft) > kOilPastelPaperGoal * double(area);
}

OilPastelStep ComputeOilPastelStep(const OilPastelValues& v, int s)
{
    OilPastelStep st;
    const int C = v.ScratchSide / 2;
    const int e = Round(0.75 * s) + 4;
    st.lo = std::max(1, C - e);
    st.hi = std::min(C + e, v.ScratchSide - 2);
    int M = 50 * v.Quality;
    if (0.75 * v.MaxSize > s)
        M /= 2;
    if (0.5 * v.MaxSize > s)
        M /= 3;
    if (0.25 * v.MaxSize > s)
        M /= 2;
    st.Samples = std::max(1, M);
    // A scaled preview counts its attempts and score samples for the stroke's
    // full size: its strokes cover as much of the picture as the full
    // render's, and a score read every k pixels costs scale² of theirs.
    const int full = v.Scale != 1 ? Round(s / v.Scale) : s;
    st.ScoreStep = full > 60 ? 4 : (full > 30 ? 2 : 1);
    if (full < 50) {
        int t = 14000 / std::max(1, full * full);
        t = (2 * t) / 3;
        st.Extra = Clamp((t - 1) / 5, 0, 50);
    }
    int R = v.Repeats;
    if (full > 30)
        R = std::max(1, R / 2);
    if (full > 60)
        R = std::max(1, R / 3);
    st.Repeats = R;
    return st;
}

int OilPastelStrokeSize(const OilPastelValues& v, int i, int w, int h)
{
    int s;
    if (i > 950) {
        s = v.MaxSize;
    } else {
        const float u = float(i) / 950.0f;
        const float q = u * u * u * u;
        s = Round(double(v.MaxSize - v.MinSize + 1) * double(q)) + v.MinSize;
        const int r = std::max(1, Round(0.2 * s));
        s = s + Random(r) - Round(0.1 * s);
    }
    const int bound = std::min(w / 2, h / 2);
    if (s < v.MinSize)
        s = v.MinSize;
    else if (s > bound)
        s = bound;
    return s;
}

int64_t OilPastelThreshold(int s, int i, bool doClear)
{
    const double s2 = double(s) * double(s);
    int64_t t = i > 500 ? Round64(2.5 * s2) : Round64(1.1 * s2 * (3.0 * i / 500.0 + 2.0));
    if (!doClear)
        t /= 2;
    return t;
}

float OilPastelPreviewRatio(int w, int h, int64_t sourceArea, double scale)
{
    if (sourceArea <= 0)
        return 1;
    return float(double(int64_t(w) * h) / (scale * scale) / double(sourceArea));
}

QSize OilPastelPaintedPicture(int w, int h, QSize picture, double scale)
{
    const int W = Round(picture.width() * scale), H = Round(picture.height() * scale);
    if (int64_t(W) * H <= int64_t(w) * h)
        return {w, h};
    return {std::max(w, W), std::max(h, H)};
}

// ------------------------------------------------------------------ the run

namespace {

struct PastelRun {
    ISkSurface dest;
    bool preview = false;
    bool doClear = false;
    int w = 0, h = 0;
    std::vector<uint32_t*> src, dst;
    OilPastelValues v;
    BrushStampSet stamps;
    float areaRatio = 1;
    // Paper: 1 where the start of the canvas still shows over a source that
    // is not near-white; tracked only when the budget grows with the area.
    // One bit a pixel, rows of paperWords words: small enough to stay in cache.
    std::vector<uint64_t> paper;
    size_t paperWords = 0;
    int64_t paperLeft = 0;
    uint32_t start = 0;
};

// A pixel still shows the paper while every channel lies within 5 of the start's.
bool ShowsPaper(uint32_t pixel, uint32_t start)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((pixel >> shift) & 0xFF) - int((start >> shift) & 0xFF)) > 5)
            return false;
    return true;
}

void StartPaper(PastelRun& run)
{
    run.start = run.dst[0][0];
    run.paperWords = (size_t(run.w) + 63) / 64;
    run.paper.assign(run.paperWords * size_t(run.h), 0);
    std::vector<int64_t> rowCounts(size_t(run.h), 0);
    ParallelForRange(0, run.h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uint32_t* s = run.src[size_t(y)];
            uint64_t* p = run.paper.data() + size_t(y) * run.paperWords;
            int64_t n = 0;
            for (int x = 0; x < run.w; ++x) {
                const uint32_t c = s[x];
                const bool nearWhite = ((c >> 16) & 0xFF) >= 230 && ((c >> 8) & 0xFF) >= 230 && (c & 0xFF) >= 230;
                const bool shows = (c >> 24) >= 10 && !nearWhite && run.dst[size_t(y)][x] == run.start;
                p[x >> 6] |= uint64_t(shows) << (x & 63);
                n += shows;
            }
            rowCounts[size_t(y)] = n;
        }
    });
    for (const int64_t n : rowCounts)
        run.paperLeft += n;
}

// Strikes off the paper a stroke centred at (cx, cy) has covered.
void CoverPaper(PastelRun& run, const StampScratch& scratch, const OilPastelStep& st, int cx, int cy)
{
    const int C = scratch.center();
    const SkIRect drawn = scratch.drawnBounds();
    const int x0 = std::max(0, cx - C + std::max(st.lo, drawn.left));
    const int x1 = std::min(run.w - 1, cx - C + std::min(st.hi, drawn.right - 1));
    const int y0 = std::max(0, cy - C + std::max(st.lo, drawn.top));
    const int y1 = std::min(run.h - 1, cy - C + std::min(st.hi, drawn.bottom - 1));
    if (x1 < x0)
        return;
    for (int y = y0; y <= y1; ++y) {
        uint64_t* p = run.paper.data() + size_t(y) * run.paperWords;
        const uint32_t* d = run.dst[size_t(y)];
        for (int k = x0 >> 6; k <= x1 >> 6; ++k) {
            uint64_t bits = p[k];
            if (k == x0 >> 6)
                bits &= ~uint64_t(0) << (x0 & 63);
            if (k == x1 >> 6 && (x1 & 63) != 63)
                bits &= (uint64_t(1) << ((x1 & 63) + 1)) - 1;
            while (bits) {
                const int x = k * 64 + __builtin_ctzll(bits);
                bits &= bits - 1;
                if (!ShowsPaper(d[x], run.start)) {
                    p[k] &= ~(uint64_t(1) << (x & 63));
                    --run.paperLeft;
                }
            }
        }
    }
}

// The position whose neighbourhood differs most from the source, or none.
// Its samples land anywhere on the picture, so each would wait for memory:
// the generator is followed ahead to know every sample's place before it is
// read, and the pixels a few samples on are fetched while one is weighed.
std::optional<SkIPoint> FindPosition(const PastelRun& run, int i, int s, int samples)
{
    const int q = std::max(1, s / 3);
    const int groups = Clamp(samples / 10, 1, 15);
    const int spread = run.v.Scale != 1 ? std::max(4, Round(64 * run.v.Scale)) : 64;
    // The anchors keep off the edges by as much of the picture as the full
    // render's, so that the spread around them still reaches the edge.
    const int margin = run.v.Scale != 1 ? std::max(1, Round(10 * run.v.Scale)) : 10;
    struct Sample {
        int x, y;
        uint32_t seedAfter; // the generator once this sample is drawn
    };
    std::array<Sample, 150> place;
    uint32_t seed = RandSeed();
    for (int g = 0; g < groups; ++g) {
        seed = SequentialRandom::Step(seed);
        const int ax = SequentialRandom::Scaled(seed, run.w - 2 * margin) + margin;
        seed = SequentialRandom::Step(seed);
        const int ay = SequentialRandom::Scaled(seed, run.h - 2 * margin) + margin;
        for (int n = 0; n < 10; ++n) {
            seed = SequentialRandom::Step(seed);
            const int x = ax + SequentialRandom::Scaled(seed, spread) - spread / 2;
            seed = SequentialRandom::Step(seed);
            const int y = ay + SequentialRandom::Scaled(seed, spread) - spread / 2;
            place[size_t(g) * 10 + size_t(n)] = {x, y, seed};
        }
    }
    const int count = groups * 10;
    auto fetch = [&](int k) {
        const Sample& p = place[size_t(k)];
        for (const SkIPoint o : {SkIPoint{0, 0}, SkIPoint{-q, -q}, SkIPoint{q, -q}, SkIPoint{-q, q}, SkIPoint{q, q}}) {
            const size_t y = size_t(Clamp(p.y + o.fY, 0, run.h - 1));
            const int x = Clamp(p.x + o.fX, 0, run.w - 1);
            __builtin_prefetch(run.src[y] + x);
            __builtin_prefetch(run.dst[y] + x);
        }
    };
    constexpr int kAhead = 6;
    for (int k = 0; k < std::min(kAhead, count); ++k)
        fetch(k);
    int bestError = -1;
    std::optional<SkIPoint> best;
    auto errorAt = [&](int x, int y) { return PixelError(run.src[size_t(y)][x], run.dst[size_t(y)][x]); };
    for (int k = 0; k < count; ++k) {
        if (k + kAhead < count)
            fetch(k + kAhead);
        const int x = place[size_t(k)].x, y = place[size_t(k)].y;
        if (x < 1 || x > run.w - 2 || y < 1 || y > run.h - 2 || (run.src[size_t(y)][x] >> 24) < 10)
            continue;
        int e = errorAt(x, y);
        const uint32_t d = run.dst[size_t(y)][x];
        if (run.doClear && i > 800 && ((d >> 16) & 0xFF) > 230 && ((d >> 8) & 0xFF) > 230 && (d & 0xFF) > 230)
            e *= 50;
        if (e > 20) {
            for (const SkIPoint o : {SkIPoint{-q, -q}, SkIPoint{q, -q}, SkIPoint{-q, q}, SkIPoint{q, q}}) {
                const int nx = x + o.fX, ny = y + o.fY;
                if (nx >= 0 && ny >= 0 && nx < run.w && ny < run.h)
                    e += errorAt(nx, ny);
            }
        }
        if (e > bestError) {
            bestError = e;
            best = SkIPoint{x, y};
            if (e > 2000) {
                SetRandSeed(place[size_t(k)].seedAfter);
                return best;
            }
        }
    }
    SetRandSeed(seed);
    return best;
}

// 2 |dA| + |dR| + |dG| + |dB| of four pixel pairs at once (PixelError lane by lane).
template <class S>
[[gnu::always_inline]] inline __m128i PixelErrors(__m128i p, __m128i q)
{
    const __m128i diff = _mm_or_si128(_mm_subs_epu8(p, q), _mm_subs_epu8(q, p));
    const __m128i pairs = S::MaddUbs(diff, _mm_set1_epi32(0x02010101));
    return _mm_madd_epi16(pairs, _mm_set1_epi16(1));
}

// Four lattice pixels of a row from column c on, k apart (k is 1, 2 or 4).
inline __m128i LatticeLoad(const uint32_t* row, int c, int k)
{
    if (k == 1)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
    if (k == 2)
        return _mm_castps_si128(_mm_shuffle_ps(_mm_loadu_ps(reinterpret_cast<const float*>(row + c)),
                                               _mm_loadu_ps(reinterpret_cast<const float*>(row + c + 4)),
                                               _MM_SHUFFLE(2, 0, 2, 0)));
    return _mm_setr_epi32(int(row[c]), int(row[c + k]), int(row[c + 2 * k]), int(row[c + 3 * k]));
}

// Improvement of the stamp on the scratch at (bx, by), read every k-th pixel
// of the footprint: the pixels ForEachStampPixel visits, four at a time.
template <class S>
[[gnu::always_inline]] inline int64_t ScoreStrokeT(const PastelRun& run, const StampScratch& scratch,
                                                   const OilPastelStep& st, int s, int bx, int by)
{
    const int k = st.ScoreStep;
    const int full = run.v.Scale != 1 ? Round(s / run.v.Scale) : s;
    const int penalty = full < 15 ? 5 : (full < 40 ? 15 : 35);
    const int C = scratch.center();
    const SkIRect drawn = scratch.drawnBounds();
    auto first = [&](int from) {
        const int m = ((from - st.lo) % k + k) % k;
        return m == 0 ? from : from + (k - m);
    };
    const int r0 = first(std::max({st.lo, drawn.top, C - by}));
    const int r1 = std::min({st.hi, drawn.bottom - 1, run.h - 1 - by + C});
    const int c0 = first(std::max({st.lo, drawn.left, C - bx}));
    const int c1 = std::min({st.hi, drawn.right - 1, run.w - 1 - bx + C});
    const __m128i zero = _mm_setzero_si128(), vPenalty = _mm_set1_epi32(-penalty);
    int64_t sum = 0;
    for (int r = r0; r <= r1; r += k) {
        const uint32_t* sc = scratch.row(r);
        const int y = by - C + r; // the picture row under scratch row r
        const uint32_t* src = run.src[size_t(y)] + (bx - C);
        const uint32_t* dst = run.dst[size_t(y)] + (bx - C);
        int c = c0;
        __m128i acc = zero;
        // Only whole groups whose last loaded pixel lies within the footprint.
        for (; c + 4 * k - 1 <= c1; c += 4 * k) {
            const __m128i stamp = LatticeLoad(sc, c, k);
            const __m128i visit = _mm_cmpgt_epi32(_mm_srli_epi32(stamp, 24), zero);
            if (!_mm_movemask_epi8(visit))
                continue;
            const __m128i sp = LatticeLoad(src, c, k), dp = LatticeLoad(dst, c, k);
            const __m128i before = PixelErrors<S>(sp, dp);
            __m128i gain = _mm_sub_epi32(before, PixelErrors<S>(sp, CompositePixels(stamp, dp)));
            if (!run.doClear) // the canvas already matches where before is 0
                gain = S::Pick(vPenalty, gain, _mm_cmpgt_epi32(before, zero));
            acc = _mm_add_epi32(acc, _mm_and_si128(gain, visit));
        }
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
        sum += _mm_cvtsi128_si32(acc);
        for (; c <= c1; c += k) {
            const uint32_t stamp = sc[c];
            if (!(stamp >> 24))
                continue;
            const int before = PixelError(src[c], dst[c]);
            if (run.doClear || before > 0)
                sum += before - PixelError(src[c], CompositePixel(stamp, dst[c]));
            else
                sum -= penalty; // the canvas already matches here
        }
    }
    return sum * k * k;
}
PV_SIMD_DISPATCH(int64_t, ScoreStroke,
                 (const PastelRun& run, const StampScratch& scratch, const OilPastelStep& st, int s, int bx, int by),
                 (run, scratch, st, s, bx, by))

void StrokeAttempt(PastelRun& run, StampScratch& scratch, const OilPastelStep& st, int i, int s)
{
    CheckCancellation();
    const std::optional<SkIPoint> pos = FindPosition(run, i, s, st.Samples);
    if (!pos)
        return;
    const int tries = (run.v.Scale != 1 ? Round(s / run.v.Scale) : s) < 15 ? 1 : run.v.StampTries;
    const int64_t early = 20 * int64_t(s) * s;
    // The stamp takes the straight colour at its alpha, so a translucent
    // source pixel is not darkened by its alpha a second time.
    const TAlphaColor colour = UnpremultiplyPixel(run.src[size_t(pos->fY)][pos->fX]);
    int64_t bestScore = std::numeric_limits<int64_t>::min();
    int bestStamp = -1;
    float bestAngle = 0;
    for (int t = 0; t < tries; ++t) {
        const int j = Random(run.stamps.count());
        if (!run.stamps.stamps[size_t(j)])
            continue;
        const float a = float(Random(360) * std::numbers::pi / 180.0);
        CheckCancellation();
        DrawStamp(scratch, run.stamps.stamps[size_t(j)], colour, run.v.Opacity, a, float(s),
                  SkSamplingOptions::Mitchell(), StampLattice{st.ScoreStep, st.lo},
                  ScratchOver(scratch, pos->fX, pos->fY, run.w, run.h, 0));
        const int64_t score = ScoreStroke(run, scratch, st, s, pos->fX, pos->fY);
        if (score > bestScore) {
            bestScore = score;
            bestStamp = j;
            bestAngle = a;
            if (score > early)
                break;
        }
    }
    if (bestStamp < 0)
        return;
    if (bestScore <= OilPastelThreshold(s, i, run.doClear))
        return;
    DrawStamp(scratch, run.stamps.stamps[size_t(bestStamp)], colour, run.v.Opacity, bestAngle, float(s),
              SkSamplingOptions::Mitchell(), {}, ScratchOver(scratch, pos->fX, pos->fY, run.w, run.h, 1));
    if (s >= 30)
        ApplyBrushRelief(scratch, s, ScratchWindow::Square(st.lo + 1, st.hi - 1), 35);
    CompositeStamp(scratch, ScratchWindow::Square(st.lo, st.hi), run.dst.data(), run.w, run.h, pos->fX, pos->fY);
    if (!run.paper.empty())
        CoverPaper(run, scratch, st, pos->fX, pos->fY);
}

// The main window's whole picture's size, or an empty size without one.
QSize PreviewPictureSize()
{
    QSize size(0, 0);
    RunOnUISync([&] {
        const TEngineHost* host = EngineHost();
        if (host && host->FSkSourceImage)
            size = QSize(host->FSkSourceImage->width(), host->FSkSourceImage->height());
    });
    return size;
}

void RunOilPastel(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5, bool Preview,
                  std::optional<uint32_t> seed)
{
    CheckCancellation();
    SetRandSeed(seed ? *seed : uint32_t(QTime::currentTime().msec()));
    if (!Source || !Dest)
        return;
    PastelRun run;
    run.dest = Dest;
    run.preview = Preview;
    run.w = Source->width();
    run.h = Source->height();
    if (run.w < 100 || run.h < 100)
        return;
    // A preview paints as the full render of the whole picture does there:
    // strokes up to the picture's bound, not the crop's (a crop's half side
    // held its largest strokes to half their size and covered it with busy
    // small ones), and the crop's share of the picture's strokes.
    QSize painted(run.w, run.h);
    if (Preview) {
        const QSize picture = PreviewPictureSize();
        run.areaRatio =
            OilPastelPreviewRatio(run.w, run.h, int64_t(picture.width()) * picture.height(), ThreadPreviewScale);
        painted = OilPastelPaintedPicture(run.w, run.h, picture, ThreadPreviewScale);
    }
    const int pictureW = painted.width(), pictureH = painted.height();
    SkPixmap srcPm, dstPm;
    if (!Source->peekPixels(srcPm))
        return;
    run.src = RowPointers(srcPm);

    if (Preview) {
        // The Apply's erased start: white paper under an opaque picture. A
        // transparent start would show the box's dark backdrop wherever the
        // paper shows between the marks, where the Apply shows white.
        Dest->getCanvas()->clear(ImageHasTranslucentPixel(Source) ? kColorTransparent : kColorWhite);
        run.doClear = true;
    } else {
        CanvasStartOptions start{ClearRule::SourceTest};
        start.source = Source;
        run.doClear = StartEffectCanvas(Dest, start).DoClear;
    }
    // A preview lays its share of the strokes the Apply lays on the whole
    // picture: the extra repeats of a large picture too, as long as its own
    // crop still shows paper.
    run.v = OilPastelValuesFor(P1, P2, P3, P4, P5, pictureW, pictureH, run.doClear);
    if (!Dest->peekPixels(dstPm) || dstPm.width < run.w || dstPm.height < run.h)
        return;
    run.dst = RowPointers(dstPm);
    StampScratch scratch(run.v.ScratchSide);
    run.stamps = CutBrushSheet(WorkingBrushSheet(), BrushCutMode::Tested);
    // Above the budget's area the extra repeats serve to cover the paper:
    // once it is covered the steps repeat at the base rate.
    const bool trackPaper = run.doClear && run.v.AreaScale > 1;
    if (trackPaper)
        StartPaper(run);
    const int64_t area = int64_t(run.w) * run.h;
    const TRunPhases phases(Dest, Preview);

    // Without a single stamp nothing can be painted: the canvas stays as it started.
    const bool canPaint = !run.stamps.empty();
    for (int i = 1000; i >= 0; --i) {
        CheckCancellation();
        if (canPaint) {
            const int s = OilPastelStrokeSize(run.v, i, pictureW, pictureH);
            const OilPastelStep st = ComputeOilPastelStep(run.v, s);
            const bool paperShows = trackPaper && OilPastelPaperShows(run.paperLeft, area);
            // Paper only ever gets covered: once it counts as covered it stays so, and is no longer tracked.
            if (trackPaper && !paperShows && !run.paper.empty())
                std::vector<uint64_t>().swap(run.paper);
            const int repeats = OilPastelRepeatCount(run.v, st, !trackPaper || paperShows);
            for (int r = 0; r < repeats; ++r) {
                if (Preview && run.areaRatio < 1 && RandomFloat() > run.areaRatio)
                    continue;
                for (int e = 0; e <= st.Extra; ++e)
                    StrokeAttempt(run, scratch, st, i, s);
                CheckCancellation();
            }
        }
        if ((i + 10) % 50 == 0) {
            CheckCancellation();
            phases.Step((1000 - i) / 10);
            if ((i + 10) % 100 == 0) {
                CheckCancellation();
                // A full render shows every tenth of the strokes on the canvas.
                phases.ShowResult(Dest, -1, WhenCancelled::Show);
            }
        }
    }
    phases.Finish();
}

} // namespace

void NewRandomStrokes_BestOfN(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                              bool Preview)
{
    RunOilPastel(Source, Dest, P1, P2, P3, P4, P5, Preview, std::nullopt);
}

void NewRandomStrokes_BestOfNSeeded(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4,
                                    int P5, bool Preview, uint32_t seed)
{
    RunOilPastel(Source, Dest, P1, P2, P3, P4, P5, Preview, seed);
}

PV_REGISTER_EFFECT(302, NewRandomStrokes_BestOfN);

} // namespace pv
