#include "platform/widgets/Rezoom.h"

#include "platform/widgets/Control.h"

#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pv {
namespace {

int Scaled(double designUnits, double zoom) { return int(std::lround(designUnits * zoom)); }

// The design units that gave `pixels` at `zoom`. Lengths are designed in
// whole units, so the one whole number that rounds to these pixels is taken:
// 38 units built at 125 % are 48 pixels, and give 57 at 150 % like a start
// at 150 %, not the 58 of 38.4 units. Below 100 % two whole numbers can give
// the same pixels; then the pixels' own measure is kept.
double DesignOf(int pixels, double zoom)
{
    const double design = pixels / zoom;
    const double whole = std::round(design);
    int matches = 0;
    for (const double candidate : {whole - 1, whole, whole + 1})
        matches += Scaled(candidate, zoom) == pixels;
    return matches == 1 && Scaled(whole, zoom) == pixels ? whole : design;
}

// One length of a widget or layout in design units. The design value is kept
// beside the pixels it gave last time; when something else has set other
// pixels since, the design value is taken again from them. So a length only
// this code sets never picks up rounding, however many sizes it goes through.
class TDesignLength {
public:
    TDesignLength(QObject* owner, const char* name) : owner_(owner), name_(name) {}

    // The pixels at the new zoom for a length that is `now` pixels at the old one.
    int Rezoom(int now, double oldZoom, double newZoom) const
    {
        const QVariant kept = owner_->property(name_);
        const QPointF pair = kept.toPointF(); // x: design units, y: pixels they gave
        const double design = kept.isValid() && int(pair.y()) == now ? pair.x() : DesignOf(now, oldZoom);
        const int pixels = Scaled(design, newZoom);
        owner_->setProperty(name_, QPointF(design, pixels));
        return pixels;
    }

private:
    QObject* owner_;
    const char* name_;
};

bool PlacedByLayout(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    return parent && parent->layout() && parent->layout()->indexOf(const_cast<QWidget*>(w)) >= 0;
}

// Margins and spacing of a layout (and the layouts nested in it).
void RezoomLayout(QLayout* layout, double oldZoom, double newZoom)
{
    if (!layout)
        return;
    const QMargins m = layout->contentsMargins();
    layout->setContentsMargins(TDesignLength(layout, "pvDesignMarginLeft").Rezoom(m.left(), oldZoom, newZoom),
                               TDesignLength(layout, "pvDesignMarginTop").Rezoom(m.top(), oldZoom, newZoom),
                               TDesignLength(layout, "pvDesignMarginRight").Rezoom(m.right(), oldZoom, newZoom),
                               TDesignLength(layout, "pvDesignMarginBottom").Rezoom(m.bottom(), oldZoom, newZoom));
    if (layout->spacing() > 0)
        layout->setSpacing(TDesignLength(layout, "pvDesignSpacing").Rezoom(layout->spacing(), oldZoom, newZoom));
    for (int i = 0; i < layout->count(); ++i)
        RezoomLayout(layout->itemAt(i)->layout(), oldZoom, newZoom);
}

// `now` is where the widget was before this rezoom began: a parent's resize
// handler may already have placed it at the new size, and scaling that again
// would make it drift.
void RezoomOne(QWidget* w, const QRect& now, double oldZoom, double newZoom, bool moveIt)
{
    if (moveIt) {
        // A fixed size (an open category's height, say) is scaled with the rest.
        if (w->minimumWidth() == w->maximumWidth())
            w->setFixedWidth(TDesignLength(w, "pvDesignFixedWidth").Rezoom(w->minimumWidth(), oldZoom, newZoom));
        if (w->minimumHeight() == w->maximumHeight())
            w->setFixedHeight(TDesignLength(w, "pvDesignFixedHeight").Rezoom(w->minimumHeight(), oldZoom, newZoom));
        // A layout places its widgets itself once its spacing is scaled.
        if (!PlacedByLayout(w))
            w->setGeometry(TDesignLength(w, "pvDesignX").Rezoom(now.x(), oldZoom, newZoom),
                           TDesignLength(w, "pvDesignY").Rezoom(now.y(), oldZoom, newZoom),
                           TDesignLength(w, "pvDesignWidth").Rezoom(now.width(), oldZoom, newZoom),
                           TDesignLength(w, "pvDesignHeight").Rezoom(now.height(), oldZoom, newZoom));
    }
    RezoomLayout(w->layout(), oldZoom, newZoom);

    if (w->font().pixelSize() > 0 && w->testAttribute(Qt::WA_SetFont)) {
        QFont f = w->font();
        f.setPixelSize(std::max(1, TDesignLength(w, "pvDesignFont").Rezoom(f.pixelSize(), oldZoom, newZoom)));
        w->setFont(f);
    }
    if (auto* c = dynamic_cast<TControl*>(w)) {
        if (c->fittedDesignSize() > 0) {
            const QVariant df = w->property("pvDesignFitted");
            const double design = df.isValid() && std::abs(df.toDouble() * oldZoom - c->fittedDesignSize()) < 0.01
                                      ? df.toDouble()
                                      : c->fittedDesignSize() / oldZoom;
            c->setFittedDesignSize(design * newZoom);
            w->setProperty("pvDesignFitted", design);
        }
        c->rezoomed(oldZoom, newZoom);
    }
    w->updateGeometry();
    w->update();
}

// Scales the text of the standard windows as they are polished and shown.
class TPopupZoom : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Polish && type != QEvent::Show) || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (!w->isWindow() || !(qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w) || w->windowType() == Qt::ToolTip))
            return false;
        // The program's own frameless windows (the full-screen viewer) are
        // drawn to the interface size already.
        if (qobject_cast<QDialog*>(w) && (w->windowFlags() & Qt::FramelessWindowHint))
            return false;
        // Its controls, made with the window or since, take the same text
        // size; a dialog kept and shown again after a change of size follows.
        const QFont font = PopupFont(w);
        if (w->font() != font)
            w->setFont(font);
        for (QWidget* inside : w->findChildren<QWidget*>())
            if (!inside->isWindow() &&
                (inside->font().pointSizeF() != font.pointSizeF() || inside->font().pixelSize() != font.pixelSize()))
                inside->setFont(font);
        // A dialog of a fixed first size (a file dialog) grows with its text,
        // once, before it is placed; a message box and a menu fit themselves
        // to their text.
        if (type == QEvent::Show && qobject_cast<QDialog*>(w) && !qobject_cast<QMessageBox*>(w) &&
            !w->property("pvPopupSized").toBool()) {
            w->setProperty("pvPopupSized", true);
            const double zoom = UiZoom();
            QSize grown(Scaled(w->width(), zoom), Scaled(w->height(), zoom));
            if (const QScreen* screen = w->screen())
                grown = grown.boundedTo(screen->availableGeometry().size() * 0.9);
            if (zoom != 1.0)
                w->resize(grown.expandedTo(w->minimumSizeHint()).expandedTo(w->size().boundedTo(grown)));
        }
        return false;
    }
};

} // namespace

QFont PopupFont(const QWidget* popup)
{
    QFont f = QApplication::font(popup);
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * UiZoom());
    else if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, Scaled(f.pixelSize(), UiZoom())));
    return f;
}

void InstallPopupZoom()
{
    static TPopupZoom* installed = nullptr;
    if (installed || !qApp)
        return;
    installed = new TPopupZoom(qApp);
    qApp->installEventFilter(installed);
}

void RezoomWidgetTree(QWidget* Root, double OldZoom, double NewZoom)
{
    if (!Root || OldZoom <= 0 || NewZoom <= 0 || OldZoom == NewZoom)
        return;
    // The root keeps its place; only what it holds is scaled.
    RezoomOne(Root, Root->geometry(), OldZoom, NewZoom, false);
    const QList<QWidget*> children = Root->findChildren<QWidget*>();
    std::vector<QRect> before;
    before.reserve(size_t(children.size()));
    for (QWidget* w : children)
        before.push_back(w->geometry());
    // How far a scroll area is scrolled is a length as well: it shows the
    // same part of what it holds at the new size, and one scrolled to its
    // end stays at the end, its last row whole. (Text views scroll by
    // lines, which no zoom changes.)
    struct TScrollPlace {
        QScrollBar* bar;
        int value;
        bool atEnd;
    };
    std::vector<TScrollPlace> scrolled;
    for (QWidget* w : children)
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->window() == Root->window())
            for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                if (bar->value() > 0)
                    scrolled.push_back({bar, bar->value(), bar->value() == bar->maximum()});
    // Windows owned by the root (a tool window, a list's pop-up) are laid
    // out by their own pass, with all they hold.
    for (qsizetype i = 0; i < children.size(); ++i)
        if (children[i]->window() == Root->window())
            RezoomOne(children[i], before[size_t(i)], OldZoom, NewZoom, true);
    for (const TScrollPlace& place : scrolled)
        place.bar->setValue(place.atEnd ? place.bar->maximum() : Scaled(place.value / OldZoom, NewZoom));
}

} // namespace pv
