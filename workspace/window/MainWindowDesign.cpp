// The main window's frame: the body, the top bar, the effect panel on the
// left, the workspace in the middle and the right panel holding the preview
// box and the parameter panel, each built by its own file, and their places
// for the window's size, all in the dark design colours (through the theme).

#include "workspace/window/MainWindow.h"

#include "platform/widgets/DesignColours.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/ProgressBar.h"
#include "platform/widgets/Rezoom.h"
#include "platform/widgets/RoundedPanel.h"
#include "shell/InterfaceSize.h"
#include "shell/Marquee.h"
#include "shell/Theme.h"
#include "shell/WindowChrome.h"
#include "workspace/canvas/CanvasView.h"
#include "workspace/window/MainWindowDesign.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the icon resources are registered from
// this free function outside pv.
static void InitWorkspaceIcons() { Q_INIT_RESOURCE(icons); }

namespace pv {

using namespace design;

// Body is created before the builders, which parent their widgets to it, and LayoutWindow runs
// last because it uses the built panels without checking them.
void TForm1::CreateDesign()
{
    InitWorkspaceIcons();
    InstallPopupZoom();
    setWindowTitle(QStringLiteral("  Pelandrovium 4.50"));
    UpdateMinConstraintsForWorkArea();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect work = screen->availableGeometry();
        // The window takes 98% of the primary screen's work area and is centred in it: a 1920 x
        // 1040 area at (0, 0) gives 1882 x 1019, moved to (19, 10). With no primary screen a fixed
        // 1419 x 1033 is used.
        resize(qRound(0.98 * work.width()), qRound(0.98 * work.height()));
        move(work.left() + (work.width() - width()) / 2, work.top() + (work.height() - height()) / 2);
    } else {
        resize(1419, 1033);
    }

    auto* body = new TRoundedPanel();
    body->setObjectName(QStringLiteral("Body"));
    body->setRadius(0);
    body->setFillColour(BodyColour(false));
    Body = body;
    setCentralWidget(Body);

    CreateTopBar();
    CreateEffectPanel();
    CreateWorkspace();
    CreateRightPanel();
    CreateDropZone();
    LayoutWindow();
}

void TForm1::CreateWorkspace()
{
    Layout2 = new QWidget(Body);
    Layout2->setObjectName(QStringLiteral("Layout2"));

    WorskpaceRect = new TRoundedPanel(Layout2);
    WorskpaceRect->setObjectName(QStringLiteral("WorskpaceRect"));
    WorskpaceRect->setFillColour(kBackgroundWorkspace);
    WorskpaceRect->setRadius(15);
    WorskpaceRect->setStroke(ThemeMapColor(kPanelField), 1);

    SkPaintBox1 = new CanvasView(*this, WorskpaceRect);
    SkPaintBox1->setObjectName(QStringLiteral("SkPaintBox1"));
    SkPaintBox1->SetBackgroundColor(ThemeMapColor(kBackgroundWorkspace));
    // The form copies the canvas's zoom and pan into its own fields and ignores the rectangle;
    // TMainWindowFiles::ResetCanvasZoom writes these same fields back.
    connect(SkPaintBox1, &CanvasView::panZoomChanged, this, [this](float zoom, QPointF pan, QRectF) {
        FZoomFactor = zoom;
        FPanOffset = pan;
    });

    ProgressBarRect = new TProgressBar(Layout2);
    ProgressBarRect->setObjectName(QStringLiteral("ProgressBarRect"));
    ProgressBarRect->setBarOrigin(85);
    ProgressBarRect->setReserve(170);
}

void TForm1::CreateRightPanel()
{
    RightPanelRect = new TRoundedPanel(Body);
    RightPanelRect->setObjectName(QStringLiteral("RightPanelRect"));
    RightPanelRect->setFillColour(ThemeMapColor(kPanelSide));
    RightPanelRect->setShadow(PanelShadow());

    RightPanelScroll = new QScrollArea(RightPanelRect);
    RightPanelScroll->setObjectName(QStringLiteral("RightPanelScroll"));
    // The panel only scrolls: Tab visits the controls inside it.
    RightPanelScroll->setFocusPolicy(Qt::NoFocus);
    RightPanelScroll->setFrameShape(QFrame::NoFrame);
    RightPanelScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area does not resize its content, so the content's size comes only from
    // FitRightPanelContent.
    RightPanelScroll->setWidgetResizable(false);
    // The 6-unit bar width matches what FitRightPanelContent takes off the content when the bar
    // shows; zero-height add and sub lines drop the arrow buttons.
    RightPanelScroll->setStyleSheet(
        QStringLiteral("QScrollArea { background: transparent; }"
                       "QScrollBar:vertical { width: %1px; margin: %2px 0; background: transparent; }"
                       "QScrollBar::handle:vertical { background: %3; border-radius: %4px; min-height: %5px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(DpI(6))
            .arg(DpI(14))
            .arg(ToQColor(ThemeMapColor(kBorderOutline)).name())
            .arg(DpI(3))
            .arg(DpI(30)));
    RightPanelScroll->viewport()->setAutoFillBackground(false);
    RightPanelContent = new QWidget();
    RightPanelContent->setObjectName(QStringLiteral("RightPanelContent"));
    RightPanelScroll->setWidget(RightPanelContent);
    // The scroll box would fill the content with the style's window colour.
    RightPanelContent->setAutoFillBackground(false);
    CreatePreviewBox(RightPanelContent);
    CreateParameterPanel(RightPanelContent);
}

// The picture is refitted only when the window's size differs from the last one handled, and only
// when there is a picture and the form is not being destroyed. Recording the size keeps an
// unchanged size from being refitted.
void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    LayoutWindow();
    // A window of another size shows the whole picture again, fitted and
    // centred in the canvas it now has.
    if (width() != FLastFitW || height() != FLastFitH) {
        if (FSkImage && !FDestroying) {
            CalculateBestFitAndCenter();
            SkPaintBox1->UpdateDivider();
        }
        RedrawCanvas();
        FLastFitW = width();
        FLastFitH = height();
    }
}

void TForm1::LayoutWindow()
{
    if (!Body)
        return;
    // A scrolling caption stands in a clip of its own: it goes back to its
    // place to be laid out and is measured again at its new width.
    const bool captionsScroll = FUILabelMarquee && FUILabelMarquee->Active();
    if (captionsScroll)
        TeardownUILabelMarquee();
    // Restarts the marquee as the function returns, after all geometry below is set, so captions
    // are measured at their new widths.
    const auto scrollAgain = qScopeGuard([this, captionsScroll] {
        if (captionsScroll)
            SetupUILabelMarquee();
    });
    // At a scale where DpI returns its argument, a 1400-wide body gives the left panel at x 12 for
    // 250, the right panel at x 1118, and the workspace at x 274 for 1118 - 12 - 274 = 832.
    const int W = Body->width(), H = Body->height();
    const int m = DpI(kMargin);
    const int top = DpI(kTopBarHeight);
    ProgramBarRect->setGeometry(0, 0, W, top);
    LayoutWindowButtons();

    // Clamped so a body shorter than the top bar plus the margin gives empty panels, not negative
    // heights.
    const int panelsHeight = std::max(0, H - top - m);
    LeftPanelRect->setPanelGeometry(QRect(m, top, DpI(kLeftPanelWidth), panelsHeight));
    const QRect left = LeftPanelRect->panelRect();
    EffectsLabel->setGeometry(left.left() + DpI(20), left.top() + DpI(16), DpI(180), DpI(18));
    PresentedScrollBox2->setGeometry(left.left(), left.top() + DpI(42), left.width(), left.height() - DpI(48));

    const int rightX = W - m - DpI(kRightPanelWidth);
    RightPanelRect->setPanelGeometry(QRect(rightX, top, DpI(kRightPanelWidth), panelsHeight));
    // This call must follow the right panel's geometry because it reads that panel's panelRect().
    FitRightPanelContent();

    const int workX = m + DpI(kLeftPanelWidth) + m;
    Layout2->setGeometry(workX, top, std::max(0, rightX - m - workX), panelsHeight);
    WorskpaceRect->setPanelGeometry(Layout2->rect());
    // Inset by 1 so the panel's 1-wide stroke stays visible around the canvas.
    SkPaintBox1->setGeometry(WorskpaceRect->panelRect().adjusted(1, 1, -1, -1));
    CenterDropZone();
    // The bar is 18 high, with its top 30 above Layout2's bottom; it is raised to draw over the
    // workspace panel.
    ProgressBarRect->setGeometry(0, Layout2->height() - DpI(30), Layout2->width(), DpI(18));
    ProgressBarRect->raise();
    RepositionGalleryToggle();
    if (IsCoffeeOpen())
        CenterCoffeePrompt();
    ManualBrushFollowCanvas();
    RepositionPictos();
}

void TForm1::UpdateMinConstraintsForWorkArea() { ApplyMinimumSizeForWorkArea(this); }

// Does nothing until the scroll area and ParamsRect exist. Content height is the lowest panel's
// inclusive bottom (OptionsRect if present, else ParamsRect) plus 1 plus a margin: a bottom of 600
// at scale 1 gives 613. That fits a 700-high area, so the bar stays off and the content takes the
// full width; otherwise the bar shows and the content loses its 6 units.
void TForm1::FitRightPanelContent()
{
    if (!RightPanelScroll || !ParamsRect)
        return;
    RightPanelScroll->setGeometry(RightPanelRect->panelRect());
    const QWidget* lowest = OptionsRect ? static_cast<QWidget*>(OptionsRect) : ParamsRect;
    const int contentHeight = lowest->geometry().bottom() + 1 + DpI(kMargin);
    const bool fits = contentHeight <= RightPanelScroll->height();
    RightPanelScroll->setVerticalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    RightPanelContent->resize(RightPanelScroll->width() - (fits ? 0 : DpI(6)), contentHeight);
}

} // namespace pv
