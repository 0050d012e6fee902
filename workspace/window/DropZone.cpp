/*
 * Draws the placeholder shown on an empty canvas: a dashed rounded outline that holds a picture
 * icon, a title and a hint line. The hint line ends in a clickable "Browse files" link, which
 * makes the form run its Open command. The outline and the icon share one colour, which switches
 * between a normal and a hover value as the pointer enters and leaves. TForm1 creates the zone on
 * its paint box and shows it only while no image is loaded. Before each re-centring, TForm1 lays
 * the hint line out again.
 */
#include "workspace/window/DropZone.h"

#include "platform/widgets/DesignColours.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/SvgIcon.h"
#include "workspace/canvas/CanvasView.h"
#include "workspace/window/ImageFiles.h"
#include "workspace/window/MainWindow.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace pv {

TDropZone::TDropZone(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DropZoneRect"));
    // Registers the "stroke" colour; paintEvent reads it back through qcolour and setOutline
    // changes it.
    addColour("stroke", ColourKind::Fill, kOutline);
    resize(DpI(kWidth), DpI(kHeight));

    icon_ = new TSvgIcon(this);
    icon_->setObjectName(QStringLiteral("SkSvg23"));
    icon_->setSource(QStringLiteral(":/icons/picture.svg"));
    // Centred horizontally: at width 400 and scale 1, the 81-pixel icon starts at x (400 − 81) / 2
    // = 159.
    icon_->setGeometry((width() - DpI(81)) / 2, DpI(36), DpI(81), DpI(81));

    title_ = new TLabel(QStringLiteral("No image loaded"), this);
    title_->setObjectName(QStringLiteral("Label10"));
    title_->setFontSize(18, QFont::DemiBold);
    title_->setFontColour(kText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setGeometry(0, DpI(132), width(), DpI(28));

    // "Drop image here or Browse files" reads as one centred line.
    hint_ = new TLabel(QStringLiteral("Drop image here or"), this);
    hint_->setObjectName(QStringLiteral("Label11"));
    hint_->setFontSize(14);
    hint_->setFontColour(kTextHint);
    hint_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    browse_ = new TLabel(QStringLiteral("Browse files"), this);
    browse_->setObjectName(QStringLiteral("Label12"));
    browse_->setFontSize(14, QFont::DemiBold);
    browse_->setFontColour(kAccentLink);
    browse_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    browse_->setClickable(true);
    // Runs only after both labels have their texts and fonts, because it measures their size
    // hints.
    LayoutHintLine();
    connect(browse_, &TLabel::clicked, this, &TDropZone::browseClicked);

    setOutline(kOutline);
}

void TDropZone::LayoutHintLine()
{
    // When hint and link fit within the room, they go side by side and are centred as a pair. For
    // example, at width 400 and scale 1 the room is 368; widths 150 + 5 + 90 = 245 fit, so the
    // hint starts at (400 − 245) / 2 = 77 and the link at 77 + 150 + 5 = 232.
    const int hintWidth = hint_->sizeHint().width(), linkWidth = browse_->sizeHint().width();
    const int gap = DpI(5), top = DpI(170), line = DpI(24);
    // Clear of the dashed outline and its rounded corners.
    const int room = width() - 2 * DpI(16);
    if (hintWidth + gap + linkWidth <= room) {
        const int left = (width() - hintWidth - gap - linkWidth) / 2;
        hint_->setGeometry(left, top, hintWidth, line);
        browse_->setGeometry(left + hintWidth + gap, top, linkWidth, line);
        return;
    }
    // Too long for one line in some languages: the link goes centred below.
    const int hintShown = std::min(hintWidth, room), linkShown = std::min(linkWidth, room);
    hint_->setGeometry((width() - hintShown) / 2, top, hintShown, line);
    browse_->setGeometry((width() - linkShown) / 2, top + line, linkShown, line);
}

void TDropZone::setOutline(TAlphaColor design)
{
    setColour("stroke", design);
    // The icon takes the outline colour too, so hover tints both; update() repaints the dashed
    // stroke with the new colour.
    icon_->setOverrideColour(design);
    update();
}

void TDropZone::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = Dp(2);
    QPen pen(qcolour("stroke"), w);
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen width so the whole 2-pixel dashed stroke lies inside the widget;
    // without it, half the stroke would be clipped at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), Dp(20), Dp(20));
}

void TDropZone::enterEvent(QEnterEvent*) { setOutline(kOutlineHover); }

void TDropZone::leaveEvent(QEvent*) { setOutline(kOutline); }

// ---------------------------------------------------------------- TForm1

void TForm1::CreateDropZone()
{
    DropZoneRect = new TDropZone(SkPaintBox1);
    connect(DropZoneRect, &TDropZone::browseClicked, this, [this] { RunCommand(TCommand::Open); });
    // Visible only while FSkImage is not set.
    DropZoneRect->setVisible(!FSkImage);
}

void TForm1::CenterDropZone()
{
    // This may run before CreateDropZone has made the zone.
    if (!DropZoneRect)
        return;
    // The hint line is laid out again before centring, so it uses the labels' current widths.
    DropZoneRect->LayoutHintLine();
    DropZoneRect->move((SkPaintBox1->width() - DropZoneRect->width()) / 2,
                       (SkPaintBox1->height() - DropZoneRect->height()) / 2);
}

void TForm1::HideDropZone()
{
    if (DropZoneRect)
        DropZoneRect->hide();
}

void TForm1::Label12Click() { LoadImageFile(FilesView()); }

} // namespace pv
