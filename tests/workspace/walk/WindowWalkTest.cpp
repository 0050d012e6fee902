// The walk's cases: each at 100 % and after a live change to 150 %.

#include "WindowWalk.h"

#include "engine/ImageHistory.h"
#include "overlays/CombineImages.h"
#include "overlays/TextureSelector.h"
#include "platform/widgets/RoundedPanel.h"
#include "workspace/canvas/CropTool.h"
#include "workspace/scripting/ScriptEditor.h"
#include "workspace/text-and-print/PrintWindow.h"

namespace pv::test {
namespace {

QSize SizeOf(const ISkImage& image) { return {image->width(), image->height()}; }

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
    WaitFor([&] { return editor->isVisible(); });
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
        // Back in front, the editor is the active window; the user clicks
        // the main window and opens one of its windows.
        WaitFor([&] { return QApplication::activeWindow() == editor; }, 1000);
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

INSTANTIATE_TEST_SUITE_P(InterfaceSize, WindowWalk, ::testing::Values(100, 150),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "At" + std::to_string(info.param) + "Percent";
                         });

} // namespace
} // namespace pv::test
