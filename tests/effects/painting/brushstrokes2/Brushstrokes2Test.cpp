/*
 * Tests the Brushstrokes2 painting effect, Ollivander, registered as effect 305. It checks the
 * values derived from the sliders, the attempt counts, the run-local random generator, tile
 * weighting and picking, brush mask loading and scaling, and whole paint runs. Still builds a
 * deterministic test picture, Paint runs the effect with a chosen seed, and Distance scores
 * results against the source and against plain white. Several tests require identical output on
 * one and eight workers. Tests that change the repository masks, the working folder or the pool
 * size set them back before they finish.
 */
#include "engine/FakeHost.h"
#include "PaintingPictures.h"

#include "effects/painting/brushstrokes2/Brushstrokes2.h"
#include "engine/SharpenSurface.h"
#include "engine/Repository.h"
#include "engine/VibrancePop.h"
#include "platform/system/Numbers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>
#include <vector>

namespace pv {
namespace {

using test::AllPixels;
using test::FakeHost;
using test::ImageFromPixels;
using test::SolidImage;

// A small picture with a bright disc, a diagonal edge and noise.
ISkImage Still(int w, int h)
{
    // Sizes are multiplied as size_t so large pictures do not overflow int.
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // n is a noise offset in -5..5 computed from x and y alone, so every call with the
            // same size gives the same picture.
            const int n = int(((uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u)) % 11u) - 5;
            // Pixels above the anti-diagonal get the bluish colour and the rest the orange one; at
            // 64 x 64 the split is x + y < 64, so (10, 20) is bluish.
            uint32_t c = x + y < (w + h) / 2 ? MakeColor(255, uint8_t(60 + n), uint8_t(90 + n), uint8_t(160 + n))
                                             : MakeColor(255, uint8_t(180 + n), uint8_t(140 + n), uint8_t(70 + n));
            // Disc centred at (w/3, h/3) with radius h/5; on 320 x 240 that is centre (106, 80),
            // radius 48.
            if ((x - w / 3) * (x - w / 3) + (y - h / 3) * (y - h / 3) < (h / 5) * (h / 5))
                c = MakeColor(255, uint8_t(240 + n / 2), uint8_t(230 + n), uint8_t(200 + n));
            px[size_t(y) * size_t(w) + size_t(x)] = c;
        }
    return ImageFromPixels(w, h, px);
}

std::vector<uint32_t> Paint(const ISkImage& source, int P1, int P2, int P3, int P4, int P5, uint32_t seed,
                            bool preview = false)
{
    // The seed is passed through so that runs with equal seeds can be compared pixel for pixel.
    return test::PaintedPixels(&Ollivander, source, P1, P2, P3, P4, P5, seed, preview);
}

// Sums the absolute differences of the three colour bytes and ignores alpha; b must be at least as
// long as a. For example, 0xFF102030 against 0xFF0F2233 gives 1 + 2 + 3 = 6.
int64_t Distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    int64_t sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16})
            sum += std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
    return sum;
}

// The shown rows follow rejectBelow = 255 - 2 * P2 in 64 bits (P2 = 30 gives 195), acceptFactor =
// 1 + P3 / 256 (25 gives 1.09765625), lengthDivisor = 28 - P1 div 10 but at least 1, and
// saturation = 2 * (P4 - 50) clamped to ±100. saturate is false for P4 = 50 and P4 = 128.
TEST(Brushstrokes2Values, DerivedValues)
{
    struct Case {
        int P1, P2, P3, P4;
        int d, factor;
        int64_t reject;
        float f;
        int s;
        bool saturate;
    };
    const Case cases[] = {
        {50, 30, 25, 60, 23, 3, 195, 1.09765625f, 20, true}, // the defaults
        {0, 0, 0, 50, 28, 1, 255, 1.0f, 0, false},
        {9, 0, 0, 0, 28, 1, 255, 1.0f, -100, true},
        {100, 100, 100, 100, 18, 9, 55, 1.390625f, 100, true},
        {280, 128, 100, 128, 1, 11, -1, 1.390625f, 100, false}, // P4 = 128 skips the pass
        {500, 12, 0, 51, 1, 1, 231, 1.0f, 2, true},
        // Script-sized values: no overflow; the stroke factor stops at P2 = 200.
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1, 17, 255 - 2 * int64_t(INT_MAX), float(INT_MAX) / 256.0f + 1.0f, 100,
         true},
        {INT_MIN, INT_MIN, 0, INT_MIN, 214748392, -171798690, 255 + 2 * int64_t(INT_MAX) + 2, 1.0f, -100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.P1 << " " << c.P2 << " " << c.P3 << " " << c.P4);
        const Brushstrokes2Values p = Brushstrokes2ValuesFor(c.P1, c.P2, c.P3, c.P4, 70);
        EXPECT_EQ(p.lengthDivisor, c.d);
        EXPECT_EQ(p.strokeFactor, c.factor);
        EXPECT_EQ(p.rejectBelow, c.reject);
        EXPECT_EQ(p.acceptFactor, c.f);
        EXPECT_EQ(p.saturation, c.s);
        EXPECT_EQ(p.saturate, c.saturate);
    }
    // Attempts are w * h * strokeFactor div 48400, times the last argument; 4000 * 3000 * 3 =
    // 36,000,000 div 48400 = 743, and 743 * 12 = 8916.
    EXPECT_EQ(OllivanderAttempts(4000, 3000, 3, 1), 743);
    EXPECT_EQ(OllivanderAttempts(4000, 3000, 3, 12), 8916);
    EXPECT_EQ(OllivanderAttempts(220, 220, 1, 1), 1) << "P2 = 0: one more stroke per 48400 pixels";
    EXPECT_EQ(OllivanderAttempts(64, 48, 3, 12), 0);
    EXPECT_LT(OllivanderAttempts(4000, 3000, -171798690, 12), 0) << "no attempts at all";
    // 2,500,000,000 pixels exceeds int, so the count must be taken in 64 bits.
    EXPECT_EQ(OllivanderAttempts(50000, 50000, 17, 12), int64_t(2500000000) * 17 / 48400 * 12);
}

// A RunRandom seeded like the process-wide generator must return the same integers for every n,
// including 0, negative n and INT_MAX, and the same floats. Both must end on the same seed.
TEST(OllivanderRandom, FollowsTheProcessWideSequence)
{
    RunRandom local{987654321u};
    SetRandSeed(987654321u);
    for (int n : {100, 1, 0, -5, 290, 7, INT_MAX}) {
        EXPECT_EQ(local(n), Random(n)) << n;
        EXPECT_EQ(local.Float(), RandomFloat());
    }
    EXPECT_EQ(local.seed, RandSeed());
}

TEST(OllivanderTiles, WeightsAndWeightedPick)
{
    OllivanderTiles tiles;
    tiles.error = {0, 10, 100, 5, 40};
    tiles.rejected = {0, 0, 45, 0, 21};
    // Each weight is error div (rejected div 20 + 1), with zero error counting as 1, and running
    // holds the prefix sums. For example, 100 div (45 div 20 + 1) = 33 brings 11 to 44, and 40 div
    // 2 = 20 brings 49 to 69.
    tiles.BuildWeights();
    // 1, 10, 100 div (45 div 20 + 1), 5, 40 div 2.
    EXPECT_EQ(tiles.running, (std::vector<int64_t>{1, 11, 44, 49, 69}));
    EXPECT_EQ(tiles.total, 69);
    for (uint32_t seed = 1; seed < 200; ++seed) {
        RunRandom a{seed * 2654435761u}, b = a;
        // Pick draws one float, scales it by total, and chooses the first tile whose running sum
        // is not below the result; the copy b replays that draw.
        const int64_t r = int64_t(b.Float() * 69.0);
        size_t expected = 0;
        while (tiles.running[expected] < r)
            ++expected;
        ASSERT_EQ(tiles.Pick(a), int(expected)) << seed;
        ASSERT_EQ(a.seed, b.seed) << "one draw per pick";
    }
    // With all errors zero the total is 0, and Pick draws uniformly over the three tiles just as
    // the generator called with 3 does.
    tiles.error = {0, 0, 0};
    tiles.rejected = {30, 30, 30};
    tiles.BuildWeights();
    EXPECT_EQ(tiles.total, 0);
    RunRandom a{77}, b{77};
    EXPECT_EQ(tiles.Pick(a), b(3)) << "uniform without weights";
}

TEST(OllivanderBrushes, RepositoryMasks)
{
    BrushMaskData brushes[3];
    LoadOllivanderBrushes(brushes);
    // Fixed sizes of the three repository masks.
    const int sizes[3][2] = {{80, 80}, {54, 56}, {38, 39}};
    // A preview at 25 % paints with the masks shrunk to a quarter, their
    // paint the same on the whole.
    const int quarter[3][2] = {{20, 20}, {14, 14}, {10, 10}};
    auto mean = [](const BrushMaskData& b) {
        double sum = 0;
        for (uint8_t a : b.alpha)
            sum += a;
        return sum / double(b.alpha.size());
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(brushes[i].w, sizes[i][0]);
        EXPECT_EQ(brushes[i].h, sizes[i][1]);
        ASSERT_EQ(brushes[i].alpha.size(), size_t(brushes[i].w) * size_t(brushes[i].h));
        EXPECT_GT(*std::max_element(brushes[i].alpha.begin(), brushes[i].alpha.end()), 200);
        // The quarter size is rounded, so 54 x 56 becomes 14 x 14 and 38 x 39 becomes 10 x 10. The
        // mean alpha must stay within 1, and scale 1 must return the alpha unchanged.
        const BrushMaskData small = ScaleBrushMask(brushes[i], 0.25);
        EXPECT_EQ(small.w, quarter[i][0]);
        EXPECT_EQ(small.h, quarter[i][1]);
        ASSERT_EQ(small.alpha.size(), size_t(small.w) * size_t(small.h));
        EXPECT_NEAR(mean(small), mean(brushes[i]), 1.0) << i;
        EXPECT_EQ(ScaleBrushMask(brushes[i], 1.0).alpha, brushes[i].alpha);
    }
    BrushMaskData dot{{255}, 1, 1};
    // A 1 x 1 mask shrunk by 0.1 stays 1 x 1 with its value.
    EXPECT_EQ(ScaleBrushMask(dot, 0.1).alpha, std::vector<uint8_t>{255}) << "never larger than the mask";
}

TEST(OllivanderBrushes, FallBackToTheWorkingFolderThenToTheCone)
{
    // Without the repository's masks: "PaintBrushSim2.png" in the working
    // folder is read, the two missing files give the 32 x 32 cone.
    TForm3& repository = Form3();
    // The masks and the working folder are saved here and restored before any check, so later
    // tests see the repository as it was.
    const QImage saved[3] = {repository.PaintBrushSim.bitmap(), repository.PaintBrushSim2.bitmap(),
                             repository.PaintBrushSim3.bitmap()};
    const QString oldFolder = QDir::currentPath();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage file(5, 4, QImage::Format_ARGB32);
    // Alpha 90 everywhere, so the loaded 5 x 4 mask must be twenty values of 90.
    file.fill(qRgba(0, 0, 0, 90));
    ASSERT_TRUE(file.save(folder.filePath(QStringLiteral("PaintBrushSim2.png"))));
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    repository.PaintBrushSim.setBitmap(QImage());
    repository.PaintBrushSim2.setBitmap(QImage());
    repository.PaintBrushSim3.setBitmap(QImage());

    BrushMaskData brushes[3];
    LoadOllivanderBrushes(brushes);

    QDir::setCurrent(oldFolder);
    repository.PaintBrushSim.setBitmap(saved[0]);
    repository.PaintBrushSim2.setBitmap(saved[1]);
    repository.PaintBrushSim3.setBitmap(saved[2]);

    EXPECT_EQ(brushes[1].w, 5);
    EXPECT_EQ(brushes[1].h, 4);
    EXPECT_EQ(brushes[1].alpha, std::vector<uint8_t>(20, 90));
    for (int i : {0, 2}) {
        EXPECT_EQ(brushes[i].w, 32);
        EXPECT_EQ(brushes[i].h, 32);
        // The fallback cone peaks at 255 at (16, 16) and is 0 in the corner.
        EXPECT_EQ(brushes[i].alpha[size_t(16 * 32 + 16)], 255) << "the cone's centre";
        EXPECT_EQ(brushes[i].alpha[0], 0);
    }
}

TEST(Ollivander, IsRegisteredAsBrushstrokes2)
{
    const EffectInfo* effect = FindEffect(305);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->proc, &Ollivander);
}

TEST(Ollivander, PicturesOfNinePixelsOrLessAreLeftAlone)
{
    FakeHost host;
    // A side of 9 or less leaves the destination untouched, even at 1000 x 3 or 9 x 200.
    for (auto [w, h] : {std::pair{3, 3}, std::pair{9, 9}, std::pair{1000, 3}, std::pair{9, 200}}) {
        const ISkSurface dest = SkSurface::MakeRaster(w, h);
        dest->getCanvas()->clear(0xFF123456u);
        Ollivander(Still(w, h), dest, 50, 30, 25, 60, 70, false);
        for (uint32_t p : AllPixels(dest->makeImageSnapshot()))
            ASSERT_EQ(p, 0xFF123456u) << w << "x" << h;
    }
    // Queued events are drained so any progress report would have reached the host before the
    // check.
    test::DrainEvents();
    EXPECT_TRUE(host.progress.empty());
}

TEST(Ollivander, PaintsTowardsTheSourceTheSameWayOnAnyPoolSize)
{
    // P2 = 100 on 320 x 240: up to 171 attempts a round, planned in batches
    // while earlier batches are laid.
    const ISkImage source = Still(320, 240);
    // Runs the same seeded paint on one and on eight workers; equal output means the result does
    // not depend on the pool size.
    const auto [one, eight] = test::OnOneAndEightWorkers([&] { return Paint(source, 50, 100, 25, 60, 70, 31); });
    EXPECT_EQ(one, eight);
    EXPECT_EQ(Paint(source, 50, 100, 25, 60, 70, 31), one);
    // Another seed must give a different picture.
    EXPECT_NE(Paint(source, 50, 100, 25, 60, 70, 32), one);
    const std::vector<uint32_t> in = AllPixels(source);
    for (uint32_t p : one)
        ASSERT_EQ(p >> 24, 255u);
    const std::vector<uint32_t> white(in.size(), 0xFFFFFFFFu);
    // The painting must lie closer to the source than a third of white's distance from it.
    EXPECT_LT(Distance(one, in), Distance(white, in) / 3);
    // 10 x 10 is the smallest picture painted; the underpainting is then full size.
    for (uint32_t p : Paint(Still(10, 10), 50, 30, 25, 60, 70, 3))
        ASSERT_EQ(p >> 24, 255u);
}

TEST(Ollivander, LargePicturesPaintTheSameStrokeByStrokeAsInBatches)
{
    // From 16 x 16 tiles on, with workers, the strokes of the full-size
    // brushes go to the pool one by one as they are drawn; on one worker they
    // are laid in batches. Strokes near the border are clipped, so their
    // patches take pixels from the patches before them.
    const ISkImage source = Still(512, 512);
    const auto [one, eight] = test::OnOneAndEightWorkers([&] { return Paint(source, 50, 30, 25, 60, 70, 5); });
    EXPECT_EQ(one, eight);
    const std::vector<uint32_t> in = AllPixels(source);
    const std::vector<uint32_t> white(in.size(), 0xFFFFFFFFu);
    EXPECT_LT(Distance(one, in), Distance(white, in) / 3);
}

TEST(Ollivander, PreviewGoneStaleWhileStrokesAreOnThePoolStops)
{
    // The preview goes stale in the middle of the strokes (past 40 %), while
    // strokes handed to the pool are still being painted and laid: the run
    // stops, after them, and a run after it paints as before.
    FakeHost host;
    const ISkImage source = Still(512, 512);
    const std::vector<uint32_t> before = Paint(source, 50, 30, 25, 60, 70, 5);
    // Eight workers, so strokes are on the pool when the preview goes stale.
    SetSharedPoolWorkers(8);
    std::atomic<bool> stop{false};
    std::thread staling([&] {
        while (!stop && host.ProgressPercent.load() < 40)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Bumping the generation makes the PreviewScope taken below stale, which ends the preview
        // run with EAbort.
        ++host.FPreviewGeneration;
    });
    {
        PreviewScope scope(true, host.FPreviewGeneration.load());
        EXPECT_THROW(Paint(source, 50, 30, 25, 60, 70, 5, true), EAbort);
    }
    // stop also ends the thread if the run finishes before 40 % is reached.
    stop = true;
    staling.join();
    EXPECT_GE(host.ProgressPercent.load(), 40);
    // A later full run equals the one before, so the aborted run left nothing behind that changes
    // painting.
    EXPECT_EQ(Paint(source, 50, 30, 25, 60, 70, 5), before);
    SetSharedPoolWorkers(0);
}

TEST(Ollivander, TransparentSourcesKeepTheirAlphaWithValidPixels)
{
    // Left half straight (200, 120, 60) at alpha 160, right half transparent.
    std::vector<uint32_t> px(size_t(48 * 40));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            px[size_t(y * 48 + x)] = x < 24 ? PremultiplyColor(0xA0C8783Cu) : 0u;
    const std::vector<uint32_t> out = Paint(ImageFromPixels(48, 40, px), 50, 30, 25, 60, 70, 12);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint32_t p = out[size_t(y * 48 + x)];
            // Alpha must be kept exactly, 160 on the left and 0 on the right, with each colour
            // byte no larger than alpha so the pixels stay valid premultiplied.
            ASSERT_EQ(p >> 24, x < 24 ? 160u : 0u) << x << "," << y;
            ASSERT_LE(ColorR(p), p >> 24);
            ASSERT_LE(ColorG(p), p >> 24);
            ASSERT_LE(ColorB(p), p >> 24);
        }
    // A fully transparent picture stays all zero.
    for (uint32_t p : Paint(SolidImage(20, 20, 0u), 50, 30, 25, 60, 70, 1))
        ASSERT_EQ(p, 0u);
}

TEST(Ollivander, EraseOffWithTheSourceAsResultKeepsEveryStrokeOut)
{
    // Trial mode from the first round: no stroke can beat a canvas equal to
    // the source, so only the light sharpening and the saturation remain.
    FakeHost host;
    // With erase off the run starts from host.FSkImage instead of a blank canvas.
    host.FEraseBdChecked = false;
    const ISkImage source = Still(64, 48);
    host.FSkImage = source;
    const std::vector<uint32_t> out = Paint(source, 50, 30, 25, 60, 70, 5);

    const ISkSurface expected = SkSurface::MakeRaster(64, 48);
    expected->getCanvas()->drawImage(source, 0, 0);
    // The expected picture is the source sharpened by 10 and then given the saturation of 20 that
    // P4 = 60 yields.
    SharpenSurface(nullptr, expected, 10);
    VibrancePopInPlace(expected, 0, 20, 0, 0, 100, false);
    EXPECT_EQ(out, AllPixels(expected->makeImageSnapshot()));
    test::DrainEvents();
    ASSERT_FALSE(host.progress.empty());
    // The run ends by reporting 101 on the progress channel.
    EXPECT_EQ(host.progress.back(), 101);
}

TEST(Ollivander, EraseOffMovesAnEarlierResultTowardsTheSource)
{
    FakeHost host;
    host.FEraseBdChecked = false;
    const ISkImage source = Still(96, 72);
    const ISkImage grey = SolidImage(96, 72, 0xFF808080u);
    host.FSkImage = grey;
    // P4 = 50: no saturation change, so the distances compare strokes only.
    const std::vector<uint32_t> out = Paint(source, 50, 30, 25, 50, 70, 9);
    const std::vector<uint32_t> in = AllPixels(source);
    // Starting from grey, the strokes must remove at least a quarter of grey's distance to the
    // source.
    EXPECT_LT(Distance(out, in), Distance(AllPixels(grey), in) * 3 / 4);
}

TEST(Ollivander, PreviewStartsErasedAndEndsWith101)
{
    FakeHost host;
    // The preview must start erased in spite of this switch.
    host.FEraseBdChecked = false; // previews ignore the switch
    host.FSkImage = SolidImage(40, 30, 0xFF000000u);
    PreviewScope scope(true, host.FPreviewGeneration.load());
    const std::vector<uint32_t> out = Paint(Still(40, 30), 50, 30, 25, 60, 70, 6, true);
    test::DrainEvents();
    ASSERT_FALSE(host.previewPercents.empty());
    // A preview reports on its own channel, ending at 101, and leaves the progress channel empty.
    EXPECT_EQ(host.previewPercents.back(), 101);
    EXPECT_TRUE(host.progress.empty());
    for (uint32_t p : out)
        ASSERT_EQ(p >> 24, 255u);
}

TEST(Ollivander, ScaledPreviewPaintsTheQuarterSizeRegionTheSameWayOnAnyPoolSize)
{
    // The box at 25 %: the region painted at a quarter of its size with its
    // brushes, strokes and tiles scaled. It covers the picture and comes as
    // close to the region painted pixel for pixel and shrunk as to the
    // picture it paints.
    const int w = 320, h = 240;
    const ISkImage source = Still(w, h);
    // Averages each 4 x 4 block into one opaque pixel; rows and columns past a multiple of 4 are
    // dropped.
    auto shrink = [](const std::vector<uint32_t>& px, int pw, int ph) {
        std::vector<uint32_t> out(size_t(pw / 4) * size_t(ph / 4));
        for (int y = 0; y < ph / 4; ++y)
            for (int x = 0; x < pw / 4; ++x) {
                int sum[3] = {0, 0, 0};
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += int((px[size_t(4 * y + dy) * size_t(pw) + size_t(4 * x + dx)] >> (8 * c)) & 0xFF);
                out[size_t(y) * size_t(pw / 4) + size_t(x)] =
                    MakeColor(255, uint8_t(sum[2] / 16), uint8_t(sum[1] / 16), uint8_t(sum[0] / 16));
            }
        return out;
    };
    FakeHost host;
    PreviewScope scope(true, host.FPreviewGeneration.load());
    // seen is the full-size preview shrunk afterwards, and small is the source shrunk before
    // painting at scale 0.25.
    const std::vector<uint32_t> seen = shrink(Paint(source, 50, 30, 25, 60, 70, 8, true), w, h);
    const std::vector<uint32_t> small = shrink(AllPixels(source), w, h);
    const auto [one, eight] = test::OnOneAndEightWorkers([&] {
        PreviewScaleScope scale(0.25);
        return Paint(ImageFromPixels(w / 4, h / 4, small), 50, 30, 25, 60, 70, 8, true);
    });
    EXPECT_EQ(one, eight);
    for (uint32_t p : one)
        ASSERT_EQ(p >> 24, 255u);
    const std::vector<uint32_t> white(one.size(), 0xFFFFFFFFu);
    // The quarter-size painting must be close both to the shrunk full-size painting and to the
    // shrunk source.
    EXPECT_LT(Distance(one, seen), Distance(white, seen) / 3);
    EXPECT_LT(Distance(one, small), Distance(white, small) / 3);
}

TEST(Ollivander, CancelledRunAborts)
{
    FakeHost host;
    // Cancel is set before the run starts, so Ollivander must throw EAbort.
    host.Cancel = true;
    const ISkSurface dest = SkSurface::MakeRaster(30, 20);
    EXPECT_THROW(Ollivander(Still(30, 20), dest, 50, 30, 25, 60, 70, false), EAbort);
}

} // namespace
} // namespace pv
