// Brushstrokes 2 paints the picture with short curved strokes of three
// bristle-brush masks, from large to small. Each stroke follows the direction
// of the source's edges under its start, carries a patch of jittered source
// colours, and goes where the canvas still differs most from the source (tiles
// of 32 x 32 pixels weighted by their error). In trial mode a stroke is taken
// back when it brings the pixels it covered no closer to the source. On an
// erased canvas a coarse underpainting at half size is laid first. The result
// is sharpened and its saturation changed.
//
// A translucent source is painted in its straight colour, as an opaque
// picture, and takes the source's alpha at the end.
//
// The run draws from the process-wide generator in one fixed order, so a seed
// repeats a painting. That sequence is one path by nature: how many draws a
// patch pixel takes depends on the values drawn before it. Only the draws
// follow it; the patches, the underpainting's rows and strokes whose tiles do
// not meet are painted on the shared pool, each pixel seeing its strokes in
// the sequence's order, so the painting does not depend on the thread count.

#include "effects/painting/brushstrokes2/Brushstrokes2Run.h"

#include "engine/StraightColour.h"
#include "engine/ImageHelpers.h"
#include "engine/SharpenSurface.h"
#include "engine/Repository.h"
#include "engine/VibrancePop.h"
#include "platform/system/Threads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pv {

// ------------------------------------------------------------------ derived values

Brushstrokes2Values Brushstrokes2ValuesFor(int P1, int P2, int P3, int P4, [[maybe_unused]] int P5)
{
    Brushstrokes2Values p;
    p.lengthDivisor = std::max(1, 28 - P1 / 10);
    // A script's huge P2 would make a run endless: the factor stops growing at P2 = 200.
    p.strokeFactor = int(2 * int64_t(std::min(P2, 200)) / 25 + 1);
    p.rejectBelow = 255 - 2 * int64_t(P2);
    p.acceptFactor = float(P3) / 256.0f + 1.0f;
    p.saturation = int(std::clamp<int64_t>(2 * int64_t(P4) - 100, -100, 100));
    p.saturate = P4 != 128 && p.saturation != 0;
    return p;
}

int64_t OllivanderAttempts(int w, int h, int strokeFactor, int multiplier)
{
    return int64_t(w) * int64_t(h) * int64_t(strokeFactor) / 48400 * int64_t(multiplier);
}

void OllivanderTiles::BuildWeights()
{
    running.resize(error.size());
    total = 0;
    for (size_t i = 0; i < error.size(); ++i) {
        const int64_t e = error[i];
        total += rejected[i] > 20 ? e / (rejected[i] / 20 + 1) : std::max<int64_t>(1, e);
        running[i] = total;
    }
}

int OllivanderTiles::Pick(RunRandom& random) const
{
    const int count = int(running.size());
    if (total <= 0)
        return random(count);
    const int64_t r = int64_t(random.Float() * double(total));
    int lo = 0, hi = count - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (running[size_t(mid)] < r)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void LoadOllivanderBrushes(BrushMaskData brushes[3])
{
    TForm3& repository = Form3();
    const TRepositoryImage* images[3] = {&repository.PaintBrushSim, &repository.PaintBrushSim2,
                                         &repository.PaintBrushSim3};
    const char* files[3] = {"PaintBrushSim.png", "PaintBrushSim2.png", "PaintBrushSim3.png"};
    for (int i = 0; i < 3; ++i) {
        const QImage bitmap = images[i]->bitmap();
        LoadBrushMask(bitmap.isNull() ? nullptr : &bitmap, brushes[i].alpha, brushes[i].w, brushes[i].h,
                      QString::fromLatin1(files[i]));
    }
}

namespace {

// Weights of a shrink from n to m pixels along one axis: output i averages
// the source span [i n / m, (i + 1) n / m), partial pixels by their share.
struct ShrinkTap {
    int from = 0;
    std::vector<double> weights;
};
std::vector<ShrinkTap> ShrinkTaps(int n, int m)
{
    std::vector<ShrinkTap> taps(static_cast<size_t>(m));
    const double f = double(n) / double(m);
    for (int i = 0; i < m; ++i) {
        const double a = i * f, b = std::min(double(n), (i + 1) * f);
        ShrinkTap& tap = taps[size_t(i)];
        tap.from = int(std::floor(a));
        for (int j = tap.from; j < n && j < b; ++j)
            tap.weights.push_back((std::min(b, double(j + 1)) - std::max(a, double(j))) / f);
    }
    return taps;
}

} // namespace

BrushMaskData ScaleBrushMask(const BrushMaskData& mask, double scale)
{
    if (!(scale < 1.0) || mask.w <= 0 || mask.h <= 0)
        return mask;
    BrushMaskData out;
    out.w = std::min(mask.w, std::max(2, Round(mask.w * scale)));
    out.h = std::min(mask.h, std::max(2, Round(mask.h * scale)));
    const std::vector<ShrinkTap> across = ShrinkTaps(mask.w, out.w), down = ShrinkTaps(mask.h, out.h);
    std::vector<double> rows(size_t(mask.w) * size_t(out.h), 0.0);
    for (int y = 0; y < out.h; ++y) {
        const ShrinkTap& tap = down[size_t(y)];
        for (size_t k = 0; k < tap.weights.size(); ++k)
            for (int x = 0; x < mask.w; ++x)
                rows[size_t(y) * size_t(mask.w) + size_t(x)] +=
                    tap.weights[k] * mask.alpha[(size_t(tap.from) + k) * size_t(mask.w) + size_t(x)];
    }
    out.alpha.resize(size_t(out.w) * size_t(out.h));
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const ShrinkTap& tap = across[size_t(x)];
            double sum = 0;
            for (size_t k = 0; k < tap.weights.size(); ++k)
                sum += tap.weights[k] * rows[size_t(y) * size_t(mask.w) + size_t(tap.from) + k];
            out.alpha[size_t(y) * size_t(out.w) + size_t(x)] = uint8_t(std::clamp(Round(sum), 0, 255));
        }
    return out;
}

// ------------------------------------------------------------------ the run

namespace brushstrokes2 {

namespace {

// Edge directions from a 3 x 3 gradient of the strongest channel. Weak edges
// get a random direction, drawn pixel by pixel in row order.
void BuildEdgeField(StrokeRun& run)
{
    const int w = run.w, h = run.h;
    run.length = LargeBuffer<uint8_t>(size_t(w) * size_t(h));
    run.angle = LargeBuffer<float>(size_t(w) * size_t(h));
    // Weak pixels per row, so that each row's draws can start from the seed
    // the rows above it leave.
    std::vector<uint32_t> weak(size_t(h), 0u);
    ParallelForRange(
        1, h - 1,
        [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                if (y % 64 == 0)
                    CheckCancellation();
                const uint32_t* up = run.src.row(y - 1);
                const uint32_t* mid = run.src.row(y);
                const uint32_t* down = run.src.row(y + 1);
                for (int x = 1; x < w - 1; ++x) {
                    int gx = 0, gy = 0;
                    for (int shift = 16; shift >= 0; shift -= 8) {
                        auto c = [shift](const uint32_t* row, int i) { return Channel(row[i], shift); };
                        const int cy = 3 * c(up, x - 1) + 10 * c(up, x) + 3 * c(up, x + 1) - 3 * c(down, x - 1) -
                                       10 * c(down, x) - 3 * c(down, x + 1);
                        const int cx = 3 * c(up, x - 1) + 10 * c(mid, x - 1) + 3 * c(down, x - 1) - 3 * c(up, x + 1) -
                                       10 * c(mid, x + 1) - 3 * c(down, x + 1);
                        if (shift == 16 || std::abs(cy) > std::abs(gy))
                            gy = cy;
                        if (shift == 16 || std::abs(cx) > std::abs(gx))
                            gx = cx;
                    }
                    const size_t i = run.index(x, y);
                    const int len = (std::abs(gx) + std::abs(gy)) / 32;
                    run.length[i] = uint8_t(len);
                    if (run.length[i] >= 5)
                        run.angle[i] = std::atan2(float(gy), float(gx)) + 1.5707f;
                    else
                        ++weak[size_t(y)];
                }
            }
        },
        16);
    // Row y's first draw follows the weak pixels of the rows above it.
    std::vector<uint64_t> before(size_t(h) + 1, 0);
    for (int y = 0; y < h; ++y)
        before[size_t(y) + 1] = before[size_t(y)] + weak[size_t(y)];
    const uint32_t seed = run.random.seed;
    ParallelForRange(
        1, h - 1,
        [&](int lo, int hi) {
            RunRandom random{StepsOf(before[size_t(lo)]).Apply(seed)};
            for (int y = lo; y < hi; ++y)
                for (int x = 1; x < w - 1; ++x) {
                    const size_t i = run.index(x, y);
                    if (run.length[i] < 5)
                        run.angle[i] = float(random.Float() * 6.28);
                }
        },
        16);
    run.random.seed = StepsOf(before[size_t(h)]).Apply(seed);
    run.phases.Step(5);
}

} // namespace

void ComputeTileErrors(StrokeRun& run)
{
    OllivanderTiles& tiles = run.tiles;
    const int T = run.tile;
    ParallelFor(0, tiles.tilesY, [&](int ty) {
        for (int tx = 0; tx < tiles.tilesX; ++tx) {
            int64_t e = 0;
            for (int y = ty * T; y < std::min(run.h, ty * T + T); ++y) {
                const uint32_t* d = run.destMap.row(y);
                const uint32_t* s = run.src.row(y);
                for (int x = tx * T; x < std::min(run.w, tx * T + T); ++x)
                    e += ColourDistance(d[x], s[x]);
            }
            const size_t t = size_t(ty) * size_t(tiles.tilesX) + size_t(tx);
            tiles.error[t] = e;
            tiles.rejected[t] = 0;
        }
    });
}

} // namespace brushstrokes2

void Ollivander(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    if (!Source || !Dest)
        return;
    CheckCancellation();
    brushstrokes2::StrokeRun run;
    SkPixmap source;
    if (!Source->peekPixels(source) || !source.valid())
        return;
    run.w = source.width;
    run.h = source.height;
    if (run.w <= 9 || run.h <= 9)
        return;
    // The strokes sample the source all over the picture: a copy on large
    // pages saves an address translation miss on nearly every patch row.
    run.srcPixels = LargeBuffer<uint32_t>(size_t(run.w) * size_t(run.h));
    run.src = SkPixmap{reinterpret_cast<uint8_t*>(run.srcPixels.data()), run.w, run.h, size_t(run.w) * 4};
    run.hasAlpha = ImageHasTranslucentPixel(Source);
    // Translucent sources are painted in straight colour (alpha kept).
    ParallelForRange(
        0, run.h,
        [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                if (run.hasAlpha)
                    std::transform(source.row(y), source.row(y) + run.w, run.src.row(y), UnpremultiplyPixel);
                else
                    std::copy_n(source.row(y), run.w, run.src.row(y));
            }
        },
        32);
    CheckCancellation();

    run.preview = Preview;
    run.dest = Dest;
    run.phases = TRunPhases(Dest, Preview);
    if (Preview) {
        Dest->getCanvas()->clear(kColorTransparent);
        run.doClear = true;
    } else {
        const CanvasStart start = StartEffectCanvas(
            Dest, CanvasStartOptions{ClearRule::InputTest, run.hasAlpha, kColorWhite, KeepMode::DrawBase});
        run.doClear = start.DoClear;
    }
    if (!Dest->peekPixels(run.destMap) || run.destMap.width < run.w || run.destMap.height < run.h)
        return;
    // A kept translucent canvas is painted on in straight colour too.
    if (run.hasAlpha && !run.doClear)
        ParallelForRange(
            0, run.h,
            [&](int lo, int hi) {
                for (int y = lo; y < hi; ++y) {
                    uint32_t* d = run.destMap.row(y);
                    for (int x = 0; x < run.w; ++x)
                        d[x] = 0xFF000000u | UnpremultiplyPixel(d[x]);
                }
            },
            16);

    CheckCancellation();
    run.trial = !run.doClear;
    run.p = Brushstrokes2ValuesFor(P1, P2, P3, P4, P5);
    run.P3 = P3;
    run.P5 = P5;
    if (Preview && ThreadPreviewScale < 1.0) {
        run.scale = ThreadPreviewScale;
        run.turn = 1.0 / run.scale;
        run.tile = PreviewScaledLength(32, 4);
        run.block = PreviewScaledLength(40, 4);
        for (int i = 0; i < 7; ++i)
            run.jitter[i] = Round((i - 3) * run.scale);
    }
    run.tiles.tilesX = (run.w + run.tile - 1) / run.tile;
    run.tiles.tilesY = (run.h + run.tile - 1) / run.tile;
    const size_t tileCount = size_t(run.tiles.tilesX) * size_t(run.tiles.tilesY);
    run.tiles.error.assign(tileCount, 0);
    run.tiles.rejected.assign(tileCount, 0);
    run.tiles.running.assign(tileCount, 0);
    run.tileLast.assign(tileCount, -1);

    // The run draws from its own copy of the generator and hands the seed back.
    run.random.seed = RandSeed();
    struct SeedBack {
        RunRandom& r;
        ~SeedBack() { SetRandSeed(r.seed); }
    } seedBack{run.random};

    CheckCancellation();
    brushstrokes2::BuildEdgeField(run);

    CheckCancellation();
    LoadOllivanderBrushes(run.brushes);
    if (run.scaled())
        for (BrushMaskData& brush : run.brushes)
            brush = ScaleBrushMask(brush, run.scale);
    run.brush = &run.brushes[0];
    CheckCancellation();

    if (run.doClear) {
        brushstrokes2::Underpaint(run);
        if (!Dest->peekPixels(run.destMap))
            return;
    }
    brushstrokes2::PaintStrokes(run);

    CheckCancellation();
    // The sharpening works on single pixels, which a scaled-down preview
    // shows at the zoom's fraction of their strength.
    SharpenSurface(nullptr, Dest, Round((run.doClear ? 40 : 10) * run.scale));
    if (run.p.saturate)
        VibrancePopInPlace(Dest, 0, run.p.saturation, 0, 0, 100, false);
    if (run.hasAlpha) {
        if (!Dest->peekPixels(run.destMap))
            return;
        GiveSourceAlpha(run.src, run.destMap);
    }
    run.phases.Finish();
}

PV_REGISTER_EFFECT(305, Ollivander);

} // namespace pv
