// The brush marks of Smooth painting: the atlas's cells cut into stamps, and
// one cell drawn at the brush size in the seven orientations the matching
// tries, with the covered pixels of each.

#include "effects/painting/smooth/SmoothRun.h"

#include <vector>

namespace pv {

SkRect AtlasCellRect(int cell, int cellSide)
{
    const float s = float(cellSide);
    const int column = cell % 5, row = cell / 5;
    return SkRect::MakeXYWH(s * float(column), s * float(row), s, s);
}

const float* AtlasCoverageMatrix()
{
    static const float m[20] = {0,       0,       0,       0, 1, //
                                0,       0,       0,       0, 1, //
                                0,       0,       0,       0, 1, //
                                -0.299f, -0.587f, -0.114f, 0, 1};
    return m;
}

std::vector<ISkImage> CutAtlasStamps(const ISkImage& atlas, int cellSide, const float* coverage)
{
    std::vector<ISkImage> stamps;
    if (!atlas || cellSide <= 0)
        return stamps;
    const ISkSurface surface = SkSurface::MakeRaster(cellSide, cellSide);
    if (!surface)
        return stamps;
    SkPaint paint;
    paint.setAntiAlias(true);
    paint.setColorFilter(SkColorFilters::Matrix(coverage));
    const SkRect dst = SkRect::MakeWH(float(cellSide), float(cellSide));
    for (int k = 0; k < kAtlasMarks; ++k) {
        SkCanvas* canvas = surface->getCanvas();
        canvas->clear(kColorTransparent);
        canvas->drawImageRect(atlas, AtlasCellRect(k, cellSide), dst, SkSamplingOptions::Mitchell(), &paint,
                              SkSrcRectConstraint::kFast);
        canvas->flush();
        stamps.push_back(surface->makeImageSnapshot());
    }
    return stamps;
}

OrientedStamps BuildOrientedStamps(const ISkImage& atlas, int cell, int brushSize)
{
    OrientedStamps out;
    out.BrushSize = brushSize;
    out.HalfSize = brushSize / 2;
    if (!atlas)
        return out;
    const SkRect r = AtlasCellRect(cell);
    const ISkImage cellImage = atlas->makeSubset(SkIRect::MakeXYWH(int(r.left), int(r.top), kAtlasCell, kAtlasCell));
    if (!cellImage)
        return out;
    SkPaint paint;
    paint.setAntiAlias(true);
    paint.setColorFilter(SkColorFilters::Matrix(AtlasCoverageMatrix()));
    const float step = 180.0f / 7.0f;
    const float half = float(brushSize) / 2.0f;
    for (int i = 0; i < 7; ++i) {
        const ISkSurface surface = SkSurface::MakeRaster(brushSize, brushSize);
        SkCanvas* canvas = surface->getCanvas();
        canvas->save();
        canvas->translate(half, half);
        canvas->rotate(float(i) * step + 90.0f);
        canvas->translate(-half, -half);
        canvas->drawImageRect(cellImage, SkRect::MakeWH(float(cellImage->width()), float(cellImage->height())),
                              SkRect::MakeWH(float(brushSize), float(brushSize)), SkSamplingOptions::Mitchell(), &paint,
                              SkSrcRectConstraint::kFast);
        canvas->restore();
        canvas->flush();
        out.Images.push_back(surface->makeImageSnapshot());
        SkPixmap pm;
        std::vector<TBrushPixelOffset> offsets;
        if (out.Images.back()->peekPixels(pm))
            for (int y = 0; y < brushSize; ++y)
                for (int x = 0; x < brushSize; ++x) {
                    const uint32_t a = pm.at(x, y) >> 24;
                    if (a >= 10)
                        offsets.push_back({int16_t(x - out.HalfSize), int16_t(y - out.HalfSize), uint8_t(a)});
                }
        out.BrushOffsets.push_back(std::move(offsets));
    }
    return out;
}

} // namespace pv
