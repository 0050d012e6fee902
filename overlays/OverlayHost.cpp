#include "overlays/OverlayHost.h"

#include "platform/graphics/SkBlur.h"
#include "platform/graphics/WritablePixels.h"
#include "platform/widgets/Control.h"
#include "platform/widgets/Rezoom.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QWheelEvent>

#include <cmath>
#include <new>

namespace pv {

namespace {
constexpr float kBackdropSigma = 10.0f;
// The zoom a panel is shown at, when it had to be shown smaller than the
// interface size, and its size in design units.
constexpr char kShownZoom[] = "pvPanelShownZoom";
constexpr char kDesignSize[] = "pvPanelDesignSize";
// Room kept between a shrunken panel and the window's edges.
constexpr int kFitMargin = 8;
constexpr double kBackdropRadius = 15.0;
const QColor kBackdropShade(0, 0, 0, 100);
} // namespace

QImage MakeOverlayBackdrop(const QImage& capture, double scale)
{
    if (capture.isNull())
        return capture;
    try {
        QImage blurred = capture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage out(capture.size(), QImage::Format_ARGB32_Premultiplied);
        if (blurred.isNull() || out.isNull())
            return capture;
        // The same format gives the capture itself back, shared: blurred in a copy of its own.
        const SkPlane plane = SkPlane::FromPixmap(WritablePixmap(blurred));
        GaussianBlur(plane, plane, kBackdropSigma, kBackdropSigma, SkTileMode::kClamp);
        out.fill(Qt::transparent);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        const double r = kBackdropRadius * scale;
        clip.addRoundedRect(QRectF(out.rect()), r, r);
        painter.fillPath(clip, QBrush(blurred));
        painter.fillPath(clip, kBackdropShade);
        painter.end();
        out.setDevicePixelRatio(capture.devicePixelRatio());
        return out;
    } catch (const std::bad_alloc&) {
        return capture;
    }
}

QImage CaptureWindow(QWidget* window, const QWidget* skip, double scale)
{
    // A shown layer hides what lies above it in the stacking order from its
    // own backdrop (a window raised over it, the menu): that is no part of
    // what the layer covers.
    const bool belowSkipOnly = skip && skip->isVisible();
    const QSize size(int(std::lround(window->width() * scale)), int(std::lround(window->height() * scale)));
    QImage capture(size, QImage::Format_ARGB32_Premultiplied);
    if (capture.isNull())
        return capture;
    capture.setDevicePixelRatio(scale);
    capture.fill(Qt::transparent);
    QPainter painter(&capture);
    for (QObject* object : window->children()) {
        if (belowSkipOnly && object == skip)
            break;
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child == skip || child->isWindow() || child->isHidden())
            continue;
        child->render(&painter, child->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    return capture;
}

TOverlayHost::TOverlayHost(QWidget* window) : QWidget(window), window_(window)
{
    setObjectName(QStringLiteral("layOverlayContainer"));
    setGeometry(window->rect());
    window->installEventFilter(this);
    hide();
}

QWidget* TOverlayHost::ActiveOverlayFrame() const { return isVisible() && !filling_ ? panel_.data() : nullptr; }

void TOverlayHost::Evict()
{
    if (onEvicted_) {
        // The occupant closes itself as its own close would (it may close
        // the layer on the way).
        const auto evicted = std::move(onEvicted_);
        onEvicted_ = {};
        evicted();
    }
    if (QWidget* old = panel_.data()) {
        if (OnPanelClosing)
            OnPanelClosing(old);
        old->hide();
        old->deleteLater();
    }
    panel_.clear();
    filling_ = false;
}

void TOverlayHost::Adopt(QWidget* panel)
{
    panel_ = panel;
    holdFit_ = false;
    panel->setParent(this);
    if (OnPanelShown)
        OnPanelShown(panel);
    setGeometry(window_->rect());
    Place();
    panel->show();
    show();
    raise();
}

void TOverlayHost::ShowOverlayFrame(QWidget* panel)
{
    if (!panel)
        return;
    Evict();
    // The layer itself stays out of its own backdrop.
    hide();
    TakeBackdrop();
    Adopt(panel);
}

void TOverlayHost::TakeBackdrop()
{
    const double scale = window_->devicePixelRatioF();
    backdrop_ = MakeOverlayBackdrop(CaptureWindow(window_, this, scale), scale);
}

void TOverlayHost::ShowFilling(QWidget* panel, std::function<void()> onEvicted)
{
    if (!panel)
        return;
    Evict();
    backdrop_ = QImage();
    filling_ = true;
    onEvicted_ = std::move(onEvicted);
    Adopt(panel);
}

void TOverlayHost::CloseOverlay()
{
    hide();
    onEvicted_ = {};
    Evict();
    backdrop_ = QImage();
    if (OnClosed)
        OnClosed();
}

void TOverlayHost::PostCloseOverlay()
{
    QMetaObject::invokeMethod(
        this, [this] { CloseOverlay(); }, Qt::QueuedConnection);
}

double PanelFitZoom(QSizeF designSize, QSize room, double zoom)
{
    if (designSize.isEmpty() || room.isEmpty())
        return zoom;
    const double fit = std::min((room.width() - 2 * kFitMargin) / designSize.width(),
                                (room.height() - 2 * kFitMargin) / designSize.height());
    return std::max(0.1, std::min(zoom, fit));
}

void TOverlayHost::FitPanel(QWidget* panel)
{
    const double zoom = UiZoom();
    const QVariant kept = panel->property(kShownZoom);
    const double shown = kept.isValid() ? kept.toDouble() : zoom;
    if (!panel->property(kDesignSize).isValid())
        panel->setProperty(kDesignSize, QSizeF(panel->size()) / shown);
    const QSizeF design = panel->property(kDesignSize).toSizeF();
    const double wanted = PanelFitZoom(design, size(), zoom);
    if (std::abs(wanted - shown) < 1e-3)
        return;
    // Larger than the window at this interface size: the whole panel at the
    // largest zoom that fits, so every control stays in reach.
    RezoomWidgetTree(panel, shown, wanted);
    panel->resize(int(std::lround(design.width() * wanted)), int(std::lround(design.height() * wanted)));
    panel->setProperty(kShownZoom, wanted);
}

void TOverlayHost::UnfitPanel()
{
    QWidget* panel = panel_.data();
    if (!panel || filling_)
        return;
    holdFit_ = true;
    if (!panel->property(kShownZoom).isValid())
        return;
    const double shown = panel->property(kShownZoom).toDouble();
    const QSizeF design = panel->property(kDesignSize).toSizeF();
    RezoomWidgetTree(panel, shown, UiZoom());
    panel->resize(int(std::lround(design.width() * UiZoom())), int(std::lround(design.height() * UiZoom())));
    panel->setProperty(kShownZoom, QVariant());
}

void TOverlayHost::PlacePanel()
{
    holdFit_ = false;
    // The layer covers the window whatever the change did to it.
    setGeometry(window_->rect());
    Place();
    // The old backdrop shows the old size's layout: the window is pictured
    // again once everything the change started has been laid out and drawn
    // (captions fitted again, scrolling captions restarted). Several changes
    // in a row, as the size slider makes them, take one picture.
    if (!backdrop_.isNull() && !retakePending_) {
        retakePending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                retakePending_ = false;
                if (!backdrop_.isNull() && isVisible()) {
                    TakeBackdrop();
                    update();
                }
            },
            Qt::QueuedConnection);
    }
}

void TOverlayHost::Place()
{
    QWidget* panel = panel_.data();
    if (!panel)
        return;
    if (filling_) {
        panel->setGeometry(rect());
        return;
    }
    if (!holdFit_)
        FitPanel(panel);
    panel->move((width() - panel->width()) / 2, (height() - panel->height()) / 2);
}

bool TOverlayHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Resize)
        setGeometry(window_->rect());
    return QWidget::eventFilter(watched, event);
}

void TOverlayHost::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Place();
}

void TOverlayHost::paintEvent(QPaintEvent*)
{
    if (backdrop_.isNull())
        return;
    // Stretched over the layer when the window has been resized since.
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), backdrop_, QRectF(backdrop_.rect()));
}

// Clicks that miss the panel go nowhere.
void TOverlayHost::mousePressEvent(QMouseEvent* e) { e->accept(); }
void TOverlayHost::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void TOverlayHost::mouseDoubleClickEvent(QMouseEvent* e) { e->accept(); }
void TOverlayHost::wheelEvent(QWheelEvent* e) { e->accept(); }

} // namespace pv
