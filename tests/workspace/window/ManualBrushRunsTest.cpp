#include "AddressSpaceLimit.h"
#include "FormFixture.h"

#include "EffectSwap.h"
#include "engine/ImageHistory.h"
#include "engine/Workers.h"
#include "overlays/ManualBrush.h"
#include "overlays/OverlayHost.h"
#include "overlays/LUTSelector.h"
#include "workspace/canvas/CanvasView.h"

#include "platform/widgets/CaptionedSlider.h"
#include "platform/widgets/FloatingPanel.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/ProgressBar.h"
#include "platform/widgets/WidgetEvents.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace pv {
namespace {

using test::FlatPicture;
using test::RecordingForm;

uint32_t PixelAt(const ISkImage& image, int x, int y)
{
    SkPixmap pm;
    return image && image->peekPixels(pm) ? pm.at(x, y) : 0u;
}

struct BrushForm : ::testing::Test {
    RecordingForm form;
    void SetUp() override
    {
        form.resize(1200, 800);
        form.show();
        ASSERT_TRUE(test::OpenFlatPicture(form, 400, 300, 0xFF808080u));
        // A result that differs from the source everywhere.
        form.FSkImage = FlatPicture(400, 300, 0xFF0000FFu);
        form.History->Save(form.FSkImage, form.FSkSourceImage);
        // No effect the dispatcher knows: the source shows through the stroke.
        form.SelectedEffectNumber = 9999;
        form.ShowManualBrushFrame();
        ASSERT_TRUE(form.FManualBrushFrame);
    }
    // The panel point over a picture point.
    QPointF Over(QPointF picture)
    {
        const CanvasGeometry& g = form.SkPaintBox1->Geometry();
        const QPointF canvas = g.ImageOrigin() - g.Scroll + picture * g.FZoomFactor;
        return form.layOverlayContainer->mapFromGlobal(form.SkPaintBox1->mapToGlobal(canvas));
    }
    void Paint(QPointF picture)
    {
        TFrameManualBrush* panel = form.FManualBrushFrame;
        panel->BeginStroke(Over(picture));
        panel->EndStroke(Over(picture));
        // A stroke that fails closes the panel.
        test::WaitUntil([&] {
            return form.FBackgroundWorkers == 0 && (!form.FManualBrushFrame || !form.FManualBrushFrame->IsApplying());
        });
    }
};

TEST_F(BrushForm, EachStrokeIsOneStepThatUndoTakesBack)
{
    form.FManualBrushFrame->SetSliders(40, 0, 100);
    const int steps = form.History->Count();
    Paint({200, 150});
    EXPECT_EQ(form.History->Count(), steps + 1);
    EXPECT_EQ(PixelAt(form.FSkImage, 200, 150), 0xFF808080u); // the source through the stroke
    EXPECT_EQ(PixelAt(form.FSkImage, 20, 20), 0xFF0000FFu);   // the result elsewhere
    EXPECT_FALSE(form.FManualBrushFrame->IsApplying());
    EXPECT_TRUE(form.FManualBrushFrame->GetMaskBounds().isEmpty());

    // Undo and redo with the panel open (the history keeps JPEG: near colours).
    const auto blueish = [](uint32_t p) { return (p & 255) > 0xF0 && ((p >> 16) & 255) < 0x10; };
    form.SpeedButton5Click();
    ASSERT_TRUE(form.FManualBrushFrame);
    EXPECT_TRUE(blueish(PixelAt(form.FSkImage, 200, 150)));
    form.SpeedButton6Click();
    EXPECT_FALSE(blueish(PixelAt(form.FSkImage, 200, 150)));
}

// A turn with the panel open: the next stroke paints the turned picture
// where the pointer is, also below the old picture's bottom edge.
TEST_F(BrushForm, TheFirstStrokeAfterATurnPaintsTheTurnedPicture)
{
    form.FManualBrushFrame->SetSliders(40, 0, 100);
    for (const bool clockwise : {true, false}) {
        SCOPED_TRACE(clockwise ? "right" : "left");
        clockwise ? form.Label8Click() : form.Label7Click();
        ASSERT_EQ(form.FSkImage->height(), clockwise ? 400 : 300);
        ASSERT_TRUE(form.FManualBrushFrame);
        const int steps = form.History->Count();
        const QPoint at = clockwise ? QPoint(150, 350) : QPoint(350, 150);
        Paint(at);
        ASSERT_TRUE(form.FManualBrushFrame) << "the stroke missed the mask";
        EXPECT_EQ(form.History->Count(), steps + 1);
        EXPECT_EQ(PixelAt(form.FSkImage, at.x(), at.y()), 0xFF808080u); // the source through the stroke
        EXPECT_EQ(PixelAt(form.FSkImage, 5, 5), 0xFF0000FFu);
    }
}

TEST_F(BrushForm, AStrokeThatGetsNoThreadLeavesNothingRunningAndThePictureAsItWas)
{
    form.FManualBrushFrame->SetSliders(40, 0, 100);
    const int steps = form.History->Count();
    const ISkImage before = form.FSkImage;
    FailWorkerStartsForTests(true);
    TFrameManualBrush* panel = form.FManualBrushFrame;
    panel->BeginStroke(Over({200, 150}));
    panel->EndStroke(Over({200, 150}));
    FailWorkerStartsForTests(false);
    // Nothing is counted as running, so the window closes at once.
    EXPECT_EQ(form.FBackgroundWorkers, 0);
    EXPECT_EQ(form.FSkImage, before);
    EXPECT_EQ(form.History->Count(), steps);
    EXPECT_FALSE(form.FManualBrushFrame);
    EXPECT_EQ(form.messages, std::vector<QString>{QStringLiteral("Image too large for available memory: 400 x 300")});
    form.close();
    EXPECT_FALSE(form.isVisible());
}

std::atomic<bool> gOutOfMemory{false};
void FailingEffect(const ISkImage&, const ISkSurface&, int, int, int, int, int, bool)
{
    if (gOutOfMemory)
        throw std::bad_alloc();
    throw std::runtime_error("the effect broke");
}

// A stroke whose effect fails says why, as a failed Apply does; its panel
// closes and the picture and the history stay as they were.
TEST_F(BrushForm, AStrokeWhoseEffectFailsSaysWhy)
{
    const test::EffectSwap swap(300, &FailingEffect);
    form.SelectedEffectNumber = 300;
    for (const bool outOfMemory : {true, false}) {
        SCOPED_TRACE(outOfMemory ? "out of memory" : "error");
        gOutOfMemory = outOfMemory;
        if (!form.FManualBrushFrame)
            form.ShowManualBrushFrame();
        ASSERT_TRUE(form.FManualBrushFrame);
        form.FManualBrushFrame->SetSliders(40, 0, 100);
        form.messages.clear();
        const int steps = form.History->Count();
        const ISkImage before = form.FSkImage;
        Paint({200, 150});
        EXPECT_EQ(form.messages,
                  std::vector<QString>{outOfMemory
                                           ? QStringLiteral("Image too large for available memory: 400 x 300")
                                           : QStringLiteral("\"Watercolor\" could not be applied: the effect broke")});
        EXPECT_EQ(form.FSkImage, before);
        EXPECT_EQ(form.History->Count(), steps);
        EXPECT_FALSE(form.FManualBrushFrame);
        EXPECT_FALSE(form.ProgressBarRect->isBarShown());
    }
}

// Held to an address space with room for the open picture and its brush
// panel but not for the stroke's mask and run, a stroke says the picture is
// too large, closes its panel and changes nothing. In a child process, so
// that a crash there fails the test instead of ending the suite.
TEST_F(BrushForm, AStrokeThatCannotGetTheMemoryItNeedsSaysSo)
{
    if (!test::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the sanitizer's allocator cannot be held to an address space";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto stroke = [this] {
        form.CloseManualBrushFrame();
        if (!test::OpenFlatPicture(form, 4000, 3000))
            std::_Exit(3);
        form.SelectedEffectNumber = 300;
        form.ShowManualBrushFrame();
        if (!form.FManualBrushFrame)
            std::_Exit(4);
        form.FManualBrushFrame->SetSliders(40, 0, 100);
        form.messages.clear();
        const int steps = form.History->Count();
        const ISkImage before = form.FSkImage;
        TFrameManualBrush* panel = form.FManualBrushFrame;
        panel->BeginStroke(Over({2000, 1500}));
        {
            const test::TAddressSpaceLimit limit(4000 * 3000 / 2);
            if (!limit.Set())
                std::_Exit(2);
            panel->EndStroke(Over({2000, 1500}));
            test::WaitUntil([&] { return form.FBackgroundWorkers == 0; });
        }
        EXPECT_EQ(form.messages,
                  std::vector<QString>{QStringLiteral("Image too large for available memory: 4000 x 3000")});
        EXPECT_EQ(form.FSkImage, before);
        EXPECT_EQ(form.History->Count(), steps);
        EXPECT_FALSE(form.FManualBrushFrame);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    };
    EXPECT_EXIT(stroke(), ::testing::ExitedWithCode(0), "");
}

TEST_F(BrushForm, HalfOpacityMixesAndAStrokeBesideThePictureClosesThePanel)
{
    form.FManualBrushFrame->SetSliders(40, 0, 50);
    Paint({100, 100});
    const uint32_t p = PixelAt(form.FSkImage, 100, 100);
    EXPECT_NEAR(int((p >> 16) & 255), 0x40, 1); // half grey over blue
    EXPECT_NEAR(int(p & 255), 0x80 / 2 + 0xFF / 2, 1);
    // A stroke that lands outside the picture leaves an empty mask: nothing
    // recorded, the panel closes.
    const int steps = form.History->Count();
    TFrameManualBrush* panel = form.FManualBrushFrame;
    panel->BeginStroke(Over({-300, -300}));
    panel->EndStroke(Over({-300, -300}));
    EXPECT_EQ(form.History->Count(), steps);
    EXPECT_FALSE(form.FManualBrushFrame);
}

// A stroke taken out of the canvas before the button is released stays in
// the mask unapplied, also when released at once outside; the next stroke
// applies it with its own as one step.
TEST_F(BrushForm, AStrokeReleasedOutsideTheCanvasIsAppliedWithTheNextStroke)
{
    form.FManualBrushFrame->SetSliders(40, 0, 100);
    TFrameManualBrush* panel = form.FManualBrushFrame;
    const QRectF canvas = panel->PaintBoxRect();
    const QPointF outside(canvas.left() - 10, Over({100, 150}).y());
    ASSERT_TRUE(panel->rect().contains(outside.toPoint()));
    const auto mouse = [panel](QEvent::Type type, QPointF at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, panel->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(panel, &e);
    };
    const int steps = form.History->Count();
    for (const bool movedOut : {true, false}) {
        SCOPED_TRACE(movedOut ? "moved out, then released" : "released outside");
        const QPointF start = Over({movedOut ? 100.0 : 60.0, movedOut ? 150.0 : 60.0});
        mouse(QEvent::MouseButtonPress, start);
        mouse(QEvent::MouseMove, start + QPointF(-4, 0));
        if (movedOut)
            mouse(QEvent::MouseMove, outside);
        mouse(QEvent::MouseButtonRelease, outside);
        QCoreApplication::processEvents();
        EXPECT_FALSE(panel->IsApplying());
        EXPECT_EQ(form.FBackgroundWorkers, 0);
        EXPECT_EQ(form.History->Count(), steps) << "not applied on its own";
        EXPECT_FALSE(panel->GetMaskBounds().isEmpty()) << "it waits in the mask";
        EXPECT_EQ(PixelAt(form.FSkImage, 100, 150), 0xFF0000FFu);
    }
    Paint({300, 150});
    ASSERT_TRUE(form.FManualBrushFrame);
    EXPECT_EQ(form.History->Count(), steps + 1);
    for (const QPoint at : {QPoint(100, 150), QPoint(60, 60), QPoint(300, 150)})
        EXPECT_EQ(PixelAt(form.FSkImage, at.x(), at.y()), 0xFF808080u) << at.x() << "," << at.y();
}

// While an effect or a script holds the picture, a stroke is refused with
// the wait message and starts over; its end leaves the Esc meant for that
// run raised.
TEST_F(BrushForm, AStrokeWaitsForTheRunThatHoldsThePicture)
{
    for (const bool script : {false, true}) {
        SCOPED_TRACE(script ? "script" : "effect");
        if (script)
            form.FScriptRunning = true;
        else
            form.FCurrentEffectNumber = 300;
        form.Cancel = true; // Esc for that run
        form.messages.clear();
        const ISkImage result = form.FSkImage;
        const int steps = form.History->Count();
        TFrameManualBrush* panel = form.FManualBrushFrame;
        panel->BeginStroke(Over({200, 150}));
        panel->EndStroke(Over({200, 150}));
        EXPECT_EQ(form.FBackgroundWorkers, 0) << "no stroke is applied";
        EXPECT_FALSE(panel->IsApplying()) << "the panel starts over";
        EXPECT_TRUE(panel->GetMaskBounds().isEmpty());
        EXPECT_EQ(form.messages, std::vector<QString>{QStringLiteral("Please wait for the current effect to finish.")});
        EXPECT_TRUE(form.Cancel.load());
        EXPECT_EQ(form.FSkImage, result);
        EXPECT_EQ(form.History->Count(), steps);
        form.FScriptRunning = false;
        form.FCurrentEffectNumber = -1;
    }
    form.Cancel = false;
}

TEST_F(BrushForm, PictureCommandsWaitForTheStrokeAndTheCloseKeepsTheSliders)
{
    form.FManualBrushFrame->SetApplying(true);
    const ISkImage result = form.FSkImage;
    form.RunCommand(TForm1::TCommand::Undo);
    form.RunCommand(TForm1::TCommand::Paste);
    EXPECT_EQ(form.FSkImage, result);
    form.FManualBrushFrame->SetApplying(false);

    form.FManualBrushFrame->SetSliders(250, 20, 70);
    form.CloseManualBrushFrame();
    EXPECT_FALSE(form.FManualBrushFrame);
    EXPECT_FALSE(form.FManualBrushOpen);
    EXPECT_FLOAT_EQ(form.FManualBrushSize, 250);
    EXPECT_FLOAT_EQ(form.FManualBrushSoftness, 20);
    EXPECT_FLOAT_EQ(form.FManualBrushOpacity, 70);

    // The full reset closes an open panel.
    form.ShowManualBrushFrame();
    ASSERT_TRUE(form.FManualBrushFrame);
    form.FullReset();
    EXPECT_FALSE(form.FManualBrushFrame);
    EXPECT_FALSE(form.FManualBrushOpen);
}

// The number beside each slider is the brush's own value in every language,
// on opening and after the language changes while the panel is open.
TEST_F(BrushForm, TheSliderNumbersReadTheValuesInEveryLanguage)
{
    const auto numbers = [this] {
        QStringList shown;
        for (const char* name : {"TrackBarSize", "TrackBarSoftness", "TrackBarOpacity"}) {
            auto* row = form.FManualBrushFrame->findChild<TCaptionedSlider*>(QString::fromLatin1(name));
            shown << (row ? row->valueLabel()->text() : QString());
        }
        return shown;
    };
    const QStringList expected{QStringLiteral("250"), QStringLiteral("20"), QStringLiteral("70")};
    form.FManualBrushFrame->SetSliders(250, 20, 70);
    form.CloseManualBrushFrame();
    for (const char* code : {"ru", "ja", "nl", "en"}) {
        SCOPED_TRACE(code);
        form.SwitchLanguage(QString::fromLatin1(code));
        form.ShowManualBrushFrame();
        ASSERT_TRUE(form.FManualBrushFrame);
        EXPECT_EQ(numbers(), expected) << "on opening";
        form.SwitchLanguage(QStringLiteral("de"));
        EXPECT_EQ(numbers(), expected) << "after a switch";
        form.CloseManualBrushFrame();
    }
    form.SwitchLanguage(QStringLiteral("en"));
}

// The controls open by the canvas's bottom-left corner, clear of the effect
// lists left of it; once dragged they open again where they were left.
TEST_F(BrushForm, TheControlsOpenByTheCanvasCornerAndComeBackWhereTheyWereLeft)
{
    const QRectF canvas(form.layOverlayContainer->mapFromGlobal(form.SkPaintBox1->mapToGlobal(QPoint(0, 0))),
                        QSizeF(form.SkPaintBox1->size()));
    ASSERT_GT(canvas.left(), 0);
    const auto controlsAt = [&] {
        QWidget* controls = form.FManualBrushFrame->Controls();
        return form.layOverlayContainer->mapFromGlobal(controls->mapToGlobal(QPoint(0, 0)));
    };
    EXPECT_EQ(controlsAt(), QPoint(int(canvas.left()) + DpI(20), int(canvas.bottom()) - DpI(220)));

    QWidget* controls = form.FManualBrushFrame->Controls();
    test::Press(controls, {10, 10});
    test::Move(controls, {60, -40}, Qt::LeftButton);
    test::Release(controls, {60, -40});
    const QPoint left = controlsAt();
    EXPECT_EQ(left, QPoint(int(canvas.left()) + DpI(20) + 50, int(canvas.bottom()) - DpI(220) - 50));
    form.CloseManualBrushFrame();
    form.ShowManualBrushFrame();
    ASSERT_TRUE(form.FManualBrushFrame);
    EXPECT_EQ(controlsAt(), left);
}

TEST_F(BrushForm, NoPreviewStartsWhileAStrokeIsApplied)
{
    form.FManualBrushFrame->SetApplying(true);
    const int generation = form.FPreviewGeneration;
    form.UpdatePreviewTimer.start();
    form.UpdatePreviewTimerTimer();
    EXPECT_FALSE(form.UpdatePreviewTimer.isActive());
    form.PreviewDebounceTimer.start();
    form.PreviewDebounceTimerTimer();
    EXPECT_FALSE(form.PreviewDebounceTimer.isActive());
    EXPECT_FALSE(form.UpdatePreviewTimer.isActive()) << "the debounce asks for no preview either";
    EXPECT_EQ(form.FPreviewGeneration, generation) << "no preview started";

    // Once the stroke is in, the debounce asks again.
    form.FManualBrushFrame->SetApplying(false);
    form.PreviewDebounceTimer.start();
    form.PreviewDebounceTimerTimer();
    EXPECT_TRUE(form.UpdatePreviewTimer.isActive());
    form.UpdatePreviewTimer.stop();
}

TEST_F(BrushForm, TheTablePanelOpenedOverTheBrushBringsItBackWhenItCloses)
{
    form.FManualBrushFrame->SetSliders(60, 10, 80);
    form.SelectLUTButtonClick();
    EXPECT_FALSE(form.FManualBrushFrame);
    auto* panel = qobject_cast<TFrameLUTSelector*>(form.ActiveOverlayFrame());
    ASSERT_TRUE(panel);
    panel->BtnCancelClick();
    test::WaitUntil([&] { return form.FManualBrushFrame != nullptr; });
    ASSERT_TRUE(form.FManualBrushFrame);
    EXPECT_TRUE(form.FManualBrushOpen);
    EXPECT_TRUE(form.layOverlayContainer->isVisible());
    EXPECT_FALSE(form.ActiveOverlayFrame());
    EXPECT_FLOAT_EQ(form.FManualBrushFrame->SizeValue(), 60);

    // Opened without the brush, its close brings nothing back.
    form.CloseManualBrushFrame();
    form.SelectLUTButtonClick();
    panel = qobject_cast<TFrameLUTSelector*>(form.ActiveOverlayFrame());
    ASSERT_TRUE(panel);
    panel->BtnCancelClick();
    test::WaitUntil([&] { return !form.layOverlayContainer->isVisible(); });
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(form.FManualBrushFrame);
    EXPECT_FALSE(form.layOverlayContainer->isVisible());
}

} // namespace
} // namespace pv
