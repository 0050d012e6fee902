/*
 * Works out where a picture lands on a printed page and in an on-screen preview of that page.
 * Margins in millimetres become device units through the dots per inch. The picture is then
 * fitted, stretched or printed at its own resolution. The preview reuses the same functions on a
 * page scaled into a box, treating the preview scale as a resolution, then shifts the results to
 * the page's corner.
 */
#include "workspace/text-and-print/PrintLayout.h"

#include <algorithm>
#include <cmath>

namespace pv {

TPrintScaleMode PrintScaleModeOf(int index)
{
    // Index 0 and any unknown index fall back to best fit.
    switch (index) {
    case 1: return TPrintScaleMode::StretchToFill;
    case 2: return TPrintScaleMode::OriginalSize;
    default: return TPrintScaleMode::BestFit;
    }
}

QRectF PrintableArea(QSizeF pageSize, double dpiX, double dpiY, double marginMm)
{
    // Millimetres to device units: at 600 dpi a 10 mm margin is about 236 units.
    const double mx = dpiX / kMmPerInch * marginMm;
    const double my = dpiY / kMmPerInch * marginMm;
    const QRectF area(mx, my, pageSize.width() - 2 * mx, pageSize.height() - 2 * my);
    // Margins that meet or cross on the page give an empty rectangle.
    return area.isValid() ? area : QRectF();
}

QRectF PrintDestination(QSizeF pageSize, double dpiX, double dpiY, QSize picture, const TPrintSettings& settings)
{
    if (picture.isEmpty() || pageSize.isEmpty() || dpiX <= 0 || dpiY <= 0)
        return {};
    const double w = picture.width(), h = picture.height();
    const QRectF page(QPointF(0, 0), pageSize);
    // Original size ignores margins and centres on the whole page, so a large picture may run past
    // it. For example, 3000 pixels at 300 image dpi on a 600 dpi page become 6000 units.
    if (settings.mode == TPrintScaleMode::OriginalSize) {
        const double d = settings.imageDpi < 1 ? kFallbackImageDpi : settings.imageDpi;
        QRectF dst(0, 0, w * dpiX / d, h * dpiY / d);
        dst.moveCenter(page.center());
        return dst;
    }
    const QRectF area = PrintableArea(pageSize, dpiX, dpiY, settings.marginMm);
    if (area.isEmpty() || settings.mode == TPrintScaleMode::StretchToFill)
        return area;
    // Best fit uses the smaller ratio: a 3000x2000 picture in a 4000x6000 area scales by 4/3 to
    // 4000x2667. The half sizes are rounded so the corner lands on whole units.
    const double s = std::min(area.width() / w, area.height() / h);
    const double dw = w * s, dh = h * s;
    const QPointF c = area.center();
    return {c.x() - std::nearbyint(dw / 2), c.y() - std::nearbyint(dh / 2), dw, dh};
}

QSizeF A4PaperMm(bool landscape) { return landscape ? QSizeF(297, 210) : QSizeF(210, 297); }

TPrintPreview PreviewLayout(QSizeF boxSize, QSizeF paperMm, QSize picture, const TPrintSettings& settings)
{
    TPrintPreview out;
    // The box keeps 20 units of padding per side; a box of 40 units or less, or an empty paper
    // size, gives a default preview.
    if (paperMm.isEmpty() || boxSize.width() <= 40 || boxSize.height() <= 40)
        return out;
    out.scale = std::min((boxSize.width() - 40) / paperMm.width(), (boxSize.height() - 40) / paperMm.height());
    const QSizeF pageSize = paperMm * out.scale;
    const QPointF corner((boxSize.width() - pageSize.width()) / 2, (boxSize.height() - pageSize.height()) / 2);
    out.page = QRectF(corner, pageSize);
    // The preview is a page at out.scale x 25.4 pixels per inch.
    const double dpi = out.scale * kMmPerInch;
    const QRectF printable = PrintableArea(pageSize, dpi, dpi, settings.marginMm);
    out.printable = printable.isEmpty() ? QRectF() : printable.translated(corner);
    // A picture larger than the printable area shows cut at the margins.
    out.clip = out.printable;
    // The layout is computed in page coordinates and then moved by the page's corner inside the
    // box.
    const QRectF picture_ = PrintDestination(pageSize, dpi, dpi, picture, settings);
    out.picture = picture_.isEmpty() ? QRectF() : picture_.translated(corner);
    return out;
}

} // namespace pv
