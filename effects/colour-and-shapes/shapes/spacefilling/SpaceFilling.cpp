// The space-filling engine's entry: the values a run derives from the five
// parameters, the run's shape counts, and one whole run of Mosaic, Circles or
// Triangles around the passes of SpaceFillingRun.h (the working copy of the
// picture, the analysis maps, the canvas, the outlines and the picture's
// return at its own size and alpha).

#include "effects/colour-and-shapes/shapes/spacefilling/SpaceFilling.h"
#include "effects/colour-and-shapes/shapes/spacefilling/SpaceFillingRun.h"

#include "engine/Effect.h"
#include "engine/ImageHelpers.h"
#include "engine/StraightColour.h"
#include "engine/EffectWorker.h"
#include "engine/EngineHost.h"
#include "platform/graphics/RasterAlloc.h"
#include "platform/graphics/SkCanvas.h"
#include "platform/graphics/SkPaint.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace pv {
namespace {

using spacefilling::BuildContourPoints;
using spacefilling::BuildEdgeMap;
using spacefilling::InitTiles;
using spacefilling::kSizeFactor;
using spacefilling::SpaceFillingRun;
using spacefilling::TSFDContext;
using spacefilling::Tuning;

// The smallest half size: below one pixel the level loop would shrink
// towards zero for ever, and no shape could cover the two pixels it needs.
constexpr float kSmallestHalf = 1.0f;
// Bounds on the candidate positions per level, so script-sized iteration
// counts cannot go negative or exhaust memory.
constexpr int64_t kMaxTrials = 1000000;
constexpr double kMaxLevelTrials = 4194304.0;
constexpr int kMaxQuality = 64;
// The fewest positions a sub-pass tries on a picture smaller than the
// reference size.
constexpr double kLeastLevelTrials = 64.0;
// Between these picture sizes (in pixels) a scaled-down preview's picture
// under the shapes thins, its seams standing for that many more of the full
// render's at the smaller.
constexpr double kLargePicture = 1.2e6;
constexpr double kSmallPicture = 0.3e6;
constexpr double kSmallPictureSeams = 0.18;

std::atomic<int> gWorkerOverride{0};

// Draws `image` into a fresh w x h raster (optionally scaled) that then becomes
// the picture itself: a snapshot would hold a second picture-sized copy while
// it is taken.
ISkImage Redraw(const ISkImage& image, int w, int h, const SkRect& dst)
{
    QImage raster = NewRasterImage(w, h);
    if (raster.isNull())
        throw std::bad_alloc();
    {
        const ISkSurface surface = SkSurface::MakeRasterDirect(raster.bits(), w, h, size_t(raster.bytesPerLine()));
        SkCanvas* canvas = surface->getCanvas();
        canvas->clear(kColorTransparent);
        canvas->drawImageRect(image, SkRect::MakeWH(float(image->width()), float(image->height())), dst,
                              SkSamplingOptions::Linear(), nullptr, SkSrcRectConstraint::kFast);
    }
    return SkImage::MakeFromRaster(std::move(raster));
}

// A preview's crop over the main window's whole picture, in the picture's
// pixels (the crop may be painted scaled down); 1 without a picture.
double PreviewCropShare(const ISkImage& crop)
{
    int64_t area = 0;
    RunOnUISync([&] {
        const TEngineHost* host = EngineHost();
        if (host && host->FSkSourceImage)
            area = int64_t(host->FSkSourceImage->width()) * host->FSkSourceImage->height();
    });
    if (area <= 0)
        return 1.0;
    const double scale = ThreadPreviewScale > 0 ? ThreadPreviewScale : 1.0;
    return std::min(1.0, double(crop->width()) * double(crop->height()) / (scale * scale) / double(area));
}

} // namespace

// ------------------------------------------------------------------ public

int SpaceFillingLevelCount(float hmax, float hmin)
{
    hmin = std::max(hmin, kSmallestHalf);
    int levels = 0;
    for (float s = hmax; s >= hmin; s = float(kSizeFactor * s))
        ++levels;
    return std::max(1, levels);
}

SpaceFillingValues SpaceFillingValuesFor(SpaceFillingShape shape, int P1, int P2, int P3, int P4, int P5, int w, int h,
                                         bool preview, double cropShare)
{
    SpaceFillingValues v;
    v.Trials = int(std::clamp<int64_t>(int64_t(P1) * 180 + 500, 0, kMaxTrials));
    // A preview painted scaled down scales its shapes with it. Its search
    // counts the crop's area between the box's pixels and the source's:
    // the full render's count would place as many shapes as the crop at full
    // size, most of them too small for the box to show, and the box's own
    // count would leave the small shapes to the gap filling.
    const double scale = preview ? ThreadPreviewScale : 1.0;
    float hmax = float((P3 / 100.0 * 58.0 + 2.0) * scale);
    hmax = std::min(hmax, float(0.45 * std::min(w, h)));
    float hmin = float((P2 / 100.0 * 6.5 + 1.5) * scale);
    if (hmin > 0.7 * hmax)
        hmin = float(std::max(1.5 * scale, 0.5 * hmax));
    if (!preview) {
        hmax = float(hmax / 1.5);
        hmin = float(hmin / 1.5);
    }
    v.Hmax = hmax;
    v.Hmin = std::max(hmin, kSmallestHalf);
    if (preview && scale < 1) {
        // The full render's seams are a pixel wide; the preview's, a pixel of
        // its working picture, stand for 1 / (1.5 scale) of them, so the
        // picture under the shapes covers the rest of their white. Where the
        // smallest size is raised to what the preview can draw, the full
        // render's smaller shapes bring more seams: less of the picture
        // covers them. It never covers more than half: the full render's
        // finest shapes and seams, seen at the zoom, lighten the colour by half.
        // The full render of a small picture leaves more of its gaps open
        // than that of a large one, so the picture covers less of them there.
        const double crop = double(w) * double(h) / (1.5 * 1.5 * scale * scale);
        const double picture = cropShare > 0 && cropShare < 1 ? crop / cropShare : crop;
        const double small =
            std::clamp(std::log(kLargePicture / picture) / std::log(kLargePicture / kSmallPicture), 0.0, 1.0);
        const double seams = 1.5 + kSmallPictureSeams * small;
        const double under = (1.0 - seams * scale) * std::min(1.0, double(hmin) / kSmallestHalf);
        v.UnderOpacity = std::clamp(under, 0.0, 0.5);
    }
    const double tol = P4 / 100.0 * 115.0 + 5.0;
    v.T0 = float(tol * tol);
    v.Quality =
        shape == SpaceFillingShape::Circle ? 1 : int(std::clamp<int64_t>(Round64(P5 / 80.0 * 8.0) + 4, 1, kMaxQuality));
    v.Levels = SpaceFillingLevelCount(v.Hmax, v.Hmin);
    v.Scale = scale;
    // A preview painted at full size counts its working picture's pixels
    // (the crop enlarged 1.5 times): counted for the crop alone it left the
    // small shapes to the gap filling and showed more white than the full
    // render. One painted scaled down counts the crop's area between the
    // box's pixels and the source's.
    v.AreaScale = ReferenceAreaScale(w, h) / (preview && scale < 1 ? 1.5 * 1.5 * scale : 1.0);
    return v;
}

int SpaceFillingLevelTrials(double unscaled, double areaScale)
{
    const double trials = std::max(std::min(unscaled, kLeastLevelTrials), unscaled * areaScale);
    return int(std::clamp(double(Round64(trials)), 0.0, kMaxLevelTrials));
}

SpaceFillingPartSearch SpaceFillingPartTrials(int trials, float contourFrac, double areaShare, double contourShare)
{
    const double nearContours = double(trials) * double(contourFrac) * contourShare;
    const double elsewhere = double(trials) * (1.0 - double(contourFrac)) * areaShare;
    SpaceFillingPartSearch part;
    part.Trials = int(std::clamp(double(Round64(nearContours + elsewhere)), 0.0, kMaxLevelTrials));
    part.ContourFrac = nearContours + elsewhere > 0 ? float(nearContours / (nearContours + elsewhere)) : 0.0f;
    return part;
}

int RotationsForSize(float half, int q)
{
    if (half <= 2 || half > 25)
        return 1;
    if (half > 12)
        return std::min(q, 3);
    if (half > 5)
        return std::min(q, 5);
    return q;
}

std::vector<float> SpaceFillingAngles(SpaceFillingShape shape, float half, int q)
{
    const double span = Tuning(shape).span;
    const int n = RotationsForSize(half, q);
    std::vector<float> angles;
    if (span <= 0 || n <= 1)
        return angles;
    for (int i = 0; i < n; ++i)
        angles.push_back(float(double(i) / n * span));
    return angles;
}

float SpaceFillingOutlineWidth(SpaceFillingShape shape, float half, double scale)
{
    const double least = (shape == SpaceFillingShape::Circle ? 2.5 : 0.5) * scale;
    return float(std::max(least, 0.08 * half));
}

void SetSpaceFillingWorkers(int workers) { gWorkerOverride = std::max(0, workers); }

int SpaceFillingWorkers()
{
    const int n = gWorkerOverride.load();
    return n > 0 ? std::min(n, 16) : kSpaceFillingWorkers;
}

namespace {

// The full render's working copy of a picture: drawn at half size and back,
// which softens it, in a w x h raster.
ISkImage SoftenedCopy(const ISkImage& source, int w, int h)
{
    ISkImage working = Redraw(source, w, h, SkRect::MakeWH(float(source->width()), float(source->height())));
    const int halfW = w / 2, halfH = h / 2;
    const ISkImage halfSize = Redraw(working, halfW, halfH, SkRect::MakeWH(float(halfW), float(halfH)));
    // Let go of the full-size copy before its softened replacement is drawn.
    working.reset();
    return Redraw(halfSize, w, h, SkRect::MakeWH(float(w), float(h)));
}

// The full render's working copy of `part` of the whole picture: what its
// softened copy of the whole holds there (SoftenedCopy), drawn through the
// same half-size pixels at the same places. Halving the part on its own
// would place them elsewhere (a part of odd width is not halved exactly)
// and soften it less.
ISkImage SoftenedPart(const ISkImage& whole, const SkIRect& part)
{
    const int W = whole->width(), H = whole->height(), halfW = W / 2, halfH = H / 2;
    if (halfW < 1 || halfH < 1)
        return SoftenedCopy(whole->makeSubset(part), part.width(), part.height());
    // The half-size pixels the part's pixels are drawn from (SoftenedCopy's
    // last step lerps the two nearest in each direction).
    auto first = [](int p, int half, int side) {
        return std::max(0, int(std::floor((double(p) + 0.5) * half / side - 0.5)));
    };
    auto last = [](int p, int half, int side) {
        return std::min(half - 1, int(std::floor((double(p) - 0.5) * half / side - 0.5)) + 1);
    };
    const int x0 = first(part.left, halfW, W), x1 = last(part.right, halfW, W);
    const int y0 = first(part.top, halfH, H), y1 = last(part.bottom, halfH, H);
    const ISkImage halfSize =
        Redraw(whole, x1 - x0 + 1, y1 - y0 + 1, SkRect::MakeXYWH(-float(x0), -float(y0), float(halfW), float(halfH)));
    const float kx = float(W) / float(halfW), ky = float(H) / float(halfH);
    return Redraw(halfSize, part.width(), part.height(),
                  SkRect::MakeXYWH(float(x0) * kx - float(part.left), float(y0) * ky - float(part.top),
                                   float(x1 - x0 + 1) * kx, float(y1 - y0 + 1) * ky));
}

// The picture's pixels as the shapes judge them: a translucent picture is
// judged and painted in its straight colour (the shapes take the picture's
// alpha at the end), an opaque one as it is.
SkPixmap JudgedPixels(const ISkImage& working, StraightPicture& straight, bool& translucent)
{
    SkPixmap pixels;
    translucent = false;
    if (!working || !working->peekPixels(pixels) || !pixels.valid())
        return {};
    translucent = HasTranslucentPixel(pixels);
    if (translucent) {
        straight = MakeStraightPicture(pixels);
        pixels = straight.map;
    }
    return pixels;
}

// The strongest edge of a whole picture and its count of contour points as
// its full render measures them, kept for the last picture asked about: every
// preview of a picture needs them, and they take a pass over the whole picture.
struct WholePictureEdges {
    float maximum = 0;
    int64_t contours = 0;
};

WholePictureEdges WholePictureEdgesOf(const ISkImage& whole)
{
    static std::mutex lock;
    static uint64_t lastId = 0;
    static WholePictureEdges last;
    {
        std::lock_guard guard(lock);
        if (lastId == whole->uniqueID() && last.maximum > 0)
            return last;
    }
    const ISkImage working = SoftenedCopy(whole, whole->width(), whole->height());
    StraightPicture straight;
    bool translucent = false;
    const SkPixmap pixels = JudgedPixels(working, straight, translucent);
    if (!pixels.valid())
        return {};
    TSFDContext ctx;
    ctx.w = pixels.width;
    ctx.h = pixels.height;
    ctx.SrcRows.resize(size_t(ctx.h));
    for (int y = 0; y < ctx.h; ++y)
        ctx.SrcRows[size_t(y)] = pixels.row(y);
    WholePictureEdges edges;
    edges.maximum = BuildEdgeMap(ctx);
    BuildContourPoints(ctx);
    edges.contours = ctx.ContourCount;
    std::lock_guard guard(lock);
    lastId = whole->uniqueID();
    last = edges;
    return edges;
}

// How far around a preview's crop the picture is painted with it: across
// the widest of the full render's shapes, whose neighbours' places decide
// those that reach into the crop.
int PaintedReach(SpaceFillingShape shape, int P1, int P2, int P3, int P4, int P5, int w, int h)
{
    const float hmax = SpaceFillingValuesFor(shape, P1, P2, P3, P4, P5, w, h, false).Hmax;
    return int(std::ceil(2.0 * std::sqrt(2.0) * double(hmax)));
}

// How a run paints: the full render; a preview painted scaled down (enlarged
// 1.5 times to work, with its own sizes); or a preview at full size, which
// paints as the full render does.
enum class FillKind { FullRender, ScaledPreview, FullSizePreview };

template <SpaceFillingShape Kind>
SpaceFillingStats Fill(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                       FillKind kind, const TPictureAround& around, const ISkSurface& box, const SkIRect& shown)
{
    const bool Preview = kind != FillKind::FullRender;
    const bool scaled = kind == FillKind::ScaledPreview;
    int w = Source->width(), h = Source->height();
    ISkImage source = Source;
    ISkSurface dest = Dest;
    if (scaled) {
        w = Round(1.5 * w);
        h = Round(1.5 * h);
        // Drawn to fill the rounded size exactly: a crop of odd size would
        // otherwise leave a half-covered last column or row (225 x 1.5 =
        // 337.5 in 338 pixels) and an opaque picture would count as translucent.
        source = Redraw(Source, w, h, SkRect::MakeWH(float(w), float(h)));
        dest = SkSurface::MakeRaster(w, h);
    }
    CheckCancellation();
    ISkImage working;
    if (scaled)
        working = Redraw(source, w, h, SkRect::MakeWH(float(source->width()), float(source->height())));
    else if (around.whole)
        working = SoftenedPart(around.whole,
                               SkIRect::MakeXYWH(around.crop.left - shown.left, around.crop.top - shown.top, w, h));
    else
        working = SoftenedCopy(source, w, h);
    StraightPicture straight;
    bool hasTransparency = false;
    const SkPixmap pixels = JudgedPixels(working, straight, hasTransparency);
    if (!pixels.valid())
        return {};

    TSFDContext ctx;
    ctx.w = w;
    ctx.h = h;
    ctx.SrcRows.resize(size_t(h));
    for (int y = 0; y < h; ++y)
        ctx.SrcRows[size_t(y)] = pixels.row(y);

    SpaceFillingValues values =
        SpaceFillingValuesFor(Kind, P1, P2, P3, P4, P5, w, h, scaled, scaled ? PreviewCropShare(Source) : 1.0);
    values.PartOfPicture = around.whole != nullptr;
    const WholePictureEdges wholeEdges = around.whole ? WholePictureEdgesOf(around.whole) : WholePictureEdges{};
    BuildEdgeMap(ctx, wholeEdges.maximum);
    BuildContourPoints(ctx);
    if (around.whole) {
        // A part of a picture takes its share of the whole picture's search
        // at each level (SpaceFillingPartTrials).
        ctx.Directions = &spacefilling::TheSeedDirections();
        values.WholeArea = double(around.whole->width()) * double(around.whole->height());
        values.WholeContours = wholeEdges.contours;
        values.AreaScale = ReferenceAreaScale(around.whole->width(), around.whole->height());
    }
    InitTiles(ctx);
    ctx.Covered = LargeBuffer<uint8_t>(size_t(w) * size_t(h));
    ctx.CoveredBits = LargeBuffer<uint64_t>((size_t(w) * size_t(h) + 63) / 64);
    if (hasTransparency) {
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = ctx.SrcRows[size_t(y)];
            for (int x = 0; x < w; ++x)
                if ((row[x] >> 24) < 128)
                    ctx.Cover(x, y);
        }
        ctx.CompactOpenTiles();
    }

    if (Preview) {
        dest->getCanvas()->clear(hasTransparency ? kColorTransparent : kColorWhite);
        // The gaps a preview painted scaled down leaves between its shapes
        // hold, in the full render, finer seams and shapes than its pixels
        // can: the picture's colour lightened towards white
        // (SpaceFillingValues::UnderOpacity).
        if (values.UnderOpacity > 0 && !hasTransparency) {
            SkPaint under;
            under.setAlpha(uint8_t(Round(255 * values.UnderOpacity)));
            dest->getCanvas()->drawImage(working, 0, 0, SkSamplingOptions(), &under);
        }
    } else {
        CanvasStartOptions options;
        options.rule = ClearRule::InputTest;
        options.transparencyFlag = hasTransparency;
        options.keep = KeepMode::DrawBase;
        StartEffectCanvas(dest, options);
    }
    dest->getCanvas()->flush();

    SpaceFillingRun<Kind> run(values, ctx, Preview, dest);
    if (box)
        run.ShowOnly(box, shown);
    const TEngineHost* host = EngineHost();
    const bool outlines = host && host->FDrawContourChecked.load();
    const TAlphaColor contourColour = host ? host->FContourColor.load() : kColorBlack;
    if (outlines)
        run.EnableOutlines(contourColour);

    SpaceFillingStats stats = run.Run(SpaceFillingWorkers());

    if (run.ContourLayer()) {
        SkPaint paint;
        paint.setAlpha(ColorA(contourColour));
        dest->getCanvas()->drawImage(run.ContourLayer()->makeImageSnapshot(), 0, 0, SkSamplingOptions::Linear(),
                                     &paint);
    }
    if (hasTransparency)
        ScaleBySourceAlpha(source, dest);
    if (scaled) {
        dest->getCanvas()->flush();
        const ISkImage work = dest->makeImageSnapshot();
        SkCanvas* canvas = Dest->getCanvas();
        canvas->clear(kColorTransparent);
        canvas->drawImageRect(work, SkRect::MakeWH(float(w), float(h)),
                              SkRect::MakeWH(float(Dest->width()), float(Dest->height())), SkSamplingOptions::Linear(),
                              nullptr, SkSrcRectConstraint::kFast);
    }
    return stats;
}

template <SpaceFillingShape Kind>
SpaceFillingStats RunShape(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                           bool Preview)
{
    if (!Source || !Dest || Source->width() < 4 || Source->height() < 4)
        return {};
    SpaceFillingStats stats;
    if (!Preview) {
        stats = Fill<Kind>(Source, Dest, P1, P2, P3, P4, P5, FillKind::FullRender, {}, nullptr, {});
    } else if (ThreadPreviewScale < 1) {
        stats = Fill<Kind>(Source, Dest, P1, P2, P3, P4, P5, FillKind::ScaledPreview, {}, nullptr, {});
    } else {
        // A preview at full size paints its crop as the full render paints
        // that part of the picture: with the picture around it
        // (PaintedReach), so that the shapes at the crop's edges need not fit
        // within it and take their places among their neighbours as there.
        const TPictureAround around = FindPictureAround(Source);
        if (!around.whole) {
            stats = Fill<Kind>(Source, Dest, P1, P2, P3, P4, P5, FillKind::FullSizePreview, {}, nullptr, {});
        } else {
            const int reach = PaintedReach(Kind, P1, P2, P3, P4, P5, around.whole->width(), around.whole->height());
            // Started on the whole picture's grid of every third pixel, on
            // which its contour points and flat-colour islands are found.
            SkIRect painted = around.crop.makeOutset(reach, reach);
            painted.left = std::max(0, painted.left) / 3 * 3;
            painted.top = std::max(0, painted.top) / 3 * 3;
            painted.intersect(SkIRect::MakeWH(around.whole->width(), around.whole->height()));
            const ISkImage region = around.whole->makeSubset(painted);
            const ISkSurface canvas = region ? SkSurface::MakeRaster(painted.width(), painted.height()) : nullptr;
            if (!canvas)
                throw std::bad_alloc();
            const SkIRect crop = around.crop.makeOffset(-painted.left, -painted.top);
            stats = Fill<Kind>(region, canvas, P1, P2, P3, P4, P5, FillKind::FullSizePreview, around, Dest, crop);
            canvas->getCanvas()->flush();
            Dest->getCanvas()->clear(kColorTransparent);
            Dest->getCanvas()->drawImage(canvas->makeImageSnapshot()->makeSubset(crop), 0, 0);
        }
    }
    TRunPhases(Dest, Preview).Finish();
    return stats;
}

} // namespace

SpaceFillingStats RunSpaceFilling(SpaceFillingShape shape, const ISkImage& Source, const ISkSurface& Dest, int P1,
                                  int P2, int P3, int P4, int P5, bool Preview)
{
    switch (shape) {
    case SpaceFillingShape::Circle:
        return RunShape<SpaceFillingShape::Circle>(Source, Dest, P1, P2, P3, P4, P5, Preview);
    case SpaceFillingShape::Triangle:
        return RunShape<SpaceFillingShape::Triangle>(Source, Dest, P1, P2, P3, P4, P5, Preview);
    case SpaceFillingShape::Square: break;
    }
    return RunShape<SpaceFillingShape::Square>(Source, Dest, P1, P2, P3, P4, P5, Preview);
}

} // namespace pv
