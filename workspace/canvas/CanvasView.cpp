/*
 * A QWidget that shows the host's result and source pictures at the zoom and pan held in a
 * CanvasGeometry, with a movable divider child for split view. Mouse input reaches the registered
 * tools first, in the order they were added; a tool that claims a press or a move stops the
 * canvas's own pan, preview or divider handling. Layout and zoom changes refresh the picture sizes
 * from the host through Geometry(), repaint, and emit panZoomChanged so panels can follow.
 * Painting builds a CanvasScene of clipped layers in device pixels, renders it through
 * CanvasRenderer and blits it, then adds the divider shadow and the tool overlays. A zoom gesture
 * sets FZooming and restarts a single-shot debounce timer; when the timer fires, the paint box is
 * recomputed and the next scene is built without the fast flag.
 */
#include "workspace/canvas/CanvasView.h"

#include "engine/EngineHost.h"
#include "platform/graphics/SkImage.h"
#include "shell/FullScreenForm.h"

#include <QCursor>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>

namespace pv {

// The split-view divider: a white bar the user drags; it keeps the mouse
// while dragged and hands the drag to the canvas.
class CanvasDivider : public QWidget {
public:
    // Parented to the view, so its geometry is in the view's widget coordinates; it stays hidden
    // until UpdateDivider finds a place for it.
    explicit CanvasDivider(CanvasView* view) : QWidget(view), view_(view)
    {
        setCursor(Qt::SplitHCursor);
        // paintEvent fills the whole rect with white, so Qt need not erase the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Only the left button starts a drag; the view's FDragging flag then decides whether later
        // moves count.
        if (event->button() == Qt::LeftButton)
            view_->BeginDividerDrag();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // The global position lets the view map the point into its own coordinates, since the
        // divider's local coordinates shift as it moves. The buttons are passed so that a move
        // without the left button held ends the drag.
        view_->DividerDragTo(event->globalPosition(), event->buttons());
    }
    // Any button's release ends the drag.
    void mouseReleaseEvent(QMouseEvent*) override { view_->EndDividerDrag(); }

private:
    CanvasView* view_;
};

CanvasView::CanvasView(TEngineHost& host, QWidget* parent) : QWidget(parent), host_(host)
{
    // Tracking delivers moves with no button held, so tools can set hover cursors and the cursor
    // can be reset.
    setMouseTracking(true);
    setAcceptDrops(true);
    FSplitter = new CanvasDivider(this);
    // Each zoom step restarts this single-shot timer, so it fires kZoomDebounceMs after the last
    // step of a gesture.
    FZoomDebounceTimer.setSingleShot(true);
    FZoomDebounceTimer.setInterval(kZoomDebounceMs);
    connect(&FZoomDebounceTimer, &QTimer::timeout, this, [this] { ZoomDebounceTimerTimer(); });
    // The repeat timers are not single-shot: once started, each fires every kZoomRepeatMs until
    // StopZoomRepeat.
    ZoomInTimer.setInterval(kZoomRepeatMs);
    ZoomOutTimer.setInterval(kZoomRepeatMs);
    connect(&ZoomInTimer, &QTimer::timeout, this, [this] { ZoomIn(); });
    connect(&ZoomOutTimer, &QTimer::timeout, this, [this] { ZoomOut(); });
}

CanvasView::~CanvasView() = default;

void CanvasView::dragEnterEvent(QDragEnterEvent* event)
{
    // The event is ignored first, so a drag is refused unless OnDragEnter accepts it.
    event->ignore();
    if (OnDragEnter)
        OnDragEnter(event);
}

void CanvasView::dropEvent(QDropEvent* event)
{
    event->ignore();
    if (OnDrop)
        OnDrop(event);
}

void CanvasView::SyncPictures()
{
    // A null image yields an invalid empty QSize, so geo_ marks that picture as absent.
    const auto sizeOf = [](const ISkImage& image) { return image ? QSize(image->width(), image->height()) : QSize(); };
    geo_.Picture = sizeOf(host_.FSkImage);
    geo_.Source = sizeOf(host_.FSkSourceImage);
}

CanvasGeometry& CanvasView::Geometry()
{
    // Sizes are read on every access because the host's pictures can be replaced without telling
    // the canvas.
    SyncPictures();
    return geo_;
}

bool CanvasView::HasBothPictures() const { return host_.FSkImage && host_.FSkSourceImage; }

// Adds the scroll offset: with Scroll (40, 0), widget point (10, 10) maps to canvas point (50,
// 10).
QPointF CanvasView::ToCanvas(QPointF widgetPos) const { return widgetPos + geo_.Scroll; }

void CanvasView::Redraw() { update(); }

void CanvasView::SetBackgroundColor(TAlphaColor color)
{
    background_ = color;
    update();
}

void CanvasView::EmitPanZoom() { Q_EMIT panZoomChanged(geo_.FZoomFactor, geo_.FPanOffset, geo_.CanvasRect()); }

// ------------------------------------------------------------------ layout and zoom

void CanvasView::UpdatePaintBoxSize()
{
    Geometry().UpdatePaintBoxSize();
    update();
}

void CanvasView::CalculateBestFitAndCenter()
{
    // With no picture nothing changes and no signal is sent.
    if (!Geometry().HasPicture())
        return;
    geo_.CalculateBestFitAndCenter();
    update();
    Q_EMIT zoomLabelChanged(ZoomLabelText(geo_.FZoomFactor));
    EmitPanZoom();
}

void CanvasView::CenterImageInPaintBox()
{
    Geometry().CenterImageInPaintBox();
    update();
    EmitPanZoom();
}

void CanvasView::FullSizeAndCenter()
{
    if (!Geometry().HasPicture())
        return;
    geo_.FullSizeAndCenter();
    update();
    Q_EMIT zoomLabelChanged(ZoomLabelText(geo_.FZoomFactor));
    EmitPanZoom();
}

void CanvasView::ResetView()
{
    // Unlike the fit commands, this does not check for a picture.
    geo_.FZoomFactor = 1.0f;
    geo_.FPanOffset = {};
    update();
    Q_EMIT zoomLabelChanged(ZoomLabelText(geo_.FZoomFactor));
    EmitPanZoom();
}

// Gestures run only with both pictures present. The divider's fraction is captured before the step
// and restored after it, so in split view it stays on the same picture column.
void CanvasView::ZoomGestureStep(const std::function<void()>& step)
{
    SyncPictures();
    if (!HasBothPictures())
        return;
    const float frac = geo_.CaptureDividerFrac();
    FZooming = true;
    // Restarting the timer keeps FZooming true across a run of quick steps.
    FZoomDebounceTimer.start();
    step();
    if (FSplitView)
        RestoreDividerFrac(frac);
    update();
    Q_EMIT zoomLabelChanged(ZoomLabelText(geo_.FZoomFactor));
    EmitPanZoom();
}

// delta is the raw wheel angle delta passed on from wheelEvent or from a panel over the canvas.
void CanvasView::WheelZoom(int delta)
{
    // The pointer's own position, so wheel events forwarded by a panel lying
    // over the canvas zoom about the right point.
    ZoomGestureStep([&] { geo_.WheelZoomAbout(ToCanvas(mapFromGlobal(QCursor::pos().toPointF())), delta); });
}

void CanvasView::ZoomIn()
{
    ZoomGestureStep([&] { geo_.ZoomStep(true); });
}

void CanvasView::ZoomOut()
{
    ZoomGestureStep([&] { geo_.ZoomStep(false); });
}

void CanvasView::StartZoomRepeat(bool zoomIn)
{
    // Stopping both timers first means only one direction repeats. The first step comes after one
    // interval, not at once.
    StopZoomRepeat();
    (zoomIn ? ZoomInTimer : ZoomOutTimer).start();
}

void CanvasView::StopZoomRepeat()
{
    ZoomInTimer.stop();
    ZoomOutTimer.stop();
}

void CanvasView::StopTimers()
{
    StopZoomRepeat();
    FZoomDebounceTimer.stop();
}

// Ends the gesture: the paint box is recomputed, and the repaint builds a scene with fast off, so
// it samples at full quality.
void CanvasView::ZoomDebounceTimerTimer()
{
    FZoomDebounceTimer.stop();
    FZooming = false;
    Geometry().UpdatePaintBoxSize();
    if (FSplitView)
        UpdateDivider();
    update();
    EmitPanZoom();
}

// ------------------------------------------------------------------ split view

void CanvasView::SetSplitView(bool on)
{
    FSplitView = on;
    if (on)
        UpdateDivider();
    else
        FSplitter->hide();
    update();
    Q_EMIT splitViewChanged(on);
}

bool CanvasView::ToggleSplitView()
{
    // Without a result picture the state is left alone and returned as it is.
    if (!host_.FSkImage)
        return FSplitView;
    SetSplitView(!FSplitView);
    if (FSplitView)
        CenterDivider();
    return FSplitView;
}

void CanvasView::UpdateDivider()
{
    // Geometry returns the divider's place in canvas coordinates; an empty rect means it has no
    // place, so it is hidden.
    const QRectF place = Geometry().UpdateDivider(FSplitView, kDividerWidth);
    if (place.isEmpty()) {
        FSplitter->hide();
        return;
    }
    // Subtracting the scroll converts to widget coordinates for the child widget.
    const QPointF topLeft = place.topLeft() - geo_.Scroll;
    FSplitter->setGeometry(QRectF(topLeft, place.size()).toRect());
    FSplitter->show();
    // Raised above sibling widgets so overlays added later do not cover the bar.
    FSplitter->raise();
}

void CanvasView::RestoreDividerFrac(float frac)
{
    Geometry().RestoreDividerFrac(frac);
    UpdateDivider();
}

void CanvasView::CenterDivider()
{
    Geometry().CenterDivider();
    UpdateDivider();
}

void CanvasView::SetDividerX(float x)
{
    // x is in canvas coordinates, as produced by ToCanvas.
    geo_.FDividerX = x;
    UpdateDivider();
    update();
}

void CanvasView::BeginDividerDrag()
{
    FDragging = true;
    setCursor(Qt::SplitHCursor);
}

void CanvasView::DividerDragTo(QPointF globalPos, Qt::MouseButtons buttons)
{
    // Moves from either the divider or the view arrive here; only an active drag reacts.
    if (!FDragging)
        return;
    // A move with the left button no longer held is treated as a lost release and ends the drag.
    if (buttons & Qt::LeftButton)
        SetDividerX(float(ToCanvas(mapFromGlobal(globalPos)).x()));
    else
        EndDividerDrag();
}

void CanvasView::EndDividerDrag()
{
    if (!FDragging)
        return;
    FDragging = false;
    unsetCursor();
}

// ------------------------------------------------------------------ input

void CanvasView::SetRightPreview(bool held)
{
    // A press needs a result picture, but a release always clears the preview.
    if (held && !host_.FSkImage)
        return;
    FRightPreview = held;
    update();
}

void CanvasView::EndPan()
{
    if (!FIsPanning)
        return;
    FIsPanning = false;
    unsetCursor();
}

void CanvasView::mousePressEvent(QMouseEvent* event)
{
    // The first tool that claims the press stops the canvas's own handling.
    for (CanvasTool* tool : tools_)
        if (tool->MousePress(*event))
            return;
    if (!host_.FSkImage)
        return;
    if (event->button() == Qt::LeftButton) {
        FIsPanning = true;
        // The pan's reference point is stored in canvas coordinates.
        FLastMousePos = ToCanvas(event->position());
        setCursor(Qt::SizeAllCursor);
    } else if (event->button() == Qt::RightButton) {
        SetRightPreview(true);
    }
}

void CanvasView::mouseMoveEvent(QMouseEvent* event)
{
    bool toolHover = false;
    for (CanvasTool* tool : tools_) {
        // The first Drag result ends handling at once; the tools after it do not see the move.
        const CanvasTool::MoveResult r = tool->MouseMove(*event);
        if (r == CanvasTool::MoveResult::Drag)
            return;
        toolHover = toolHover || r == CanvasTool::MoveResult::Hover;
    }
    // The cursor is reset only when no tool hovers and no divider drag or pan owns it.
    if (!toolHover && !FDragging && !FIsPanning)
        unsetCursor();
    if (FDragging) {
        // Reached when the view itself receives the moves of a divider drag.
        DividerDragTo(event->globalPosition(), event->buttons());
        return;
    }
    if (FIsPanning) {
        const QPointF point = ToCanvas(event->position());
        // Pans by the distance between successive canvas-coordinate points; the new point becomes
        // the next reference.
        Geometry().Pan(point - FLastMousePos, FSplitView);
        FLastMousePos = point;
        // The divider is placed again because it moves with the picture.
        UpdateDivider();
        update();
        EmitPanZoom();
    }
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    // Every tool sees every release, whatever any tool returned before.
    for (CanvasTool* tool : tools_)
        tool->MouseRelease(*event);
    // The divider drag ends on any button's release; the pan ends only on the left button's, the
    // preview only on the right's.
    EndDividerDrag();
    if (event->button() == Qt::LeftButton)
        EndPan();
    else if (event->button() == Qt::RightButton)
        SetRightPreview(false);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double-click here, so other buttons are passed on as a
    // press and the right-button preview still starts.
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    OpenFullScreen();
}

void CanvasView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPoint delta = event->angleDelta();
    // The vertical delta is used first and the horizontal one only when the vertical is zero, so
    // horizontal scrolling also zooms.
    const int notch = delta.y() != 0 ? delta.y() : delta.x();
    if (notch != 0)
        WheelZoom(notch);
}

void CanvasView::OpenFullScreen()
{
    // Any tool can veto the viewer, for example while it owns a drag.
    for (const CanvasTool* tool : tools_)
        if (tool->BlocksFullScreen())
            return;
    if (!host_.FSkImage)
        return;
    // The viewer takes the rest of the double-click; no pan survives it.
    EndPan();
    // exec() blocks until the viewer closes; the unique_ptr destroys it on return.
    auto viewer = std::make_unique<TFullScreenForm>(window(), host_.FSkImage);
    // Without a screen the viewer keeps its default geometry.
    if (const QScreen* display = window()->screen())
        viewer->setGeometry(display->geometry());
    viewer->exec();
}

// ------------------------------------------------------------------ tools

void CanvasView::AddTool(CanvasTool* tool)
{
    // Null and duplicate tools are ignored; tools are not owned, and their order sets input
    // priority.
    if (tool && std::find(tools_.begin(), tools_.end(), tool) == tools_.end())
        tools_.push_back(tool);
    update();
}

void CanvasView::RemoveTool(CanvasTool* tool)
{
    // Removing a tool that is not registered changes nothing.
    tools_.erase(std::remove(tools_.begin(), tools_.end(), tool), tools_.end());
    update();
}

// ------------------------------------------------------------------ drawing

void CanvasView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    geo_.Viewport = QSizeF(size());
    // The divider starts at half the width, set on the first resize only; later resizes keep the
    // user's position.
    if (!dividerPlaced_) {
        geo_.FDividerX = float(width()) / 2;
        dividerPlaced_ = true;
    }
    // Without a picture the canvas fills the viewport.
    if (Geometry().HasPicture())
        geo_.UpdatePaintBoxSize();
    else
        geo_.Canvas = geo_.Viewport;
    update();
    // A picture smaller than the canvas is drawn centred in it anew.
    EmitPanZoom();
}

CanvasScene CanvasView::BuildScene()
{
    SyncPictures();
    const qreal dpr = devicePixelRatioF();
    const QPointF scroll = geo_.Scroll;
    // Converts canvas rects to device pixels: with dpr 2 and Scroll (20, 0), canvas point (100,
    // 50) becomes (160, 100).
    const auto toDevice = [&](const QRectF& r) { return QRectF((r.topLeft() - scroll) * dpr, r.size() * dpr); };

    CanvasScene scene;
    scene.size = (QSizeF(size()) * dpr).toSize();
    scene.background = background_;
    scene.canvas = toDevice(geo_.CanvasRect());
    scene.cornerRadius = float(kCanvasCornerRadius * dpr);
    scene.fast = FZooming;
    const QRectF canvas = geo_.CanvasRect();
    const QRectF result = geo_.ImageScreenRect();
    const QRectF source = geo_.SourceScreenRect();
    const auto add = [&](const ISkImage& image, const QRectF& dst, const QRectF& clip) {
        // A null image adds no layer, so layerCount counts only the layers really present.
        if (image)
            scene.layers[scene.layerCount++] = {image, toDevice(dst), toDevice(clip)};
    };
    // The preview shows only the source, clipped to the canvas, and overrides split view.
    if (FRightPreview && host_.FSkSourceImage) {
        add(host_.FSkSourceImage, source, canvas);
    } else if (FSplitView) {
        // In split view the source is clipped from the canvas's left to the divider's x, and the
        // result from the divider to the right.
        const double divider = geo_.FDividerX;
        add(host_.FSkSourceImage, source,
            QRectF(QPointF(canvas.left(), canvas.top()), QPointF(divider, canvas.bottom())));
        add(host_.FSkImage, result, QRectF(QPointF(divider, canvas.top()), canvas.bottomRight()));
    } else {
        add(host_.FSkImage, result, canvas);
    }
    return scene;
}

const QImage& CanvasView::RenderFrame() { return renderer_.Render(BuildScene()); }

void CanvasView::paintEvent(QPaintEvent*)
{
    // With no result picture nothing is painted, not even the background.
    if (!host_.FSkImage)
        return;
    QPainter painter(this);
    try {
        const QImage& frame = RenderFrame();
        painter.drawImage(QRectF(rect()), frame, QRectF(frame.rect()));
    } catch (const std::bad_alloc&) {
        // No memory for the view: show the empty canvas rather than fail.
        renderer_.Clear();
        painter.fillRect(rect(), QColor::fromRgba(background_));
    }

    // The canvas rect in widget coordinates, used to clip the tool overlays.
    const QRectF canvas(geo_.CanvasRect().topLeft() - geo_.Scroll, geo_.Canvas);
    if (FSplitView && FSplitter->isVisible() && !(FRightPreview && host_.FSkSourceImage)) {
        // The divider's soft shadow on the pictures beside it.
        const QRect bar = FSplitter->geometry();
        // A 3-pixel band at alpha 28 and a 1-pixel band at alpha 40 overlap either side of the
        // bar, darkening towards it.
        painter.fillRect(bar.adjusted(-3, 0, 3, 0), QColor(0, 0, 0, 28));
        painter.fillRect(bar.adjusted(-1, 0, 1, 0), QColor(0, 0, 0, 40));
    }
    // While the source is previewed, the tool overlays are left out.
    if (FRightPreview && host_.FSkSourceImage)
        return;
    if (!tools_.empty()) {
        QPainterPath clip;
        clip.addRoundedRect(canvas, kCanvasCornerRadius, kCanvasCornerRadius);
        painter.setClipPath(clip);
        // Tools receive the image origin in widget coordinates and the zoom, so they can place
        // picture points.
        const QPointF origin = geo_.ImageOrigin() - geo_.Scroll;
        for (CanvasTool* tool : tools_)
            tool->Paint(painter, origin, geo_.FZoomFactor);
    }
}

} // namespace pv
