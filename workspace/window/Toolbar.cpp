// The top bar: its full row of buttons (open, save, copy, paste, undo, redo,
// print, split view, help, coffee, quit) with the main-menu button in front,
// the small forwarding commands the menu entries and the shortcuts share, the
// actions the window carries out itself (undo, redo, split view, the zoom
// buttons), the bottom buttons of the effect panel and the pressed look of
// the big buttons.

#include "workspace/window/MainWindow.h"

#include "engine/ImageHistory.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/DesignColours.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"
#include "platform/widgets/SvgIcon.h"
#include "shell/Theme.h"
#include "shell/WebPages.h"
#include "workspace/canvas/CanvasView.h"
#include "workspace/window/ImageFiles.h"

#include <QGraphicsDropShadowEffect>

static void InitToolbarIcons() { Q_INIT_RESOURCE(toolbar); }

namespace pv {

void TForm1::CreateToolbar()
{
    InitToolbarIcons();
    const auto makeButton = [this](TIconButton*& field, const char* name, const char* icon, const char* hint) {
        auto* button = new TIconButton(ProgramBarRect);
        button->setObjectName(QString::fromLatin1(name));
        button->icon()->setSource(QString::fromLatin1(icon));
        button->icon()->setOverrideColour(ThemeMapTextColor(kText));
        button->setToolTip(QString::fromLatin1(hint));
        button->resize(DpI(38), DpI(38));
        button->show();
        field = button;
        return button;
    };
    makeButton(bnMainMenu, "bnMainMenu", ":/toolbar/menu.svg", "Menu");
    makeButton(SpeedButton3, "SpeedButton3", ":/toolbar/copy.svg", "Copy to clipboard");
    makeButton(SpeedButton4, "SpeedButton4", ":/toolbar/paste.svg", "Paste from clipboard");
    makeButton(SpeedButton7, "SpeedButton7", ":/toolbar/print.svg", "Print");
    makeButton(SpeedButton8, "SpeedButton8", ":/toolbar/help.svg", "Help");
    makeButton(SpeedButton9, "SpeedButton9", ":/toolbar/coffee.svg", "A cup of coffee?");
    makeButton(SpeedButton23, "SpeedButton23", ":/toolbar/quit.svg", "Close Pelandrovium");
    SpeedButton23->setHoverColour(kStateClose);
    CoffeeCup = SpeedButton9->icon();

    // The row after the menu button is laid out with the window's buttons.
    bnMainMenu->move(DpI(214), DpI(9));
    LayoutWindowButtons();

    connect(bnMainMenu, &TIconButton::clicked, this, &TForm1::bnMainMenuClick);
    connect(SpeedButton7, &TIconButton::clicked, this, &TForm1::SpeedButton7Click);
    connect(SpeedButton8, &TIconButton::clicked, this, &TForm1::HelpMIClick);
    connect(SpeedButton9, &TIconButton::clicked, this, &TForm1::SpeedButton9Click);
    connect(SpeedButton23, &TIconButton::clicked, this, &TForm1::QuitMIClick);
    // A right-button release on the quit button starts afresh.
    connect(SpeedButton23, &TIconButton::released, this, [this](Qt::MouseButton b) {
        if (b == Qt::RightButton && SpeedButton23->rect().contains(SpeedButton23->mapFromGlobal(QCursor::pos())))
            FullReset();
    });
    connect(SpeedButton3, &TIconButton::clicked, this, &TForm1::CopyMIClick);
    connect(SpeedButton4, &TIconButton::clicked, this, &TForm1::PasteMIClick);
}

void TForm1::OpenMIClick()
{
    CloseMainMenu();
    SpeedButton1Click();
}

void TForm1::SaveMIClick()
{
    CloseMainMenu();
    SpeedButton2Click();
}

void TForm1::QuitMIClick() { close(); }

void TForm1::SwapMIClick()
{
    if (!FSkImage || !FSkSourceImage)
        return;
    std::swap(FSkImage, FSkSourceImage);
    RedrawCanvas();
}

void TForm1::BatchMIClick()
{
    CloseMainMenu();
    StartBatchMode();
}

void TForm1::ScriptMIClick()
{
    CloseMainMenu();
    ShowScriptEditor();
}

void TForm1::HelpMIClick() { OpenWebPage(HelpPageUrl()); }

void TForm1::InfoMIClick() { OpenWebPage(AboutPageUrl()); }

void TForm1::UpdateMIClick()
{
    CloseMainMenu();
    Check4Update();
}

void TForm1::UIZoomMIClick()
{
    CloseMainMenu();
    ShowUIZoomWindow();
}


void TForm1::ConnectTopBar()
{
    connect(SpeedButton1, &TIconButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton2, &TIconButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(SpeedButton5, &TIconButton::clicked, this, &TForm1::SpeedButton5Click);
    connect(SpeedButton6, &TIconButton::clicked, this, &TForm1::SpeedButton6Click);
    connect(SpeedButton24, &TIconButton::clicked, this, &TForm1::SpeedButton24Click);

    // Zoom out / in: a click steps once; holding the button repeats.
    const auto holdToRepeat = [this](TIconButton* button, bool zoomIn) {
        connect(button, &TIconButton::clicked, SkPaintBox1, zoomIn ? &CanvasView::ZoomIn : &CanvasView::ZoomOut);
        connect(button, &TIconButton::pressed, this, [this, zoomIn](Qt::MouseButton b) {
            if (b == Qt::LeftButton)
                SkPaintBox1->StartZoomRepeat(zoomIn);
        });
        connect(button, &TIconButton::released, this, [this](Qt::MouseButton) { SkPaintBox1->StopZoomRepeat(); });
    };
    holdToRepeat(SpeedButton10, false);
    holdToRepeat(SpeedButton12, true);
    // 100 %: a right-button press fits the picture instead.
    connect(SpeedButton11, &TIconButton::clicked, SkPaintBox1, &CanvasView::FullSizeAndCenter);
    connect(SpeedButton11, &TIconButton::pressed, this, [this](Qt::MouseButton b) {
        if (b == Qt::RightButton)
            SkPaintBox1->CalculateBestFitAndCenter();
    });
    connect(SkPaintBox1, &CanvasView::zoomLabelChanged, this, [this](const QString& text) { ZoomLabel->setText(text); });
    connect(SkPaintBox1, &CanvasView::splitViewChanged, this, [this](bool on) {
        SpeedButton24->setToolTip(on ? QStringLiteral("Split view off") : QStringLiteral("Split view on"));
        SplitRectangle->setVisible(on);
        SpeedButton24->update();
    });

    connect(DefaultImageButton, &TButton::clicked, this, &TForm1::DefaultImageButtonClick);
}

void TForm1::SpeedButton5Click() { StepHistory(false); }

void TForm1::SpeedButton6Click() { StepHistory(true); }

void TForm1::StepHistory(bool forward)
{
    // A stroke being applied would land on the picture undo put back.
    if (IsManualBrushApplying() || RefuseWhileEffectRuns())
        return;
    ISkImage result, source;
    if (forward ? History->Redo(result, source) : History->Undo(result, source)) {
        FSkImage = result;
        FSkSourceImage = source;
        if (FManualBrushFrame) {
            // The brush keeps the view and starts an empty mask on this picture.
            RestartManualBrushMask();
        } else {
            SkPaintBox1->CenterImageInPaintBox();
            SkPaintBox1->UpdateDivider();
        }
        // The preview box follows the picture it came back to at once; the
        // selected effect's live preview of it comes after.
        DrawZoomedPreview();
        RequestEffectPreview();
    }
    SkPaintBox1->Redraw();
}

void TForm1::SpeedButton24Click()
{
    if (!FSkImage)
        return;
    SkPaintBox1->ToggleSplitView();
}

void TForm1::DefaultImageButtonClick() { pv::DefaultImageButtonClick(FilesView()); }

void TForm1::Button2Click()
{
    const auto bytes = uint64_t(History->MemoryUsedBytes());
    DebugLabel->setText(QString::asprintf("History uses %.2f MB", double(bytes) / 1048576.0));
    PlacePassingLine();
}

void TForm1::ButtonPressEffect(QWidget* AButton)
{
    FPressedButtonOriginalPos = AButton->pos();
    AButton->move(AButton->pos() + QPoint(2, 2));
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(AButton->graphicsEffect())) {
        FPressedShadowColour = shadow->color();
        QColor lighter = FPressedShadowColour;
        lighter.setAlphaF(lighter.alphaF() * 0.7f);
        shadow->setOffset(shadow->xOffset(), shadow->yOffset() - 2);
        shadow->setColor(lighter);
    }
}

void TForm1::ButtonReleaseEffect(QWidget* AButton)
{
    AButton->move(FPressedButtonOriginalPos.toPoint());
    if (auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(AButton->graphicsEffect())) {
        shadow->setOffset(shadow->xOffset(), shadow->yOffset() + 2);
        shadow->setColor(FPressedShadowColour);
    }
}

} // namespace pv
