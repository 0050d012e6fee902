// Brush stamps: cutting a brush sheet into stamps, their principal-axis
// angles, and the coarse gradient map that turns strokes along edges. Drawing
// a stamp on a scratch is in BrushStampDrawing.cpp, laying it onto a picture
// and its relief in BrushStampCompositing.cpp.

#include "effects/painting/brushes/BrushStamp.h"

#include "engine/EngineHost.h"
#include "engine/Effect.h"
#include "engine/PixelPlanes.h"
#include "engine/Repository.h"
#include "platform/graphics/RasterAlloc.h"
#include "platform/graphics/SkCanvas.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pv {

// ------------------------------------------------------------------ cutting

namespace {

// Cell k of the sheet copied 1:1 into a transparent 256 x 256 picture (only
// the part of the cell the sheet has).
ISkImage CutCell(const SkPixmap& sheet, int k)
{
    QImage cell = NewRasterImage(kBrushCellSide, kBrushCellSide);
    const int x0 = kBrushCellSide * (k % kBrushCellsPerRow), y0 = kBrushCellSide * (k / kBrushCellsPerRow);
    if (sheet.valid() && x0 < sheet.width && y0 < sheet.height) {
        const int w = std::min(kBrushCellSide, sheet.width - x0), h = std::min(kBrushCellSide, sheet.height - y0);
        for (int y = 0; y < h; ++y)
            std::memcpy(cell.scanLine(y), sheet.row(y0 + y) + x0, size_t(w) * 4);
    }
    return SkImage::MakeFromRaster(std::move(cell));
}

bool HasPaintOnProbeColumn(const ISkImage& stamp)
{
    SkPixmap pm;
    if (!stamp->peekPixels(pm))
        return false;
    for (int y : {64, 96, 128, 160, 192})
        if ((pm.at(128, y) >> 24) > 10)
            return true;
    return false;
}

} // namespace

BrushStampSet CutBrushSheet(const ISkImage& sheet, BrushCutMode mode, int count)
{
    BrushStampSet set;
    SkPixmap pm;
    if (!sheet || !sheet->peekPixels(pm))
        pm = {};
    if (mode == BrushCutMode::Counted) {
        count = std::clamp(count, 0, TForm3::kMaxBrushCount);
        set.stamps.reserve(size_t(count));
        for (int k = 0; k < count; ++k)
            set.stamps.push_back(CutCell(pm, k));
        return set;
    }
    if (!pm.valid())
        return set;
    const int cells = (pm.height / kBrushCellSide) * kBrushCellsPerRow;
    for (int k = 0; k < cells; ++k) {
        if (pm.width < kBrushCellSide * (k % kBrushCellsPerRow + 1) ||
            pm.height < kBrushCellSide * (k / kBrushCellsPerRow + 1))
            break;
        ISkImage stamp = CutCell(pm, k);
        if (HasPaintOnProbeColumn(stamp))
            set.stamps.push_back(std::move(stamp));
    }
    return set;
}

ISkImage WorkingBrushSheet()
{
    ISkImage sheet;
    RunOnUISync([&] { sheet = Form3().Brushes.image(); });
    return sheet;
}

int CurrentGlobalBrushCount()
{
    int count = 40;
    RunOnUISync([&] {
        if (TEngineHost* host = EngineHost())
            count = host->GlobalBrushCount.load();
    });
    return count;
}

// ------------------------------------------------------------------ orientation

float ComputeBrushOrientation(const ISkImage& stamp, OrientationRule rule)
{
    SkPixmap pm;
    if (!stamp || !stamp->peekPixels(pm))
        return 0.0f;
    double W = 0, Sx = 0, Sy = 0;
    for (int y = 0; y < pm.height; ++y) {
        const uint32_t* row = pm.row(y);
        for (int x = 0; x < pm.width; ++x) {
            const int a = int(row[x] >> 24);
            if (a > rule.minAlpha) {
                W += a;
                Sx += double(a) * x;
                Sy += double(a) * y;
            }
        }
    }
    if (W < rule.minWeight)
        return 0.0f;
    const double mx = Sx / W, my = Sy / W;
    double Mxx = 0, Myy = 0, Mxy = 0;
    for (int y = 0; y < pm.height; ++y) {
        const uint32_t* row = pm.row(y);
        const double dy = y - my;
        for (int x = 0; x < pm.width; ++x) {
            const int a = int(row[x] >> 24);
            if (a > rule.minAlpha) {
                const double dx = x - mx;
                Mxx += a * dx * dx;
                Myy += a * dy * dy;
                Mxy += a * dx * dy;
            }
        }
    }
    return float(0.5 * std::atan2(2.0 * Mxy, Mxx - Myy));
}

void ComputeBrushAngles(BrushStampSet& set, OrientationRule rule)
{
    set.angles.assign(set.stamps.size(), 0.0f);
    for (size_t k = 0; k < set.stamps.size(); ++k)
        set.angles[k] = ComputeBrushOrientation(set.stamps[k], rule);
}

// ------------------------------------------------------------------ gradient map

SkISize GradientMapSize(int W, int H)
{
    if (W <= 0 || H <= 0)
        return {0, 0};
    const int gw = std::min(W, 256);
    const int gh = std::max(1, Round(double(H) * gw / double(W)));
    return {gw, gh};
}

GradientMap BuildGradientMap(const ISkImage& picture)
{
    GradientMap map;
    if (!picture || picture->width() <= 0 || picture->height() <= 0)
        return map;
    map.W = picture->width();
    map.H = picture->height();
    const SkISize size = GradientMapSize(map.W, map.H);
    map.GradW = size.fWidth;
    map.GradH = size.fHeight;
    map.cells.assign(size_t(map.GradW) * size_t(map.GradH), TGradientInfo{});

    const ISkSurface small = SkSurface::MakeRaster(map.GradW, map.GradH);
    small->getCanvas()->drawImageRect(picture, SkRect::MakeWH(float(map.GradW), float(map.GradH)),
                                      SkSamplingOptions::LinearMipmapNearest());
    SkPixmap pm;
    if (!small->peekPixels(pm))
        return map;
    const size_t n = size_t(map.GradW) * size_t(map.GradH);
    std::vector<uint8_t> luma(n);
    for (int y = 0; y < map.GradH; ++y)
        for (int x = 0; x < map.GradW; ++x)
            luma[size_t(y) * map.GradW + x] = uint8_t(Luma100(pm.at(x, y)));
    std::vector<int16_t> gx(n), gy(n);
    SobelGradients(luma.data(), map.GradW, map.GradH, gx.data(), gy.data());
    for (int y = 1; y < map.GradH - 1; ++y)
        for (int x = 1; x < map.GradW - 1; ++x) {
            const size_t i = size_t(y) * map.GradW + x;
            TGradientInfo& c = map.cells[i];
            c.Magnitude = uint8_t(std::min(255, std::abs(int(gx[i])) + std::abs(int(gy[i]))));
            c.Angle = std::atan2(float(gy[i]), float(gx[i]));
        }
    return map;
}

} // namespace pv
