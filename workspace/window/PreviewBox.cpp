// The main window's magnified preview box: the box and its zoom bar, the
// source region it shows, drag and zoom, the debounce that asks for a preview
// after the user paused, and the pictures effect previews draw into it.

#include "workspace/window/MainWindow.h"

#include "engine/Effect.h"
#include "platform/graphics/SkCanvas.h"
#include "platform/graphics/SkImage.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"
#include "platform/widgets/DesignColours.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"
#include "platform/widgets/SvgIcon.h"
#include "platform/widgets/TabNav.h"
#include "shell/Theme.h"
#include "workspace/preview/PreviewBoxGeometry.h"
#include "workspace/preview/PreviewImage.h"
#include "workspace/window/MainWindowDesign.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QWheelEvent>

namespace pv {
namespace {

// The box shares the picture's pixels (pictures are immutable).
QImage ToBitmap(const ISkImage& picture) { return picture ? picture->qimage() : QImage(); }

} // namespace

void TForm1::CreatePreviewBox(QWidget* content)
{
    using namespace design;
    const int boxX = (kRightPanelWidth - kPreviewBoxSize) / 2;

    // A soft shadow under the preview box.
    auto* boxShadow = new TRoundedPanel(content);
    boxShadow->setObjectName(QStringLiteral("PreviewShadow"));
    boxShadow->setFillColour(ThemeMapColor(kBackgroundWorkspace));
    boxShadow->setRadius(16);
    boxShadow->setShadow({8, 0, 4, kShadowDeep});
    boxShadow->setHitTest(false);
    boxShadow->setPanelGeometry(
        QRect(QPoint(DpI(boxX), DpI(kPreviewBoxTop)), QSize(DpI(kPreviewBoxSize), DpI(kPreviewBoxSize))));

    Image1 = new TPreviewImage(content);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setColour("corner", ThemeMapColor(kPanelSide));
    Image1->setGeometry(
        QRect(QPoint(DpI(boxX), DpI(kPreviewBoxTop)), QSize(DpI(kPreviewBoxSize), DpI(kPreviewBoxSize))));
    {
        // The placeholder shown until a picture is opened: the panel colour.
        QImage placeholder(Image1->size(), QImage::Format_ARGB32_Premultiplied);
        placeholder.fill(ToQColor(ThemeMapColor(kPanelRaised)));
        FDefaultPreviewBitmap = placeholder;
        Image1->setBitmap(placeholder);
    }
    connect(Image1, &TPreviewImage::mousePressed, this, [this](QMouseEvent* e) { Image1MouseDown(e->position()); });
    connect(Image1, &TPreviewImage::mouseMoved, this,
            [this](QMouseEvent* e) { Image1MouseMove(e->position(), e->buttons() & Qt::LeftButton); });
    connect(Image1, &TPreviewImage::mouseReleased, this, [this](QMouseEvent*) { Image1MouseUp(); });
    connect(Image1, &TPreviewImage::wheelTurned, this,
            [this](QWheelEvent* e) { Image1MouseWheel(e->angleDelta().y()); });

    PreviewPC = new TLabel({}, Image1);
    PreviewPC->setObjectName(QStringLiteral("PreviewPC"));
    PreviewPC->setFontSize(16, QFont::Bold);
    PreviewPC->setFontColour(ThemeMapTextColor(kTextBright));
    PreviewPC->setAlignment(Qt::AlignCenter);
    PreviewPC->setGeometry((Image1->width() - DpI(60)) / 2, (Image1->height() - DpI(24)) / 2, DpI(60), DpI(24));
    PreviewPC->hide();
    Image1->setRingRadius(PreviewPC->height() / 2.0 + Dp(10));

    PreviewZoomRect = new TRoundedPanel(Image1);
    PreviewZoomRect->setObjectName(QStringLiteral("PreviewZoomRect"));
    PreviewZoomRect->setFillColour(ThemeMapColor(kBackgroundWorkspace));
    PreviewZoomRect->setRadius(15);
    PreviewZoomRect->setPanelGeometry(
        QRect((Image1->width() - DpI(100)) / 2, Image1->height() - DpI(36) - DpI(12), DpI(100), DpI(36)));
    PreviewZoomRect->setCursor(Qt::PointingHandCursor);
    // The bar shows only under the mouse: a ring around it would mark nothing.
    SetTabSkip(PreviewZoomRect);
    auto* zoomOpacity = new QGraphicsOpacityEffect(PreviewZoomRect);
    zoomOpacity->setOpacity(0.0);
    PreviewZoomRect->setGraphicsEffect(zoomOpacity);
    const auto setZoomBarOpacity = [zoomOpacity](double o) { zoomOpacity->setOpacity(o); };

    zoomoutskvg = new TSvgIcon(PreviewZoomRect);
    zoomoutskvg->setObjectName(QStringLiteral("zoomoutskvg"));
    zoomoutskvg->setSource(QStringLiteral(":/icons/zoomout.svg"));
    zoomoutskvg->setOverrideColour(ThemeMapTextColor(kText));
    zoomoutskvg->setClickable(true);
    zoomoutskvg->setToolTip(QStringLiteral("Zoom out"));
    zoominskvg = new TSvgIcon(PreviewZoomRect);
    zoominskvg->setObjectName(QStringLiteral("zoominskvg"));
    zoominskvg->setSource(QStringLiteral(":/icons/zoomin.svg"));
    zoominskvg->setOverrideColour(ThemeMapTextColor(kText));
    zoominskvg->setClickable(true);
    zoominskvg->setToolTip(QStringLiteral("Zoom in"));
    Label22 = new TLabel(QStringLiteral("100%"), PreviewZoomRect);
    Label22->setObjectName(QStringLiteral("Label22"));
    Label22->setFontSize(12, QFont::DemiBold);
    Label22->setFontColour(ThemeMapTextColor(kTextBright));
    Label22->setAlignment(Qt::AlignCenter);
    Label22->setClickable(true);
    const QRect bar = PreviewZoomRect->panelRect();
    zoomoutskvg->setGeometry(bar.left() + DpI(9), bar.top() + DpI(8), DpI(20), DpI(20));
    zoominskvg->setGeometry(bar.right() - DpI(28), bar.top() + DpI(8), DpI(20), DpI(20));
    Label22->setGeometry(bar.left() + DpI(30), bar.top(), DpI(40), bar.height());
    connect(zoominskvg, &TSvgIcon::clicked, this, &TForm1::zoominskvgClick);
    connect(zoomoutskvg, &TSvgIcon::clicked, this, &TForm1::zoomoutskvgClick);
    connect(PreviewZoomRect, &TRoundedPanel::clicked, this, &TForm1::PreviewZoomRectClick);
    connect(Label22, &TLabel::clicked, this, &TForm1::PreviewZoomRectClick);
    connect(PreviewZoomRect, &TRoundedPanel::hoverChanged, this, [this, setZoomBarOpacity](bool over) {
        setZoomBarOpacity(over ? 0.8 : 0.0);
        if (over)
            ShowZoomLabel();
    });
    for (TSvgIcon* icon : {zoominskvg, zoomoutskvg})
        connect(icon, &TSvgIcon::hoverChanged, this, [setZoomBarOpacity](bool over) {
            if (over)
                setZoomBarOpacity(0.8);
        });
}

QSize TForm1::PreviewBoxSize() const
{
    if (!Image1)
        return {};
    return Image1->size();
}

void TForm1::ShowPreviewBox(const ISkImage& snapshot, int percent)
{
    ProgressPercent = percent;
    if (Image1 && !Image1->bitmap().isNull()) {
        QImage bitmap = ToBitmap(snapshot);
        if (!bitmap.isNull())
            Image1->setBitmap(std::move(bitmap));
    }
    if (PreviewPC) {
        PreviewPC->setText(QString::fromStdString(PreviewPercentText(percent)));
        PreviewPC->setVisible(PreviewPercentVisible(percent));
    }
    if (Image1)
        Image1->setRingPercent(percent);
    Q_EMIT previewBoxChanged();
}

void TForm1::SetPreviewBoxPicture(const ISkImage& picture)
{
    if (Image1) {
        QImage bitmap = ToBitmap(picture);
        if (!bitmap.isNull())
            Image1->setBitmap(std::move(bitmap));
    }
    Q_EMIT previewBoxChanged();
}

void TForm1::DropCutShortPreview()
{
    if (!Image1 || !PreviewPC)
        return;
    if (PreviewPC->isHidden() && !(Image1->ringPercent() >= 1 && Image1->ringPercent() <= 99))
        return;
    ProgressPercent = 0;
    PreviewPC->hide();
    Image1->setRingPercent(0);
    DrawZoomedPreview();
    FPreviewCutShort = true;
    Q_EMIT previewBoxChanged();
}

void TForm1::DrawZoomedPreview()
{
    if (!FSkImage || !FSkSourceImage || !Image1)
        return;
    const double W = Image1->width(), H = Image1->height();
    const double z = FPreviewZoomFactor;
    const double rw = W / z, rh = H / z;
    const QPoint start = ClampPreviewStart({PreviewStartX.load(), PreviewStartY.load()}, FSkSourceImage->width(),
                                           FSkSourceImage->height(), rw, rh);
    PreviewStartX = start.x();
    PreviewStartY = start.y();

    const ISkSurface box = SkSurface::MakeRaster(Round(W), Round(H));
    if (!box)
        return;
    SkCanvas* canvas = box->getCanvas();
    canvas->clear(pv::ThemeMapColor(kBackgroundWorkspace));
    canvas->drawImageRect(FSkSourceImage, SkRect::MakeXYWH(float(start.x()), float(start.y()), float(rw), float(rh)),
                          SkRect::MakeWH(float(W), float(H)), SkSamplingOptions::Mitchell());
    Image1->setBitmap(ToBitmap(box->makeImageSnapshot()));
}

void TForm1::ShowZoomLabel()
{
    if (Label22)
        Label22->setText(QString::number(Round(FPreviewZoomFactor * 100.0)) + QLatin1Char('%'));
}

void TForm1::Image1MouseDown(QPointF point)
{
    ++FPreviewGeneration;
    UpdatePreviewTimer.stop();
    PreviewLastPos = point;
}

void TForm1::Image1MouseMove(QPointF point, bool leftButtonHeld)
{
    if (!leftButtonHeld || !FSkImage || !FSkSourceImage)
        return;
    const float z = FPreviewZoomFactor;
    const QPoint start = DragPreviewStart({PreviewStartX.load(), PreviewStartY.load()}, point - PreviewLastPos, z,
                                          FSkSourceImage->width(), FSkSourceImage->height(),
                                          Image1->width() / double(z), Image1->height() / double(z));
    PreviewStartX = start.x();
    PreviewStartY = start.y();
    PreviewLastPos = point;
    DrawZoomedPreview();
    // A running preview is abandoned at most every 201 ms while dragging.
    const uint32_t now = GetTickMs();
    if (now - FLastPanTime >= 201) {
        FLastPanTime = now;
        ++FPreviewGeneration;
        PreviewDebounceTimer.start();
    }
}

void TForm1::Image1MouseUp()
{
    if (!PreviewDebounceTimer.isActive())
        UpdatePreviewTimer.start();
}

void TForm1::Image1MouseWheel(int wheelDelta)
{
    if (!FSkImage)
        return;
    FPreviewZoomFactor = WheelPreviewZoom(FPreviewZoomFactor, wheelDelta);
    DrawZoomedPreview();
    PreviewDebounceTimer.start();
    ShowZoomLabel();
}

void TForm1::zoominskvgClick()
{
    FPreviewZoomFactor = ZoomInPreview(FPreviewZoomFactor);
    DrawZoomedPreview();
    PreviewDebounceTimer.start();
    ShowZoomLabel();
}

void TForm1::zoomoutskvgClick()
{
    FPreviewZoomFactor = ZoomOutPreview(FPreviewZoomFactor);
    DrawZoomedPreview();
    PreviewDebounceTimer.start();
    ShowZoomLabel();
}

void TForm1::PreviewZoomRectClick()
{
    FPreviewZoomFactor = 1.0f;
    DrawZoomedPreview();
    PreviewDebounceTimer.start();
    ShowZoomLabel();
}

void TForm1::PreviewDebounceTimerTimer()
{
    PreviewDebounceTimer.stop();
    if (!FSkImage || IsManualBrushApplying())
        return;
    ++FPreviewGeneration;
    UpdatePreviewTimer.start();
}

} // namespace pv
