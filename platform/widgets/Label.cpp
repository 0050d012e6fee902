#include "platform/widgets/Label.h"

#include "platform/widgets/DesignColours.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace pv {

TLabel::TLabel(const QString& english, QWidget* parent) : QWidget(parent)
{
    addColour("font", ColourKind::Text, kText);
    setAttribute(Qt::WA_TranslucentBackground);
    setFontSize(14);
    setClickable(false);
    setText(english);
}

void TLabel::setFontSize(double designPixels, int weight)
{
    QFont f = InterFont(designPixels, weight);
    f.setLetterSpacing(QFont::PercentageSpacing, font().letterSpacing() > 0 ? font().letterSpacing() : 100);
    setFont(f);
    updateGeometry();
    update();
}

void TLabel::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

void TLabel::setLetterSpacing(double percent)
{
    QFont f = font();
    f.setLetterSpacing(QFont::PercentageSpacing, percent);
    setFont(f);
    update();
}

void TLabel::setWordWrap(bool wrap)
{
    wordWrap_ = wrap;
    update();
}

void TLabel::setBackdrop(TAlphaColor fill) { setColour("backdrop", fill); }

QRect TLabel::textRect() const
{
    if ((colour("backdrop") >> 24) == 0u)
        return rect();
    return rect().adjusted(DpI(12), DpI(6), -DpI(12), -DpI(6));
}

QString TLabel::shownText() const
{
    const QRect r = textRect();
    const QFontMetrics fm(font());
    if (!wordWrap_)
        return fm.elidedText(text(), Qt::ElideRight, r.width());
    const int flags = Qt::TextWordWrap | int(alignment_);
    const QRect whole = fm.boundingRect(r.x(), 0, r.width(), 1 << 20, flags, text());
    if (whole.height() <= r.height() && whole.width() <= r.width())
        return text();
    // The lines that fit, the last one ending in an ellipsis.
    const int lines = std::max(1, (r.height() + fm.leading()) / std::max(1, fm.lineSpacing()));
    QString laid = text();
    laid.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laid, font());
    QTextOption option;
    // A word longer than the line (a path) breaks where it must.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList shown;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(r.width());
        if (i + 1 < lines) {
            shown << text().mid(line.textStart(), line.textLength()).trimmed();
            continue;
        }
        shown << fm.elidedText(text().mid(line.textStart()).simplified(), Qt::ElideRight, r.width());
    }
    layout.endLayout();
    return shown.join(u'\n');
}

void TLabel::setClickable(bool clickable) { setAttribute(Qt::WA_TransparentForMouseEvents, !clickable); }

QSize TLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 2, fm.height()};
}

void TLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor c = qcolour("font");
    if (!isEnabled())
        c.setAlphaF(c.alphaF() * 0.45f);
    if (const QColor plate = qcolour("backdrop"); plate.alpha() > 0 && !text().isEmpty()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(QRectF(rect()), Dp(10), Dp(10));
    }
    p.setPen(c);
    p.setFont(font());
    p.drawText(textRect(), int(alignment_) | (wordWrap_ ? Qt::TextWordWrap : 0), shownText());
}

void TLabel::mousePressEvent(QMouseEvent* e)
{
    pressed_ = e->button() == Qt::LeftButton;
    e->accept();
}

void TLabel::mouseReleaseEvent(QMouseEvent* e)
{
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    if (click)
        Q_EMIT clicked();
    e->accept();
}

void TLabel::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
    e->accept();
}

void TLabel::enterEvent(QEnterEvent* e)
{
    Q_EMIT hoverChanged(true);
    QWidget::enterEvent(e);
}

void TLabel::leaveEvent(QEvent* e)
{
    Q_EMIT hoverChanged(false);
    QWidget::leaveEvent(e);
}

} // namespace pv
