/*
 * Tests the engine pieces in Effect.h: the effect catalogue and its lookup, the brush-sheet set-up
 * hook, effect names given by a host, ProcessEffectOnSurface on unknown numbers, pool sizing, and
 * ParallelFor carrying the calling thread's preview state and cancellation into its workers. Most
 * of the file checks StartEffectCanvas. That function prepares a destination surface from the
 * host's erase switch, a ClearRule, a transparency flag, an own colour and a keep mode, and
 * returns whether it cleared and which base image it recorded. Tests that build a FakeHost expect
 * window behaviour, while the headless test first asserts that EngineHost() is null.
 */
#include "FakeHost.h"

#include "engine/Effect.h"

#include <gtest/gtest.h>

#include <set>

namespace pv {
namespace {

using test::FakeHost;
using test::PixelAt;
using test::SolidImage;

TEST(EffectCatalogue, HoldsTheTwentySixEffectsWithTheirListNames)
{
    // effect-list: every effect's number.
    const std::set<int> expected{100, 101, 102, 103, 200, 201, 202, 203, 300, 301, 302, 303, 304,
                                 305, 306, 307, 308, 400, 401, 402, 403, 404, 500, 501, 502, 503};
    const auto catalogue = EffectCatalogue();
    ASSERT_EQ(catalogue.size(), expected.size());
    std::set<int> numbers;
    for (const EffectInfo& e : catalogue)
        numbers.insert(e.number);
    EXPECT_EQ(numbers, expected);
    EXPECT_STREQ(FindEffect(201)->listName, "Stippling");
    EXPECT_STREQ(FindEffect(308)->listName, "Gouache Painting");
    EXPECT_STREQ(FindEffect(402)->listName, "Vintage / Sepia");
    EXPECT_EQ(FindEffect(900), nullptr);
}

TEST(EffectCatalogue, BrushSheetsAreSetUpForTheStampedBrushEffectsOnly)
{
    // The set is static because the hook is a lambda without captures. It is cleared because its
    // contents would otherwise outlast a single run of the test.
    static std::set<int> setUp;
    setUp.clear();
    SetBrushSheetSetup([](int number) { setUp.insert(number); });
    // Every number from 0 to 999 is tried, so the expected set shows that the hook fires only for
    // 302, 303, 304 and 307.
    for (int number = 0; number < 1000; ++number)
        RunBrushSheetSetup(number);
    // Removing the hook keeps later tests from feeding this set.
    SetBrushSheetSetup(nullptr);
    EXPECT_EQ(setUp, (std::set<int>{302, 303, 304, 307}));
}

TEST(EffectCatalogue, WindowlessHostsNameEffectsAsMessagesDo)
{
    // Four message names differ in letter case from the list entries.
    const FakeHost host;
    const std::pair<int, const char*> cases[] = {
        {200, "Black & White"},   {203, "Comic print"}, {302, "Oil Pastel"},         {307, "Stochastic Painting"},
        {100, "Pencil Sketch 1"}, {501, "Cartoon"},     {900, "Brushstrokes Frame"}, {104, "Unknown Effect"},
    };
    for (const auto& [number, name] : cases)
        EXPECT_EQ(host.GetEffectName(number), QString::fromUtf8(name)) << number;
}

TEST(ProcessEffectOnSurface, UnknownNumbersLeaveTheDestinationTransparent)
{
    const ISkImage source = SolidImage(4, 3, 0xFF808080u);
    // Each number gets a fresh raster surface, which starts at 0. Any nonzero pixel would mean an
    // unknown number drew something.
    for (int number : {0, 104, 900, 999, -1}) {
        const ISkSurface dest = SkSurface::MakeRaster(4, 3);
        ProcessEffectOnSurface(source, dest, number, 50, 50, 50, 50, 50, false);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(PixelAt(dest, x, y), 0u) << "effect " << number;
    }
}

TEST(ProcessEffectOnSurface, SetsTheThreadPreviewFlag)
{
    const ISkImage source = SolidImage(2, 2, 0xFFFFFFFFu);
    const ISkSurface dest = SkSurface::MakeRaster(2, 2);
    // 999 runs no effect, yet ThreadIsPreview still follows the preview argument of the most
    // recent call.
    ProcessEffectOnSurface(source, dest, 999, 0, 0, 0, 0, 0, true);
    EXPECT_TRUE(ThreadIsPreview);
    ProcessEffectOnSurface(source, dest, 999, 0, 0, 0, 0, 0, false);
    EXPECT_FALSE(ThreadIsPreview);
}

TEST(PoolWorkers, FollowTheProcessorsUpToEachPoolsMostUnlessSet)
{
    const struct {
        PoolSize size;
        int processors, setting, workers;
    } cases[] = {
        {kSharedPoolSize, 1, 0, 2},   {kSharedPoolSize, 4, 0, 2},   {kSharedPoolSize, 5, 0, 3},
        {kSharedPoolSize, 8, 0, 6},   {kSharedPoolSize, 14, 0, 12}, {kSharedPoolSize, 32, 0, 12},
        {kSharedPoolSize, 8, 1, 1},   {kSharedPoolSize, 8, 8, 8},   {kGouachePoolSize, 1, 0, 2},
        {kGouachePoolSize, 32, 0, 8}, {kGouachePoolSize, 4, 6, 6},  {PoolSize{16}, 8, 0, 8},
        {PoolSize{16}, 8, 32, 16},    {PoolSize{4}, 8, 8, 4},       {PoolSize{1}, 8, 0, 1},
    };
    // With no setting, the shared pool gives 6 workers on 8 processors and stops at its most, 12,
    // on 32. A setting is used as given up to the pool's most: 6 on 4 processors gives 6, 32 on a
    // pool of 16 gives 16, and 8 on a pool of 4 gives 4.
    for (const auto& c : cases)
        EXPECT_EQ(PoolWorkers(c.size, c.processors, c.setting), c.workers)
            << c.size.most << "/" << c.size.reserve << " on " << c.processors << " set to " << c.setting;
}

TEST(ParallelFor, CarriesThePreviewFlagAndPassesTheAbort)
{
    auto host = std::make_unique<FakeHost>();
    host->FPreviewGeneration = 7;
    // The scope's generation 6 is behind the host's 7, so CheckCancellation inside each worker
    // throws EAbort and ParallelFor passes it on to the caller. Only a positive count is required,
    // since the abort can stop iterations early.
    PreviewScope scope(true, 6); // a stale preview
    std::atomic<int> sawPreview{0};
    EXPECT_THROW(ParallelFor(0, 64,
                             [&](int) {
                                 if (ThreadIsPreview && ThreadPreviewGeneration == 6)
                                     ++sawPreview;
                                 CheckCancellation();
                             }),
                 EAbort);
    EXPECT_GT(sawPreview.load(), 0);
}

// The canvas start with a window present: erase switch, clear rules, keep path.
struct CanvasCase {
    const char* name;
    bool erase;
    ClearRule rule;
    bool flag;
    uint32_t sourcePixel; // 0 = no source picture
    uint32_t resultPixel; // 0 = no result picture
    // When set, a base image registered with SetEffectBaseImage is drawn in keep mode instead of
    // the host's result picture.
    bool manualBrushBase;
    uint32_t expected;
};

TEST(CanvasStart, FollowsTheEraseSwitchAndTheClearRule)
{
    // With erase on, SourceTest whitens the canvas unless some source pixel is translucent (alpha
    // 0xFE gives transparent), InputTest follows the flag, and OwnColour fills options.ownColour.
    // With erase off, the canvas takes the brush base, else the result, else stays transparent.
    const CanvasCase cases[] = {
        {"white rule", true, ClearRule::White, false, 0x80000000u, 0, false, 0xFFFFFFFFu},
        {"opaque source", true, ClearRule::SourceTest, false, 0xFF102030u, 0, false, 0xFFFFFFFFu},
        {"one translucent pixel", true, ClearRule::SourceTest, false, 0xFE102030u, 0, false, 0u},
        {"no source", true, ClearRule::SourceTest, false, 0, 0, false, 0xFFFFFFFFu},
        {"input flag set", true, ClearRule::InputTest, true, 0, 0, false, 0u},
        {"input flag clear", true, ClearRule::InputTest, false, 0, 0, false, 0xFFFFFFFFu},
        {"own colour", true, ClearRule::OwnColour, false, 0, 0, false, 0xFF336699u},
        {"keep without result", false, ClearRule::White, false, 0, 0, false, 0u},
        {"keep draws result", false, ClearRule::White, false, 0, 0xFF112233u, false, 0xFF112233u},
        {"keep draws brush base", false, ClearRule::White, false, 0, 0xFF112233u, true, 0xFF445566u},
    };
    for (const CanvasCase& c : cases) {
        FakeHost host;
        host.FEraseBdChecked = c.erase;
        if (c.sourcePixel) {
            QImage src(3, 3, QImage::Format_ARGB32_Premultiplied);
            src.fill(0xFF102030u);
            // Only corner (2,2) is changed while (1,1) is sampled, so the whole canvas follows one
            // translucent pixel anywhere in the source.
            reinterpret_cast<uint32_t*>(src.scanLine(2))[2] = c.sourcePixel;
            host.FSkSourceImage = SkImage::MakeFromRaster(std::move(src));
        }
        if (c.resultPixel)
            host.FSkImage = SolidImage(3, 3, c.resultPixel);
        if (c.manualBrushBase)
            SetEffectBaseImage(SolidImage(3, 3, 0xFF445566u));

        const ISkSurface dest = SkSurface::MakeRaster(3, 3);
        CanvasStartOptions options;
        options.rule = c.rule;
        options.transparencyFlag = c.flag;
        options.ownColour = 0xFF336699u;
        const CanvasStart start = StartEffectCanvas(dest, options);
        // The base image is cleared straight after the call so it cannot carry into the next case.
        SetEffectBaseImage(nullptr);

        EXPECT_EQ(start.DoClear, c.erase) << c.name;
        EXPECT_EQ(PixelAt(dest, 1, 1), c.expected) << c.name;
    }
}

TEST(CanvasStart, CoverageMaskIsWhiteWhereTheSourceHasAlpha)
{
    FakeHost host;
    QImage src(2, 1, QImage::Format_ARGB32_Premultiplied);
    reinterpret_cast<uint32_t*>(src.scanLine(0))[0] = 0x40202020u;
    reinterpret_cast<uint32_t*>(src.scanLine(0))[1] = 0u;
    host.FSkSourceImage = SkImage::MakeFromRaster(std::move(src));
    const ISkSurface dest = SkSurface::MakeRaster(2, 1);
    // Alpha 0x40 makes its pixel opaque white, and alpha 0 leaves its pixel transparent.
    StartEffectCanvas(dest, {ClearRule::CoverageMask, true});
    EXPECT_EQ(PixelAt(dest, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(dest, 1, 0), 0u);
}

TEST(CanvasStart, HeadlessErasesAndRecordsNoBase)
{
    ASSERT_EQ(EngineHost(), nullptr);
    const ISkSurface dest = SkSurface::MakeRaster(2, 2);
    const CanvasStart start = StartEffectCanvas(dest, {ClearRule::SourceTest});
    EXPECT_TRUE(start.DoClear);
    EXPECT_EQ(start.BaseImage, nullptr);
    // Without a host, StartEffectCanvas clears, fills white as SourceTest does with no source, and
    // has no result to record.
    EXPECT_EQ(PixelAt(dest, 0, 0), 0xFFFFFFFFu);
}

TEST(CanvasStart, RecordOnlyKeepsTheCanvasUntouched)
{
    FakeHost host;
    host.FEraseBdChecked = false;
    host.FSkImage = SolidImage(2, 2, 0xFF010203u);
    const ISkSurface dest = SkSurface::MakeRaster(2, 2);
    // RecordOnly returns the host's own FSkImage as the base but draws nothing, so the pixel stays
    // 0.
    const CanvasStart start = StartEffectCanvas(dest, {ClearRule::White, false, kColorWhite, KeepMode::RecordOnly});
    EXPECT_FALSE(start.DoClear);
    EXPECT_EQ(start.BaseImage, host.FSkImage);
    EXPECT_EQ(PixelAt(dest, 0, 0), 0u);
}

} // namespace
} // namespace pv
