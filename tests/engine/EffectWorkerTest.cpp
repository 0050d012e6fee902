#include "FakeHost.h"

#include "EffectSwap.h"
#include "engine/EffectWorker.h"
#include "engine/Effect.h"
#include "engine/ImageHistory.h"
#include "engine/Workers.h"
#include "platform/system/Errors.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace pv {
namespace {

using test::SolidImage;

// A main window with a history, a preview box and a record of what it was told.
class WorkerHost : public test::FakeHost {
public:
    WorkerHost()
    {
        FHistory = &history;
        FSkSourceImage = SolidImage(40, 30, 0xFF808080u);
        FSkImage = FSkSourceImage;
    }
    QSize PreviewBoxSize() const override { return box; }
    void SetPreviewBoxPicture(const ISkImage& picture) override { boxPictures.push_back(picture); }
    void ShowMessage(const QString& text) override { messages.push_back(text); }
    void Close() override { ++closes; }
    void UpdateProgressBar(int percent) override
    {
        FakeHost::UpdateProgressBar(percent);
        if (percent < 0 || percent > 100)
            MarkEngineIdle();
    }

    TImageHistory history;
    QSize box{20, 10};
    std::vector<ISkImage> boxPictures;
    std::vector<QString> messages;
    int closes = 0;
};

// What the controllable test effect does; the test drives it through these.
std::atomic<bool> gRelease{false};
std::atomic<int> gStarted{0};
std::atomic<int> gMode{0};
// The size of the last source an effect was given, and the scale it was painted at.
std::atomic<int> gSourceWidth{0}, gSourceHeight{0};
std::atomic<double> gPaintScale{0};
// What kProgressThenThrow throws (set before the run starts).
std::function<void()> gFail = [] { throw std::runtime_error("broken"); };
enum Mode {
    kPaint,
    kWaitForRelease,
    kIntermediateThenWaitForCancel,
    kWaitThenProgressPreview,
    kProgressThenEnd,       // ends without a final value
    kProgressThenThrow,     // fails after showing progress
    kProgressThenStopOnEsc, // stops its own loop when the user cancels, no final value
    kPaintNothing,          // leaves its canvas as it found it: fully transparent
    kFinishThenWait,        // reports its final 101, then waits for the release before it returns
    kIntermediateThenThrow, // shows an intermediate picture, then fails
    kIntermediateThenEsc,   // shows an intermediate picture even once cancelled, then returns
};

void TestEffect(const ISkImage& Source, const ISkSurface& Dest, int P1, int, int, int, int, bool)
{
    ++gStarted;
    gSourceWidth = Source->width();
    gSourceHeight = Source->height();
    gPaintScale = ThreadPreviewScale;
    switch (gMode.load()) {
    case kWaitForRelease:
        while (!gRelease)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        break;
    case kIntermediateThenWaitForCancel: {
        const ISkImage intermediate = SolidImage(Source->width(), Source->height(), 0xFF0000FFu);
        RunOnUISync([&] { ShowIntermediateResult(intermediate, -1); });
        while (!IsEffectCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CheckCancellation();
        break;
    }
    case kProgressThenEnd:
    case kProgressThenThrow:
    case kProgressThenStopOnEsc:
        LastProgressTick = 0;
        SafeUpdateProgress(53);
        gStarted += 100;
        if (gMode == kProgressThenThrow)
            gFail();
        while (gMode == kProgressThenStopOnEsc && !UserCancelRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        break;
    case kWaitThenProgressPreview:
        while (!gRelease)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SafeUpdatePreview(Dest, 50); // a stale preview ends here with the abort
        break;
    case kPaintNothing: return;
    case kFinishThenWait:
        SafeUpdateProgress(101);
        while (!gRelease)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        break;
    case kIntermediateThenThrow:
    case kIntermediateThenEsc: {
        const ISkImage intermediate = SolidImage(Source->width(), Source->height(), 0xFF0000FFu);
        const bool fails = gMode == kIntermediateThenThrow;
        QueueIntermediateResult(intermediate, 40, fails ? WhenCancelled::Skip : WhenCancelled::Show);
        ++gStarted;
        while (!gRelease)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (fails)
            throw std::runtime_error("broken");
        break;
    }
    default: break;
    }
    Dest->getCanvas()->clear(0xFF000000u | uint32_t(P1));
}

class EffectWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gRelease = false;
        gStarted = 0;
        gMode = kPaint;
        gFail = [] { throw std::runtime_error("broken"); };
    }
    void TearDown() override
    {
        gRelease = true;
        WaitForWorkers();
    }
    static void WaitForWorkers()
    {
        QElapsedTimer t;
        t.start();
        while (RunningWorkers() > 0 && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
    }
    static void WaitForStart(int n)
    {
        while (gStarted < n)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    static uint32_t Pixel(const ISkImage& image)
    {
        SkPixmap pm;
        image->peekPixels(pm);
        return pm.at(0, 0);
    }
    // Restored after TearDown, once no run uses it.
    test::EffectSwap swap{304, &TestEffect};
};

TEST_F(EffectWorkerTest, FullRenderStoresAndRecordsTheResult)
{
    WorkerHost host;
    ProcessEffect(304, 0x42, 0, 0, 0, 0, false);
    EXPECT_EQ(host.FCurrentEffectNumber, 304);
    WaitForWorkers();
    EXPECT_EQ(host.FCurrentEffectNumber, -1);
    EXPECT_EQ(Pixel(host.FSkImage), 0xFF000042u);
    EXPECT_EQ(host.history.Count(), 1);
    EXPECT_GT(host.redraws, 0);
}

TEST_F(EffectWorkerTest, ARunThatPaintsNothingLeavesThePictureAsItWas)
{
    WorkerHost host;
    gMode = kPaintNothing;
    ProcessEffect(304, 0, 0, 0, 0, 0, false);
    WaitForWorkers();
    EXPECT_EQ(Pixel(host.FSkImage), 0xFF808080u);
    EXPECT_EQ(host.history.Count(), 1);
}

TEST_F(EffectWorkerTest, OneFullRenderAtATime)
{
    WorkerHost host;
    gMode = kWaitForRelease;
    ProcessEffect(304, 1, 0, 0, 0, 0, false);
    WaitForStart(1);
    ProcessEffect(201, 1, 0, 0, 0, 0, false);
    ProcessEffect(304, 1, 0, 0, 0, 0, true); // a preview during a full render: dropped silently
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Please wait for \"Impasto brushstrokes\" to finish processing.");
    EXPECT_EQ(RunningWorkers(), 1);
    gRelease = true;
    WaitForWorkers();
    EXPECT_EQ(gStarted, 1);
    EXPECT_EQ(host.FCurrentEffectNumber, -1);
}

// A script run holds the pictures: no full render starts beside it, and the
// Esc meant for the script stays raised.
TEST_F(EffectWorkerTest, NoFullRenderBesideAScriptRun)
{
    WorkerHost host;
    host.FScriptRunning = true;
    host.Cancel = true;
    ProcessEffect(304, 1, 0, 0, 0, 0, false);
    EXPECT_EQ(host.messages, std::vector<QString>{"Please wait for the current effect to finish."});
    EXPECT_EQ(RunningWorkers(), 0);
    EXPECT_EQ(host.FCurrentEffectNumber, -1);
    EXPECT_TRUE(host.Cancel.load());
    host.FScriptRunning = false;
    host.Cancel = false;
}

TEST_F(EffectWorkerTest, NoImageLoaded)
{
    WorkerHost host;
    host.FSkImage.reset();
    ProcessEffect(304, 1, 0, 0, 0, 0, false);
    EXPECT_EQ(host.messages, std::vector<QString>{"No image loaded"});
    EXPECT_EQ(RunningWorkers(), 0);
    EXPECT_EQ(host.FCurrentEffectNumber, -1);
}

TEST_F(EffectWorkerTest, OnlyTheCurrentPreviewDraws)
{
    WorkerHost host;
    gMode = kWaitThenProgressPreview;
    ProcessEffect(304, 7, 0, 0, 0, 0, true);
    WaitForStart(1);
    ProcessEffect(304, 9, 0, 0, 0, 0, true); // makes the first preview stale
    WaitForStart(2);
    gRelease = true;
    WaitForWorkers();
    ASSERT_EQ(host.boxPictures.size(), 1u);
    EXPECT_EQ(host.boxPictures[0]->width(), 20);
    EXPECT_EQ(host.boxPictures[0]->height(), 10);
    EXPECT_EQ(Pixel(host.boxPictures[0]), 0xFF000009u);
    EXPECT_EQ(host.history.Count(), 0) << "previews never touch the history";
    EXPECT_EQ(host.FSkImage, host.FSkSourceImage);
}

TEST_F(EffectWorkerTest, AFinishedPreviewLiesWhereTheBoxShowsItsRegion)
{
    // A source in a box larger than what the zoom shows of it; below 100 %
    // the effect (one that scales its sizes) paints the region scaled down.
    struct Case {
        const char* what;
        QSize box;
        float zoom;
        QRect covered; // box pixels the preview covers
        QSize source{40, 30};
        QSize painted{40, 30};
        double scale = 1.0;
    };
    const Case cases[] = {
        {"region cut short at 100 %", {80, 80}, 1.0f, {0, 0, 40, 30}},
        {"region cut short at 200 %", {100, 100}, 2.0f, {0, 0, 80, 60}},
        {"whole box at 400 %", {40, 40}, 4.0f, {0, 0, 40, 40}, {40, 30}, {10, 10}},
        {"a quarter of the region at 25 %", {200, 200}, 0.25f, {0, 0, 200, 150}, {800, 600}, {200, 150}, 0.25},
        {"a region too small to scale at 25 %", {100, 100}, 0.25f, {0, 0, 100, 75}, {400, 300}, {400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerHost host;
        host.FSkSourceImage = host.FSkImage = SolidImage(c.source.width(), c.source.height(), 0xFF808080u);
        host.box = c.box;
        host.FPreviewZoomFactor = c.zoom;
        ProcessEffect(304, 0x42, 0, 0, 0, 0, true);
        WaitForWorkers();
        EXPECT_EQ(QSize(gSourceWidth, gSourceHeight), c.painted);
        EXPECT_DOUBLE_EQ(gPaintScale, c.scale);
        ASSERT_EQ(host.boxPictures.size(), 1u);
        const ISkImage& shown = host.boxPictures[0];
        ASSERT_EQ(QSize(shown->width(), shown->height()), c.box);
        SkPixmap pm;
        ASSERT_TRUE(shown->peekPixels(pm));
        // Away from the edge, where resampling blends the two.
        for (int y = 2; y < c.box.height() - 2; y += 3)
            for (int x = 2; x < c.box.width() - 2; x += 3) {
                const bool inside = c.covered.adjusted(2, 2, -2, -2).contains(x, y);
                const bool outside = !c.covered.adjusted(-2, -2, 2, 2).contains(x, y);
                if (inside)
                    ASSERT_EQ(pm.at(x, y), 0xFF000042u) << x << "," << y;
                else if (outside) {
                    ASSERT_EQ(pm.at(x, y), 0xFF111827u) << x << "," << y;
                }
            }
    }
}

TEST_F(EffectWorkerTest, APreviewShowsTheTextureAsTheApplySeenAtItsZoom)
{
    // Upright stripes 8 texels wide; a blue picture takes them as light and
    // dark bands, which the box shows as many times as the Apply seen at the
    // box's zoom shows them: 400 source columns over 16 x scale per period.
    QImage stripes(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            stripes.setPixel(x, y, x < 8 ? 0xFFFFFFFFu : 0xFF000000u);
    struct Case {
        const char* what;
        float zoom;
        float textureScale;
        int box;
        double periods;
    };
    const Case cases[] = {
        {"at 100 %", 1.0f, 1.0f, 100, 100.0 / 16},
        {"at 25 %, painted at a quarter", 0.25f, 1.0f, 100, 400.0 / 16},
        {"at 25 %, a texture laid four times larger", 0.25f, 4.0f, 100, 400.0 / 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkerHost host;
        host.FSkSourceImage = host.FSkImage = SolidImage(400, 400, 0xFF808080u);
        host.box = {c.box, c.box};
        host.FPreviewZoomFactor = c.zoom;
        host.FTextureSwitchOn = true;
        host.StoredTextureBitmap = stripes;
        host.StoredTextureStrength = 50;
        host.StoredTextureScale = c.textureScale;
        ProcessEffect(304, 0x80, 0, 0, 0, 0, true);
        WaitForWorkers();
        ASSERT_EQ(host.boxPictures.size(), 1u);
        SkPixmap pm;
        ASSERT_TRUE(host.boxPictures[0]->peekPixels(pm));
        // Bands counted by their rising edges across the middle row.
        int rises = 0;
        bool light = (pm.at(0, c.box / 2) & 0xFF) > 0x80;
        for (int x = 1; x < c.box; ++x) {
            const bool now = (pm.at(x, c.box / 2) & 0xFF) > 0x80;
            rises += now && !light;
            light = now;
        }
        EXPECT_NEAR(rises, c.periods, 1.0);
    }
}

TEST_F(EffectWorkerTest, CancelledRenderRecordsItsLastIntermediatePicture)
{
    WorkerHost host;
    gMode = kIntermediateThenWaitForCancel;
    ProcessEffect(304, 1, 0, 0, 0, 0, false);
    while (Pixel(host.FSkImage) != 0xFF0000FFu)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    host.Cancel = true; // Esc
    WaitForWorkers();
    EXPECT_EQ(Pixel(host.FSkImage), 0xFF0000FFu);
    EXPECT_EQ(host.history.Count(), 1);
    EXPECT_EQ(host.FCurrentEffectNumber, -1);
}

// The effect's own 101 only hides the bar: until the run's ending has stored
// and recorded its picture the engine counts as running, so nothing can
// change the picture the result is about to replace.
TEST_F(EffectWorkerTest, AFullRenderRunsUntilItsPictureIsStored)
{
    WorkerHost host;
    gMode = kFinishThenWait;
    ProcessEffect(304, 0x42, 0, 0, 0, 0, false);
    while (std::find(host.progress.begin(), host.progress.end(), 101) == host.progress.end())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    EXPECT_EQ(host.FCurrentEffectNumber, 304);
    EXPECT_EQ(host.history.Count(), 0);
    gRelease = true;
    WaitForWorkers();
    EXPECT_EQ(host.FCurrentEffectNumber, -1);
    EXPECT_EQ(Pixel(host.FSkImage), 0xFF000042u);
    EXPECT_EQ(host.history.Count(), 1);
    EXPECT_EQ(host.progress.back(), 101);
}

// What a run leaves on the canvas is a step of the history: a failed run
// takes back the intermediate picture it showed, and a run that returns as
// Esc comes records the picture shown, as a cancelled run does.
TEST_F(EffectWorkerTest, ARunLeavesAStepOfTheHistoryOnTheCanvas)
{
    struct Case {
        const char* name;
        Mode mode;
        bool keepsIntermediate;
        std::vector<QString> messages;
    };
    const Case cases[] = {
        {"failed", kIntermediateThenThrow, false, {"\"Impasto brushstrokes\" could not be applied: broken"}},
        {"Esc as it returns", kIntermediateThenEsc, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerHost host;
        gMode = c.mode;
        const ISkImage before = host.FSkImage;
        gStarted = 0;
        gRelease = false;
        ProcessEffect(304, 1, 0, 0, 0, 0, false);
        WaitForStart(2);
        // The effect returns and the run waits for its ending.
        gRelease = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (c.mode == kIntermediateThenEsc)
            host.Cancel = true; // Esc, after the run's last look at it
        WaitForWorkers();
        EXPECT_EQ(host.FCurrentEffectNumber, -1);
        EXPECT_EQ(host.history.Count(), c.keepsIntermediate ? 1 : 0);
        if (c.keepsIntermediate)
            EXPECT_EQ(Pixel(host.FSkImage), 0xFF0000FFu);
        else
            EXPECT_EQ(host.FSkImage, before);
        EXPECT_EQ(host.messages, c.messages);
        host.Cancel = false;
    }
}

// A full render that fails leaves the picture and the history as they were
// and tells the window why: a picture it cannot get the memory for (nor a
// thread, under the same limit) by its size, as a picture that comes in too
// large is; a failure that gives its reason by that; anything else by the
// effect's name and the error. Esc before the failure, and a failed
// preview, say nothing.
TEST_F(EffectWorkerTest, AFailedRunSaysWhyAndChangesNothing)
{
    const QString tooLarge = QStringLiteral("Image too large for available memory: 40 x 30");
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString message; // empty: none
        bool preview = false;
        bool esc = false;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, tooLarge},
        {"a buffer too long", [] { std::vector<int>().reserve(size_t(-1)); }, tooLarge},
        {"no thread", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
         tooLarge},
        {"a reason",
         [] {
             throw TRunFailure(QStringLiteral("Could not create %dx%d surface"), {"9000", "8000"});
         },
         QStringLiteral("Could not create 9000x8000 surface")},
        {"the program's own error", [] { throw Exception("Cannot load the brush mask \"%s\"", {"m.png"}); },
         QStringLiteral("\"Impasto brushstrokes\" could not be applied: Cannot load the brush mask \"m.png\"")},
        {"any other error", [] { throw std::runtime_error("broken"); },
         QStringLiteral("\"Impasto brushstrokes\" could not be applied: broken")},
        {"not even an exception", [] { throw 42; },
         QStringLiteral("\"Impasto brushstrokes\" could not be applied: Unknown error")},
        {"Esc, then out of memory", [] { throw std::bad_alloc(); }, {}, false, true},
        {"a preview out of memory", [] { throw std::bad_alloc(); }, {}, true},
        {"a preview's other error", [] { throw std::runtime_error("broken"); }, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerHost host;
        const ISkImage result = host.FSkImage, source = host.FSkSourceImage;
        gMode = kProgressThenThrow;
        gStarted = 0;
        gFail = [&c] {
            while (c.esc && !UserCancelRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            c.fail();
        };
        ProcessEffect(304, 1, 0, 0, 0, 0, c.preview);
        if (c.esc) {
            WaitForStart(101);
            host.Cancel = true;
        }
        WaitForWorkers();
        if (c.message.isEmpty())
            EXPECT_TRUE(host.messages.empty()) << host.messages.front().toStdString();
        else
            EXPECT_EQ(host.messages, std::vector<QString>{c.message});
        EXPECT_EQ(host.FSkImage, result);
        EXPECT_EQ(host.FSkSourceImage, source);
        EXPECT_EQ(host.history.Count(), 0);
        EXPECT_TRUE(host.boxPictures.empty());
        EXPECT_EQ(host.FCurrentEffectNumber, -1);
        if (!c.preview) {
            ASSERT_FALSE(host.progress.empty());
            EXPECT_EQ(host.progress.back(), 101);
        }
        host.Cancel = false;
    }
}

// A full-render job that cannot make its pictures ends as every full render
// does, then tells the window why: the reason it gives, the job's own text
// for memory running out, or else the job's name and the error. A job does
// not answer Esc, so an Esc left raised from before it (closing a panel)
// keeps none of that from the user.
TEST_F(EffectWorkerTest, AFailedJobTellsTheWindowWhyAndChangesNothing)
{
    struct Case {
        std::function<void()> fail;
        const char* message;
    };
    const Case cases[] = {
        {[] {
             throw TRunFailure(QStringLiteral("Could not create %dx%d surface"), {"9000", "8000"});
         },
         "Could not create 9000x8000 surface"},
        {[] { throw std::bad_alloc(); }, "Not enough memory for the job"},
        {[] { throw std::runtime_error("broken"); }, "\"Brushstrokes Frame\" could not be applied: broken"},
    };
    for (const bool escBefore : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.message) + (escBefore ? ", Esc raised before" : ""));
            WorkerHost host;
            host.Cancel = escBefore;
            const ISkImage result = host.FSkImage, source = host.FSkSourceImage;
            ASSERT_TRUE(StartFullRenderJob(
                900,
                [&c](const TRunPictures&) -> TRunPictures {
                    c.fail();
                    return {};
                },
                QStringLiteral("Not enough memory for the job")));
            WaitForWorkers();
            EXPECT_EQ(host.messages, std::vector<QString>{QString::fromUtf8(c.message)});
            EXPECT_EQ(host.FSkImage, result);
            EXPECT_EQ(host.FSkSourceImage, source);
            EXPECT_EQ(host.history.Count(), 0);
            EXPECT_EQ(host.FCurrentEffectNumber, -1);
            ASSERT_FALSE(host.progress.empty());
            EXPECT_EQ(host.progress.back(), 101);
        }
}

TEST_F(EffectWorkerTest, EveryFullRenderEndsWithTheValueThatHidesTheBar)
{
    for (const Mode mode : {kPaint, kProgressThenEnd, kProgressThenThrow, kProgressThenStopOnEsc}) {
        SCOPED_TRACE(int(mode));
        WorkerHost host;
        gStarted = 0;
        gMode = mode;
        ProcessEffect(304, 1, 0, 0, 0, 0, false);
        if (mode != kPaint) {
            WaitForStart(101);
            while (std::find(host.progress.begin(), host.progress.end(), 53) == host.progress.end())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        host.Cancel = mode == kProgressThenStopOnEsc; // Esc
        WaitForWorkers();
        ASSERT_FALSE(host.progress.empty());
        EXPECT_EQ(host.progress.back(), 101);
        EXPECT_EQ(host.FCurrentEffectNumber, -1);
    }
}

TEST_F(EffectWorkerTest, TheEndOfAnOlderRunLeavesANewerRunsBar)
{
    WorkerHost host;
    gMode = kWaitForRelease;
    ProcessEffect(304, 1, 0, 0, 0, 0, false);
    WaitForStart(1);
    // The run is told to stop, and its end reaches the window after the
    // window already started another run (as a brush-stroke frame does).
    host.MarkEngineIdle();
    host.FCurrentRunId = NewRunId();
    host.FCurrentEffectNumber = 900;
    gRelease = true;
    WaitForWorkers();
    EXPECT_TRUE(std::find(host.progress.begin(), host.progress.end(), 101) == host.progress.end());
    EXPECT_EQ(host.FCurrentEffectNumber, 900);
    host.MarkEngineIdle();
}

TEST_F(EffectWorkerTest, DeferredCloseHappensWhenTheRunEnds)
{
    WorkerHost host;
    gMode = kWaitForRelease;
    ProcessEffect(304, 1, 0, 0, 0, 0, false);
    WaitForStart(1);
    host.FCloseRequested = true; // the close handler refused a close
    QCoreApplication::processEvents();
    EXPECT_EQ(host.closes, 0);
    gRelease = true;
    WaitForWorkers();
    EXPECT_EQ(host.closes, 1);
    EXPECT_FALSE(host.FCloseRequested);
}

TEST_F(EffectWorkerTest, StoppedEngineSkipsTheEffectAndRecordsTheResult)
{
    WorkerHost host;
    // The window is destroyed while the worker prepares: the brush-sheet set-up
    // of 304 runs on the UI thread right before the worker's stop check.
    SetBrushSheetSetup([](int) { StopAllEffects(); });
    ProcessEffect(304, 1, 0, 0, 0, 0, false);
    WaitForWorkers();
    SetBrushSheetSetup(nullptr);
    EXPECT_EQ(gStarted, 0);
    EXPECT_EQ(host.FCurrentEffectNumber, -1);
    EXPECT_EQ(host.history.Count(), 1);
    EXPECT_TRUE(EffectsStopped.load());
    ProcessEffect(304, 1, 0, 0, 0, 0, true);
    EXPECT_FALSE(EffectsStopped.load()) << "every ProcessEffect clears the stop flag";
    WaitForWorkers();
}

TEST_F(EffectWorkerTest, LateFinishOfAnOlderRunLeavesANewerRunRunning)
{
    WorkerHost host;
    gMode = kWaitForRelease;
    ProcessEffect(304, 1, 0, 0, 0, 0, false);
    WaitForStart(1);
    const int currentRun = host.FCurrentRunId;
    {
        PreviewScope olderRun(false, 0, currentRun - 1);
        SafeUpdateProgress(101);
    }
    {
        PreviewScope stalePreview(true, host.FPreviewGeneration - 1, 0);
        EXPECT_THROW(CheckCancellation(), EAbort);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(host.FCurrentEffectNumber, 304);
    gRelease = true;
    WaitForWorkers();
    EXPECT_EQ(host.FCurrentEffectNumber, -1);
}

TEST(PreviewCrop, ClampsTheStartAndClipsTheRegion)
{
    struct Case {
        const char* name;
        PreviewCropInput in;
        int startX, startY;
        QRect region;
    };
    const Case cases[] = {
        {"start beyond a small source", {150, 100, 400, 300, 2.0f, 500, 0}, 0, 0, QRect(0, 0, 150, 100)},
        {"zoom 4 on a large source", {4000, 3000, 400, 300, 4.0f, 1000, 900}, 1000, 900, QRect(1000, 900, 100, 75)},
        {"start clamped to the far edge",
         {4000, 3000, 400, 300, 1.0f, 3900, 2900},
         3600,
         2700,
         QRect(3600, 2700, 400, 300)},
        {"negative start", {4000, 3000, 400, 300, 1.0f, -5, -7}, 0, 0, QRect(0, 0, 400, 300)},
        {"zoom 0 counts as 1", {4000, 3000, 400, 300, 0.0f, 0, 0}, 0, 0, QRect(0, 0, 400, 300)},
        {"no box", {4000, 3000, 0, 0, 1.0f, 0, 0}, 0, 0, QRect()},
    };
    for (const Case& c : cases) {
        const PreviewCrop crop = ComputePreviewCrop(c.in);
        EXPECT_EQ(crop.startX, c.startX) << c.name;
        EXPECT_EQ(crop.startY, c.startY) << c.name;
        EXPECT_EQ(crop.region, c.region) << c.name;
    }
}

TEST(PreviewCrop, RegionsLargerThanTheBoxArePaintedAtTheZoom)
{
    struct Case {
        const char* name;
        float zoom;
        int w, h;
        double scale;
        double minScale = 0;
    };
    const Case cases[] = {
        {"zoom 1 paints pixel for pixel", 1.0f, 225, 225, 1.0},
        {"zoom 4 paints pixel for pixel", 4.0f, 56, 56, 1.0},
        {"zoom 0 counts as 1", 0.0f, 900, 900, 1.0},
        {"25 % of a large picture", 0.25f, 900, 900, 0.25},
        {"50 % of a wide picture", 0.5f, 1200, 400, 0.5},
        {"the shorter side keeps its minimum", 0.5f, 640, 200, 0.5},
        {"a region too small for the minimum at the zoom is painted whole", 0.25f, 640, 200, 1.0},
        {"a region at the minimum stays whole", 0.25f, 640, 100, 1.0},
        {"an effect's own floor", 0.25f, 900, 900, 0.5, 0.5},
        {"a quarter floor at 12.5 %", 0.125f, 1800, 1800, 0.25, 0.25},
        {"a floor below the zoom changes nothing", 0.5f, 1200, 400, 0.5, 0.25},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PreviewPaintScale(c.zoom, c.w, c.h, c.minScale), c.scale) << c.name;

    const ISkImage region = SkImage::MakeFromQImage(QImage(640, 480, QImage::Format_ARGB32_Premultiplied));
    struct Floor {
        const char* name;
        int effect;
        double scale;
    };
    const Floor floors[] = {
        {"Oil pastel's marks and relief match the Apply's only at full size", 302, 1.0},
        {"Watercolor splashes follow the zoom", 303, 0.25},
        {"Impasto brushstrokes follow the zoom", 304, 0.25},
        {"Watercolor's washes match the Apply's only at full size", 300, 1.0},
        {"Brushstrokes 2 keeps the picture's detail only at full size", 305, 1.0},
        {"Smooth painting's marks match the Apply's only at full size", 306, 1.0},
        {"Stochastic painting keeps the picture's detail only at full size", 307, 1.0},
        {"Gouache's blobs keep the picture's small objects only at full size", 308, 1.0},
        {"Mosaic follows the zoom down to a quarter", 500, 0.25},
        {"Circles' small discs match the Apply's only at full size", 502, 1.0},
        {"Triangles follow the zoom down to a quarter", 503, 0.25},
        {"an effect whose sizes do not follow the scale", 401, 1.0},
    };
    for (const Floor& f : floors) {
        const PreviewPaint paint = PreparePreviewPaint(f.effect, region, 0.25f);
        EXPECT_DOUBLE_EQ(paint.scale, f.scale) << f.name;
        EXPECT_EQ(paint.source->width(), Round(640 * f.scale)) << f.name;
        EXPECT_EQ(paint.source->height(), Round(480 * f.scale)) << f.name;
        if (f.scale == 1.0) {
            EXPECT_EQ(paint.source, region) << f.name; // the region as it is
        }
    }

    EXPECT_EQ(PreviewScaledLength(283), 283);
    PreviewScaleScope quarter(0.25);
    EXPECT_EQ(PreviewScaledLength(283), 71);
    EXPECT_EQ(PreviewScaledLength(3, 2), 2);
}

} // namespace
} // namespace pv
