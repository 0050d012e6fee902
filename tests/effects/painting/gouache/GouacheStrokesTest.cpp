/*
 * Checks the gouache stroke helpers one step at a time: removing small specks from a brush mask,
 * the per-texel shade draws, relief shading from a height map, and painting strokes over a
 * half-painted canvas. The texel-draw test rebuilds the expected shifts and final seed with its
 * own copy of the generator, and compares both the drawing path and the skipping path against it.
 * StrokeFixture sets up the run state that PaintGouacheStrokes reads: the source, the flat and
 * working colours, coverage, blob pixel list, heights and the orientation field. The stroke tests
 * seed the random source first so runs repeat, and wait on the run's printing before reading its
 * buffers.
 */
#include "effects/painting/gouache/GouacheRun.h"

#include "engine/ImageHelpers.h"
#include "platform/system/Numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace pv {
namespace {

TEST(GouacheStrokes, SpecksOfFewerThanTenTexelsNeverPrint)
{
    // A 3 x 3 block (9 texels), a diagonal of 10 (joined through corners) and
    // a 2 x 5 block (10).
    const int w = 24, h = 10;
    std::vector<uint8_t> mask(size_t(w * h), 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            mask[size_t(y * w + x)] = 200;
    // Texel (6 + k, k) for k = 0..9 runs from (6,0) to (15,9). Neighbours touch only at corners,
    // so keeping this line shows that corner-joined texels count as one speck.
    for (int k = 0; k < 10; ++k)
        mask[size_t(k * w + 6 + k)] = 90;
    for (int y = 0; y < 5; ++y)
        for (int x = 20; x < 22; ++x)
            mask[size_t(y * w + x)] = 255;
    std::vector<uint8_t> expected = mask;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            expected[size_t(y * w + x)] = 0;
    RemoveBrushSpecks(mask, w, h);
    EXPECT_EQ(mask, expected);

    // The vector holds 5 bytes while w * h is 240.
    std::vector<uint8_t> shortMask(5, 255);
    RemoveBrushSpecks(shortMask, w, h);
    EXPECT_EQ(shortMask, std::vector<uint8_t>(5, 255)) << "a mask smaller than its size is left alone";
}

TEST(GouacheStrokes, SkippingTexelDrawsEndsWhereDrawingThemDoes)
{
    // One texel at a time, as the draws are meant: a light draw (two in
    // three) shifts by 2t; otherwise a second draw darkens by 0..t.
    constexpr uint32_t kA = 134775813u;
    const int t = 6;
    for (const uint32_t seed : {0u, 1u, 77u, 0x55555555u, 0xFFFFFFFFu, 2463534242u})
        for (const size_t n : {size_t(0), size_t(1), size_t(2), size_t(7), size_t(8), size_t(9), size_t(16), size_t(17),
                               size_t(101), size_t(54 * 56)}) {
            uint32_t s = seed;
            std::vector<uint8_t> expected(n);
            for (size_t i = 0; i < n; ++i) {
                // The same constant and increment as the generator, with 32-bit wraparound.
                s = s * kA + 1u;
                // s * 3 >= 2^32 holds for about two thirds of the states, which gives the light
                // draw of 2t = 12.
                if (uint64_t(s) * 3 >= (uint64_t(1) << 32)) {
                    expected[i] = uint8_t(2 * t);
                } else {
                    s = s * kA + 1u;
                    // (s * 7) >> 32 lies in 0..6, so the shift lies between 0 and t.
                    expected[i] = uint8_t(t - int((uint64_t(s) * uint64_t(t + 1)) >> 32));
                }
            }
            GouacheTexelDraws drawn{seed}, skipped{seed};
            std::vector<uint8_t> shifts(n);
            drawn.Shades(t, shifts.data(), n);
            skipped.Skip(n);
            EXPECT_EQ(shifts, expected) << "seed " << seed << ", " << n << " texels";
            // The number of draws per texel is one or two, so only a Skip that replays the same
            // choice can end on the same seed as drawing.
            EXPECT_EQ(drawn.seed, s) << "seed " << seed << ", " << n << " texels";
            EXPECT_EQ(skipped.seed, s) << "seed " << seed << ", " << n << " texels";
        }
}

TEST(GouacheStrokes, ReliefShadesOnlyTheInteriorAndSaturates)
{
    GouacheRun run;
    run.allocate(4, 4);
    run.p = GouachePaintingValuesFor(70, 25, 25, 50, 30, 4, 4, 4, 4);
    run.Hgt = LargeBuffer<uint16_t>(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            run.Work[size_t(y * 4 + x)] = 0xFF808080u;
            // Heights step from 0 to 3000 along the anti-diagonal x + y = 4.
            run.Hgt[size_t(y * 4 + x)] = x + y >= 4 ? 3000 : 0;
        }
    ApplyGouacheRelief(run);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Only the 2 x 2 block that has all eight neighbours inside the 4 x 4 image may
            // change.
            const bool interior = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            if (!interior) {
                EXPECT_EQ(run.Work[size_t(y * 4 + x)], 0xFF808080u) << x << "," << y;
            }
        }
    // Rising toward the lower right: lightened by the largest offset, 52.
    EXPECT_EQ(run.Work[5], 0xFFB4B4B4u);
    // Index 10 is (2,2).
    EXPECT_EQ(run.Hgt[10], 2000) << "the smoothed heights are kept";
}

// A painting whose left half is one painted blob and whose right half is
// unpainted white; strokes are dragged across the blob.
struct StrokeFixture {
    std::vector<uint32_t> src;
    GouacheRun run;
    int n = 0;
    static constexpr uint32_t kColour = 0xFF806040u;

    explicit StrokeFixture(int w = 60, int h = 40)
    {
        run.allocate(w, h);
        src.assign(run.count(), kColour);
        run.src = src.data();
        run.p = GouachePaintingValuesFor(70, 80, 25, 100, 30, w, h, w, h);
        // Fills the run's brush alpha and its width and height before any stroke is painted.
        LoadBrushMask(nullptr, run.BrAlpha, run.BrW, run.BrH, QString());
        run.Hgt = LargeBuffer<uint16_t>(run.count());
        BuildGouacheOrientation(run);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y * w + x);
                if (x < w / 2) {
                    run.Work[i] = run.Flat[i] = kColour;
                    // Only these left-half pixels are listed as blob pixels. n counts them, 20 x
                    // 40 = 800 for the default size.
                    run.Coverage[i] = 1;
                    run.BlobPix.push_back(int32_t(i));
                    ++n;
                } else {
                    run.Work[i] = run.Flat[i] = 0xFFFFFFFFu;
                }
                // This is 10 below the cap of 3000 that the test checks, so any stroke that raises
                // a height has to saturate.
                run.Hgt[i] = 2990;
            }
        run.QMaxR = 20;
    }
};

TEST(GouacheStrokes, StrokesStayOnTheirPaintAndHeightsSaturate)
{
    StrokeFixture f;
    SetRandSeed(99);
    PaintGouacheStrokes(f.run, f.n, StrokeFixture::kColour);
    // Strokes are printed in the background, so Work and Hgt are read only after this wait.
    f.run.printing.wait();
    bool textured = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const size_t i = size_t(y * 60 + x);
            if (x >= 30)
                ASSERT_EQ(f.run.Work[i], 0xFFFFFFFFu) << "unpainted pixels never take paint";
            else
                textured |= f.run.Work[i] != StrokeFixture::kColour;
            ASSERT_LE(f.run.Hgt[i], 3000);
            ASSERT_EQ(f.run.Work[i] >> 24, 255u);
        }
    EXPECT_TRUE(textured);
    // At least one height reaches the cap exactly, which shows that strokes raised heights and
    // were clamped, not wrapped.
    EXPECT_EQ(*std::max_element(f.run.Hgt.data(), f.run.Hgt.data() + f.run.count()), 3000);
}

TEST(GouacheStrokes, StrokesAreTheSameOnAnyPoolSize)
{
    auto paint = [](int workers) {
        // The worker count is a shared setting. It is reset to 0 after each run so that other
        // tests are not affected.
        SetGouachePoolWorkers(workers);
        std::vector<uint32_t> work;
        {
            StrokeFixture f(400, 300); // many long strokes: printed in parallel
            f.run.QMaxR = 150;
            SetRandSeed(5);
            PaintGouacheStrokes(f.run, f.n, StrokeFixture::kColour);
            f.run.printing.wait();
            work.assign(f.run.Work, f.run.Work + f.run.count());
        }
        SetGouachePoolWorkers(0);
        return work;
    };
    EXPECT_EQ(paint(1), paint(8));
}

} // namespace
} // namespace pv
