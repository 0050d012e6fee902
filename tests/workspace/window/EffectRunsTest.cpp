/*
 * Tests how effects run from the window: previews from the timer and button, Apply through
 * Button1Click, the progress bar, cancelling with Escape, and failures. EffectSwap puts a test
 * function in place of an effect number's function for its scope, and the test functions signal
 * the test thread through the atomics gRuns, gStarted, gRelease and gOutOfMemory. Each form is
 * destroyed inside an inner block while the swap still holds, and WaitForEffectWorkers ends each
 * run before its result is checked. The globals outlive single tests, so each test sets the ones
 * it uses first.
 */
#include "AddressSpaceLimit.h"
#include "FormFixture.h"

#include "EffectSwap.h"
#include "engine/Effect.h"
#include "engine/ImageHistory.h"
#include "engine/Workers.h"
#include "platform/widgets/CaptionedSlider.h"
#include "platform/widgets/ProgressBar.h"
#include "workspace/preview/PreviewImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <thread>

namespace pv {
namespace {

using test::RecordingForm;
using test::SendMouse;
using test::WaitForEffectWorkers;
using test::WaitUntil;

// The effects run on worker threads while the test thread reads these flags, so they are atomic.
std::atomic<int> gRuns{0};
std::atomic<bool> gRelease{false};
std::atomic<bool> gStarted{false};

// The parameters are the source picture, the destination surface, five parameter values and a
// flag, the same shape ProcessEffect is called with.
void CountingEffect(const ISkImage&, const ISkSurface& Dest, int, int, int, int, int, bool)
{
    ++gRuns;
    Dest->getCanvas()->clear(kColorWhite);
}

void WaitingEffect(const ISkImage&, const ISkSurface& Dest, int, int, int, int, int, bool)
{
    gStarted = true;
    // The effect waits until released or cancelled; CheckCancellation afterwards lets a cancelled
    // run end there instead of drawing.
    while (!gRelease && !IsEffectCancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CheckCancellation();
    Dest->getCanvas()->clear(kColorWhite);
}

// Shows progress, then stops its own loop when the user cancels and ends
// without a final value (as the template-matching painting does).
void ProgressUntilEscEffect(const ISkImage&, const ISkSurface&, int, int, int, int, int, bool)
{
    // LastProgressTick is cleared so that the 53 is reported at once, which the cancel test waits
    // for.
    LastProgressTick = 0;
    SafeUpdateProgress(53);
    gStarted = true;
    while (!UserCancelRequested())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Reports its finished value, then returns only once released.
void FinishedThenWaitingEffect(const ISkImage&, const ISkSurface& Dest, int, int, int, int, int, bool)
{
    // A value of 101 is the finished value, which hides the bar while this effect has not yet
    // returned.
    SafeUpdateProgress(101);
    gStarted = true;
    while (!gRelease)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Dest->getCanvas()->clear(kColorWhite);
}

void RedEffect(const ISkImage&, const ISkSurface& Dest, int, int, int, int, int, bool)
{
    // The solid red result lets the Escape test tell this run's output from an empty bitmap.
    Dest->getCanvas()->clear(0xFFFF0000u);
}

// Shows progress, then runs out of memory or fails with an error of its own.
std::atomic<bool> gOutOfMemory{false};
void FailingEffect(const ISkImage&, const ISkSurface&, int, int, int, int, int, bool)
{
    // Progress is reported before the throw, so the failure must also hide a bar that was already
    // showing.
    LastProgressTick = 0;
    SafeUpdateProgress(53);
    if (gOutOfMemory)
        throw std::bad_alloc();
    throw std::runtime_error("the effect broke");
}

// This form has a started panel and a 64 x 48 flat picture, and effect 300 selected.
struct OpenedForm : RecordingForm {
    OpenedForm()
    {
        InitializeParameters();
        UpdateListboxes(ListBoxes[2], 0);
        EXPECT_TRUE(test::OpenFlatPicture(*this, 64, 48));
    }
};

TEST(EffectRuns, DraggingHoldsThePreviewAndReleaseStartsOne)
{
    // The swap is made outside the block, so the form and its runs end before effect 300 gets its
    // own function back.
    const test::EffectSwap swap(300, &CountingEffect);
    {
        OpenedForm form;
        TSlider* slider = form.TrackBar(1);
        // FPreviewGeneration counts the previews started, so an unchanged value proves no preview
        // began.
        const int generation = form.FPreviewGeneration;
        SendMouse(slider, QEvent::MouseButtonPress, {slider->width() * 0.5, 10}, Qt::LeftButton, Qt::LeftButton);
        SendMouse(slider, QEvent::MouseMove, {slider->width() * 0.8, 10}, Qt::NoButton, Qt::LeftButton);
        ASSERT_TRUE(slider->isDragging());
        // Five timer ticks during the drag each give up and keep the timer running for a later
        // try.
        for (int tick = 0; tick < 5; ++tick)
            form.UpdatePreviewTimerTimer();
        EXPECT_TRUE(form.UpdatePreviewTimer.isActive()) << "tries again while the slider is held";
        EXPECT_EQ(form.FPreviewGeneration, generation) << "no preview during the drag";
        // The table keeps effect 300's default of 30 while the slider is held.
        EXPECT_EQ(ParamsSlot(form.Params, 300)->Value1, 30);

        SendMouse(slider, QEvent::MouseButtonRelease, {slider->width() * 0.8, 10}, Qt::LeftButton, Qt::NoButton);
        EXPECT_FALSE(slider->isDragging());
        EXPECT_TRUE(form.UpdatePreviewTimer.isActive());
        // The stored value is the released slider value rounded to a whole number.
        const int released = int(std::lround(slider->value()));
        form.UpdatePreviewTimerTimer();
        EXPECT_FALSE(form.UpdatePreviewTimer.isActive());
        EXPECT_EQ(form.FPreviewGeneration, generation + 1) << "one preview started";
        // The stored value equals that rounded number, so the tick that starts a preview first
        // writes the sliders into slot 300.
        EXPECT_EQ(ParamsSlot(form.Params, 300)->Value1, released) << "the slider values were stored";
        WaitForEffectWorkers();
    }
}

TEST(EffectRuns, PreviewRuleStopsWithoutASourcePicture)
{
    RecordingForm form;
    // With no picture open the tick stops the timer for good, starts nothing and says nothing.
    form.UpdatePreviewTimer.start();
    const int generation = form.FPreviewGeneration;
    form.UpdatePreviewTimerTimer();
    EXPECT_FALSE(form.UpdatePreviewTimer.isActive());
    EXPECT_EQ(form.FPreviewGeneration, generation);
    EXPECT_TRUE(form.messages.empty());
}

TEST(EffectRuns, ApplyDuringARunShowsTheWaitMessageWithTheNameInTheLanguage)
{
    struct Case {
        const char* language;
        int effect;
        const char* message;
    };
    const Case cases[] = {
        {"en", 302, "Please wait for \"Oil Pastel\" to finish processing."}, // listed as "Oil pastel"
        {"de", 302, "Bitte warten Sie, bis „Ölpastell“ fertig ist."},
        {"de", 501, "Bitte warten Sie, bis „Cartoon“ fertig ist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const test::EffectSwap swap(c.effect, &WaitingEffect);
        gRelease = false;
        gStarted = false;
        {
            OpenedForm form;
            form.SwitchLanguage(QString::fromLatin1(c.language));
            form.ListBoxItemClick(c.effect / 100, c.effect % 100);
            // The first click starts the run, the second one falls during it and must produce the
            // wait message.
            form.Button1Click();
            WaitUntil([] { return gStarted.load(); });
            form.Button1Click();
            // The release comes only after the second click, so the run is certainly still going
            // when the message is made.
            gRelease = true;
            WaitForEffectWorkers();
            EXPECT_FALSE(form.IsEffectRunning());
            // English is restored before the next case; the message was recorded in the case's
            // language.
            form.SwitchLanguage(QStringLiteral("en"));
            ASSERT_EQ(form.messages.size(), 1u);
            EXPECT_EQ(form.messages[0], QString::fromUtf8(c.message));
        }
    }
}

TEST(EffectRuns, ApplyUsesTheSlidersButLeavesTheTable)
{
    const test::EffectSwap swap(300, &CountingEffect);
    {
        OpenedForm form;
        // The slider moves to 90, yet the table keeps 40 after Apply, so Apply runs with slider
        // values without storing them.
        form.TrackBar(3)->setValue(90);
        gRuns = 0;
        form.Button1Click();
        WaitForEffectWorkers();
        EXPECT_EQ(gRuns, 1);
        EXPECT_FALSE(form.UpdatePreviewTimer.isActive()) << "the pending preview was dropped";
        EXPECT_EQ(ParamsSlot(form.Params, 300)->Value3, 40);
        // The count of 2 is the opened picture plus Apply's result.
        EXPECT_EQ(form.FHistory->Count(), 2);
    }
}

TEST(EffectRuns, ProgressBarShowsWidthAndLabel)
{
    RecordingForm form;
    TProgressBar* bar = form.ProgressBarRect;
    // At this size the bar is 10 pixels per percent: 4 gives 40 and 60 gives 600; the label
    // appears at 60 but not at 4.
    bar->resize(1170, 18);
    form.UpdateProgressBar(0);
    EXPECT_TRUE(bar->isBarShown());
    EXPECT_EQ(bar->targetBarWidth(), 0);
    EXPECT_EQ(bar->barWidth(), 0);
    EXPECT_FALSE(bar->isLabelShown());
    EXPECT_EQ(form.ProgressBarTag, 0);

    form.UpdateProgressBar(4); // 40 wide: still no label
    EXPECT_EQ(bar->targetBarWidth(), 40);
    EXPECT_FALSE(bar->isLabelShown());
    form.UpdateProgressBar(60);
    EXPECT_EQ(bar->targetBarWidth(), 600);
    EXPECT_TRUE(bar->isLabelShown());
    EXPECT_EQ(bar->labelText(), QStringLiteral("60%"));

    // During a script run the finished value 101 is ignored: the bar, the tag of 60 and the effect
    // number stay.
    form.FCurrentEffectNumber = 300;
    form.FScriptRunning = true;
    form.UpdateProgressBar(101);
    EXPECT_TRUE(bar->isBarShown()) << "a script run leaves the bar alone";
    EXPECT_EQ(form.ProgressBarTag, 60);
    EXPECT_EQ(form.FCurrentEffectNumber, 300);

    form.FScriptRunning = false;
    // Outside a script, 101 hides the bar and label, empties the text and resets
    // FCurrentEffectNumber to -1.
    form.UpdateProgressBar(101);
    EXPECT_FALSE(bar->isBarShown());
    EXPECT_FALSE(bar->isLabelShown());
    EXPECT_TRUE(bar->labelText().isEmpty());
    EXPECT_EQ(form.FCurrentEffectNumber, -1);
}

TEST(EffectRuns, ProgressFromAWorkerArrivesQueued)
{
    RecordingForm form;
    // A call from another thread changes nothing at once; the tag stays -1 until the event loop
    // delivers the queued update.
    std::thread([&] { form.UpdateProgressBar(30); }).join();
    EXPECT_EQ(form.ProgressBarTag, -1);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.ProgressBarTag, 30);
}

TEST(EffectRuns, EveryEffectEndsWithTheProgressBarHidden)
{
    OpenedForm form;
    for (const EffectInfo& effect : EffectCatalogue()) {
        const TParameters& p = *ParamsSlot(form.Params, effect.number);
        // Each effect runs with its own stored parameter values, and the bar must be hidden after
        // every one.
        ProcessEffect(effect.number, p.Value1, p.Value2, p.Value3, p.Value4, p.Value5, false);
        WaitForEffectWorkers();
        EXPECT_FALSE(form.ProgressBarRect->isBarShown()) << effect.number;
        EXPECT_EQ(form.ProgressBarTag, -1) << effect.number;
        EXPECT_EQ(form.FCurrentEffectNumber, -1) << effect.number;
    }
}

// The effect's finished value hides the bar, but the run holds the pictures
// until its ending has stored and recorded its result: a rotate meanwhile is
// refused instead of being replaced by the result a moment later.
TEST(EffectRuns, TheRunHoldsThePicturesUntilItsResultHasLanded)
{
    const test::EffectSwap swap(300, &FinishedThenWaitingEffect);
    {
        OpenedForm form;
        gStarted = false;
        gRelease = false;
        // The image handle is kept so it can be compared after the refused rotate.
        const ISkImage before = form.FSkImage;
        const int steps = form.FHistory->Count();
        ProcessEffect(300, 30, 0, 0, 0, 0, false);
        WaitUntil([] { return gStarted.load(); });
        // The events are processed to deliver the 101, so the bar is hidden although the run still
        // holds the pictures.
        QCoreApplication::processEvents();
        EXPECT_FALSE(form.ProgressBarRect->isBarShown());
        form.RunCommand(TForm1::TCommand::RotateRight);
        EXPECT_EQ(form.messages, std::vector<QString>{QStringLiteral("Please wait for the current effect to finish.")});
        EXPECT_EQ(form.FSkImage, before);
        gRelease = true;
        WaitForEffectWorkers();
        EXPECT_FALSE(form.IsEffectRunning());
        EXPECT_EQ(form.FHistory->Count(), steps + 1);
        // Rotating the 64 x 48 picture would make it 48 wide, so an equal width shows the result
        // came from the unrotated one.
        EXPECT_EQ(form.FSkImage->width(), before->width()) << "the result of the unrotated picture";
        EXPECT_FALSE(form.ProgressBarRect->isBarShown());
    }
    gRelease = false;
}

TEST(EffectRuns, CancelledRunEndsWithTheProgressBarHidden)
{
    const test::EffectSwap swap(306, &ProgressUntilEscEffect);
    {
        OpenedForm form;
        gStarted = false;
        ProcessEffect(306, 35, 0, 0, 0, 0, false);
        // The wait also needs the 53 delivered, so the bar is known to be shown before Escape.
        WaitUntil([&] { return gStarted && form.ProgressBarTag == 53; });
        EXPECT_TRUE(form.ProgressBarRect->isBarShown());
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape requests cancellation; ProgressUntilEscEffect then returns without a finished
        // value, and the run's end must still hide the bar.
        QCoreApplication::sendEvent(&form, &esc);
        WaitForEffectWorkers();
        EXPECT_FALSE(form.ProgressBarRect->isBarShown());
        EXPECT_EQ(form.ProgressBarTag, -1);
        EXPECT_EQ(form.FCurrentEffectNumber, -1);
    }
}

TEST(EffectRuns, EscapeWhileNothingRunsDoesNotHoldBackLaterPreviews)
{
    const test::EffectSwap swap(300, &RedEffect);
    {
        OpenedForm form;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&form, &esc); // closes a panel, say
        ASSERT_TRUE(form.Cancel);
        for (const bool byButton : {false, true}) {
            // The preview bitmap is cleared so anything shown afterwards must come from this run.
            form.Image1->setBitmap(QImage());
            // Cancel is set again before each path, so both the timer and the button must start a
            // run despite a stale Cancel.
            form.Cancel = true;
            if (byButton)
                form.UpdatePreviewButtonClick();
            else
                form.UpdatePreviewTimerTimer();
            WaitForEffectWorkers();
            QCoreApplication::processEvents();
            const QImage shown = form.Image1->bitmap();
            ASSERT_FALSE(shown.isNull()) << byButton;
            // Point (8, 8) lies inside the 64 x 48 picture, which RedEffect fills.
            EXPECT_EQ(shown.pixel(8, 8), 0xFFFF0000u) << byButton; // the 64 x 48 picture's corner
        }
    }
}

// An Apply that fails says why in the window's language, and leaves the
// picture, the history and the bar as they were; a preview that fails says
// nothing (the next change brings the next one).
TEST(EffectRuns, AFailedApplySaysWhyAndChangesNothing)
{
    const test::EffectSwap swap(300, &FailingEffect);
    struct Case {
        const char* language;
        bool outOfMemory;
        const char* message;
    };
    const Case cases[] = {
        {"en", true, "Image too large for available memory: 64 x 48"},
        {"de", true, "Bild zu groß für den verfügbaren Speicher: 64 x 48"},
        {"en", false, "\"Watercolor\" could not be applied: the effect broke"},
        {"de", false, "„Aquarell“ konnte nicht angewendet werden: the effect broke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.outOfMemory ? " out of memory" : " error"));
        // FailingEffect reads this flag on the worker, so it must be set before the run starts.
        gOutOfMemory = c.outOfMemory;
        OpenedForm form;
        form.SwitchLanguage(QString::fromLatin1(c.language));
        // Selecting effect 300 may start a preview; it is awaited and its messages cleared before
        // Apply.
        form.ListBoxItemClick(3, 0);
        WaitForEffectWorkers();
        form.messages.clear();
        const ISkImage before = form.FSkImage;
        const int steps = form.FHistory->Count();
        form.Button1Click();
        WaitForEffectWorkers();
        form.SwitchLanguage(QStringLiteral("en"));
        EXPECT_EQ(form.messages, std::vector<QString>{QString::fromUtf8(c.message)});
        EXPECT_EQ(form.FSkImage, before);
        EXPECT_EQ(form.FHistory->Count(), steps);
        EXPECT_FALSE(form.ProgressBarRect->isBarShown());
        EXPECT_FALSE(form.IsEffectRunning());

        form.messages.clear();
        // The same failing effect run as a preview must add no message.
        form.UpdatePreviewButtonClick();
        WaitForEffectWorkers();
        EXPECT_TRUE(form.messages.empty());
    }
}

// An Apply that finds no thread left for its run is told so, as one that ran
// out of memory, and leaves the window idle with the picture it had; a
// preview then waits quietly for the next change.
TEST(EffectRuns, AnApplyThatGetsNoThreadSaysSoAndChangesNothing)
{
    OpenedForm form;
    form.ListBoxItemClick(3, 0);
    WaitForEffectWorkers();
    form.messages.clear();
    const ISkImage before = form.FSkImage;
    const int steps = form.FHistory->Count();
    // Worker starts fail while the flag is set; both Apply and the preview are made then, and the
    // flag is cleared before waiting so later runs are not affected.
    FailWorkerStartsForTests(true);
    form.Button1Click();
    form.UpdatePreviewButtonClick();
    FailWorkerStartsForTests(false);
    WaitForEffectWorkers();
    // Only Apply speaks; the preview that got no thread is silent.
    EXPECT_EQ(form.messages, std::vector<QString>{QStringLiteral("Image too large for available memory: 64 x 48")});
    EXPECT_EQ(form.FSkImage, before);
    EXPECT_EQ(form.FHistory->Count(), steps);
    EXPECT_FALSE(form.IsEffectRunning());
}

// Held to an address space that has room for the open picture and a little
// more, but not for what Watercolor works with, Apply says the picture is
// too large for the memory, and the picture and the history stay as they
// were. The run is made in a child process, so that a crash there fails the
// test instead of ending the suite.
TEST(EffectRuns, AnApplyThatCannotGetTheMemoryItNeedsSaysSo)
{
    if (!test::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the sanitizer's allocator cannot be held to an address space";
    // The threadsafe style runs the death test in a freshly started copy of the test binary, so
    // the child starts without the parent's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kWidth = 2000, kHeight = 1500;
    const auto apply = [] {
        OpenedForm form;
        form.ListBoxItemClick(3, 0);
        // A first Apply on the small picture starts the threads and loads
        // what every run of the effect loads, so the limit falls on the run's
        // pictures.
        form.Button1Click();
        WaitForEffectWorkers();
        // Exit codes 2 and 3 mark set-up failures in the child, apart from a test failure's 1.
        if (!test::OpenFlatPicture(form, kWidth, kHeight))
            std::_Exit(3);
        WaitForEffectWorkers();
        form.messages.clear();
        const ISkImage before = form.FSkImage;
        const int steps = form.FHistory->Count();
        {
            // The limit is 2000 * 1500 * 4 * 2 = 24,000,000 bytes, two pictures' worth at four
            // bytes a pixel.
            const test::TAddressSpaceLimit limit(int64_t(kWidth) * kHeight * 4 * 2);
            if (!limit.Set())
                std::_Exit(2);
            form.Button1Click();
            WaitForEffectWorkers();
        }
        EXPECT_EQ(form.messages,
                  std::vector<QString>{
                      QStringLiteral("Image too large for available memory: %1 x %2").arg(kWidth).arg(kHeight)});
        EXPECT_EQ(form.FSkImage, before);
        EXPECT_EQ(form.FHistory->Count(), steps);
        EXPECT_FALSE(form.IsEffectRunning());
        // _Exit ends the child without running destructors, and turns any failed expectation into
        // exit code 1 for EXPECT_EXIT.
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    };
    EXPECT_EXIT(apply(), ::testing::ExitedWithCode(0), "");
}

TEST(EffectRuns, EscapeSetsCancel)
{
    RecordingForm form;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape sets Cancel even when no effect is running.
    QCoreApplication::sendEvent(&form, &esc);
    EXPECT_TRUE(form.Cancel);
}

} // namespace
} // namespace pv
