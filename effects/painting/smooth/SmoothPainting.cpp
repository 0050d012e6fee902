// Smooth painting repaints the picture with one brush mark of the atlas,
// prepared in seven orientations. For every pixel it finds the orientation
// whose stamp, filled with the mean colour under it, best matches the picture
// around the pixel. Strokes are then taken on a grid, the best-matching pixel
// of each window, and drawn worst first so the best matches end on top. Patches
// the strokes missed are filled with their region's colour and bright specks
// removed. Further passes repaint the previous pass's painting the same way.
//
// Every pass starts from a white silhouette of its input, so the erase switch
// and the previous result play no part.
//
// A translucent input is matched and painted in its straight colour as an
// opaque picture on white; the pass's painting then takes the input's alpha.

#include "effects/painting/smooth/SmoothRun.h"

#include "engine/Parallel.h"
#include "engine/Repository.h"
#include "engine/StraightColour.h"
#include "platform/system/LargeBuffer.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"

#include <algorithm>

namespace pv {

// ------------------------------------------------------------------ derived values

SmoothPaintingValues SmoothPaintingValuesFor(int P1, int P2)
{
    SmoothPaintingValues p;
    p.BrushSize = Clamp(P1 / 2, 8, 50);
    // A preview painted scaled down matches with a brush scaled with it.
    p.BrushSize = PreviewScaledLength(p.BrushSize, 3);
    p.HalfSize = p.BrushSize / 2;
    p.Passes = Clamp(P2 / 20, 1, 5);
    p.GridStep = std::max(1, p.BrushSize / 10);
    p.TotalWork = double(p.Passes) * 430.0;
    return p;
}

int64_t TemplateMatchingKeptStrokes(int64_t count) { return Round64(double(count) * double(0.95f)); }

std::shared_ptr<tbb::task_arena> SmoothPaintingPool()
{
    static PrivatePool pool(BurstPoolSize());
    return pool.Get();
}

bool SmoothRunStopped(bool preview, int generation)
{
    const TEngineHost* host = EngineHost();
    if (!host)
        return false;
    return host->Cancel.load(std::memory_order_relaxed) ||
           (preview && generation != host->FPreviewGeneration.load(std::memory_order_relaxed));
}

// ------------------------------------------------------------------ the run

namespace {

constexpr int kFirstCell = 26, kLaterCell = 36;

struct SmoothRun {
    ISkSurface dest;
    // The pass's input while a translucent one is painted in straight colour.
    const SkPixmap* alphaSource = nullptr;
    bool preview = false;
    TRunPhases phases{false, {}};
    int generation = 0;
    double done = 0, totalWork = 430;
    uint32_t lastDisplay = 0;

    bool Cancelled() const { return SmoothRunStopped(preview, generation); }

    // A preview's box shows the canvas; a full render's bar the value at
    // once, until the user cancels.
    void UpdateProgress(int v) const
    {
        v = Clamp(v, 0, 101);
        phases.PreviewStep(v);
        if (!UserCancelRequested())
            phases.BarNow(v);
    }
    void Report() { UpdateProgress(Round(done / totalWork * 100.0)); }
    void Add(double work)
    {
        done += work;
        Report();
    }

    // Shows the canvas as the intermediate result of a full render (at most
    // once a second unless forced).
    void UpdateDisplay(bool force)
    {
        if (!force && GetTickMs() - lastDisplay <= 1000)
            return;
        phases.ShowResultNowOf(
            [this] {
                dest->getCanvas()->flush();
                return Snapshot();
            },
            -1, WhenCancelled::Skip);
        lastDisplay = GetTickMs();
    }

    // The canvas as it would look finished: with the input's alpha given to a
    // straight-colour painting.
    ISkImage Snapshot() const
    {
        if (!alphaSource)
            return dest->makeImageSnapshot();
        const ISkSurface shown = CopyWithSourceAlpha(*alphaSource, dest);
        return shown ? shown->makeImageSnapshot() : dest->makeImageSnapshot();
    }

    // The preview box follows the sub-passes; a preview that a newer run has
    // made stale leaves the box to that run.
    void ShowInPreviewBox() const
    {
        phases.PreviewNowOf([this] { return Snapshot(); }, generation);
    }
};

// The white silhouette of the input: white with the input's alpha.
void DrawSilhouette(const SkPixmap& input, const SkPixmap& canvas)
{
    const ISkColorFilter white = SkColorFilters::Blend(kColorWhite, SkBlendMode::kSrcIn);
    const auto pool = SmoothPaintingPool();
    ParallelForRangeIn(
        *pool, 0, input.height,
        [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                uint32_t* out = canvas.row(y);
                std::copy_n(input.row(y), input.width, out);
                white->filterSpan(out, input.width);
            }
        },
        16);
}

// One sub-pass's strokes, from its finished match table: selected (each
// window's pick depends on the pixels the windows before it took, so windows
// that share pixels go in scan order) and marked in the table, which then
// lists them for the drawing.
void RunPass(SmoothRun& run, int w, int h, const SkPixmap& canvas, const OrientedStamps& stamps, TMatch* table)
{
    run.Add(8 + 40); // the contrast and the match
    const StrokeMarks marks = MarkStrokes(table, w, h, stamps.HalfSize, std::max(1, stamps.BrushSize / 10));
    run.Add(20);
    const int64_t dropped = marks.count - TemplateMatchingKeptStrokes(marks.count);
    const uint64_t dropFrom = FirstDroppedKey(table, size_t(w) * size_t(h), marks, dropped);
    const StrokeDrawing drawing{&stamps, table, w, h, marks, dropFrom};
    run.Add(8);
    const double base = run.done;
    DrawStrokes(drawing, canvas, [&](double fraction) {
        if (run.Cancelled())
            return false;
        run.UpdateProgress(Round((base + fraction * 24.0) / run.totalWork * 100.0));
        run.UpdateDisplay(false);
        return true;
    });
    run.Add(24);
    run.UpdateDisplay(true);
}

// The four sub-passes of pass `pass` over its input `in` (w x h), painting `canvas`:
// each matches the input afresh in the one table its strokes are marked in.
void PaintSubPasses(SmoothRun& run, int w, int h, const SkPixmap& in, const SkPixmap& canvas,
                    const OrientedStamps (&stampSets)[2], int pass, TMatch* table)
{
    // The second sub-pass leaves the third and fourth their picks: the three
    // match the same input with the same stamps.
    auto match = [&, pass](int sub) {
        const MatchAhead ahead = sub == 1 ? MatchAhead::kNone : sub == 2 ? MatchAhead::kLeave : MatchAhead::kTake;
        return MatchPixels(in, stampSets[sub == 1 ? 0 : 1], uint32_t(pass * 4 + sub), table, run.preview,
                           run.generation, ahead);
    };
    bool matched = match(1);
    for (int sub = 1; sub <= 4; ++sub) {
        if (run.Cancelled())
            break;
        if (sub == 2) {
            // The second sub-pass's matching reads only the pass's input:
            // the patches the first sub-pass's strokes missed are filled (a
            // flood fill in scan order) on the pool meanwhile, and this
            // thread matches beside the painting's own threads.
            TaskGroup fill;
            fill.Run([&in, &canvas] { FillWhitePixels(in, canvas); });
            matched = match(2);
            fill.Wait();
            run.Add(20);
            run.UpdateDisplay(true);
        } else if (sub > 2) {
            matched = match(sub);
        }
        // A match cut short by a stop leaves the table half filled.
        if (!matched)
            break;
        RunPass(run, w, h, canvas, stampSets[sub == 1 ? 0 : 1], table);
        run.ShowInPreviewBox();
    }
}

} // namespace

void TemplateMatching(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int /*P3*/, int /*P4*/,
                      int /*P5*/, bool Preview)
{
    if (SmoothRunStopped(Preview, ThreadPreviewGeneration))
        return;
    if (!Source || !Dest)
        return;
    ISkImage atlas;
    RunOnUISync([&atlas] { atlas = Form3().TemplateMatchingBrushes.image(); });
    if (!atlas)
        return;

    const SmoothPaintingValues p = SmoothPaintingValuesFor(P1, P2);
    const int w = Source->width(), h = Source->height();
    SmoothRun run;
    run.dest = Dest;
    run.preview = Preview;
    run.phases = TRunPhases(Dest, Preview);
    run.generation = ThreadPreviewGeneration;
    run.totalWork = p.TotalWork;
    // The match table, which also marks a sub-pass's strokes.
    LargeBuffer<TMatch> table(size_t(w) * size_t(h));
    run.lastDisplay = GetTickMs();
    run.UpdateProgress(0);

    ISkImage input = Source;
    for (int pass = 1; pass <= p.Passes; ++pass) {
        if (run.Cancelled())
            break;
        SkPixmap original, in, canvas;
        if (!input->peekPixels(original) || !original.valid())
            return;
        Dest->getCanvas()->clear(kColorTransparent);
        Dest->getCanvas()->flush();
        if (!Dest->peekPixels(canvas) || canvas.width < w || canvas.height < h)
            return;
        StraightPicture straight;
        in = original;
        if (HasTranslucentPixel(original)) {
            // Opaque white is the straight silhouette: with the input's alpha
            // it becomes white at that alpha.
            straight = MakeStraightPicture(original);
            in = straight.map;
            run.alphaSource = &original;
            for (int y = 0; y < h; ++y)
                std::fill_n(canvas.row(y), w, 0xFFFFFFFFu);
        } else {
            DrawSilhouette(in, canvas);
        }
        run.UpdateDisplay(true);

        // The first sub-pass's brush mark, then the later ones'.
        const OrientedStamps stampSets[2] = {BuildOrientedStamps(atlas, kFirstCell, p.BrushSize),
                                             BuildOrientedStamps(atlas, kLaterCell, p.BrushSize)};
        PaintSubPasses(run, w, h, in, canvas, stampSets, pass, table.data());
        RemoveBrightSpecks(canvas);
        if (run.alphaSource) {
            GiveSourceAlpha(original, canvas);
            run.alphaSource = nullptr;
        }
        run.Add(10);
        if (pass < p.Passes)
            input = Dest->makeImageSnapshot();
    }
    if (EngineHost()) {
        run.UpdateDisplay(true);
        run.UpdateProgress(101);
    }
}

PV_REGISTER_EFFECT(306, TemplateMatching);

} // namespace pv
