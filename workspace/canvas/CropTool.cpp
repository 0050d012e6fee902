/*
 * Runs a crop selection over a CanvasView: a rectangle in canvas coordinates with corner and edge
 * grips, a floating toolbar with cancel and apply buttons, and a pill giving the size in picture
 * pixels. Free functions do the geometry: they convert between canvas selections and picture
 * pixels through an image origin and zoom, clip a crop to both pictures, place the toolbar and
 * pill, and move edges subject to a minimum side. The tool adds itself to the view when built and
 * calls Follow on every panZoomChanged. SetSelection stores the canvas rect together with its
 * picture-space rect, and Selection rebuilds the canvas rect only after the origin or zoom change.
 * A press chooses a grip, moves drag it or set a hover cursor, and a release ends the drag.
 */
#include "workspace/canvas/CropTool.h"

#include "platform/system/Numbers.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/DesignColours.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"
#include "platform/widgets/SvgIcon.h"
#include "shell/Theme.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace pv {

namespace {

constexpr double kToolbarWidth = 100, kToolbarHeight = 36;
constexpr double kPillHeight = 36;
constexpr double kCornerReach = 10; // cursor and grab distance of a corner
constexpr double kEdgeHandle = 6;
constexpr TAlphaColor kToolbarFill = kPanelToolbar;

} // namespace

// Insets by one unit on each side: (10, 20, 200, 100) becomes (11, 21, 198, 98).
QRectF InitialCropSelection(const QRectF& r)
{
    return QRectF(Round(r.left() + 1), Round(r.top() + 1), Round(r.width() - 2), Round(r.height() - 2));
}

QRectF SelectionInPicture(const QRectF& s, QPointF origin, float zoom)
{
    // The negated test also rejects a NaN zoom, returning an empty rect.
    if (!(zoom > 0))
        return {};
    const double z = zoom;
    // With origin (50, 0) and zoom 2, canvas selection (150, 100, 200, 100) becomes (50, 50, 100,
    // 50) in picture pixels.
    return {(s.x() - origin.x()) / z, (s.y() - origin.y()) / z, s.width() / z, s.height() / z};
}

SkIRect SelectionToPicture(const QRectF& p)
{
    return SkIRect::MakeXYWH(Trunc(p.x()), Trunc(p.y()), Trunc(p.width()), Trunc(p.height()));
}

SkIRect SelectionToPicture(const QRectF& s, QPointF origin, float zoom)
{
    if (!(zoom > 0))
        return {};
    return SelectionToPicture(SelectionInPicture(s, origin, zoom));
}

SkIRect CropRectFor(const QRectF& selection, QPointF origin, float zoom, QSize source, QSize result)
{
    if (!(zoom > 0))
        return {};
    return CropRectFor(SelectionInPicture(selection, origin, zoom), source, result);
}

SkIRect CropRectFor(const QRectF& pictureSelection, QSize source, QSize result)
{
    SkIRect r = SelectionToPicture(pictureSelection);
    // An empty selection, or one that misses either picture, gives an empty rect; otherwise the
    // rect is clipped to both sizes, so it fits the smaller of the two.
    if (r.isEmpty() || !r.intersect(SkIRect::MakeWH(source.width(), source.height())) ||
        !r.intersect(SkIRect::MakeWH(result.width(), result.height())))
        return {};
    return r;
}

QString CropSizeText(const QRectF& s, float zoom)
{
    // A non-positive zoom leaves the size unscaled and rounds it; Follow passes 1 with a rect
    // already in picture pixels.
    const int w = zoom > 0 ? Trunc(s.width() / zoom) : Round(s.width());
    const int h = zoom > 0 ? Trunc(s.height() / zoom) : Round(s.height());
    return QStringLiteral("%1 x %2").arg(w).arg(h);
}

QPointF CropToolbarPosition(const QRectF& s, QSizeF toolbar)
{
    // Centred horizontally over the selection, 6 units above it.
    const double x = s.x() + (s.width() - toolbar.width()) / 2;
    double y = s.y() - toolbar.height() - 6;
    // Too near the top, the toolbar moves inside the selection: for s.y of 6 or more this gives y
    // = 12, and below 6 it gives 2 * s.y.
    if (y < 16)
        y = s.y() + 6 - std::abs(s.y() - 6);
    return {x, y};
}

double CropPillTop(const QRectF& s, double pillHeight, double canvasHeight)
{
    const double below = s.bottom() + 6;
    // The pill goes below the selection unless that runs past the canvas: bottom 500, pill 36 and
    // height 520 give 506 + 36 > 520, so the top is 458.
    return below + pillHeight > canvasHeight ? s.bottom() - pillHeight - 6 : below;
}

bool MoveCropEdge(QRectF& s, TCropEdge edge, double pos)
{
    QRectF next = s;
    switch (edge) {
    case TCropEdge::Top: next.setTop(pos); break;
    case TCropEdge::Bottom: next.setBottom(pos); break;
    case TCropEdge::Left: next.setLeft(pos); break;
    case TCropEdge::Right: next.setRight(pos); break;
    }
    // A move that leaves a side under kMinCropSide is refused entirely and s is left unchanged;
    // this also stops an edge from crossing its opposite edge.
    if (next.width() < kMinCropSide || next.height() < kMinCropSide)
        return false;
    s = next;
    return true;
}

void MoveCropCorner(QRectF& s, bool left, bool top, QPointF to)
{
    // The two axes are tried separately, so one can move while the other is refused.
    MoveCropEdge(s, left ? TCropEdge::Left : TCropEdge::Right, to.x());
    MoveCropEdge(s, top ? TCropEdge::Top : TCropEdge::Bottom, to.y());
}

// ------------------------------------------------------------------ the tool

TCropTool::TCropTool(CanvasView* view) : view_(view)
{
    // Parented to the view, so move() and setGeometry() take the view's widget coordinates.
    toolbar_ = new TRoundedPanel(view);
    toolbar_->setObjectName(QStringLiteral("CropToolbar"));
    toolbar_->setFillColour(kToolbarFill);
    toolbar_->setRadius(15);
    toolbar_->setShadow({4, 3.5, 3.5, kShadowToolbar});
    toolbar_->resize(DpI(kToolbarWidth), DpI(kToolbarHeight));
    // Buttons 24 units square at x 22 and 54 fit the toolbar's 100-unit width; sizes pass through
    // DpI.
    const auto makeButton = [this](const char* name, const char* icon, const char* hint, int x) {
        auto* b = new TIconButton(toolbar_);
        b->setObjectName(QString::fromLatin1(name));
        b->icon()->setSource(QString::fromLatin1(icon));
        b->icon()->setOverrideColour(kTextBright);
        b->setToolTip(QString::fromLatin1(hint));
        b->setIconSize(20);
        b->setGeometry(DpI(x), DpI(6), DpI(24), DpI(24));
        return b;
    };
    cancelButton_ = makeButton("Cancel1", ":/icons/cancel.svg", "Cancel", 22);
    applyButton_ = makeButton("Check1", ":/icons/check.svg", "Apply", 54);
    connect(cancelButton_, &TIconButton::clicked, this, [this] {
        if (OnCancel)
            OnCancel();
    });
    connect(applyButton_, &TIconButton::clicked, this, [this] {
        if (OnApply)
            OnApply();
    });
    toolbar_->hide();

    pill_ = new TRoundedPanel(view);
    pill_->setObjectName(QStringLiteral("FSizePill"));
    pill_->setFillColour(kToolbarFill);
    pill_->setRadius(15);
    pill_->setShadow({3, 2.1, 2.1, kShadowDeep});
    pill_->setHitTest(false);
    pillText_ = new TLabel({}, pill_);
    pillText_->setObjectName(QStringLiteral("FSizePillText"));
    pillText_->setTranslatable(false);
    pillText_->setFontSize(13);
    pillText_->setFontColour(kTextBright);
    pillText_->setAlignment(Qt::AlignCenter);
    pill_->hide();
    // The tool registers itself for input and painting, and the destructor unregisters it.
    view_->AddTool(this);
    connect(view_, &CanvasView::panZoomChanged, this, [this] { Follow(); });
}

TCropTool::~TCropTool()
{
    if (view_)
        view_->RemoveTool(this);
}

void TCropTool::Start(const QRectF& selection)
{
    // active_ is set first, because Follow, called from SetSelection, does nothing while inactive.
    active_ = true;
    SetSelection(selection);
    toolbar_->show();
    toolbar_->raise();
    pill_->show();
    pill_->raise();
}

void TCropTool::Stop()
{
    active_ = false;
    drag_ = Grip::None;
    toolbar_->hide();
    pill_->hide();
    // The view's cursor is reset because a hover may have left a resize cursor.
    view_->unsetCursor();
    view_->update();
}

void TCropTool::SetSelection(const QRectF& selection)
{
    const CanvasGeometry& g = view_->Geometry();
    selection_ = selection;
    // The origin and zoom are stored with the selection, so Selection can tell whether the picture
    // has moved since.
    selectionOrigin_ = g.ImageOrigin();
    selectionZoom_ = g.FZoomFactor;
    picture_ = SelectionInPicture(selection, selectionOrigin_, selectionZoom_);
    Follow();
}

QRectF TCropTool::Selection() const
{
    const CanvasGeometry& g = view_->Geometry();
    const QPointF origin = g.ImageOrigin();
    const float zoom = g.FZoomFactor;
    // Worked out again only when the picture moved, so a selection given
    // reads back exactly as it was given.
    if (origin != selectionOrigin_ || zoom != selectionZoom_) {
        // Rebuilt from the picture-space rect: picture rect (10, 10, 50, 50) at zoom 2 and origin
        // (0, 0) becomes (20, 20, 100, 100).
        selection_ = QRectF(origin + picture_.topLeft() * zoom, picture_.size() * zoom);
        selectionOrigin_ = origin;
        selectionZoom_ = zoom;
    }
    return selection_;
}

void TCropTool::Follow()
{
    if (!active_)
        return;
    const QPointF scroll = view_->Geometry().Scroll;
    // The selection converted to widget coordinates, where the child panels are placed.
    const QRectF onWidget = Selection().translated(-scroll);
    toolbar_->move(CropToolbarPosition(onWidget, QSizeF(toolbar_->size())).toPoint());

    // The size in picture pixels, as the crop will cut it.
    pillText_->setText(CropSizeText(picture_, 1.0f));
    const QFontMetrics metrics(InterFont(13));
    // The pill is as wide as the text plus 28 units of padding.
    const int w = metrics.horizontalAdvance(pillText_->text()) + DpI(28), h = DpI(kPillHeight);
    const double top = CropPillTop(onWidget, h, view_->height());
    // The pill is centred horizontally on the selection.
    pill_->setGeometry(int(std::lround(onWidget.center().x() - w / 2.0)), int(std::lround(top)), w, h);
    pillText_->setGeometry(0, 0, w, h);
    view_->update();
}

TCropTool::Grip TCropTool::GripAt(QPointF p) const
{
    const QRectF s = Selection();
    // A corner grips within a radius of kCornerReach, and corners are tested before edges, so they
    // win where the areas overlap on a small selection.
    const auto near = [&](QPointF c) { return std::hypot(p.x() - c.x(), p.y() - c.y()) <= kCornerReach; };
    if (near(s.topLeft()))
        return Grip::TopLeft;
    if (near(s.topRight()))
        return Grip::TopRight;
    if (near(s.bottomLeft()))
        return Grip::BottomLeft;
    if (near(s.bottomRight()))
        return Grip::BottomRight;
    const double h = kEdgeHandle;
    // Each edge handle is a square reaching kEdgeHandle to each side of its edge's midpoint; the
    // interior outside the handles means Move.
    const auto handle = [&](QPointF c) { return QRectF(c.x() - h, c.y() - h, 2 * h, 2 * h).contains(p); };
    if (handle(QPointF(s.center().x(), s.top())))
        return Grip::Top;
    if (handle(QPointF(s.center().x(), s.bottom())))
        return Grip::Bottom;
    if (handle(QPointF(s.left(), s.center().y())))
        return Grip::Left;
    if (handle(QPointF(s.right(), s.center().y())))
        return Grip::Right;
    return s.contains(p) ? Grip::Move : Grip::None;
}

// The given origin and zoom are ignored; the selection is placed from the tool's own stored state.
void TCropTool::Paint(QPainter& painter, QPointF, float)
{
    if (!active_)
        return;
    const QRectF s = Selection().translated(-view_->Geometry().Scroll);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor::fromRgba(kControlCropHandleEdge), 1));
    painter.setBrush(QColor::fromRgba(kControlCropHandle));
    // The fill and a solid edge are drawn first, then a dashed line over that edge, so the dashes
    // show against either colour.
    painter.drawRect(s);
    const QColor line = QColor::fromRgba(IsLightTheme() ? kLightCropLine : kTextBright);
    painter.setPen(QPen(line, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(s);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0, 0, 0, 120), 1));
    painter.setBrush(line);
    // Corner handles are circles of radius 5; edge handles are squares kEdgeHandle wide.
    const double g = 5, e = kEdgeHandle / 2;
    for (QPointF c : {s.topLeft(), s.topRight(), s.bottomLeft(), s.bottomRight()})
        painter.drawEllipse(c, g, g);
    for (QPointF c : {QPointF(s.center().x(), s.top()), QPointF(s.center().x(), s.bottom()),
                      QPointF(s.left(), s.center().y()), QPointF(s.right(), s.center().y())})
        painter.drawRect(QRectF(c.x() - e, c.y() - e, 2 * e, 2 * e));
    painter.restore();
}

bool TCropTool::MousePress(QMouseEvent& e)
{
    if (!active_ || e.button() != Qt::LeftButton)
        return false;
    // The press point is in canvas coordinates, the same frame as Selection.
    const QPointF p = e.position() + view_->Geometry().Scroll;
    drag_ = GripAt(p);
    // A press outside every grip is not claimed, so the canvas pans instead.
    if (drag_ == Grip::None)
        return false;
    dragStart_ = p;
    dragStartSelection_ = Selection();
    return true;
}

CanvasTool::MoveResult TCropTool::MouseMove(QMouseEvent& e)
{
    if (!active_)
        return MoveResult::None;
    const QPointF p = e.position() + view_->Geometry().Scroll;
    if (drag_ != Grip::None && (e.buttons() & Qt::LeftButton)) {
        QRectF s = Selection();
        switch (drag_) {
        // Move offsets the rect captured at the press by the total distance from the press point,
        // so no rounding builds up over many moves.
        case Grip::Move: s = dragStartSelection_.translated(p - dragStart_); break;
        // Corners and edges act on the current selection; a refused move keeps the previous edge.
        case Grip::TopLeft: MoveCropCorner(s, true, true, p); break;
        case Grip::TopRight: MoveCropCorner(s, false, true, p); break;
        case Grip::BottomLeft: MoveCropCorner(s, true, false, p); break;
        case Grip::BottomRight: MoveCropCorner(s, false, false, p); break;
        case Grip::Top: MoveCropEdge(s, TCropEdge::Top, p.y()); break;
        case Grip::Bottom: MoveCropEdge(s, TCropEdge::Bottom, p.y()); break;
        case Grip::Left: MoveCropEdge(s, TCropEdge::Left, p.x()); break;
        case Grip::Right: MoveCropEdge(s, TCropEdge::Right, p.x()); break;
        case Grip::None: break;
        }
        SetSelection(s);
        return MoveResult::Drag;
    }
    // With no drag, only the cursor is set; returning Hover keeps the canvas from resetting it.
    switch (GripAt(p)) {
    case Grip::TopLeft:
    case Grip::BottomRight: view_->setCursor(Qt::SizeFDiagCursor); return MoveResult::Hover;
    case Grip::TopRight:
    case Grip::BottomLeft: view_->setCursor(Qt::SizeBDiagCursor); return MoveResult::Hover;
    case Grip::Top:
    case Grip::Bottom: view_->setCursor(Qt::SizeVerCursor); return MoveResult::Hover;
    case Grip::Left:
    case Grip::Right: view_->setCursor(Qt::SizeHorCursor); return MoveResult::Hover;
    case Grip::Move: view_->setCursor(Qt::SizeAllCursor); return MoveResult::Hover;
    case Grip::None: break;
    }
    return MoveResult::None;
}

// Each release ends any drag, whatever button it came from.
void TCropTool::MouseRelease(QMouseEvent&) { drag_ = Grip::None; }

} // namespace pv
