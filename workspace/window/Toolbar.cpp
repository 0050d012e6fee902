// The top bar, made, placed, wired and handled here: the logo and title, its
// full row of buttons (open, save, copy, paste, undo, redo, print, split view,
// help, coffee, quit) with the main-menu button in front, the zoom buttons and
// their reading, and the passing line; the small forwarding commands the menu
// entries and the shortcuts share, the actions the window carries out itself
// (open, save, undo, redo, split view, the zoom buttons), the bottom buttons
// of the effect panel and the pressed look of the big buttons.

#include "workspace/window/MainWindow.h"

#include "engine/ImageHistory.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/DesignColours.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"
#include "platform/widgets/SvgIcon.h"
#include "shell/Dictionary.h"
#include "shell/Theme.h"
#include "shell/WebPages.h"
#include "workspace/canvas/CanvasView.h"
#include "workspace/window/ImageFiles.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>

#include <algorithm>
#include <iterator>

static void InitToolbarIcons() { Q_INIT_RESOURCE(toolbar); }

namespace pv {
namespace {

// A button of the top bar: its icon in the text colour, its hint, 38 x 38.
TIconButton* MakeBarButton(QWidget* bar, TIconButton*& field, const char* name, const char* icon, const char* hint)
{
    auto* button = new TIconButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->icon()->setSource(QString::fromLatin1(icon));
    button->icon()->setOverrideColour(ThemeMapTextColor(kText));
    button->setToolTip(QString::fromLatin1(hint));
    button->resize(DpI(38), DpI(38));
    field = button;
    return button;
}

} // namespace

void TForm1::CreateTopBar()
{
    ProgramBarRect = new QWidget(Body);
    ProgramBarRect->setObjectName(QStringLiteral("ProgramBarRect"));

    PVLogo = new TSvgIcon(ProgramBarRect);
    PVLogo->setObjectName(QStringLiteral("PVLogo"));
    PVLogo->setSource(QStringLiteral(":/icons/logo.svg"));
    PVLogo->setOverrideColour(0);
    PVLogo->setToolTip(QStringLiteral("Pelandrovium 4.50"));
    PVLogo->setGeometry(DpI(20), DpI(14), DpI(28), DpI(28));

    TitleLabel = new TLabel(QStringLiteral("Pelandrovium"), ProgramBarRect);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    TitleLabel->setFontSize(18, QFont::DemiBold);
    TitleLabel->setFontColour(ThemeMapTextColor(kTextBright));
    TitleLabel->setGeometry(DpI(58), DpI(12), DpI(150), DpI(32));

    struct BarButton {
        TIconButton** field;
        const char* name;
        const char* icon;
        const char* hint;
    };
    const BarButton left[] = {
        {&SpeedButton1, "SpeedButton1", ":/icons/open.svg", "Open image"},
        {&SpeedButton2, "SpeedButton2", ":/icons/save.svg", "Save image"},
        {&SpeedButton5, "SpeedButton5", ":/icons/undo.svg", "Undo"},
        {&SpeedButton6, "SpeedButton6", ":/icons/redo.svg", "Redo"},
        {&SpeedButton24, "SpeedButton24", ":/icons/split.svg", "Split view on"},
    };
    int x = 224;
    for (const BarButton& b : left) {
        MakeBarButton(ProgramBarRect, *b.field, b.name, b.icon, b.hint)->move(DpI(x), DpI(9));
        x += 44;
    }
    // The marker under the split-view button: opaque while split view is on.
    auto* marker = new TRoundedPanel(ProgramBarRect);
    marker->setObjectName(QStringLiteral("SplitRectangle"));
    marker->setFillColour(ThemeMapColor(kAccentMarker));
    marker->setRadius(1.5);
    marker->setHitTest(false);
    marker->setGeometry(SpeedButton24->x() + DpI(9), SpeedButton24->geometry().bottom() + DpI(2), DpI(20), DpI(3));
    marker->hide();
    SplitRectangle = marker;

    const BarButton zoom[] = {
        {&SpeedButton10, "SpeedButton10", ":/icons/zoomout.svg", "Zoom out"},
        {&SpeedButton11, "SpeedButton11", ":/icons/zoom100.svg", "100% zoom"},
        {&SpeedButton12, "SpeedButton12", ":/icons/zoomin.svg", "Zoom in"},
    };
    for (const BarButton& b : zoom)
        MakeBarButton(ProgramBarRect, *b.field, b.name, b.icon, b.hint);
    ZoomLabel = new TLabel(QStringLiteral("100%"), ProgramBarRect);
    ZoomLabel->setObjectName(QStringLiteral("ZoomLabel"));
    ZoomLabel->setFontSize(14, QFont::DemiBold);
    ZoomLabel->setFontColour(ThemeMapTextColor(kText));
    ZoomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ZoomLabel->resize(DpI(80), DpI(38));

    // A passing line of the title bar (the update check's up-to-date line,
    // the memory report); empty otherwise. LayoutWindowButtons places it.
    DebugLabel = new TLabel({}, ProgramBarRect);
    DebugLabel->setObjectName(QStringLiteral("DebugLabel"));
    DebugLabel->setFontSize(14);
    DebugLabel->setFontColour(ThemeMapTextColor(kText));
    DebugLabel->resize(DpI(929), DpI(17));
}

void TForm1::LayoutWindowButtons()
{
    // The theme icons stand left of the title buttons, the zoom row left of them.
    const int W = LayoutTitleButtons() - DpI(27);
    const int y = DpI(9);
    // The buttons take their designed size at every layout: below 100 % two
    // designed sizes can share a pixel size, and a rezoom from there may
    // leave them a pixel larger than a start at the new size makes them,
    // which hid the title at the width where a start shows it.
    for (TIconButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6,
                           SpeedButton7, SpeedButton24, SpeedButton8, SpeedButton9, SpeedButton23, bnMainMenu,
                           SpeedButton10, SpeedButton11, SpeedButton12})
        if (b)
            b->resize(DpI(38), DpI(38));
    for (QWidget* icon : {static_cast<QWidget*>(Sunsvg), static_cast<QWidget*>(moonsvg)})
        if (icon)
            icon->move(W, y + DpI(8));
    SpeedButton12->move(W - DpI(50), y);
    SpeedButton11->move(SpeedButton12->x() - DpI(44), y);
    SpeedButton10->move(SpeedButton11->x() - DpI(44), y);
    const int labelRight = SpeedButton10->x() - DpI(14);
    const int widest = QFontMetrics(ZoomLabel->font()).horizontalAdvance(QStringLiteral("1000%"));

    // The tool row after the menu button, 44 apart. On a bar too short for
    // it and the zoom label's widest reading it closes up, down to its
    // buttons touching, so the reading never runs under the quit button.
    // Shorter still (a large interface size on a small screen), the title
    // makes room and the menu button and the row move up beside the logo;
    // then the zoom reading goes, and last the row's buttons, the least used
    // first (the main menu and the keys still reach every one of them).
    int rowEnd = 0;
    bool showReading = true;
    if (SpeedButton23 && bnMainMenu) {
        TIconButton* const row[] = {SpeedButton1, SpeedButton2,  SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6,
                                    SpeedButton7, SpeedButton24, SpeedButton8, SpeedButton9, SpeedButton23};
        TIconButton* const dropOrder[] = {SpeedButton7, SpeedButton8,  SpeedButton3, SpeedButton4,
                                          SpeedButton9, SpeedButton24, SpeedButton6, SpeedButton5,
                                          SpeedButton2, SpeedButton1,  SpeedButton23};
        const int buttonWidth = row[0]->width();
        const auto rowWidth = [&](int count, int step) { return count > 0 ? (count - 1) * step + buttonWidth : 0; };
        bool showTitle = true;
        int start = DpI(270), latestEnd = labelRight - widest - DpI(6), count = int(std::size(row)), dropped = 0;
        if (start + rowWidth(count, buttonWidth) > latestEnd) {
            showTitle = false;
            start = DpI(114);
        }
        if (start + rowWidth(count, buttonWidth) > latestEnd) {
            showReading = false;
            latestEnd = labelRight;
        }
        while (count > 0 && start + rowWidth(count, buttonWidth) > latestEnd) {
            --count;
            ++dropped;
        }
        TitleLabel->setVisible(showTitle);
        bnMainMenu->move(showTitle ? DpI(214) : DpI(58), y);
        int step = DpI(44);
        if (count > 1 && start + rowWidth(count, step) > latestEnd)
            step = std::max(buttonWidth, (latestEnd - start - buttonWidth) / (count - 1));
        int i = 0;
        for (TIconButton* b : row) {
            const bool keep =
                std::find(std::begin(dropOrder), std::begin(dropOrder) + dropped, b) == std::begin(dropOrder) + dropped;
            b->setVisible(keep);
            if (keep)
                b->move(start + i++ * step, y);
        }
        SplitRectangle->move(SpeedButton24->x() + DpI(9), SplitRectangle->y());
        if (!SpeedButton24->isVisibleTo(this))
            SplitRectangle->hide();
        PlaceSteam();
        if (steam && !SpeedButton9->isVisibleTo(this))
            steam->hide();
        for (TIconButton* b : row)
            if (b->isVisibleTo(this))
                rowEnd = std::max(rowEnd, b->x() + b->width());
    }
    // The label (its text to the right) narrows from the left to stay clear of the row.
    const int labelLeft = std::max(labelRight - DpI(80), rowEnd + DpI(6));
    ZoomLabel->setGeometry(labelLeft, y, std::max(0, labelRight - labelLeft), DpI(38));
    ZoomLabel->setVisible(showReading);
    PlacePassingLine();
}

void TForm1::PlacePassingLine()
{
    if (!DebugLabel || !SpeedButton23 || !Layout2)
        return;
    // The passing line takes the free stretch of the bar between the button
    // row and the zoom row, level with the buttons, when it fits there
    // whole. Otherwise (a large interface size, a long translation) it stands
    // on a plate at the top of the workspace, breaking into lines when even
    // the workspace is too narrow for it.
    int left = 0;
    for (QWidget* b : ProgramBarRect->findChildren<TIconButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (b->isVisibleTo(this) && b->x() < SpeedButton10->x())
            left = std::max(left, b->geometry().right() + 1 + DpI(22));
    const int zoomLeft = ZoomLabel->isVisibleTo(this) ? ZoomLabel->x() : SpeedButton10->x();
    const int room = std::clamp(zoomLeft - DpI(8) - left, 0, DpI(929));
    const int textWidth = QFontMetrics(DebugLabel->font()).horizontalAdvance(DebugLabel->text()) + 2;
    const bool inBar = DebugLabel->text().isEmpty() || textWidth <= room;
    if (inBar) {
        if (DebugLabel->parentWidget() != ProgramBarRect) {
            DebugLabel->setParent(ProgramBarRect);
            DebugLabel->show();
        }
        DebugLabel->setBackdrop(0);
        DebugLabel->setWordWrap(false);
        DebugLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        DebugLabel->setGeometry(left, DpI(9) + (SpeedButton23->height() - DpI(17)) / 2, room, DpI(17));
        return;
    }
    if (DebugLabel->parentWidget() != Body) {
        DebugLabel->setParent(Body);
        DebugLabel->show();
    }
    DebugLabel->setBackdrop(kPanelRaised);
    DebugLabel->setWordWrap(true);
    DebugLabel->setAlignment(Qt::AlignCenter);
    const int pad = DpI(12), most = std::max(DpI(60), Layout2->width() - 2 * DpI(16));
    const int width = std::min(textWidth + 2 * pad, most);
    const QRect text =
        QFontMetrics(DebugLabel->font())
            .boundingRect(QRect(0, 0, width - 2 * pad, 100000), Qt::AlignCenter | Qt::TextWordWrap, DebugLabel->text());
    const int height = text.height() + DpI(12);
    DebugLabel->setGeometry(Layout2->x() + (Layout2->width() - width) / 2, Layout2->y() + DpI(14), width, height);
    DebugLabel->raise();
}

void TForm1::CreateToolbar()
{
    InitToolbarIcons();
    MakeBarButton(ProgramBarRect, bnMainMenu, "bnMainMenu", ":/toolbar/menu.svg", "Menu");
    MakeBarButton(ProgramBarRect, SpeedButton3, "SpeedButton3", ":/toolbar/copy.svg", "Copy to clipboard");
    MakeBarButton(ProgramBarRect, SpeedButton4, "SpeedButton4", ":/toolbar/paste.svg", "Paste from clipboard");
    MakeBarButton(ProgramBarRect, SpeedButton7, "SpeedButton7", ":/toolbar/print.svg", "Print");
    MakeBarButton(ProgramBarRect, SpeedButton8, "SpeedButton8", ":/toolbar/help.svg", "Help");
    MakeBarButton(ProgramBarRect, SpeedButton9, "SpeedButton9", ":/toolbar/coffee.svg", "A cup of coffee?");
    MakeBarButton(ProgramBarRect, SpeedButton23, "SpeedButton23", ":/toolbar/quit.svg", "Close Pelandrovium");
    SpeedButton23->setHoverColour(kStateClose);
    CoffeeCup = SpeedButton9->icon();

    // The row after the menu button is laid out with the window's buttons.
    bnMainMenu->move(DpI(214), DpI(9));
    LayoutWindowButtons();

    connect(bnMainMenu, &TIconButton::clicked, this, &TForm1::bnMainMenuClick);
    connect(SpeedButton7, &TIconButton::clicked, this, [this] { RunCommand(TCommand::Print); });
    connect(SpeedButton8, &TIconButton::clicked, this, &TForm1::HelpMIClick);
    connect(SpeedButton9, &TIconButton::clicked, this, &TForm1::SpeedButton9Click);
    connect(SpeedButton23, &TIconButton::clicked, this, &TForm1::QuitMIClick);
    // A right-button release on the quit button starts afresh.
    connect(SpeedButton23, &TIconButton::released, this, [this](Qt::MouseButton b) {
        if (b == Qt::RightButton && SpeedButton23->rect().contains(SpeedButton23->mapFromGlobal(QCursor::pos())))
            RunCommand(TCommand::FullReset);
    });
    connect(SpeedButton3, &TIconButton::clicked, this, [this] { RunCommand(TCommand::Copy); });
    connect(SpeedButton4, &TIconButton::clicked, this, [this] { RunCommand(TCommand::Paste); });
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
    connect(SpeedButton1, &TIconButton::clicked, this, [this] { RunCommand(TCommand::Open); });
    connect(SpeedButton2, &TIconButton::clicked, this, [this] { RunCommand(TCommand::Save); });
    connect(SpeedButton5, &TIconButton::clicked, this, [this] { RunCommand(TCommand::Undo); });
    connect(SpeedButton6, &TIconButton::clicked, this, [this] { RunCommand(TCommand::Redo); });
    connect(SpeedButton24, &TIconButton::clicked, this, [this] { RunCommand(TCommand::SplitView); });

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
    connect(SkPaintBox1, &CanvasView::zoomLabelChanged, this,
            [this](const QString& text) { ZoomLabel->setText(text); });
    connect(SkPaintBox1, &CanvasView::splitViewChanged, this, [this](bool on) {
        SpeedButton24->setToolTip(on ? QStringLiteral("Split view off") : QStringLiteral("Split view on"));
        SplitRectangle->setVisible(on);
        SpeedButton24->update();
    });

    connect(DefaultImageButton, &TButton::clicked, this, [this] { RunCommand(TCommand::DefaultImage); });
}

void TForm1::SpeedButton1Click() { LoadImageFile(FilesView()); }

void TForm1::SpeedButton2Click() { SaveImageFile(FilesView()); }

void TForm1::SpeedButton5Click() { StepHistory(false); }

void TForm1::SpeedButton6Click() { StepHistory(true); }

void TForm1::StepHistory(bool forward)
{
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
    }
    RedrawCanvas();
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
    DebugLabel->setText(
        TranslateFormat(QStringLiteral("History uses %s MB"), {QString::number(double(bytes) / 1048576.0, 'f', 2)}));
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
