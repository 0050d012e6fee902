#include "StampedPaintingsFixture.h"

#include "effects/painting/OilPastel.h"
#include "engine/EffectWorker.h"
#include "platform/graphics/Resample.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pv {
namespace {

using namespace test;

// Fine texture of an opaque picture: the mean absolute Laplacian of its grey.
// Grain and relief raise it, smudged marks lower it.
double LocalContrast(const ISkImage& image)
{
    const std::vector<uint32_t> px = AllPixels(image);
    const int w = image->width(), h = image->height();
    auto grey = [&](int x, int y) {
        const uint32_t p = px[size_t(y) * w + x];
        return 0.299 * ((p >> 16) & 0xFF) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF);
    };
    double sum = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x)
            sum += std::fabs(4 * grey(x, y) - grey(x - 1, y) - grey(x + 1, y) - grey(x, y - 1) - grey(x, y + 1));
    return sum / (double(w - 2) * (h - 2));
}

TEST(OilPastel, DerivedSizesAndScratch)
{
    struct Case {
        int P1, P2;
        bool doClear;
        int minSize, maxSize, scratch;
    } cases[] = {
        {10, 70, true, 43, 283, 473},  // defaults, erased canvas
        {10, 70, false, 43, 188, 370}, // over the previous result
        {70, 10, true, 23, 43, 370},   // P1 becomes 5
        {0, 0, true, 3, 3, 370},       // P1 becomes 0 after -5
    };
    for (const Case& c : cases) {
        const OilPastelValues v = OilPastelValuesFor(c.P1, c.P2, 30, 30, 100, 4000, 3000, c.doClear);
        EXPECT_EQ(v.MinSize, c.minSize) << c.P1 << "," << c.P2;
        EXPECT_EQ(v.MaxSize, c.maxSize) << c.P1 << "," << c.P2;
        EXPECT_EQ(v.ScratchSide, c.scratch) << c.P1 << "," << c.P2;
    }
    const OilPastelValues v = OilPastelValuesFor(10, 70, 30, 30, 0, 4000, 3000, true);
    EXPECT_EQ(v.Repeats, 30);
    EXPECT_EQ(v.StampTries, 3);
    EXPECT_FLOAT_EQ(v.Opacity, 0.1f);
    // Script-sized values are held to the sliders' range.
    const OilPastelValues huge = OilPastelValuesFor(-50, 2000000000, 2000000000, 2000000000, 100, 4000, 3000, true);
    EXPECT_EQ(huge.MinSize, 3);
    EXPECT_EQ(huge.MaxSize, 403);
    EXPECT_EQ(huge.Repeats, 100);
    EXPECT_EQ(huge.StampTries, 7);
    EXPECT_EQ(huge.ScratchSide, Round(1.6 * 403) + 20);
}

TEST(OilPastel, StepValuesFollowTheStrokeSize)
{
    const OilPastelValues v = OilPastelValuesFor(10, 70, 30, 30, 100, 4000, 3000, true);
    const int C = v.ScratchSide / 2;
    struct Case {
        int s, samples, step, extra, repeats;
    } cases[] = {
        {283, 1500, 4, 0, 5}, {100, 250, 4, 0, 5}, // below 3/4 and 1/2 of the largest size
        {43, 125, 2, 0, 15},                       // below a quarter too
        {20, 125, 1, 4, 30},                       // 14000 / 400 = 35 -> 23 -> 4 extra attempts
        {5, 125, 1, 50, 30},                       // capped at 50
    };
    for (const Case& c : cases) {
        const OilPastelStep st = ComputeOilPastelStep(v, c.s);
        EXPECT_EQ(st.Samples, c.samples) << c.s;
        EXPECT_EQ(st.ScoreStep, c.step) << c.s;
        EXPECT_EQ(st.Extra, c.extra) << c.s;
        EXPECT_EQ(st.Repeats, c.repeats) << c.s;
        const int e = Round(0.75 * c.s) + 4;
        EXPECT_EQ(st.lo, std::max(1, C - e));
        EXPECT_EQ(st.hi, std::min(C + e, v.ScratchSide - 2));
    }
    // Thresholds are 64-bit: huge strokes from scripts do not wrap around.
    EXPECT_EQ(OilPastelThreshold(100, 600, true), 25000);
    EXPECT_EQ(OilPastelThreshold(100, 500, true), 55000);
    EXPECT_EQ(OilPastelThreshold(100, 500, false), 27500);
    EXPECT_EQ(OilPastelThreshold(50000, 600, true), int64_t(6250000000));
}

TEST(OilPastel, StrokeBudgetGrowsWithTheAreaAboveTwoMegapixels)
{
    // A fixed budget left white paper showing on 12-MP pictures: above 2 MP
    // every step repeats its attempts in proportion to the area.
    struct Case {
        int w, h, s, repeats;
    } cases[] = {
        {1000, 800, 283, 6},   // R = 5: six repeats, as the step says
        {1633, 1225, 283, 6},  // 2.0 MP
        {2000, 1500, 283, 9},  // 3 MP: 1.5 x
        {4000, 3000, 283, 36}, // 12 MP: 6 x
        {4000, 3000, 20, 186}, // R = 30
    };
    for (const Case& c : cases) {
        const OilPastelValues v = OilPastelValuesFor(10, 70, 30, 30, 100, c.w, c.h, true);
        const OilPastelStep st = ComputeOilPastelStep(v, c.s);
        EXPECT_EQ(OilPastelRepeatCount(v, st), c.repeats) << c.w << "x" << c.h;
        // Once the paper is covered the extra repeats are not needed: the base rate.
        EXPECT_EQ(OilPastelRepeatCount(v, st, false), st.Repeats + 1) << c.w << "x" << c.h;
    }
    // The paper counts as covered at 0.1 % of the picture (12 000 pixels at 12 MP).
    EXPECT_TRUE(OilPastelPaperShows(12001, 12000000));
    EXPECT_FALSE(OilPastelPaperShows(12000, 12000000));
    EXPECT_FALSE(OilPastelPaperShows(0, 12000000));
    // A preview gets its crop's share of the full render's strokes: the crop's
    // area over the picture's, of a small picture and a large one alike, and
    // a crop painted scaled down that of the same crop at full size.
    EXPECT_FLOAT_EQ(OilPastelPreviewRatio(200, 100, 100000), 0.2f);
    EXPECT_FLOAT_EQ(OilPastelPreviewRatio(200, 100, 12000000), 1.0f / 600);
    EXPECT_FLOAT_EQ(OilPastelPreviewRatio(50, 25, 12000000, 0.25), 1.0f / 600);
    EXPECT_FLOAT_EQ(OilPastelPreviewRatio(200, 100, 0), 1.0f);
}

TEST(OilPastelValues, PreviewsTakeTheWholePicturesStrokeBoundAndBudget)
{
    // A crop's half side held the largest strokes of a preview to half their
    // size, and a budget of its own: a preview takes the whole picture's.
    struct Case {
        int w, h;
        QSize picture;
        double scale;
        QSize painted;
    };
    const Case cases[] = {
        {225, 225, {4000, 3000}, 1, {4000, 3000}},
        {450, 450, {4000, 3000}, 0.5, {2000, 1500}}, // painted scaled down
        {225, 225, {225, 225}, 1, {225, 225}},       // the crop is the whole picture
        {225, 225, {}, 1, {225, 225}},               // no picture behind it
    };
    for (const Case& c : cases)
        EXPECT_EQ(OilPastelPaintedPicture(c.w, c.h, c.picture, c.scale), c.painted) << c.picture.width();
    const QSize painted = OilPastelPaintedPicture(225, 225, {4000, 3000});
    const OilPastelValues v = OilPastelValuesFor(10, 70, 30, 30, 100, painted.width(), painted.height(), true);
    EXPECT_EQ(v.ScratchSide, Round(1.6 * 283) + 20); // room for the largest stroke, 283 pixels
    EXPECT_DOUBLE_EQ(v.AreaScale, 6.0);
    int largest = 0;
    for (int i = 0; i <= 1000; ++i)
        largest = std::max(largest, OilPastelStrokeSize(v, i, painted.width(), painted.height()));
    EXPECT_GE(largest, v.MaxSize); // not the crop's 112
}

TEST(OilPastel, APreviewPaintedScaledDownCoversItsEdges)
{
    // The box's region of a large picture, painted at the scale the box shows
    // it: as the full render, it leaves no band along the edges unpainted.
    FakeHost host;
    host.FSkSourceImage = StampTestPhoto(800, 800);
    WorkingSheetGuard guard;
    RunBrushSheetSetup(302);
    for (const double scale : {0.25, 0.125}) {
        const int side = Round(800 * scale);
        const ISkImage region = StampTestPhoto(side, side);
        const ISkSurface dest = SkSurface::MakeRaster(side, side);
        {
            PreviewScope preview(true, 0, 0);
            PreviewScaleScope scaled(scale);
            NewRandomStrokes_BestOfNSeeded(region, dest, 10, 70, 30, 30, 100, true, 5);
        }
        int translucent = 0;
        for (const uint32_t p : SurfacePixels(dest))
            translucent += (p >> 24) < 128;
        EXPECT_LE(translucent, side * side / 1000) << scale;
    }
}

TEST(OilPastel, APreviewZoomedOutHasTheFineTextureOfTheApply)
{
    // The box zoomed out to 25 % over a picture larger than it shows: what the
    // box draws has as much grain and relief as the Apply seen at that zoom,
    // not the dense grain of marks painted scaled down.
    FakeHost host;
    host.FSkSourceImage = StampTestPhoto(440, 440);
    WorkingSheetGuard guard;
    RunBrushSheetSetup(302);
    const ISkSurface applied = SkSurface::MakeRaster(440, 440);
    NewRandomStrokes_BestOfNSeeded(host.FSkSourceImage, applied, 10, 70, 5, 30, 100, false, 3);
    const SkIRect rect = SkIRect::MakeXYWH(20, 20, 400, 400);
    constexpr float kZoom = 0.25f;
    const int box = Round(400 * kZoom);
    const PreviewPaint paint = PreparePreviewPaint(302, host.FSkSourceImage->makeSubset(rect), kZoom);
    const ISkSurface dest = SkSurface::MakeRaster(paint.source->width(), paint.source->height());
    {
        PreviewScope preview(true, 0, 0);
        PreviewScaleScope scaled(paint.scale);
        NewRandomStrokes_BestOfNSeeded(paint.source, dest, 10, 70, 5, 30, 100, true, 3);
    }
    const double shown = LocalContrast(ResampleImageCubic(dest->makeImageSnapshot(), box, box, kMitchellB, kMitchellC));
    const double apply = LocalContrast(
        ResampleImageCubic(applied->makeImageSnapshot()->makeSubset(rect), box, box, kMitchellB, kMitchellC));
    EXPECT_LE(shown, 1.25 * apply);
    EXPECT_GE(shown, apply / 1.25);
}

TEST(OilPastel, StrokeSizesStayWithinHalfThePicture)
{
    SetRandSeed(7);
    const OilPastelValues v = OilPastelValuesFor(18, 100, 30, 30, 100, 200, 150, true);
    ASSERT_EQ(v.MinSize, 75);
    for (int i = 1000; i >= 0; --i)
        EXPECT_LE(OilPastelStrokeSize(v, i, 200, 150), 75) << i;
    const OilPastelValues small = OilPastelValuesFor(2, 100, 30, 30, 100, 200, 150, true);
    for (int i = 1000; i >= 0; --i) {
        const int s = OilPastelStrokeSize(small, i, 200, 150);
        EXPECT_GE(s, small.MinSize);
        EXPECT_LE(s, 75);
    }
}

TEST(OilPastel, SeededRunPaintsTheSamePictureAndShowsTenIntermediates)
{
    FakeHost host;
    host.FSkSourceImage = StampTestPhoto(160, 120);
    WorkingSheetGuard guard;
    RunBrushSheetSetup(302);
    auto run = [&] {
        const ISkSurface dest = SkSurface::MakeRaster(160, 120);
        NewRandomStrokes_BestOfNSeeded(host.FSkSourceImage, dest, 10, 70, 5, 30, 100, false, 1234);
        return SurfacePixels(dest);
    };
    const std::vector<uint32_t> first = run();
    DrainEvents();
    EXPECT_EQ(host.redraws, 10);
    EXPECT_EQ(run(), first);
    // Strokes cover the white paper the canvas started as.
    EXPECT_GT(CountDifferent(first, 0xFFFFFFFFu), 160 * 120 / 2);
}

TEST(OilPastel, TinyTransparentOrBrushlessRunsPaintNothing)
{
    FakeHost host;
    WorkingSheetGuard guard;
    RunBrushSheetSetup(302);
    // Below 100 pixels on a side: the destination stays as handed over, and no 101.
    {
        const ISkSurface dest = SkSurface::MakeRaster(99, 500);
        NewRandomStrokes_BestOfNSeeded(StampTestPhoto(99, 500), dest, 10, 70, 30, 30, 100, false, 1);
        EXPECT_EQ(CountDifferent(SurfacePixels(dest), 0u), 0);
        DrainEvents();
        EXPECT_TRUE(host.progress.empty());
    }
    // A transparent source yields no stroke centres: the transparent start remains.
    {
        host.FSkSourceImage = StampTestPhoto(120, 120, 0);
        const ISkSurface dest = SkSurface::MakeRaster(120, 120);
        NewRandomStrokes_BestOfNSeeded(host.FSkSourceImage, dest, 10, 70, 30, 30, 100, false, 1);
        EXPECT_EQ(CountDifferent(SurfacePixels(dest), 0u), 0);
    }
    // The user's sheet switched on but empty: no stamps, the white start remains.
    {
        host.FSkSourceImage = StampTestPhoto(120, 120);
        host.CustomBrushesOn302 = true;
        const ISkSurface dest = SkSurface::MakeRaster(120, 120);
        ProcessEffectOnSurface(host.FSkSourceImage, dest, 302, 10, 70, 30, 30, 100, false);
        EXPECT_EQ(CountDifferent(SurfacePixels(dest), 0xFFFFFFFFu), 0);
    }
}

TEST(OilPastel, APreviewStartsOnThePaperOfTheApply)
{
    // The box shows a preview over its dark backdrop: a preview of an opaque
    // picture starts on white paper, as the Apply does, so the paper between
    // its marks shows white as there; a transparent one starts transparent.
    // On a white picture and on a transparent one no stroke is kept: the
    // start remains.
    FakeHost host;
    WorkingSheetGuard guard;
    RunBrushSheetSetup(302);
    for (const uint32_t colour : {0xFFFFFFFFu, 0x00000000u}) {
        host.FSkSourceImage = SolidImage(120, 120, colour);
        const ISkSurface dest = SkSurface::MakeRaster(120, 120);
        {
            PreviewScope preview(true, 0, 0);
            NewRandomStrokes_BestOfNSeeded(host.FSkSourceImage, dest, 10, 70, 30, 30, 100, true, 1);
        }
        EXPECT_EQ(CountDifferent(SurfacePixels(dest), colour), 0) << std::hex << colour;
    }
}

} // namespace
} // namespace pv
