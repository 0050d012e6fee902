// Stochastic painting lays a fixed number of brush dabs at random places. The
// dabs start large and shrink with a cubic ease towards the minimum size, so
// broad strokes lay the ground and small ones add detail. Each dab takes the
// picture's colour at its centre, runs along the local edge (or in a random
// direction where the picture is flat) and uses a random mark of the atlas.
// A dab is drawn only when, measured on a sample of the pixels it would
// cover, it brings the canvas closer to the picture; otherwise a few other
// marks and angles are tried.
//
// A translucent picture is painted in its straight colour with opaque dabs,
// as an opaque one is; the painting then takes the picture's alpha.

#include "effects/painting/stochastic/StochasticPainting.h"

#include "effects/painting/stochastic/StochasticCrew.h"

namespace pv {

StochasticPaintingValues StochasticPaintingValuesFor(int P1, int P2, int P3, int P4, int P5, int w, int h)
{
    StochasticPaintingValues p;
    p.MinSize = int(std::clamp<int64_t>(2 * int64_t(P1), 5, 250));
    p.MaxSize = int(std::clamp<int64_t>(2 * int64_t(P2), 10, 250));
    if (p.MinSize > p.MaxSize)
        std::swap(p.MinSize, p.MaxSize);
    p.Precision = Clamp(P4, 1, 100);
    p.Opacity = Clamp(Round(std::clamp(double(P5) * 2.55, -1.0, 1000.0)), 20, 255);
    // Density grows with P3; beyond the slider's top (100) it stays there, and
    // below about -3 no dab is laid.
    double F = double(P3) / 100.0 * 150.0 + 5.0;
    if (p.Precision > 80)
        F *= 0.75;
    p.Density = std::clamp(F, 0.0, 155.0);
    int64_t area = int64_t(std::max(w, 0)) * int64_t(std::max(h, 0));
    // A preview painted scaled down lays dabs scaled with it. Each covers
    // scale² of a full-size dab's pixels, so the crop's own pixel count would
    // leave paper between them; the count of the unscaled crop would spend
    // on overpainting the box cannot show. Counted between the two, every
    // pixel is still painted over many times.
    if (ThreadPreviewScale != 1) {
        p.MinSize = PreviewScaledLength(p.MinSize, 2);
        p.MaxSize = PreviewScaledLength(p.MaxSize, 2);
        area = Round64(double(area) / ThreadPreviewScale);
    }
    const int64_t blocks = area / 400; // whole blocks of 20 x 20 pixels
    p.DabCount = Round64(double(blocks) * p.Density);
    p.SampleStep = std::max(1, 10 - p.Precision / 10);
    if (P3 > 60)
        p.SampleStep = std::max(p.SampleStep, 2);
    if (P3 > 85)
        p.SampleStep = std::max(p.SampleStep, 3);
    p.Tries = p.Precision / 10 + 1;
    if (P3 > 50)
        p.Tries = std::min(p.Tries, 5);
    if (P3 > 80)
        p.Tries = std::min(p.Tries, 2);
    p.ReportEvery = std::max<int64_t>(100, p.DabCount / 100);
    return p;
}

float StochasticDabSize(int64_t i, int64_t n, int minSize, int maxSize)
{
    const float t = n > 0 ? float(i) / float(n) : 0.0f;
    const float e = 1.0f - t;
    return float(minSize) + float(maxSize - minSize) * (e * e * e);
}

using namespace stochastic;

namespace {

// What the dabs match and take their colour from: the picture's straight
// colour (alpha kept). The dabs read it at random places, a new row at every
// step: a copy on huge pages spares most of the address translation.
struct StochasticTarget {
    StraightPicture straight;
    LargeBuffer<uint32_t> copy;
    SkPixmap map;
};

void MakeStochasticTarget(const SkPixmap& src, bool hasTransparency, StochasticTarget& t)
{
    const int w = src.width, h = src.height;
    SkPixmap target = src;
    if (hasTransparency) {
        t.straight = MakeStraightPicture(src);
        target = t.straight.map;
    }
    t.copy = LargeBuffer<uint32_t>(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(t.copy.data() + size_t(y) * size_t(w), target.row(y), size_t(w) * 4);
    t.map = SkPixmap{reinterpret_cast<uint8_t*>(t.copy.data()), w, h, size_t(w) * 4};
}

// The canvas the dabs are laid on: white paper in a preview, else the
// effect's canvas start. False when its pixels cannot be reached.
bool StartStochasticCanvas(const ISkImage& Source, const ISkSurface& Dest, bool Preview, bool hasTransparency,
                           SkPixmap& dst)
{
    if (Preview) {
        Dest->getCanvas()->clear(kColorWhite);
    } else {
        CanvasStartOptions options;
        options.rule = ClearRule::CoverageMask;
        options.transparencyFlag = hasTransparency;
        options.source = Source;
        StartEffectCanvas(Dest, options);
    }
    Dest->getCanvas()->flush();
    return Dest->peekPixels(dst) && dst.width >= Source->width() && dst.height >= Source->height();
}

// The atlas's marks at the dabs' opacity, or null without an atlas.
std::shared_ptr<const MarkSet> StochasticMarks(int opacity)
{
    ISkImage atlas;
    RunOnUISync([&atlas] { atlas = Form3().TemplateMatchingBrushes.image(); });
    if (!atlas || atlas->width() <= 0 || atlas->height() <= 0)
        return nullptr;
    return MarksFor(atlas, opacity);
}

// A dab made ready to be measured: its draws taken, its samples gathered.
struct StochasticReadyDab {
    int64_t i = -1;
    uint32_t from = 0, tries0 = 0, after = 0; // the generator before its draws, its tries and after them
    Dab dab{};
    SkIRect area{}; // the pixels its samples read
    std::array<DabTry, DabCrew::kMaxTries> tries;
    std::array<int, DabCrew::kMaxTries> marks;
};

// The dabs' side of a run: where dab i goes and what it tries, were the
// generator at a seed when it is drawn.
struct StochasticDabs {
    const StochasticPaintingValues& p;
    const SkPixmap& src;
    const SkPixmap& target;
    const SkPixmap& dst;
    const std::vector<EdgeCell>& edges;
    int gw, gh;
    bool hasTransparency;
    const MarkSet& markSet;
    Lattice* packed;
    DabCrew& crew;

    int Marks() const { return int(markSet.stamps.size()); }

    // Every try after the first takes two draws.
    static uint32_t SkipTries(uint32_t seed, int tries)
    {
        for (int k = 0; k < 2 * tries; ++k)
            seed = SequentialRandom::Step(seed);
        return seed;
    }

    // Asks for the rows dab i is measured on to come into the cache, or for
    // all rows of the canvas it may draw on.
    void Prefetch(int64_t i, uint32_t seed, bool drawn) const
    {
        if (i >= p.DabCount)
            return;
        const int w = src.width, h = src.height;
        const uint32_t sx = SequentialRandom::Step(seed), sy = SequentialRandom::Step(sx);
        const int nx = SequentialRandom::Scaled(sx, w), ny = SequentialRandom::Scaled(sy, h);
        const float size = StochasticDabSize(i, p.DabCount, p.MinSize, p.MaxSize);
        const int reach = int(std::ceil(size * 0.5f * 1.414f));
        const int step = size > 20.0f ? p.SampleStep : 1;
        const int top = (std::max(0, ny - reach) + step - 1) / step * step;
        if (drawn) {
            stochastic::Prefetch(dst, nx - reach, nx + reach, ny - reach, ny + reach, 1);
            return;
        }
        if (packed && step == packed->step) {
            const int lx0 = std::max(0, nx - reach) / step, lx1 = (nx + reach) / step;
            stochastic::Prefetch(packed->canvas, lx0, lx1, top / step, (ny + reach) / step, 1);
            stochastic::Prefetch(packed->target, lx0, lx1, top / step, (ny + reach) / step, 1);
            return;
        }
        stochastic::Prefetch(dst, nx - reach, nx + reach, top, ny + reach, step);
        stochastic::Prefetch(target, nx - reach, nx + reach, top, ny + reach, step);
    }

    // Makes dab i ready; false for a dab on a clear pixel, which only takes
    // its place's two draws, and for one made ready ahead of its turn that a
    // dab still to be laid meets.
    bool Ready(int64_t i, uint32_t seed, StochasticReadyDab& r, bool ahead) const
    {
        const int w = src.width, h = src.height;
        r.i = i;
        r.from = seed;
        seed = SequentialRandom::Step(seed);
        const int x = SequentialRandom::Scaled(seed, w);
        seed = SequentialRandom::Step(seed);
        const int y = SequentialRandom::Scaled(seed, h);
        r.after = seed;
        if (hasTransparency && (src.at(x, y) >> 24) < 10)
            return false;
        const float size = StochasticDabSize(i, p.DabCount, p.MinSize, p.MaxSize);
        const EdgeCell& cell = edges[size_t(std::min(gh - 1, int(int64_t(y) * gh / h))) * size_t(gw) +
                                     size_t(std::min(gw - 1, int(int64_t(x) * gw / w)))];
        float angle = cell.Angle;
        if (cell.Magnitude <= 15) {
            seed = SequentialRandom::Step(seed);
            angle = float(double(seed) / 4294967296.0 * 2.0 * std::numbers::pi);
        }
        // Every try's mark and angle, drawn as the tries one after another
        // would draw them.
        r.tries0 = seed;
        const int marks = Marks();
        for (int k = 0; k < p.Tries; ++k) {
            seed = SequentialRandom::Step(seed);
            const int b = SequentialRandom::Scaled(seed, marks);
            seed = SequentialRandom::Step(seed);
            const double spread = double(seed) / 4294967296.0 - 0.5;
            r.marks[size_t(k)] = b;
            r.tries[size_t(k)] = {markSet.weights.Mark(b),
                                  angle - markSet.angles[size_t(b)] + float(spread) * (k == 0 ? 0.2f : 0.3f)};
        }
        r.after = seed;
        Dab& dab = r.dab;
        dab.x = x;
        dab.y = y;
        dab.colour = 0xFF000000u | target.at(x, y);
        dab.half = size * 0.5f;
        dab.reach = int(std::ceil(dab.half * 1.414f));
        dab.scale = float(kStampSide) / size;
        dab.step = size > 20.0f ? p.SampleStep : 1;
        r.area = SkIRect::MakeLTRB(x - dab.reach, y - dab.reach, x + dab.reach + 1, y + dab.reach + 1);
        // A dab made ready ahead of its turn does not wait for the drawing:
        // it is made ready again when its turn comes.
        if (!ahead)
            crew.WaitClear(r.area);
        else if (!crew.Clear(r.area))
            return false;
        crew.Samples().Gather(dab, target, dst, packed, hasTransparency);
        return true;
    }
};

// Lays the dabs one after another, showing the painting as it grows: a
// preview's box at most every 100 ms, a full render's result every 200 ms.
// `shown` gives the unfinished painting as it will look with the picture's
// alpha; `redrawn` is called after a picture went out, with the canvas
// drained and flushed.
template <typename Shown, typename Redrawn>
void LayStochasticDabs(const StochasticDabs& dabs, SkCanvas* canvas, const TRunPhases& phases, Shown&& shown,
                       Redrawn&& redrawn)
{
    const uint32_t showEvery = phases.Preview() ? 100 : 200;
    const StochasticPaintingValues& p = dabs.p;
    DabCrew& crew = dabs.crew;
    const int marks = dabs.Marks();
    uint32_t lastReport = GetTickMs();
    SequentialRandom rng;
    // The generator as a dab's draws leave it (a jump to that seed).
    auto moveTo = [&rng](uint32_t seed) { rng.Jump(0, seed); };
    // Where the next dab goes depends on the try its predecessor keeps. While
    // the crew scores a dab's tries, this thread makes the next dab ready as
    // the likeliest outcome leaves the generator: every try coming out empty,
    // about three dabs in five at the defaults. That dab is measured as it is
    // when the tries came out so and the dab laid meanwhile (when its last
    // try was kept) does not meet it; otherwise it is made ready anew.
    StochasticReadyDab now, next;
    for (int64_t i = 0; i < p.DabCount && marks > 0; ++i) {
        if (i % 500 == 0)
            CheckCancellation();
        if (next.i == i && next.from == rng.Seed()) {
            std::swap(now, next);
        } else if (!dabs.Ready(i, rng.Seed(), now, false)) {
            moveTo(now.after);
            continue;
        }
        next.i = -1;
        crew.Offer(now.dab, now.tries.data(), p.Tries);
        // The likeliest places of the next dab (every try empty, the first
        // one kept) come into the cache while the tries are scored.
        const uint32_t triesFrom = StochasticDabs::SkipTries(now.tries0, 1);
        if (crew.HasMembers() && i + 1 < p.DabCount) {
            if (!dabs.Ready(i + 1, now.after, next, true))
                next.i = -1;
        } else {
            dabs.Prefetch(i + 1, now.after, false);
        }
        if (p.Tries > 1)
            dabs.Prefetch(i + 1, triesFrom, false);
        const int kept = crew.Kept();
        moveTo(kept >= 0 ? StochasticDabs::SkipTries(triesFrom, kept) : now.after);
        // The next dab's place is known now: what it may draw on comes into
        // the cache while this one is drawn (when the crew draws, this thread
        // has no use for those pixels).
        if (!crew.HasMembers())
            dabs.Prefetch(i + 1, rng.Seed(), true);
        if (kept >= 0) {
            // Past the square's corners by the rounding and the anti-aliased edge.
            const int r = int(std::ceil(now.dab.half * 1.4143f)) + 2;
            const SkIRect box = SkIRect::MakeLTRB(now.dab.x - r, now.dab.y - r, now.dab.x + r + 1, now.dab.y + r + 1);
            if (Meet(box, next.area))
                next.i = -1;
            crew.Push({now.dab.x, now.dab.y, now.dab.half, now.tries[size_t(kept)].rot, now.dab.colour,
                       now.marks[size_t(kept)], box});
        }

        if (i % p.ReportEvery == 0 && EngineHost()) {
            const uint32_t tick = GetTickMs();
            const int percent = Round(double(i) / double(p.DabCount) * 100.0);
            if (tick - lastReport > showEvery) {
                lastReport = tick;
                crew.Drain();
                canvas->flush();
                const ISkSurface picture = shown();
                phases.PreviewStep(picture, percent);
                phases.ShowResult(picture, percent);
                redrawn();
            }
        }
    }
    crew.Drain();
    canvas->flush();
}

// The end of a run: the painting takes the picture's alpha, and its last
// picture goes out.
void FinishStochasticPainting(const SkPixmap& src, const ISkSurface& Dest, SkPixmap& dst, bool hasTransparency,
                              const TRunPhases& phases)
{
    if (hasTransparency && Dest->peekPixels(dst))
        GiveSourceAlpha(src, dst);
    if (!EngineHost() || UserCancelRequested())
        return;
    // The preview's last picture goes out from this thread, so a preview
    // that has become stale ends here instead of reaching the box.
    phases.FinishPreview();
    phases.ShowResult(Dest, 101);
    phases.PreviewRedraw();
}

} // namespace

void StochasticPainting(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                        bool Preview)
{
    if (!Source || !Dest)
        return;
    CheckCancellation();
    SkPixmap src;
    if (!Source->peekPixels(src) || !src.valid())
        return;
    const int w = src.width, h = src.height;
    const StochasticPaintingValues p = StochasticPaintingValuesFor(P1, P2, P3, P4, P5, w, h);
    const bool hasTransparency = HasTranslucentPixel(src);
    StochasticTarget target;
    MakeStochasticTarget(src, hasTransparency, target);
    // An unfinished painting as it will look with the picture's alpha.
    auto shown = [&]() -> ISkSurface {
        if (!hasTransparency)
            return Dest;
        const ISkSurface copy = CopyWithSourceAlpha(src, Dest);
        return copy ? copy : Dest;
    };

    SkPixmap dst;
    if (!StartStochasticCanvas(Source, Dest, Preview, hasTransparency, dst))
        return;
    CheckCancellation();

    const SkISize gridSize = GradientMapSize(w, h);
    const int gw = gridSize.fWidth, gh = gridSize.fHeight;
    // Edges of the straight colours, as the opaque picture of those colours has them.
    const std::vector<EdgeCell> edges = BuildEdgeMap(hasTransparency ? OpaqueImageOf(target.map) : Source, gw, gh);
    CheckCancellation();

    const std::shared_ptr<const MarkSet> markSet = StochasticMarks(p.Opacity);
    if (!markSet)
        return;

    SkCanvas* canvas = Dest->getCanvas();
    // A crew of threads beside this one, one fewer than the processors or
    // the workers' setting allow, on pictures large enough beside the dabs
    // that one dab seldom has to wait for the last few: it scores the tries
    // and lays the dabs while this thread makes the next dab ready. On a
    // small picture, the preview box's crop at its own size among them, dabs
    // keep meeting and each is over in a few microseconds: handing them over
    // costs more than it spares, and this thread paints alone.
    const bool roomy = int64_t(w) * h >= 64 * int64_t(p.MaxSize) * p.MaxSize;
    Lattice lattice;
    if (p.SampleStep > 1)
        lattice.Make(target.map, dst, p.SampleStep);
    Lattice* const packed = p.SampleStep > 1 ? &lattice : nullptr;
    // As many as a pool of every processor would have.
    static PrivatePool threads(EveryProcessorPoolSize());
    const int members = roomy ? threads.Get()->max_concurrency() - 1 : 0;
    DabCrew crew(canvas, dst, &dst, packed, markSet->stamps, p.Opacity, markSet->weights.Data(), members);

    const StochasticDabs dabs{p, src, target.map, dst, edges, gw, gh, hasTransparency, *markSet, packed, crew};
    const TRunPhases phases(Dest, Preview);
    LayStochasticDabs(dabs, canvas, phases, shown, [&] { Dest->peekPixels(dst); });
    FinishStochasticPainting(src, Dest, dst, hasTransparency, phases);
}

PV_REGISTER_EFFECT(307, StochasticPainting);

} // namespace pv
