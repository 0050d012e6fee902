/*
 * Tests the template-matching smooth painting one stage at a time and then as a whole render. The
 * stages are parameter derivation, oriented stamp building, per-pixel matching, window-based
 * stroke selection, dropping the worst strokes, stroke drawing, filling uncovered pixels and
 * bright-speck removal. ScanWindows and RemoveBrightSpecksInScanOrder are plain serial references,
 * and the parallel functions must match them exactly at several shared-pool worker counts.
 * MarkedTable and MarkedKeys build and read the marked-stroke form (score plus kTaken), which
 * MarkStrokes writes and FirstDroppedKey and DrawStrokes read. The shared pool size and the tick
 * source are global, so the tests that change them restore them before they return.
 */
#include "engine/FakeHost.h"
#include "PaintingPictures.h"

#include "effects/painting/smooth/SmoothPainting.h"
#include "engine/Parallel.h"
#include "engine/Repository.h"
#include "platform/system/Threads.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <vector>

namespace pv {
namespace {

using test::AllPixels;
using test::DrainEvents;
using test::FakeHost;
using test::ImageFromPixels;
using test::Landscape;
using test::SolidImage;

ISkImage Atlas() { return test::BrushAtlas(); }
SkPixmap Map(const ISkImage& image) { return test::PixelsOf(image); }

// Runs the whole effect on a fresh raster surface of the source's size, leaving the three middle
// parameters at 0.
ISkSurface Paint(const ISkImage& source, int P1, int P2, bool preview = false)
{
    const ISkSurface dest = SkSurface::MakeRaster(source->width(), source->height());
    TemplateMatching(source, dest, P1, P2, 0, 0, 0, preview);
    return dest;
}

// peekPixels gives a pixmap over the surface's own memory, so writing through it changes the
// surface directly. Its result is not checked.
SkPixmap Map(const ISkSurface& surface)
{
    SkPixmap pm;
    surface->peekPixels(pm);
    return pm;
}

TEST(TemplateMatching, DerivedSizesAndCounts)
{
    struct Case {
        int P1, P2, size, half, step, passes;
    };
    // Every case fits size = clamp(P1 / 2, 8, 50), half = size / 2, step = max(1, size / 10) and
    // passes = clamp(P2 / 20, 1, 5). For example, 99 gives 49, 24, 4, and P2 80 gives 4 passes.
    const Case cases[] = {
        {35, 0, 17, 8, 1, 1}, // defaults
        {100, 100, 50, 25, 5, 5}, {0, 39, 8, 4, 1, 1},    {17, 40, 8, 4, 1, 2},  {18, 59, 9, 4, 1, 2},
        {60, 60, 30, 15, 3, 3},   {99, 80, 49, 24, 4, 4}, {-40, -5, 8, 4, 1, 1}, {100000, 100000, 50, 25, 5, 5},
    };
    for (const Case& c : cases) {
        const SmoothPaintingValues p = SmoothPaintingValuesFor(c.P1, c.P2);
        EXPECT_EQ(p.BrushSize, c.size) << c.P1;
        EXPECT_EQ(p.HalfSize, c.half) << c.P1;
        EXPECT_EQ(p.GridStep, c.step) << c.P1;
        EXPECT_EQ(p.Passes, c.passes) << c.P2;
        EXPECT_EQ(p.TotalWork, 430.0 * c.passes);
    }
}

TEST(TemplateMatching, WorstFivePercentOfStrokesAreDropped)
{
    // Every pair fits dropped = (count + 10) / 20. For example, 30 drops 2 and keeps 28, while 1
    // drops 0.
    const std::pair<int64_t, int64_t> cases[] = {{0, 0}, {1, 1}, {10, 9}, {20, 19}, {30, 28}, {100, 95}};
    for (const auto& [count, kept] : cases)
        EXPECT_EQ(TemplateMatchingKeptStrokes(count), kept) << count;
}

TEST(TemplateMatching, SevenOrientedStampsAtTheDefaultSize)
{
    const ISkImage atlas = Atlas();
    ASSERT_TRUE(atlas);
    ASSERT_EQ(atlas->width(), 1250);
    // Stamps are cut from both atlas cell sizes, and every orientation is scaled to 17 pixels.
    for (int cell : {26, 36}) {
        const OrientedStamps s = BuildOrientedStamps(atlas, cell, 17);
        EXPECT_EQ(s.HalfSize, 8);
        ASSERT_EQ(s.Images.size(), 7u);
        ASSERT_EQ(s.BrushOffsets.size(), 7u);
        for (size_t i = 0; i < 7; ++i) {
            EXPECT_EQ(s.Images[i]->width(), 17);
            ASSERT_FALSE(s.BrushOffsets[i].empty());
            for (const TBrushPixelOffset& o : s.BrushOffsets[i]) {
                // Offsets stay within HalfSize of the centre, and pixels fainter than alpha 10 are
                // left out of the offsets.
                EXPECT_TRUE(o.dX >= -8 && o.dX <= 8 && o.dY >= -8 && o.dY <= 8);
                EXPECT_GE(o.Alpha, 10);
            }
        }
        EXPECT_NE(AllPixels(s.Images[0]), AllPixels(s.Images[3])) << "orientations differ";
    }
}

TEST(TemplateMatching, UniformPictureTakesTheFirstOrientationWithoutError)
{
    const int w = 40, h = 30;
    const ISkImage flat = SolidImage(w, h, 0xFF336699u);
    const OrientedStamps stamps = BuildOrientedStamps(Atlas(), 26, 17);
    std::vector<uint8_t> contrast(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        BuildContrastRow(Map(flat), y, contrast.data());
        // A flat picture has no contrast anywhere.
        EXPECT_EQ(std::count(contrast.begin(), contrast.end(), 0), w) << y;
    }
    std::vector<TMatch> table(size_t(w * h));
    MatchPixels(Map(flat), stamps, 1, table.data());
    // The interior starts 8 pixels in, so every stamp lies fully on the picture.
    for (int y = 8; y < h - 8; ++y)
        for (int x = 8; x < w - 8; ++x) {
            const TMatch& m = table[size_t(y * w + x)];
            EXPECT_EQ(m.Score, 0);
            // Every orientation scores 0 here, so the tie goes to the first one.
            EXPECT_EQ(m.BrushAngle, 0);
            EXPECT_EQ(MakeColor(255, m.R, m.G, m.B), 0xFF336699u);
        }
    // Near the border the missing stamp pixels count against a candidate.
    EXPECT_GT(table[0].Score, 0);
    EXPECT_LT(table[0].Score, kNoMatch);
}

TEST(TemplateMatching, TransparentPixelsTakeNoMatch)
{
    std::vector<uint32_t> px(12 * 12, 0xFF808080u);
    // Alpha 9 is below the threshold of 10 for a pixel that counts.
    px[5 * 12 + 5] = 0x09090909u; // alpha 9
    const ISkImage image = ImageFromPixels(12, 12, px);
    std::vector<TMatch> table(px.size());
    MatchPixels(Map(image), BuildOrientedStamps(Atlas(), 36, 8), 3, table.data());
    EXPECT_EQ(table[5 * 12 + 5].Score, kNoMatch);
    EXPECT_LT(table[5 * 12 + 6].Score, kNoMatch);
}

// The selection as described: every window scanned row by row for the lowest
// score, the pixel taken out once chosen.
std::vector<uint64_t> ScanWindows(std::vector<TMatch> table, int w, int h, int H, int step)
{
    std::vector<uint64_t> keys;
    for (int gy = -(H / step); gy <= (h + H) / step; ++gy)
        for (int gx = -(H / step); gx <= (w + H) / step; ++gx) {
            int32_t best = kNoMatch;
            int bi = -1;
            for (int y = std::max(0, gy * step - H); y <= std::min(h - 1, gy * step + H); ++y)
                for (int x = std::max(0, gx * step - H); x <= std::min(w - 1, gx * step + H); ++x)
                    if (table[size_t(y * w + x)].Score < best) {
                        best = table[size_t(y * w + x)].Score;
                        bi = y * w + x;
                    }
            // A window with every pixel unmatched or already taken yields no stroke.
            if (bi < 0)
                continue;
            // The score sits in the high 32 bits and the index in the low 32 bits, so sorting keys
            // orders strokes by score and then by index.
            keys.push_back((uint64_t(uint32_t(best)) << 32) | uint64_t(bi));
            // Once chosen, a pixel is unavailable to every later window.
            table[size_t(bi)].Score = kNoMatch;
        }
    return keys;
}

// The marked strokes' keys (score << 32 | index), ascending.
std::vector<uint64_t> MarkedKeys(const std::vector<TMatch>& table)
{
    std::vector<uint64_t> keys;
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].Score >= kTaken)
            keys.push_back((uint64_t(table[i].Score - kTaken) << 32) | i);
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(TemplateMatching, StrokeSelectionTakesEachWindowsFirstLowestScore)
{
    const int w = 37, h = 23;
    std::mt19937 rng(7);
    std::vector<TMatch> table(size_t(w * h));
    for (TMatch& m : table)
        m = {rng() % 9 == 0 ? kNoMatch : int32_t(rng() % 6), 0, 0, 0, 0}; // many ties
    const std::pair<int, int> cases[] = {{1, 1}, {4, 1}, {8, 1}, {6, 2}, {25, 5}, {4, 9}};
    for (const auto& [H, step] : cases) {
        std::vector<TMatch> work = table;
        const StrokeMarks marks = MarkStrokes(work.data(), w, h, H, step);
        std::vector<uint64_t> expected = ScanWindows(table, w, h, H, step);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(MarkedKeys(work), expected) << "H " << H << " step " << step;
        EXPECT_EQ(marks.count, int64_t(expected.size()));
        // expected is sorted ascending, so its last key holds the highest score taken.
        EXPECT_EQ(marks.maxScore, int32_t(expected.back() >> 32));
        for (size_t i = 0; i < work.size(); ++i) {
            if (work[i].Score < kTaken) {
                EXPECT_EQ(work[i].Score, table[i].Score) << "a pixel not taken keeps its score";
            }
        }
    }
    std::vector<TMatch> work = table;
    const int valid =
        int(std::count_if(table.begin(), table.end(), [](const TMatch& m) { return m.Score < kNoMatch; }));
    // The count of pixels with a match is an int, which is compared with the int64_t count.
    EXPECT_EQ(MarkStrokes(work.data(), w, h, 8, 1).count, valid)
        << "step 1 takes every pixel with a match exactly once";
}

TEST(TemplateMatching, StrokeSelectionIsTheScansOnAnyNumberOfWorkers)
{
    // Wide enough for the windows to be taken in several strips side by side.
    const int w = 1300, h = 41;
    std::mt19937 rng(11);
    std::vector<TMatch> table(size_t(w * h));
    for (TMatch& m : table)
        m = {rng() % 9 == 0 ? kNoMatch : int32_t(rng() % 6), 0, 0, 0, 0};
    const std::pair<int, int> cases[] = {{1, 1}, {8, 1}, {6, 2}, {25, 5}, {4, 9}};
    for (const auto& [H, step] : cases) {
        std::vector<uint64_t> expected = ScanWindows(table, w, h, H, step);
        std::sort(expected.begin(), expected.end());
        for (const int workers : {1, 2, 3, 8}) {
            // Every case must give the serial scan's marks whatever the worker count.
            SetSharedPoolWorkers(workers);
            std::vector<TMatch> work = table;
            const StrokeMarks marks = MarkStrokes(work.data(), w, h, H, step);
            EXPECT_EQ(MarkedKeys(work), expected) << "H " << H << " step " << step << " workers " << workers;
            EXPECT_EQ(marks.count, int64_t(expected.size()));
            EXPECT_EQ(marks.maxScore, int32_t(expected.back() >> 32));
        }
    }
    // Restores the shared pool size for later tests.
    SetSharedPoolWorkers(0);
}

// A table with `marked` strokes of scores below `range` (many ties), the rest
// not taken or without a match.
std::vector<TMatch> MarkedTable(int w, int h, uint32_t range, std::mt19937& rng, StrokeMarks& marks)
{
    std::vector<TMatch> table(size_t(w * h));
    // marks is rebuilt here to match the table, as MarkStrokes would report it.
    marks = {};
    for (TMatch& m : table) {
        const int32_t score = int32_t(rng() % range);
        m = {score, uint8_t(rng() % 7), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        // About a third of the pixels stay untaken. Half of those are unmatched, and half keep a
        // plain score below kTaken.
        if (rng() % 3 == 0) {
            m.Score = rng() % 2 ? kNoMatch : score;
            continue;
        }
        m.Score += kTaken;
        ++marks.count;
        marks.maxScore = std::max(marks.maxScore, score);
    }
    return table;
}

TEST(TemplateMatching, DroppedStrokesAreThoseOfTheHighestKeys)
{
    std::mt19937 rng(5);
    // A range of 1 makes every score tie, so only the index orders the keys. A range of 1 << 22
    // spreads the scores over several bytes.
    for (const uint32_t range : {1u, 7u, 5000u, 1u << 22}) {
        StrokeMarks marks;
        const std::vector<TMatch> table = MarkedTable(61, 47, range, rng, marks);
        const std::vector<uint64_t> keys = MarkedKeys(table);
        for (const int64_t dropped :
             {int64_t(0), int64_t(1), int64_t(17), marks.count / 20, marks.count - 1, marks.count}) {
            // The returned key splits the marked keys so that exactly `dropped` of them are at or
            // above it. The cases cover dropping none, every stroke and the 5 percent share.
            const uint64_t first = FirstDroppedKey(table.data(), table.size(), marks, dropped);
            const auto kept = std::lower_bound(keys.begin(), keys.end(), first);
            EXPECT_EQ(keys.end() - kept, dropped) << "range " << range << " dropped " << dropped;
        }
    }
}

TEST(TemplateMatching, StrokesDrawExactlyAsTheCanvasDrawsThemHighestKeyFirst)
{
    const int w = 150, h = 90; // several tiles
    const OrientedStamps stamps = BuildOrientedStamps(Atlas(), 36, 17);
    std::mt19937 rng(11);
    std::vector<uint32_t> background(size_t(w * h));
    for (uint32_t& p : background)
        p = rng() % 3 == 0 ? 0u : 0xFF000000u | (rng() & 0xFFFFFF);
    // Ties in score, broken by the index; scores of one and of several bytes.
    for (const uint32_t range : {40u, 1u << 20}) {
        StrokeMarks marks;
        const std::vector<TMatch> table = MarkedTable(w, h, range, rng, marks);
        const std::vector<uint64_t> keys = MarkedKeys(table);
        // The key at position size - size / 20 is the lowest dropped key, so the highest size / 20
        // keys are left out.
        const uint64_t dropFrom = keys[keys.size() - keys.size() / 20];
        const ISkSurface expected = SkSurface::MakeRaster(w, h);
        expected->getCanvas()->drawImage(ImageFromPixels(w, h, background), 0, 0);
        // Drawing runs from the highest key down, so the best-scoring stroke is painted last and
        // lies on top.
        for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
            if (*k >= dropFrom)
                continue;
            const int s = int(uint32_t(*k));
            const TMatch& m = table[size_t(s)];
            SkPaint paint;
            paint.setAntiAlias(true);
            // Modulate tints the stamp with the stroke's matched colour.
            paint.setColorFilter(SkColorFilters::Blend(MakeColor(255, m.R, m.G, m.B), SkBlendMode::kModulate));
            // The offset of 8 is HalfSize for size 17, which centres the stamp on its pixel.
            expected->getCanvas()->drawImage(stamps.Images[m.BrushAngle], float(s % w - 8), float(s / w - 8),
                                             SkSamplingOptions::LinearMipmapNearest(), &paint);
        }
        expected->getCanvas()->flush();

        const ISkSurface actual = SkSurface::MakeRaster(w, h);
        actual->getCanvas()->drawImage(ImageFromPixels(w, h, background), 0, 0);
        actual->getCanvas()->flush();
        int bands = 0;
        // The callback runs once per band, and returning true lets drawing go on.
        DrawStrokes(StrokeDrawing{&stamps, table.data(), w, h, marks, dropFrom}, Map(actual), [&](double) {
            ++bands;
            return true;
        });
        EXPECT_EQ(bands, 2);
        EXPECT_EQ(AllPixels(actual->makeImageSnapshot()), AllPixels(expected->makeImageSnapshot())) << range;
    }
}

TEST(TemplateMatching, UncoveredPatchesTakeTheirRegionsMeanColour)
{
    // A strip of 60: grey 50 for the first 26 pixels, grey 100 after; the
    // canvas still white. Regions reach 25 pixels from their seed.
    const int w = 60;
    std::vector<uint32_t> in(w), canvas(w, 0xFFFFFFFFu);
    for (int x = 0; x < w; ++x)
        in[size_t(x)] = x < 26 ? 0xFF323232u : 0xFF646464u;
    // This pixel is no longer white on the canvas.
    canvas[40] = 0xFF646464u; // already painted: not part of any patch
    in[41] = 0x09090909u;     // too transparent: neither filled nor averaged
    const ISkImage input = ImageFromPixels(w, 1, in);
    const ISkSurface surface = SkSurface::MakeRaster(w, 1);
    std::copy(canvas.begin(), canvas.end(), Map(surface).row(0));
    FillWhitePixels(Map(input), Map(surface));
    const std::vector<uint32_t> out = AllPixels(surface->makeImageSnapshot());
    for (int x = 0; x < w; ++x) {
        const uint32_t want = x == 41 ? 0xFFFFFFFFu : (x < 26 ? 0xFF323232u : 0xFF646464u);
        EXPECT_EQ(out[size_t(x)], want) << x;
    }

    // Two colours inside one region mix.
    const ISkImage halves = ImageFromPixels(4, 1, {0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu});
    const ISkSurface white = SkSurface::MakeRaster(4, 1);
    white->getCanvas()->clear(kColorWhite);
    white->getCanvas()->flush();
    FillWhitePixels(Map(halves), Map(white));
    EXPECT_EQ(AllPixels(white->makeImageSnapshot()), std::vector<uint32_t>(4, 0xFF7F007Fu));
}

TEST(TemplateMatching, BrightSpecksTakeTheirNeighboursMean)
{
    struct Case {
        int darkNeighbours;
        bool replaced;
    };
    // Replacement needs at least six darker neighbours. Six and eight pass, five does not.
    for (const Case c : {Case{8, true}, Case{6, true}, Case{5, false}}) {
        std::vector<uint32_t> px(9, 0xFFF0F0F0u);
        for (int i = 0, n = 0; i < 9 && n < c.darkNeighbours; ++i)
            if (i != 4) {
                px[size_t(i)] = 0xFF202020u;
                ++n;
            }
        const ISkSurface s = SkSurface::MakeRaster(3, 3);
        for (int y = 0; y < 3; ++y)
            std::copy_n(px.begin() + y * 3, 3, Map(s).row(y));
        RemoveBrightSpecks(Map(s));
        const uint32_t mean = c.darkNeighbours == 8 ? 0xFF202020u : 0xFF545454u; // (6 x 32 + 2 x 240) / 8
        EXPECT_EQ(Map(s).at(1, 1), c.replaced ? mean : 0xFFF0F0F0u) << c.darkNeighbours;
    }
}

// The speck removal one pixel after the other in scan order, in place.
void RemoveBrightSpecksInScanOrder(std::vector<uint32_t>& px, int w, int h)
{
    // Brightness is the integer mean of the three colour channels.
    auto bright = [](uint32_t p) { return (int(ColorR(p)) + int(ColorG(p)) + int(ColorB(p))) / 3; };
    // The one-pixel border is never changed.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const uint32_t p = px[size_t(y * w + x)];
            // A centre pixel below alpha 10 is neither changed nor used as a reference.
            if ((p >> 24) < 10)
                continue;
            int k = 0, n = 0, r = 0, g = 0, b = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const uint32_t q = px[size_t((y + dy) * w + x + dx)];
                    // Neighbours below alpha 10 count toward neither the mean nor the darker
                    // tally.
                    if ((dx == 0 && dy == 0) || (q >> 24) < 10)
                        continue;
                    ++n;
                    r += int(ColorR(q));
                    g += int(ColorG(q));
                    b += int(ColorB(q));
                    // A neighbour counts as darker only when it is more than 30 below the centre's
                    // brightness.
                    k += bright(q) < bright(p) - 30;
                }
            // k counts only counted neighbours, so n >= k >= 6 here and the divisions never see
            // zero. The write happens in place, so later pixels read this new value.
            if (k >= 6)
                px[size_t(y * w + x)] = MakeColor(255, uint8_t(r / n), uint8_t(g / n), uint8_t(b / n));
        }
}

TEST(TemplateMatching, BrightSpecksAreRemovedAsInScanOrderOnAnyNumberOfWorkers)
{
    // Bright vertical lines on dark are specks row after row, each row's
    // mean taken from the row above as it was just changed: every band of
    // rows depends on the one above it. Noise with many specks mixes
    // changed and unchanged band edges.
    struct Case {
        int w, h;
        bool lines;
    };
    const Case cases[] = {{5, 3, true}, {9, 67, true}, {40, 131, true}, {33, 200, false}, {64, 300, false}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        std::vector<uint32_t> px(size_t(c.w * c.h));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint32_t& p = px[size_t(y * c.w + x)];
                if (c.lines)
                    p = x % 4 == 2 ? 0xFFF0E0D0u : 0xFF202830u;
                else
                    p = rng() % 5 == 0 ? 0xFF000000u | (0xC0C0C0u + rng() % 0x303030u)
                                       : 0xFF000000u | (rng() % 0x606060u);
                if (!c.lines && rng() % 50 == 0)
                    p = 0x05050505u; // too transparent to count
            }
        std::vector<uint32_t> expected = px;
        RemoveBrightSpecksInScanOrder(expected, c.w, c.h);
        // Guards against a picture with no specks, where the comparison would prove nothing.
        ASSERT_NE(expected, px) << c.w << "x" << c.h;
        for (const int workers : {1, 2, 3, 8}) {
            SetSharedPoolWorkers(workers);
            const ISkSurface s = SkSurface::MakeRaster(c.w, c.h);
            for (int y = 0; y < c.h; ++y)
                std::copy_n(px.begin() + y * c.w, c.w, Map(s).row(y));
            RemoveBrightSpecks(Map(s));
            EXPECT_EQ(AllPixels(s->makeImageSnapshot()), expected) << c.w << "x" << c.h << " workers " << workers;
        }
    }
    SetSharedPoolWorkers(0);
}

TEST(TemplateMatching, FullyTransparentPictureStaysTransparent)
{
    const ISkSurface dest = Paint(SolidImage(30, 20, 0), 35, 0);
    for (uint32_t p : AllPixels(dest->makeImageSnapshot()))
        ASSERT_EQ(p, 0u);
}

// Each size is smaller than the default stamp in at least one direction.
TEST(TemplateMatching, TinyAndThinPicturesArePaintedInTheirColour)
{
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {1, 30}, {40, 2}, {5, 5}};
    for (const auto& [w, h] : sizes) {
        const ISkSurface dest = Paint(SolidImage(w, h, 0xFF204060u), 35, 0);
        for (uint32_t p : AllPixels(dest->makeImageSnapshot())) {
            ASSERT_EQ(p >> 24, 255u) << w << "x" << h;
            // The colour may drift by up to 12 from drawing, but it stays close to the source.
            EXPECT_NEAR(int(ColorR(p)), 0x20, 12) << w << "x" << h;
            EXPECT_NEAR(int(ColorB(p)), 0x60, 12) << w << "x" << h;
        }
    }
}

TEST(TemplateMatching, SameDrawingWhateverTheThreadCount)
{
    const ISkImage source = Landscape(130, 90);
    const auto [one, eight] =
        test::OnOneAndEightWorkers([&] { return AllPixels(Paint(source, 35, 40)->makeImageSnapshot()); });
    EXPECT_EQ(one, eight);
    // A painting, not a copy: strokes change the picture but keep its colours.
    const std::vector<uint32_t> src = AllPixels(source);
    int64_t diff = 0, changed = 0;
    for (size_t i = 0; i < src.size(); ++i) {
        // The green channel is used as the measure of change.
        const int d = std::abs(int(ColorG(src[i])) - int(ColorG(one[i])));
        diff += d;
        changed += d > 0;
    }
    // More than a quarter of the pixels change, yet the mean difference stays under 20.
    EXPECT_GT(changed, int64_t(src.size() / 4));
    EXPECT_LT(diff / int64_t(src.size()), 20);
}

TEST(TemplateMatching, CancelBeforeTheStartPaintsAndReportsNothing)
{
    FakeHost host;
    // Cancel is set before the render starts.
    host.Cancel = true;
    const ISkSurface dest = Paint(Landscape(40, 30), 35, 0);
    for (uint32_t p : AllPixels(dest->makeImageSnapshot()))
        ASSERT_EQ(p, 0u);
    EXPECT_TRUE(host.progress.empty());
}

TEST(TemplateMatching, FullRenderReportsProgressAndShowsTheCanvas)
{
    FakeHost host;
    const ISkSurface dest = Paint(Landscape(60, 40), 35, 40);
    ASSERT_GE(host.progress.size(), 3u);
    EXPECT_EQ(host.progress.front(), 0);
    // Progress ends at 101, above 100.
    EXPECT_EQ(host.progress.back(), 101);
    EXPECT_TRUE(std::is_sorted(host.progress.begin(), host.progress.end()));
    ASSERT_TRUE(host.FSkImage);
    EXPECT_EQ(AllPixels(host.FSkImage), AllPixels(dest->makeImageSnapshot()));
}

// A clock that counts its readings and can start a newer preview at one of
// them; the window notes how many readings had been taken when the preview
// box was first redrawn.
int gTicks = 0;
int gNewPreviewAt = -1;
std::atomic<int>* gGeneration = nullptr;
uint32_t CountingTick()
{
    if (++gTicks == gNewPreviewAt)
        ++*gGeneration;
    // Each reading is 1000 later than the one before.
    return uint32_t(gTicks) * 1000u; // never throttled
}

class PreviewBoxHost : public FakeHost {
public:
    void ShowPreviewBox(const ISkImage& snapshot, int percent) override
    {
        // Records the tick count only at the first box, before the base class records the preview.
        if (previews.empty())
            ticksAtFirstBox = gTicks;
        FakeHost::ShowPreviewBox(snapshot, percent);
    }
    int ticksAtFirstBox = -1;
};

TEST(TemplateMatching, StalePreviewNeverRedrawsThePreviewBox)
{
    PreviewBoxHost host;
    gGeneration = &host.FPreviewGeneration;
    SetTickSource(&CountingTick);
    const ISkImage source = Landscape(40, 30);
    auto preview = [&] {
        // Resetting both counters makes the second run read the same tick sequence as the first,
        // so gNewPreviewAt hits the same moment.
        gTicks = 0;
        LastProgressTick = 0;
        // Marks this run as a preview of the generation that is current now.
        PreviewScope scope(true, host.FPreviewGeneration.load());
        Paint(source, 35, 0, true);
    };
    // A current preview redraws the box after every sub-pass.
    preview();
    const int ticks = host.ticksAtFirstBox;
    DrainEvents();
    EXPECT_GE(host.previews.size(), 4u);

    // A newer preview starts right after the first sub-pass's last report:
    // the box is left alone and the stale run ends at its next report.
    host.previews.clear();
    // The bump happens at the tick at which the first run first drew the box, so the stale run
    // reaches that point and then stops.
    gNewPreviewAt = ticks;
    // The stale run ends by throwing EAbort.
    EXPECT_THROW(preview(), EAbort);
    DrainEvents();
    EXPECT_TRUE(host.previews.empty());
    // Restores the global tick source and turns off the bump.
    SetTickSource(nullptr);
    gNewPreviewAt = -1;
}

// A matching that leaves the next two sub-passes their picks, and the two
// that take them, give the tables of matching every candidate: on a smooth
// picture (where a good match ends the search early), on noise of every
// strength and on one whose errors lie near that early end.
TEST(TemplateMatching, PicksLeftAheadGiveTheTablesOfMatchingInFull)
{
    const int w = 96, h = 72;
    const size_t n = size_t(w) * size_t(h);
    std::mt19937 rng(5);
    // Each channel is 0x60 plus a value below spread, so a spread of 3 is nearly flat and 128 is
    // strong noise.
    auto noise = [&](uint32_t spread) {
        std::vector<uint32_t> px(n);
        for (uint32_t& p : px) {
            uint32_t c = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8)
                c |= (0x60 + rng() % spread) << shift;
            p = c;
        }
        return ImageFromPixels(w, h, px);
    };
    const ISkImage pictures[] = {Landscape(w, h), noise(128), noise(3)};
    const OrientedStamps stamps = BuildOrientedStamps(Atlas(), 36, 17);
    for (const ISkImage& image : pictures) {
        std::vector<TMatch> table(n);
        // kLeave stores extra pick bits in BrushAngle above kAngleBits.
        ASSERT_TRUE(MatchPixels(Map(image), stamps, 6, table.data(), false, 0, MatchAhead::kLeave));
        const auto withPicks = std::count_if(table.begin(), table.end(),
                                             [](const TMatch& m) { return (m.BrushAngle & ~kAngleBits) != 0; });
        // More than half of the pixels have to carry picks, so the comparisons below use them.
        EXPECT_GT(withPicks, int64_t(n) / 2);
        std::vector<TMatch> full(n);
        for (uint32_t salt : {7u, 8u}) {
            SCOPED_TRACE(salt);
            ASSERT_TRUE(MatchPixels(Map(image), stamps, salt, full.data()));
            // kTake reuses the picks stored in this table, and it must still give the full
            // matching's score, angle and colour for each pixel.
            ASSERT_TRUE(MatchPixels(Map(image), stamps, salt, table.data(), false, 0, MatchAhead::kTake));
            for (size_t i = 0; i < n; ++i) {
                const TMatch &a = table[i], &b = full[i];
                ASSERT_EQ(a.Score, b.Score) << i;
                ASSERT_EQ(a.BrushAngle & kAngleBits, b.BrushAngle) << i;
                ASSERT_EQ(MakeColor(255, a.R, a.G, a.B), MakeColor(255, b.R, b.G, b.B)) << i;
            }
        }
        // The last sub-pass leaves no picks behind.
        EXPECT_EQ(0, std::memcmp(table.data(), full.data(), n * sizeof(TMatch)));
    }
}

// Matching, the longest step, stops part way once the user cancels or a
// newer preview makes the one it works for stale, and says so.
TEST(TemplateMatching, MatchingStopsOnceTheRunIsCancelledOrStale)
{
    FakeHost host;
    // Generation 7 is current, so a preview started for generation 6 is stale.
    host.FPreviewGeneration = 7;
    const ISkImage image = Landscape(64, 48);
    const OrientedStamps stamps = BuildOrientedStamps(Atlas(), 36, 8);
    const struct {
        const char* name;
        bool cancel, preview;
        int generation;
        bool completes;
    } cases[] = {
        {"current preview", false, true, 7, true},
        {"stale preview", false, true, 6, false},
        {"full render", false, false, 0, true},
        {"cancelled full render", true, false, 0, false},
    };
    std::vector<TMatch> reference(size_t(64 * 48));
    // A complete, uncancelled match serves as the reference.
    ASSERT_TRUE(MatchPixels(Map(image), stamps, 3, reference.data()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.Cancel = c.cancel;
        std::vector<TMatch> table(reference.size());
        // MatchPixels reports true only when it runs to the end.
        EXPECT_EQ(MatchPixels(Map(image), stamps, 3, table.data(), c.preview, c.generation), c.completes);
        if (c.completes) {
            // A completed run must be byte for byte the same as the reference.
            EXPECT_EQ(0, std::memcmp(table.data(), reference.data(), table.size() * sizeof(TMatch)));
        }
    }
    // Clears the cancel flag that the last case set.
    host.Cancel = false;
}

} // namespace
} // namespace pv
