/*
 * Implements image filters as a tree of objects, each turning one placed raster into another; an
 * SkFilterImage is a premultiplied image plus the device position of its top-left pixel. filter()
 * first evaluates its input, or takes the source when the input is null. It then builds a new
 * raster whose size and origin may grow, shrink or move within limits set by the clip. reach()
 * reports how far, in pixels, output can spread beyond input under a transform; -1 means
 * unbounded, and the reaches of a chain add up. Factories return null for non-finite or
 * unsupported parameters, and ApplyImageFilter runs a filter over a whole image and fits the
 * result back to the image's size.
 */
#include "platform/graphics/SkImageFilter.h"

#include "platform/graphics/Convolve3x3.h"
#include "platform/graphics/GraphicsParallel.h"
#include "platform/graphics/PixelMath.h"
#include "platform/graphics/RasterAlloc.h"
#include "platform/graphics/SkBlur.h"
#include "platform/graphics/SkImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace pv {

namespace {

// Allocation failure is thrown as bad_alloc rather than returned as a null image.
QImage NewRaster(int w, int h, bool clear = true)
{
    QImage img = NewRasterImage(w, h, QImage::Format_ARGB32_Premultiplied, clear);
    if (img.isNull())
        throw std::bad_alloc();
    return img;
}

// A view of the image's memory through constBits, so no detach; filters write through it into
// rasters they own.
SkPixmap PixmapOf(const QImage& img)
{
    return {const_cast<uint8_t*>(img.constBits()), img.width(), img.height(), size_t(img.bytesPerLine())};
}

// Copies the part of `from` that overlaps `to` (both placed in device space).
void CopyOverlap(const SkFilterImage& from, const SkFilterImage& to)
{
    // Works in device space. With from at origin (10, 5) and 20 x 20, and to at (0, 0), the
    // overlap spans x 10..30 and y 5..25. It is read from source row y - 5, column 0, and written
    // to destination row y, column 10.
    SkIRect r = from.bounds();
    if (!r.intersect(to.bounds()))
        return;
    const SkPixmap s = PixmapOf(from.image), d = PixmapOf(to.image);
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(d.row(y - to.origin.fY) + (r.left - to.origin.fX),
                    s.row(y - from.origin.fY) + (r.left - from.origin.fX), size_t(r.width()) * 4);
}

SkFilterImage EvalInput(const ISkImageFilter& input, const SkFilterImage& source, const SkIRect& clip,
                        const SkMatrix& ctm)
{
    return input ? input->filter(source, clip, ctm) : source;
}

float MapSigma(const SkMatrix& ctm, float sx, float sy, bool xAxis)
{
    // Only the linear part of ctm acts on the sigma and its length is used, so a scale of 2 turns
    // sigma 3 into 6.
    const SkVector v = xAxis ? ctm.mapVector(sx, 0) : ctm.mapVector(0, sy);
    const float s = v.length();
    // A non-finite result drops the blur to 0; large ones are capped at kMaxBlurSigma.
    return std::isfinite(s) ? std::min(s, kMaxBlurSigma) : 0.0f;
}

// Three sigmas, rounded up: sigma 2.5 reaches 8 pixels.
int Reach(float sigma) { return sigma > 0 ? int(std::ceil(3.0f * sigma)) : 0; }

// Reach of a chain: -1 (unbounded) wins.
int AddReach(int a, int b) { return a < 0 || b < 0 ? -1 : a + b; }
int InputReach(const ISkImageFilter& input, const SkMatrix& ctm) { return input ? input->reach(ctm) : 0; }

// ---------------------------------------------------------------- blur

class BlurFilter final : public SkImageFilter {
public:
    BlurFilter(float sx, float sy, SkTileMode tile, ISkImageFilter input)
        : sx_(sx), sy_(sy), tile_(tile), input_(std::move(input))
    {}

    SkFilterImage filter(const SkFilterImage& source, const SkIRect& clip, const SkMatrix& ctm) const override
    {
        SkFilterImage in = EvalInput(input_, source, clip, ctm);
        if (in.isEmpty())
            return in;
        const float sx = MapSigma(ctm, sx_, sy_, true), sy = MapSigma(ctm, sx_, sy_, false);
        // Tile modes other than decal extend the edges from the input itself, so the output keeps
        // the input's size and origin.
        if (tile_ != SkTileMode::kDecal) {
            SkFilterImage out{NewRaster(in.image.width(), in.image.height(), false), in.origin};
            GaussianBlur(SkPlane::FromPixmap(PixmapOf(in.image)), SkPlane::FromPixmap(PixmapOf(out.image)), sx, sy,
                         tile_);
            return out;
        }
        const int rx = Reach(sx), ry = Reach(sy);
        // A decal blur spreads into the transparent surroundings, so the work area grows by the
        // reach on each side. It is cut to the clip outset by the same reach, keeping the pixels
        // that still blur into the clip.
        SkIRect work = in.bounds().makeOutset(rx, ry);
        if (!work.intersect(clip.makeOutset(rx, ry)))
            return {};
        // Cleared raster: the margin around the copied input is transparent before the in-place
        // blur.
        SkFilterImage out{NewRaster(work.width(), work.height()), {work.left, work.top}};
        CopyOverlap(in, out);
        const SkPlane p = SkPlane::FromPixmap(PixmapOf(out.image));
        GaussianBlur(p, p, sx, sy, SkTileMode::kDecal);
        return out;
    }

    int reach(const SkMatrix& ctm) const override
    {
        // Only a decal blur grows its output, by the larger of its two axis reaches.
        const int own = tile_ == SkTileMode::kDecal
                            ? std::max(Reach(MapSigma(ctm, sx_, sy_, true)), Reach(MapSigma(ctm, sx_, sy_, false)))
                            : 0;
        return AddReach(own, InputReach(input_, ctm));
    }

private:
    float sx_, sy_;
    SkTileMode tile_;
    ISkImageFilter input_;
};

// ---------------------------------------------------------------- drop shadow

class DropShadowFilter final : public SkImageFilter {
public:
    DropShadowFilter(float dx, float dy, float sx, float sy, TAlphaColor color, bool shadowOnly, ISkImageFilter input)
        : dx_(dx), dy_(dy), sx_(sx), sy_(sy), color_(color), shadowOnly_(shadowOnly), input_(std::move(input))
    {}

    SkFilterImage filter(const SkFilterImage& source, const SkIRect& clip, const SkMatrix& ctm) const override
    {
        SkFilterImage in = EvalInput(input_, source, clip, ctm);
        if (in.isEmpty())
            return in;
        const float sx = MapSigma(ctm, sx_, sy_, true), sy = MapSigma(ctm, sx_, sy_, false);
        const SkVector off = ctm.mapVector(dx_, dy_);
        // The offset is mapped by ctm, clamped to a million pixels and rounded half up: 2.5
        // becomes 3 and -2.5 becomes -2. A non-finite offset becomes 0.
        const int ox = std::isfinite(off.fX) ? int(std::floor(std::clamp(off.fX, -1e6f, 1e6f) + 0.5f)) : 0;
        const int oy = std::isfinite(off.fY) ? int(std::floor(std::clamp(off.fY, -1e6f, 1e6f) + 0.5f)) : 0;
        const int rx = Reach(sx), ry = Reach(sy);

        // The shadow: the input's alpha, spread by the blur, in its own plane.
        const SkIRect shadowRect = in.bounds().makeOutset(rx, ry).makeOffset(ox, oy);
        // The output covers the shadow plus, unless only the shadow is wanted, the input. It is
        // then cut to the clip, and nothing left means an empty result.
        SkIRect outRect = shadowRect;
        if (!shadowOnly_)
            outRect.join(in.bounds());
        if (!outRect.intersect(clip))
            return {};

        const int sw = shadowRect.width(), sh = shadowRect.height();
        // The alpha plane spans the whole shadow rectangle, not just its clipped part. The input's
        // alpha bytes sit rx, ry in from its corner, leaving zeroed room for the blur to spread
        // into.
        std::vector<uint8_t> alpha(size_t(sw) * size_t(sh), 0);
        const SkPixmap inPm = PixmapOf(in.image);
        for (int y = 0; y < inPm.height; ++y) {
            const uint32_t* s = inPm.row(y);
            uint8_t* a = alpha.data() + size_t(y + ry) * size_t(sw) + size_t(rx);
            for (int x = 0; x < inPm.width; ++x)
                a[x] = uint8_t(s[x] >> 24);
        }
        const SkPlane plane{alpha.data(), sw, sh, size_t(sw), 1};
        GaussianBlur(plane, plane, sx, sy, SkTileMode::kDecal);

        SkFilterImage out{NewRaster(outRect.width(), outRect.height()), {outRect.left, outRect.top}};
        const SkPixmap o = PixmapOf(out.image);
        const uint32_t premul = PremultiplyColor(color_);
        // Rows are filled in parallel bands of 64, and only one band writes each output row.
        GraphicsParallelFor(outRect.top, outRect.bottom, 64, [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                uint32_t* row = o.row(y - outRect.top);
                const int syy = y - shadowRect.top;
                if (syy >= 0 && syy < sh) {
                    const int x0 = std::max(outRect.left, shadowRect.left),
                              x1 = std::min(outRect.right, shadowRect.right);
                    const uint8_t* a = alpha.data() + size_t(syy) * size_t(sw);
                    for (int x = x0; x < x1; ++x)
                        row[x - outRect.left] = px::ScalePixel(premul, a[x - shadowRect.left]);
                }
                if (shadowOnly_)
                    continue;
                const int iy = y - in.origin.fY;
                if (iy < 0 || iy >= inPm.height)
                    continue;
                const int x0 = std::max(outRect.left, in.origin.fX),
                          x1 = std::min(outRect.right, in.origin.fX + inPm.width);
                const uint32_t* s = inPm.row(iy);
                for (int x = x0; x < x1; ++x) {
                    const uint32_t p = s[x - in.origin.fX];
                    uint32_t& d = row[x - outRect.left];
                    // The input is drawn source-over at full coverage on top of the shadow, so the
                    // shadow shows only through its translucent parts.
                    d = px::SrcOverCoverage(p, d, 255);
                }
            }
        });
        return out;
    }

    int reach(const SkMatrix& ctm) const override
    {
        const SkVector off = ctm.mapVector(dx_, dy_);
        const float d = std::max(std::abs(off.fX), std::abs(off.fY));
        // Blur reach, plus the offset rounded up, plus one: sigma 2 and offset (3.2, -1) give 6 +
        // 4 + 1 = 11.
        const int own = std::max(Reach(MapSigma(ctm, sx_, sy_, true)), Reach(MapSigma(ctm, sx_, sy_, false))) +
                        (std::isfinite(d) ? int(std::ceil(std::min(d, 1e6f))) + 1 : 0);
        return AddReach(own, InputReach(input_, ctm));
    }

private:
    float dx_, dy_, sx_, sy_;
    TAlphaColor color_;
    bool shadowOnly_;
    ISkImageFilter input_;
};

// ---------------------------------------------------------------- matrix convolution

class MatrixConvolutionFilter final : public SkImageFilter {
public:
    MatrixConvolutionFilter(const Convolve3x3Options& options, ISkImageFilter input)
        : options_(options), input_(std::move(input))
    {}

    SkFilterImage filter(const SkFilterImage& source, const SkIRect& clip, const SkMatrix& ctm) const override
    {
        SkFilterImage in = EvalInput(input_, source, clip, ctm);
        if (in.isEmpty())
            return in;
        SkFilterImage out{NewRaster(in.image.width(), in.image.height(), false), in.origin};
        Convolve3x3(PixmapOf(in.image), PixmapOf(out.image), options_);
        return out;
    }

    // The convolution keeps the input's size and origin, so only the input's reach counts.
    int reach(const SkMatrix& ctm) const override { return InputReach(input_, ctm); }

private:
    Convolve3x3Options options_;
    ISkImageFilter input_;
};

// ---------------------------------------------------------------- colour filter

class ColorFilterFilter final : public SkImageFilter {
public:
    ColorFilterFilter(ISkColorFilter cf, ISkImageFilter input) : cf_(std::move(cf)), input_(std::move(input)) {}

    SkFilterImage filter(const SkFilterImage& source, const SkIRect& clip, const SkMatrix& ctm) const override
    {
        SkFilterImage in = EvalInput(input_, source, clip, ctm);
        // A filter that colours transparent pixels paints the whole clip.
        const uint32_t empty = cf_->filterPixel(0);
        // empty is what the filter makes of a transparent pixel. When it is not 0 the output
        // covers the whole clip, otherwise just the input.
        SkIRect bounds = empty != 0 ? clip : in.bounds();
        if (in.isEmpty() && empty == 0)
            return in;
        if (bounds.isEmpty())
            return {};
        SkFilterImage out{NewRaster(bounds.width(), bounds.height(), false), {bounds.left, bounds.top}};
        const SkPixmap o = PixmapOf(out.image);
        const SkPixmap s = in.isEmpty() ? SkPixmap{} : PixmapOf(in.image);
        // Bands hold about 16384 pixels: rows 4000 wide give 4 rows per band, and a row wider than
        // 16384 gets a band of its own.
        GraphicsParallelFor(0, o.height, std::max(1, 16384 / std::max(1, o.width)), [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                // Each row is copied and filtered while it is in the cache.
                uint32_t* row = o.row(y);
                const int sy = y + bounds.top - in.origin.fY;
                // When output and input share bounds the row is copied whole. Otherwise the row is
                // cleared and only the overlap is copied, leaving zeros that filterSpan colours
                // like transparent pixels.
                if (s.base && sy >= 0 && sy < s.height && bounds == in.bounds()) {
                    std::memcpy(row, s.row(sy), size_t(o.width) * 4);
                } else {
                    std::fill_n(row, o.width, 0u);
                    if (s.base && sy >= 0 && sy < s.height) {
                        const int x0 = std::max(bounds.left, in.origin.fX),
                                  x1 = std::min(bounds.right, in.origin.fX + s.width);
                        if (x1 > x0)
                            std::memcpy(row + (x0 - bounds.left), s.row(sy) + (x0 - in.origin.fX), size_t(x1 - x0) * 4);
                    }
                }
                cf_->filterSpan(row, o.width);
            }
        });
        if (empty != 0 && !in.isEmpty()) {
            // Pixels outside the input were filled with the filtered
            // transparent colour and must not be filtered a second time.
            SkIRect inner = in.bounds();
            // inner is the input's part of the output. The intersect result is ignored, so with no
            // overlap inner is empty and every pixel is set to empty.
            inner.intersect(bounds);
            for (int y = 0; y < o.height; ++y) {
                const int dy = y + bounds.top;
                for (int x = 0; x < o.width; ++x)
                    if (!inner.contains(x + bounds.left, dy))
                        o.row(y)[x] = empty;
            }
        }
        return out;
    }

    // A filter that colours transparent pixels fills the whole clip, so its reach is unbounded.
    int reach(const SkMatrix& ctm) const override { return cf_->filterPixel(0) != 0 ? -1 : InputReach(input_, ctm); }

private:
    ISkColorFilter cf_;
    ISkImageFilter input_;
};

// ---------------------------------------------------------------- compose

class ComposeFilter final : public SkImageFilter {
public:
    ComposeFilter(ISkImageFilter outer, ISkImageFilter inner) : outer_(std::move(outer)), inner_(std::move(inner)) {}
    SkFilterImage filter(const SkFilterImage& source, const SkIRect& clip, const SkMatrix& ctm) const override
    {
        // The inner result is the outer filter's input, under the same clip and ctm.
        return outer_->filter(inner_->filter(source, clip, ctm), clip, ctm);
    }

    int reach(const SkMatrix& ctm) const override { return AddReach(outer_->reach(ctm), inner_->reach(ctm)); }

private:
    ISkImageFilter outer_, inner_;
};

// Sigma 0 is allowed; negative or non-finite values are not.
bool BadSigma(float s) { return !std::isfinite(s) || s < 0; }

} // namespace

ISkImageFilter SkImageFilters::Blur(float sigmaX, float sigmaY, SkTileMode tile, ISkImageFilter input)
{
    if (BadSigma(sigmaX) || BadSigma(sigmaY))
        return nullptr;
    return std::make_shared<const BlurFilter>(sigmaX, sigmaY, tile, std::move(input));
}

ISkImageFilter SkImageFilters::DropShadow(float dx, float dy, float sigmaX, float sigmaY, TAlphaColor color,
                                          ISkImageFilter input)
{
    if (BadSigma(sigmaX) || BadSigma(sigmaY) || !std::isfinite(dx) || !std::isfinite(dy))
        return nullptr;
    return std::make_shared<const DropShadowFilter>(dx, dy, sigmaX, sigmaY, color, false, std::move(input));
}

ISkImageFilter SkImageFilters::DropShadowOnly(float dx, float dy, float sigmaX, float sigmaY, TAlphaColor color,
                                              ISkImageFilter input)
{
    if (BadSigma(sigmaX) || BadSigma(sigmaY) || !std::isfinite(dx) || !std::isfinite(dy))
        return nullptr;
    return std::make_shared<const DropShadowFilter>(dx, dy, sigmaX, sigmaY, color, true, std::move(input));
}

ISkImageFilter SkImageFilters::MatrixConvolution(SkISize size, const float kernel[], float gain, float bias,
                                                 SkIPoint offset, SkTileMode tile, bool convolveAlpha,
                                                 ISkImageFilter input)
{
    // Only a 3x3 kernel centred at (1, 1) with clamped edges is supported; other shapes or tile
    // modes give null.
    if (!kernel || size.fWidth != 3 || size.fHeight != 3 || offset.fX != 1 || offset.fY != 1 ||
        tile != SkTileMode::kClamp || !std::isfinite(gain) || !std::isfinite(bias))
        return nullptr;
    Convolve3x3Options o;
    for (int i = 0; i < 9; ++i) {
        if (!std::isfinite(kernel[i]))
            return nullptr;
        o.kernel[i] = kernel[i];
    }
    o.gain = gain;
    // Bias is multiplied by 255 for Convolve3x3: 0.5 becomes 127.5.
    o.bias = bias * 255.0f;
    o.convolveAlpha = convolveAlpha;
    return std::make_shared<const MatrixConvolutionFilter>(o, std::move(input));
}

ISkImageFilter SkImageFilters::ColorFilter(ISkColorFilter cf, ISkImageFilter input)
{
    // A null colour filter returns the input filter unchanged, which may itself be null.
    if (!cf)
        return input;
    return std::make_shared<const ColorFilterFilter>(std::move(cf), std::move(input));
}

ISkImageFilter SkImageFilters::Compose(ISkImageFilter outer, ISkImageFilter inner)
{
    if (!outer)
        return inner;
    if (!inner)
        return outer;
    return std::make_shared<const ComposeFilter>(std::move(outer), std::move(inner));
}

ISkImage ApplyImageFilter(const ISkImage& image, const ISkImageFilter& filter)
{
    if (!image || !filter)
        return image;
    // The image is placed at the device origin and clipped to its own bounds, under the identity
    // transform.
    const SkFilterImage source{image->qimage(), {0, 0}};
    const SkFilterImage out = filter->filter(source, image->bounds(), SkMatrix::I());
    // An output exactly on the image's bounds is wrapped directly; the QImage copy shares its
    // pixels rather than duplicating them.
    if (!out.isEmpty() && out.bounds() == image->bounds())
        return SkImage::MakeFromRaster(QImage(out.image));
    // Otherwise a cleared raster of the image's size receives the overlapping part. Pixels the
    // filter moved outside are dropped, and uncovered ones stay transparent.
    SkFilterImage fitted{NewRaster(image->width(), image->height()), {0, 0}};
    if (!out.isEmpty())
        CopyOverlap(out, fitted);
    return SkImage::MakeFromRaster(std::move(fitted.image));
}

ISkImage BlurImage(const ISkImage& image, float sigmaX, float sigmaY, SkTileMode tile)
{
    if (!image)
        return nullptr;
    QImage out = NewRaster(image->width(), image->height(), false);
    SkPixmap src;
    image->peekPixels(src);
    GaussianBlur(SkPlane::FromPixmap(src), SkPlane::FromPixmap(PixmapOf(out)), sigmaX, sigmaY, tile);
    return SkImage::MakeFromRaster(std::move(out));
}

void BlurPixmap(const SkPixmap& pixels, float sigmaX, float sigmaY, SkTileMode tile)
{
    // An invalid pixmap is left alone; a valid one is blurred in place.
    if (!pixels.valid())
        return;
    const SkPlane p = SkPlane::FromPixmap(pixels);
    GaussianBlur(p, p, sigmaX, sigmaY, tile);
}

} // namespace pv
