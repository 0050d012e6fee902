/*
 * Pixel work behind the script commands: placing by percent, blending, text, watermarks and
 * frames. Most functions copy the input onto a TPictureCanvas, draw, and return the finished copy,
 * handing back the input unchanged on null input, an invalid canvas or a failed decode. A
 * watermark flows from DrawWatermark (decode) through DrawWatermarkImage (trim, then
 * WatermarkRect) into PaintWatermark, which halves the picture down before the final draw. Text
 * and watermarks share PlaceByPercent for positions.
 */
#include "scripts/ScriptImageOps.h"

#include "scripts/FrameLayout.h"
#include "scripts/PictureCanvas.h"
#include "scripts/TextDrawing.h"

#include "engine/ImageHelpers.h"
#include "platform/graphics/PictureBudget.h"
#include "platform/graphics/SkCanvas.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace pv {
namespace {

// Nearest integer, ties to even, for sizes that may come from absurd script
// values: kept inside a range every later size computation can hold.
int RoundSize(double v)
{
    // The negated comparison sends NaN as well as values at or below -1e9 to -1e9, and values
    // above 1e9 are capped before rounding, so 1e12 gives 1000000000.
    if (!(v > -1e9))
        return -1000000000;
    return Round(std::min(v, 1e9));
}

// Only an alpha above 8 of 255 counts as visible, so a faint fringe is trimmed along with the
// empty border.
bool AlphaAbove8(uint32_t p) { return (p >> 24) > 8; }

} // namespace

float PlaceByPercent(float E, float S, float V, bool IsPercent)
{
    if (!IsPercent)
        return V;
    // With E=1000 and S=200: V=0 gives 0 (flush left), V=25 gives 250 (left edge at 25%), V=50
    // gives 400 (centred), V=75 gives 550 (right edge at 750) and V=100 gives 800 (flush right).
    float p = E * V / 100.0f;
    if (V < 50.0f)
        p += S / 2.0f;
    else if (V > 50.0f)
        p -= S / 2.0f;
    return p - S / 2.0f;
}

ISkImage BlendImages(const ISkImage& Base, const ISkImage& Overlay, float Opacity, SkBlendMode Mode)
{
    if (!Base || !Overlay)
        return Base;
    TPictureCanvas out = TPictureCanvas::CopyOf(Base);
    if (!out.valid())
        return Base;
    ISkImage overlay = Overlay;
    // An overlay of another size is stretched to the base's size, so it always covers the whole
    // base; if scaling fails, the base is returned.
    if (overlay->width() != Base->width() || overlay->height() != Base->height()) {
        overlay = ScaleImageTo(Overlay, Base->width(), Base->height());
        if (!overlay)
            return Base;
    }
    SkPaint paint;
    // Opacity is a fraction from 0 to 1 here.
    paint.setAlphaf(Opacity);
    paint.setBlendMode(Mode);
    out.canvas()->drawImage(overlay, 0, 0, &paint);
    return out.finish();
}

ISkImage DrawTextOnImage(const ISkImage& Image, float X, float Y, bool XPercent, bool YPercent, const QString& Text,
                         const QString& FamilyName, float Size, SkFontStyle Style, TAlphaColor Color, bool Shadow)
{
    if (!Image || Text.isEmpty())
        return Image;
    TPictureCanvas out = TPictureCanvas::CopyOf(Image);
    if (!out.valid())
        return Image;

    const SkFont font = MakeStyledFont(ResolveTypeface(FamilyName, Style), Size, Style);
    std::optional<TTextShadow> shadow;
    if (Shadow) {
        // A shadow blurred wider than the picture shows nothing more; the
        // limit keeps an absurd text size from allocating beyond the picture.
        const float side = float(std::max(Image->width(), Image->height()));
        shadow = ScriptTextShadow(Size);
        shadow->offset = std::min(shadow->offset, side);
        shadow->sigma = std::min(shadow->sigma, side / 3.0f);
    }
    const SkPaint paint = TextPaint(Color, shadow);

    SkRect box;
    // The measured box is relative to the baseline origin; subtracting its left and top puts the
    // box's top-left corner at (left, top).
    font.measureText(Text, &box);
    const float left = PlaceByPercent(float(Image->width()), box.width(), X, XPercent);
    const float top = PlaceByPercent(float(Image->height()), box.height(), Y, YPercent);
    out.canvas()->drawSimpleText(Text, left - box.left, top - box.top, font, paint);
    return out.finish();
}

ISkImage TrimTransparentBorder(const ISkImage& Image)
{
    SkPixmap pm;
    if (!Image || !Image->peekPixels(pm) || !pm.valid())
        return Image;
    const int w = pm.width, h = pm.height;
    auto rowHas = [&](int y) { return std::any_of(pm.row(y), pm.row(y) + w, AlphaAbove8); };

    int top = 0;
    while (top < h && !rowHas(top))
        ++top;
    // A picture with no visible pixel at all is returned whole rather than as an empty subset.
    if (top == h)
        return Image;
    int bottom = h;
    // This loop needs no lower bound, since row top is known to hold a visible pixel.
    while (!rowHas(bottom - 1))
        --bottom;
    int left = w, right = 0;
    for (int y = top; y < bottom; ++y) {
        const uint32_t* row = pm.row(y);
        // The left search stops at the current left and the right search at the current right, so
        // each row can only widen the box.
        for (int x = 0; x < left; ++x)
            if (AlphaAbove8(row[x])) {
                left = x;
                break;
            }
        for (int x = w - 1; x >= right; --x)
            if (AlphaAbove8(row[x])) {
                right = x + 1;
                break;
            }
    }
    const SkIRect box = SkIRect::MakeLTRB(left, top, right, bottom);
    // A box that covers the whole picture returns the input without making a subset.
    if (box == Image->bounds())
        return Image;
    ISkImage subset = Image->makeSubset(box);
    return subset ? subset : Image;
}

ISkImage DownscaleByHalving(const ISkImage& Image, int TargetWidth)
{
    if (!Image || TargetWidth <= 0)
        return Image;
    ISkImage current = Image;
    for (;;) {
        const int hw = current->width() / 2;
        // Halving stops before the width would drop below the target: width 1000 with target 200
        // goes 500, then 250, and stops there because 125 is less than 200, so the result is never
        // narrower than the target.
        if (hw < TargetWidth || hw == 0)
            break;
        const int hh = current->height() / 2;
        if (hh < 1)
            break;
        TPictureCanvas half = TPictureCanvas::Blank(hw, hh);
        if (!half.valid())
            break;
        half.canvas()->drawImageRect(current, SkRect::MakeWH(float(hw), float(hh)), SkSamplingOptions::Linear());
        current = half.finish();
    }
    return current;
}

SkRect WatermarkRect(int imageWidth, int imageHeight, int wmWidth, int wmHeight, float X, float Y, bool XPercent,
                     bool YPercent, float Width, bool WidthPercent)
{
    if (wmWidth <= 0 || wmHeight <= 0)
        return {};
    float w;
    // A positive Width is a percent of the picture's width or a pixel count; otherwise the
    // watermark's own width is used, capped at a quarter of the picture. A picture 2000 wide with
    // an 800x400 watermark gives 500x250.
    if (Width > 0)
        w = WidthPercent ? float(imageWidth) * Width / 100.0f : Width;
    else
        w = std::min(float(wmWidth), 0.25f * float(imageWidth));
    const float h = w * float(wmHeight) / float(wmWidth);
    const float left = PlaceByPercent(float(imageWidth), w, X, XPercent);
    const float top = PlaceByPercent(float(imageHeight), h, Y, YPercent);
    return SkRect::MakeXYWH(left, top, w, h);
}

ISkImage DrawWatermarkImage(const ISkImage& Image, const ISkImage& Watermark, float X, float Y, bool XPercent,
                            bool YPercent, float Width, bool WidthPercent, float Alpha)
{
    if (!Image || !Watermark)
        return Image;
    // The trim hands back its input when nothing can be cut, so trimmed is non-null here.
    const ISkImage trimmed = TrimTransparentBorder(Watermark);
    const SkRect rect = WatermarkRect(Image->width(), Image->height(), trimmed->width(), trimmed->height(), X, Y,
                                      XPercent, YPercent, Width, WidthPercent);
    TPictureCanvas out = TPictureCanvas::CopyOf(Image);
    if (!out.valid())
        return Image;
    // Alpha is a percent; PaintWatermark clamps the fraction, so 150 draws fully opaque.
    PaintWatermark(*out.canvas(), trimmed, rect, Alpha / 100.0f);
    return out.finish();
}

void PaintWatermark(SkCanvas& Canvas, const ISkImage& Watermark, const SkRect& Rect, float Opacity)
{
    if (!Watermark || Rect.isEmpty())
        return;
    // RoundSize keeps an absurd rectangle width inside int range before it becomes the halving
    // target.
    const ISkImage reduced = DownscaleByHalving(Watermark, RoundSize(Rect.width()));
    SkPaint paint;
    paint.setAlphaf(std::clamp(Opacity, 0.0f, 1.0f));
    Canvas.drawImageRect(reduced, Rect, SkSamplingOptions::Mitchell(), &paint);
}

ISkImage DrawWatermark(const ISkImage& Image, float X, float Y, bool XPercent, bool YPercent, const QString& FileName,
                       float Width, bool WidthPercent, float Alpha)
{
    if (!Image || FileName.isEmpty())
        return Image;
    ISkImage watermark;
    // Only bad_alloc is caught here; a file that decodes to null also leaves the picture
    // unchanged.
    try {
        watermark = DecodePictureFile(FileName);
    } catch (const std::bad_alloc&) {
        return Image; // too large to work on: no watermark, as for a file that is no picture
    }
    if (!watermark)
        return Image;
    return DrawWatermarkImage(Image, watermark, X, Y, XPercent, YPercent, Width, WidthPercent, Alpha);
}

ISkImage ApplyFrameBitmap(const ISkImage& Image, const QImage& Frame, int Margin, TAlphaColor Color,
                          bool* FrameUnreadable)
{
    if (FrameUnreadable)
        *FrameUnreadable = false;
    if (!Image || Frame.isNull() || Frame.width() <= 0 || Frame.height() <= 0)
        return Image;
    // The opening is read from the QImage; a failed conversion sets the flag, which separates an
    // unreadable frame from no frame at all.
    const SkIRect opening = FrameOpening(Frame);
    const ISkImage frame = SkImage::MakeFromQImage(Frame);
    if (!frame) {
        if (FrameUnreadable)
            *FrameUnreadable = true;
        return Image;
    }
    const TFrameLayout layout =
        ComputeFrameLayout(opening, Frame.width(), Frame.height(), Image->width(), Image->height(), Margin);
    const ISkImage framed = ComposeInFrame(Image, frame, opening, layout, Color);
    // A failed composition also yields the unframed picture but leaves FrameUnreadable false.
    return framed ? framed : Image;
}

} // namespace pv
