// The walk's cases: each at 100 % and after a live change to 150 %.

#include "WindowWalk.h"

#include "EffectSwap.h"
#include "engine/EffectCatalogue.h"
#include "engine/ImageHistory.h"
#include "engine/Progress.h"
#include "platform/graphics/Codecs.h"
#include "platform/graphics/SkCanvas.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/NumberBox.h"
#include "overlays/CombineImages.h"
#include "overlays/TextureSelector.h"
#include "platform/widgets/RoundedPanel.h"
#include "workspace/canvas/CropTool.h"
#include "workspace/scripting/ScriptEditor.h"
#include "workspace/text-and-print/PrintWindow.h"
#include "workspace/window/BatchProcessing.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace pv::test {
namespace {

QSize SizeOf(const ISkImage& image) { return {image->width(), image->height()}; }

// Effect 402 runs until cancelled while the guard lives.
struct HeldEffect {
    HeldEffect() { HeldEffectStarted() = false; }
    EffectSwap swap{402, &EffectUntilCancelled};
};

// A picture with some detail, so an effect has something to change.
QString WriteSmallPhoto(const QTemporaryDir& dir, const QString& name, int seed)
{
    QImage img(40, 28, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb((x * 6 + seed * 40) & 255, (y * 9 + seed * 20) & 255, ((x + y) * 4) & 255));
    const QString path = dir.filePath(name);
    EXPECT_TRUE(img.save(path));
    return path;
}

// The crop keeps what was selected through a change of size and a minimise
// and restore, each of which lays the picture out anew.
TEST_P(WindowWalk, TheCropKeepsItsSelectionThroughAChangeOfSizeAndARestore)
{
    form->Label5Click();
    ASSERT_TRUE(form->IsCropActive());
    const SkIRect expected = SelectionToPicture(form->FCropTool->PictureSelection());
    ExpectOnWorkArea(form->FCropTool->Toolbar(), "the crop's toolbar");
    SetInterfaceSize(GetParam() == 100 ? 125 : 100);
    MinimiseAndRestore();
    ASSERT_TRUE(form->IsCropActive());
    ExpectOnWorkArea(form->FCropTool->Toolbar(), "the crop's toolbar");
    Press(Qt::Key_Return);
    EXPECT_EQ(SizeOf(form->FSkImage), QSize(expected.width(), expected.height()));
    EXPECT_GE(expected.width(), 449) << "the selection covered the picture";
}

// Enter right after the slider moved blends with the amount the slider shows;
// the panel and its preview follow a change of size.
TEST_P(WindowWalk, CombineAppliesTheSliderAndItsPreviewFollowsTheSize)
{
    form->FSkImage = FlatPicture(451, 300, 0xFF0000FFu);
    Press(Qt::Key_F11);
    auto* panel = qobject_cast<TFrame4*>(form->ActiveOverlayFrame());
    ASSERT_TRUE(panel);
    ExpectOnWorkArea(panel, "the combine panel");
    SetInterfaceSize(GetParam() == 100 ? 150 : 100);
    ASSERT_EQ(form->ActiveOverlayFrame(), panel);
    ExpectOnWorkArea(panel->Button1, "Apply");
    const TPreviewView v = panel->View();
    const QPointF middle = v.pan + QPointF(451 * v.zoom, 300 * v.zoom) / 2;
    EXPECT_NEAR(middle.x(), panel->SkPaintBox1->width() / 2.0, 2) << "the preview stays centred";
    EXPECT_NEAR(middle.y(), panel->SkPaintBox1->height() / 2.0, 2);
    panel->TrackBar1->setFocus();
    panel->TrackBar1->setValue(100);
    Press(Qt::Key_Return);
    Settle();
    EXPECT_EQ(form->FSkImage->qimage().pixel(10, 10), 0xFF808080u) << "the source over the result, whole";
}

// The print window parked at the window's far corner stays on the work area
// through a change of size, a minimise and restore, and a reopening, its
// buttons in reach.
TEST_P(WindowWalk, ThePrintWindowStaysOnTheWorkArea)
{
    Press(Qt::Key_P, Qt::ControlModifier);
    TPrintWindow* print = form->PrintWindow;
    ASSERT_TRUE(print->isVisible());
    print->move(form->width() - print->width(), form->height() - print->height());
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ExpectOnWorkArea(print, "the print window");
        ExpectOnWorkArea(print->bnPrint, "Print");
        ExpectOnWorkArea(print->bnCancel, "Cancel");
        ExpectOnWorkArea(print->closeBox(), "its close box");
    };
    SetInterfaceSize(GetParam() == 100 ? 150 : 100);
    check("after a change of size");
    MinimiseAndRestore();
    check("after a restore");
    Press(Qt::Key_P, Qt::ControlModifier);
    ASSERT_FALSE(print->isVisible());
    Press(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(print->isVisible());
    check("reopened");
    print->bnCancelClick();
}

// The windows the main window opens come in front of the script editor,
// which steps aside and comes back, on the work area, once they close.
TEST_P(WindowWalk, WindowsOfTheMainWindowOpenInFrontOfTheScriptEditor)
{
    form->ShowScriptEditor();
    TFormScriptEditor* editor = form->FormScriptEditor;
    ASSERT_TRUE(editor);
    // Opened, the editor has the keyboard until the user clicks the main window.
    WaitFor([&] { return QApplication::activeWindow() == editor; });
    const struct {
        const char* what;
        std::function<void()> open, close;
        std::function<bool()> isOpen;
    } windows[] = {
        {"main menu", [&] { form->bnMainMenuClick(); }, [&] { form->CloseMainMenu(); },
         [&] { return form->MenuContainer->isVisible(); }},
        {"language list", [&] { form->OpenLanguageSubmenu(); }, [&] { form->CloseMainMenu(); },
         [&] { return form->FLanguagePopup && form->FLanguagePopup->isVisible(); }},
        {"coffee", [&] { form->CoffeeMIClick(); }, [&] { form->CancelCoffeeButtonClick(); },
         [&] { return form->IsCoffeeOpen(); }},
        {"print", [&] { form->PrintMIClick(); }, [&] { form->PrintMIClick(); },
         [&] { return form->PrintWindow->isVisible(); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.what);
        // The user clicks the main window and opens one of its windows.
        ActivateMain();
        w.open();
        ASSERT_TRUE(w.isOpen());
        WaitFor([&] { return !editor->isVisible(); });
        EXPECT_FALSE(editor->isVisible()) << "the editor stepped aside";
        w.close();
        ASSERT_FALSE(w.isOpen());
        WaitFor([&] { return editor->isVisible(); });
        EXPECT_TRUE(editor->isVisible()) << "the editor came back";
        ExpectOnWorkArea(editor, "the script editor");
    }
    editor->hide();
}

// The editor comes back from a window opened from the main window without
// taking the keyboard: the next key is the main window's. Opened while the
// editor had the keyboard, a window gives it back.
TEST_P(WindowWalk, TheScriptEditorComesBackWithTheKeyboardOnlyWhenItHadIt)
{
    Press(Qt::Key_E, Qt::ControlModifier);
    TFormScriptEditor* editor = form->FormScriptEditor;
    ASSERT_TRUE(editor);
    WaitFor([&] { return QApplication::activeWindow() == editor; });
    ASSERT_EQ(QApplication::activeWindow(), editor) << "opened, the editor has the keyboard";
    const QString script = editor->MemoScript->toPlainText();
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    const struct {
        const char* what;
        int open;
        Qt::KeyboardModifiers openMods;
        int close;
        Qt::KeyboardModifiers closeMods;
        std::function<bool()> isOpen;
    } windows[] = {
        {"main menu", Qt::Key_F10, none, Qt::Key_Escape, none, [&] { return form->MenuContainer->isVisible(); }},
        {"language list", Qt::Key_L, ctrl, Qt::Key_L, ctrl,
         [&] { return form->FLanguagePopup && form->FLanguagePopup->isVisible(); }},
        {"coffee", Qt::Key_C, none, Qt::Key_Escape, none, [&] { return form->IsCoffeeOpen(); }},
        {"print", Qt::Key_P, ctrl, Qt::Key_P, ctrl, [&] { return form->PrintWindow->isVisible(); }},
        {"interface size", Qt::Key_Z, none, Qt::Key_Escape, none, [&] { return form->IsUIZoomWindowOpen(); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.what);
        ActivateMain();
        Press(w.open, w.openMods);
        ASSERT_TRUE(w.isOpen());
        WaitFor([&] { return !editor->isVisible(); });
        Press(w.close, w.closeMods);
        WaitFor([&] { return !w.isOpen(); });
        ASSERT_FALSE(w.isOpen());
        WaitFor([&] { return editor->isVisible(); });
        ASSERT_TRUE(editor->isVisible()) << "the editor came back";
        WaitFor([&] { return QApplication::activeWindow() == editor; }, 500);
        EXPECT_EQ(QApplication::activeWindow(), form.get()) << "the main window kept the keyboard";
    }
    // The user's next key: C opens the coffee prompt, the script is as it was.
    Press(Qt::Key_C);
    EXPECT_TRUE(form->IsCoffeeOpen());
    EXPECT_EQ(editor->MemoScript->toPlainText(), script);
    Press(Qt::Key_Escape);
    WaitFor([&] { return editor->isVisible(); });

    // The size window opened from the menu while the editor had the keyboard.
    Activate(editor);
    ASSERT_EQ(QApplication::activeWindow(), editor);
    form->UIZoomMIClick();
    ASSERT_TRUE(form->IsUIZoomWindowOpen());
    WaitFor([&] { return !editor->isVisible(); });
    // The window manager may leave the keyboard nowhere: the user clicks the
    // main window and closes the size window with Esc.
    ActivateMain();
    Press(Qt::Key_Escape);
    ASSERT_FALSE(form->IsUIZoomWindowOpen());
    WaitFor([&] { return editor->isVisible() && QApplication::activeWindow() == editor; });
    EXPECT_EQ(QApplication::activeWindow(), editor) << "the editor has the keyboard back";
    editor->hide();
}

// A size changed while a run shows the editor's small panel: the editor
// grows back at the new size when the run ends, as a new opening shows it.
TEST_P(WindowWalk, TheEditorGrowsBackAtASizeChangedDuringARun)
{
    HeldEffect held;
    Press(Qt::Key_E, Qt::ControlModifier);
    TFormScriptEditor* editor = form->FormScriptEditor;
    ASSERT_TRUE(editor);
    WaitFor([&] { return editor->isVisible(); });
    editor->MemoScript->setPlainText(QStringLiteral("RESIZE 40 30\nEFFECT 402 50 50 50 50 50\nRESIZE 30 20"));
    Activate(editor);
    Press(Qt::Key_F5);
    WaitFor([] { return HeldEffectStarted().load(); });
    ASSERT_TRUE(editor->FMiniMode);
    SetInterfaceSize(GetParam() == 100 ? 150 : 100);
    WaitFor([&] { return editor->isVisible(); });
    editor->btnCancelClick();
    WaitFor([&] { return !editor->FRunning; });
    ASSERT_FALSE(editor->FMiniMode);
    const QSize grown = editor->size();
    const double scale = editor->Scale();
    ExpectOnWorkArea(editor, "the script editor");
    editor->hide();
    form->ShowScriptEditor();
    WaitFor([&] { return editor->isVisible(); });
    EXPECT_DOUBLE_EQ(scale, editor->Scale());
    EXPECT_EQ(grown, editor->size());
    editor->hide();
}

// Ctrl+E while a batch runs leaves its progress panel and its Cancel in
// view: the editor comes once the batch is over.
TEST_P(WindowWalk, CtrlEDuringABatchWaitsForTheBatchToEnd)
{
    HeldEffect held;
    QTemporaryDir dir;
    form->SelectedEffectNumber = 402;
    TBatchMode& batch = form->Batch();
    batch.PrepareBatch({WriteSmallPhoto(dir, QStringLiteral("a.png"), 0)});
    batch.BatchStartClick();
    WaitFor([] { return HeldEffectStarted().load(); });
    ASSERT_TRUE(batch.FBatchRunning);
    ActivateMain();
    Press(Qt::Key_E, Qt::ControlModifier);
    Wait(100);
    TFormScriptEditor* editor = form->FormScriptEditor;
    EXPECT_FALSE(editor && editor->isVisible()) << "the batch's panel stays in view";
    ExpectOnWorkArea(batch.FBatchCancelBtn, "Cancel batch");
    // Cancel batch stops after the file; Esc stops its run.
    QTest::mouseClick(batch.FBatchCancelBtn, Qt::LeftButton);
    Press(Qt::Key_Escape);
    WaitFor([&] { return !batch.FBatchRunning; }, 15000);
    WaitForEffectWorkers();
    editor = form->FormScriptEditor;
    ASSERT_TRUE(editor);
    WaitFor([&] { return editor->isVisible(); });
    EXPECT_TRUE(editor->isVisible()) << "the editor came after the batch";
    ExpectOnWorkArea(editor, "the script editor");
    editor->hide();
}

// Opened over the texture panel, the interface-size window has the arrows.
TEST_P(WindowWalk, TheInterfaceSizeWindowOverTheTexturePanelHasTheArrows)
{
    form->Label10Click();
    auto* panel = qobject_cast<TFrameTextureSelector*>(form->ActiveOverlayFrame());
    ASSERT_TRUE(panel);
    const int chosen = panel->SelectedIndex();
    Press(Qt::Key_Z);
    ASSERT_TRUE(form->IsUIZoomWindowOpen());
    ExpectOnWorkArea(form->UIZoomWindow, "the interface-size window");
    const int before = UIZoomPercent(UiZoom());
    Press(before < 150 ? Qt::Key_Right : Qt::Key_Left);
    EXPECT_EQ(UIZoomPercent(UiZoom()), before < 150 ? before + 5 : before - 5);
    EXPECT_EQ(panel->SelectedIndex(), chosen);
    Press(Qt::Key_Escape);
    EXPECT_EQ(UIZoomPercent(UiZoom()), before);
    ExpectOnWorkArea(panel, "the texture panel");
    Press(Qt::Key_Right);
    EXPECT_NE(panel->SelectedIndex(), chosen) << "the gallery has the arrows again";
    Press(Qt::Key_Escape);
}

// Ctrl+B, the files picked in the file dialog, Start: every file is painted
// with the effect and saved beside its input, and the batch says so.
TEST_P(WindowWalk, ABatchPaintsAndSavesEveryFile)
{
    QTemporaryDir dir;
    const QStringList names = {QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")};
    for (int i = 0; i < names.size(); ++i)
        WriteSmallPhoto(dir, names[i], i);
    bool picked = false;
    // The file dialog is modal: the user goes to the folder, types the names
    // and presses Enter. A dialog still open after 5 s is cancelled.
    QTimer pick;
    pick.setInterval(50);
    QElapsedTimer since;
    since.start();
    QObject::connect(&pick, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (since.elapsed() > 5000) {
            dialog->reject();
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name)
            return;
        if (dialog->directory().absolutePath() != QDir(dir.path()).absolutePath()) {
            dialog->setDirectory(dir.path());
            return;
        }
        name->setFocus();
        name->clear();
        QTest::keyClicks(name, QStringLiteral("\"a.png\" \"b.png\" \"c.png\""));
        QTest::keyClick(name, Qt::Key_Return);
        picked = !dialog->isVisible();
    });
    pick.start();
    Press(Qt::Key_B, Qt::ControlModifier);
    pick.stop();
    ASSERT_TRUE(picked) << "the file dialog opened";
    TBatchMode& batch = form->Batch();
    ASSERT_EQ(batch.FBatchFiles.size(), 3);
    ASSERT_TRUE(batch.FBatchStartBtn && batch.FBatchStartBtn->isVisible());
    ExpectOnWorkArea(batch.FBatchStartBtn, "Start batch");
    QTest::mouseClick(batch.FBatchStartBtn, Qt::LeftButton);
    WaitFor([&] { return !batch.FBatchRunning; }, 15000);
    WaitForEffectWorkers();
    ASSERT_FALSE(form->messages.empty());
    EXPECT_EQ(form->messages.back(), QStringLiteral("Batch complete: 3 of 3 images processed."));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const ISkImage in = DecodeImageFile(dir.filePath(name));
        const ISkImage out = DecodeImageFile(BatchOutputFileName(dir.filePath(name)));
        ASSERT_TRUE(in && out) << "the result was saved";
        EXPECT_EQ(SizeOf(out), SizeOf(in));
        EXPECT_NE(out->qimage().convertToFormat(QImage::Format_RGB32),
                  in->qimage().convertToFormat(QImage::Format_RGB32))
            << "the effect painted it";
    }
}

// A script run stopped with Esc half-way leaves the picture it last showed
// as one step; Ctrl+Z gives back the picture from before the run.
TEST_P(WindowWalk, AScriptStoppedWithEscKeepsItsPictureAndCtrlZUndoesIt)
{
    HeldEffect held;
    const QImage before = form->FSkImage->qimage();
    const int steps = form->FHistory->Count();
    Press(Qt::Key_E, Qt::ControlModifier);
    TFormScriptEditor* editor = form->FormScriptEditor;
    ASSERT_TRUE(editor);
    WaitFor([&] { return editor->isVisible(); });
    editor->MemoScript->setPlainText(QStringLiteral("RESIZE 40 30\nEFFECT 402 50 50 50 50 50\nRESIZE 5 5"));
    Activate(editor);
    Press(Qt::Key_F5);
    WaitFor([] { return HeldEffectStarted().load(); });
    ASSERT_TRUE(editor->FRunning);
    ActivateMain();
    Press(Qt::Key_Escape);
    WaitFor([&] { return !editor->FRunning; });
    ASSERT_FALSE(editor->FRunning);
    EXPECT_EQ(editor->StatusText(), QStringLiteral("Cancelled by user"));
    EXPECT_EQ(SizeOf(form->FSkImage), QSize(40, 30)) << "the screen shows the run's last picture";
    EXPECT_EQ(form->FHistory->Count(), steps + 1) << "and it is a step";
    ActivateMain();
    Press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(form->FSkImage);
    ASSERT_EQ(SizeOf(form->FSkImage), before.size());
    EXPECT_TRUE(form->FSkImage->qimage().convertToFormat(before.format()) == before)
        << "the picture from before the run";
    editor->hide();
}

// Ctrl+V in the print window's margin box pastes the picture the clipboard
// holds; the box keeps its text.
TEST_P(WindowWalk, CtrlVInTheMarginBoxPastesThePicture)
{
    Press(Qt::Key_P, Qt::ControlModifier);
    TPrintWindow* print = form->PrintWindow;
    ASSERT_TRUE(print->isVisible());
    Activate(print->window());
    print->nbMargin->setFocus();
    WaitFor([&] { return QApplication::focusWidget() && print->nbMargin->isAncestorOf(QApplication::focusWidget()); });
    const QString text = print->nbMargin->editor()->text();
    form->CopyVLPImageToClipboard(FlatPicture(16, 12, 0xFF00FF00u));
    Press(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(form->FSkImage);
    EXPECT_EQ(SizeOf(form->FSkImage), QSize(16, 12));
    EXPECT_EQ(form->FSkImage->qimage().pixel(5, 5), 0xFF00FF00u);
    EXPECT_EQ(print->nbMargin->editor()->text(), text);
    print->bnCancelClick();
}

// Ctrl+E while a script runs leaves the keyboard where it was: the Enter
// that follows does not stop the run.
TEST_P(WindowWalk, CtrlEDuringAScriptRunKeepsTheFocus)
{
    HeldEffect held;
    Press(Qt::Key_E, Qt::ControlModifier);
    TFormScriptEditor* editor = form->FormScriptEditor;
    ASSERT_TRUE(editor);
    WaitFor([&] { return editor->isVisible(); });
    editor->MemoScript->setPlainText(QStringLiteral("EFFECT 402 50 50 50 50 50"));
    Activate(editor);
    Press(Qt::Key_F5);
    WaitFor([] { return HeldEffectStarted().load(); });
    ASSERT_TRUE(editor->FRunning);
    ActivateMain();
    QWidget* focus = QApplication::focusWidget();
    Press(Qt::Key_E, Qt::ControlModifier);
    Wait(50);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), form.get());
    EXPECT_EQ(QApplication::focusWidget(), focus);
    EXPECT_FALSE(QApplication::focusWidget() && editor->isAncestorOf(QApplication::focusWidget()))
        << "the small panel's Cancel does not have the keyboard";
    Press(Qt::Key_Return);
    Wait(50);
    EXPECT_TRUE(editor->FRunning) << "the run goes on";
    editor->btnCancelClick();
    WaitFor([&] { return !editor->FRunning; });
    editor->hide();
}

// The blend list opens below its button (above when there is no room), also
// after the size changed while the editor was open.
TEST_P(WindowWalk, TheBlendListOpensAtItsButtonAfterAChangeOfSize)
{
    Press(Qt::Key_E, Qt::ControlModifier);
    TFormScriptEditor* editor = form->FormScriptEditor;
    ASSERT_TRUE(editor);
    // The user picks the size entry of the main window's menu (the editor
    // holds the keyboard), then sets the size with the arrows and Enter.
    WaitFor([&] { return QApplication::activeWindow() == editor; });
    const int percent = GetParam() == 100 ? 150 : 100;
    form->UIZoomMIClick();
    ASSERT_TRUE(form->IsUIZoomWindowOpen());
    // The editor steps aside; the window manager hands the keyboard back.
    WaitFor([&] { return !editor->isVisible(); });
    ActivateMain();
    for (int i = 0; i < 40 && UIZoomPercent(UiZoom()) != percent; ++i)
        Press(UIZoomPercent(UiZoom()) < percent ? Qt::Key_Right : Qt::Key_Left);
    Press(Qt::Key_Return);
    ASSERT_EQ(UIZoomPercent(UiZoom()), percent);
    WaitFor([&] { return editor->isVisible(); });
    const auto blend = std::find_if(editor->InsertButtons.begin(), editor->InsertButtons.end(),
                                    [](TButton* b) { return b->text() == QStringLiteral("Blend"); });
    ASSERT_NE(blend, editor->InsertButtons.end());
    // The window manager places the editor and the editor lays itself out at
    // the new size over a few turns of the event loop after it shows again;
    // a user's click comes once the button stands still.
    QRect at;
    for (int i = 0; i < 100; ++i) {
        const QRect now((*blend)->mapToGlobal(QPoint(0, 0)), (*blend)->size());
        if (now == at)
            break;
        at = now;
        Wait(30);
    }
    Activate(editor);
    QTest::mouseClick(*blend, Qt::LeftButton);
    QWidget* list = editor->CboBlendMode->view()->window();
    WaitFor([&] { return list->isVisible(); });
    ASSERT_TRUE(list->isVisible());
    Wait(50);
    const int buttonTop = (*blend)->mapToGlobal(QPoint(0, 0)).y();
    const int buttonBottom = buttonTop + (*blend)->height();
    const QRect shown = list->frameGeometry();
    EXPECT_TRUE(shown.top() >= buttonBottom || shown.bottom() < buttonTop)
        << "the list at " << shown.top() << ".." << shown.bottom() << ", its button at " << buttonTop << ".."
        << buttonBottom;
    editor->CboBlendMode->hidePopup();
    Wait(50);
    editor->hide();
}

INSTANTIATE_TEST_SUITE_P(InterfaceSize, WindowWalk, ::testing::Values(100, 150),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "At" + std::to_string(info.param) + "Percent";
                         });

} // namespace
} // namespace pv::test
