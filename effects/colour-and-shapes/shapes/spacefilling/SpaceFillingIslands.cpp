// The flat-colour islands of a space-filling run: found once on a grid of
// every third pixel, then placed level by level with the largest shape that
// fits each, before the level's size passes search the rest.

#include "effects/colour-and-shapes/shapes/spacefilling/SpaceFillingRun.h"

#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pv::spacefilling {
namespace {

// A summed-area table of the colours and one of the strong-edge count
// over a window of the picture: the islands of a tile of grid points ask
// only about squares within their reach.
template <typename Cell>
struct WindowSat {
    std::vector<Cell> cells;
    std::vector<uint32_t> edges;
    int x0 = 0, y0 = 0;
    size_t S = 0;

    void Build(const TSFDContext& ctx, int X0, int Y0, int X1, int Y1)
    {
        using T = decltype(Cell::R);
        x0 = X0;
        y0 = Y0;
        S = size_t(X1 - X0) + 2;
        const size_t n = S * size_t(Y1 - Y0 + 2);
        if (cells.size() < n) {
            cells.resize(n);
            edges.resize(n);
        }
        std::fill_n(cells.begin(), S, Cell{});
        std::fill_n(edges.begin(), S, 0u);
        for (int y = Y0; y <= Y1; ++y) {
            const uint32_t* row = ctx.SrcRows[size_t(y)];
            const float* edge = ctx.EdgeMap.data() + size_t(y) * size_t(ctx.w);
            Cell* out = cells.data() + size_t(y - Y0 + 1) * S;
            const Cell* up = out - S;
            uint32_t* outE = edges.data() + size_t(y - Y0 + 1) * S;
            const uint32_t* upE = outE - S;
            Cell acc{};
            uint32_t accE = 0;
            out[0] = Cell{};
            outE[0] = 0;
            for (int x = X0; x <= X1; ++x) {
                const uint32_t p = row[x];
                const T r = T((p >> 16) & 0xFF), g = T((p >> 8) & 0xFF), b = T(p & 0xFF);
                acc.R += r, acc.G += g, acc.B += b;
                acc.R2 += r * r, acc.G2 += g * g, acc.B2 += b * b;
                accE += edge[x] > 0.15f ? 1u : 0u;
                const size_t k = size_t(x - X0) + 1;
                out[k] = {T(acc.R + up[k].R),   T(acc.G + up[k].G),   T(acc.B + up[k].B),
                          T(acc.R2 + up[k].R2), T(acc.G2 + up[k].G2), T(acc.B2 + up[k].B2)};
                outE[k] = accE + upE[k];
            }
        }
    }
    // Corner offsets of a box (inclusive) into the tables.
    struct Corners {
        size_t a, b, c, d;
    };
    Corners At(int bx0, int by0, int bx1, int by1) const
    {
        const size_t top = size_t(by0 - y0) * S, bottom = size_t(by1 + 1 - y0) * S;
        const size_t left = size_t(bx0 - x0), right = size_t(bx1 + 1 - x0);
        return {bottom + right, top + right, bottom + left, top + left};
    }
    uint32_t Edges(int bx0, int by0, int bx1, int by1) const
    {
        const Corners k = At(bx0, by0, bx1, by1);
        return edges[k.a] - edges[k.b] - edges[k.c] + edges[k.d];
    }
    SatSums Sums(int bx0, int by0, int bx1, int by1) const
    {
        using T = decltype(Cell::R);
        const Corners k = At(bx0, by0, bx1, by1);
        const Cell &a = cells[k.a], &b = cells[k.b], &c = cells[k.c], &d = cells[k.d];
        auto sum = [](T a, T b, T c, T d) { return int64_t(T(a - b - c + d)); };
        return {sum(a.R, b.R, c.R, d.R),     sum(a.G, b.G, c.G, d.G),     sum(a.B, b.B, c.B, d.B),
                sum(a.R2, b.R2, c.R2, d.R2), sum(a.G2, b.G2, c.G2, d.G2), sum(a.B2, b.B2, c.B2, d.B2)};
    }
};

} // namespace

// The flat-colour islands: on a grid of every third pixel the largest
// square free of strong edges whose colour variance stays within the
// tolerance. Tiles of grid points go to the pool, each with the tables of
// its own window (a picture-sized table would hold 28 bytes a pixel).
template <SpaceFillingShape Kind>
void SpaceFillingRun<Kind>::ComputeUniformIslands()
{
    const int w = ctx_.w, h = ctx_.h;
    const int rmax = int(v_.Hmax);
    const int rmin = std::max(1, int(std::ceil(v_.Hmin)));
    const float T0 = v_.T0;
    std::vector<int> rows;
    for (int y = rmin; y < h - rmin; y += 3)
        rows.push_back(y);
    const int columns = w - rmin > rmin ? (w - 2 * rmin + 2) / 3 : 0;
    constexpr int kBandRows = 32, kTileColumns = 64;
    const int bands = (int(rows.size()) + kBandRows - 1) / kBandRows;
    const int tiles = (columns + kTileColumns - 1) / kTileColumns;
    // The largest flat half size per grid point, 0 where none fits (a
    // half size stays below 0.45 x the shorter side, and a raster's
    // shorter side below 2^15).
    std::vector<uint16_t> found(rows.size() * size_t(std::max(columns, 0)), 0);
    auto search = [&](auto& tables) {
        if (rmax < rmin)
            return; // no square fits between the sizes
        ParallelFor(0, bands * tiles, [&](int task) {
            CheckCancellation();
            const int band = task / tiles, tile = task % tiles;
            const int i0 = band * kBandRows, i1 = std::min(int(rows.size()), i0 + kBandRows);
            const int c0 = tile * kTileColumns, c1 = std::min(columns, c0 + kTileColumns);
            const int xa = rmin + 3 * c0, xb = rmin + 3 * (c1 - 1);
            auto& sat = tables.local();
            sat.Build(ctx_, std::max(0, xa - rmax), std::max(0, rows[size_t(i0)] - rmax), std::min(w - 1, xb + rmax),
                      std::min(h - 1, rows[size_t(i1 - 1)] + rmax));
            for (int i = i0; i < i1; ++i) {
                const int y = rows[size_t(i)];
                uint16_t* out = found.data() + size_t(i) * size_t(columns) + size_t(c0);
                for (int x = xa; x <= xb; x += 3) {
                    int lo = rmin, hi = std::min({x, w - x - 1, rmax, y, h - y - 1}), best = -1;
                    while (lo <= hi) {
                        const int mid = (lo + hi) / 2;
                        const int bx0 = x - mid, by0 = y - mid, bx1 = x + mid, by1 = y + mid;
                        bool flat = sat.Edges(bx0, by0, bx1, by1) == 0;
                        if (flat) {
                            const SatSums s = sat.Sums(bx0, by0, bx1, by1);
                            const int64_t n = int64_t(bx1 - bx0 + 1) * int64_t(by1 - by0 + 1);
                            flat = TSFDContext::Variance(n, s.R, s.G, s.B, s.R2, s.G2, s.B2) <= T0;
                        }
                        if (flat) {
                            best = mid;
                            lo = mid + 1;
                        } else {
                            hi = mid - 1;
                        }
                    }
                    if (best >= rmin)
                        out[(x - xa) / 3] = uint16_t(best);
                }
            }
        });
    };
    if (2 * rmax + 1 <= 256) { // 256 * 256 * 255 * 255 < 2^32
        tbb::enumerable_thread_specific<WindowSat<SatNarrow>> tables;
        search(tables);
    } else {
        tbb::enumerable_thread_specific<WindowSat<SatWide>> tables;
        search(tables);
    }
    ctx_.TestBoxVariance = true;
    CheckCancellation();
    // Listed in scan order, which the sort's tie order depends on.
    ctx_.IslandFirst = rmin;
    ctx_.IslandColumns = std::max(columns, 1);
    ctx_.UniformCenters.clear();
    ctx_.UniformCenters.shrink_to_fit();
    ctx_.UniformCenters.reserve(size_t(found.size() - size_t(std::count(found.begin(), found.end(), uint16_t(0)))));
    for (size_t cell = 0; cell < found.size(); ++cell)
        if (found[cell] != 0)
            ctx_.UniformCenters.push_back({uint32_t(cell), float(found[cell])});
    ctx_.UniformCount = int(ctx_.UniformCenters.size());
    if (ctx_.UniformCount > 1)
        QuickSortDescending(
            ctx_.UniformCenters.data(), 0, ctx_.UniformCount - 1, [](const TSFDUniformCenter& c) { return c.MaxHalf; },
            sortSeed_);
    ctx_.UniformCursor = 0;
}

template <SpaceFillingShape Kind>
int SpaceFillingRun<Kind>::PlaceUniformIslands(float upper, float lower)
{
    if (ctx_.UniformCount == 0)
        return 0;
    uint32_t state = 106698;
    int placed = 0;
    const double floorSize = std::max(double(v_.Hmin), 0.9 * double(lower));
    while (ctx_.UniformCursor < ctx_.UniformCount) {
        const TSFDUniformCenter island = ctx_.UniformCenters[size_t(ctx_.UniformCursor)];
        const float mh = island.MaxHalf;
        if (mh >= upper) {
            ++ctx_.UniformCursor;
            continue;
        }
        if (double(mh) < floorSize)
            break;
        ++ctx_.UniformCursor;
        const int x = ctx_.IslandX(island), y = ctx_.IslandY(island);
        if (ctx_.IsCovered(x, y))
            continue;
        float c = 1, s = 0;
        if (kTuning.span > 0)
            Angle(float(double(TSFDContext::RngFloat(state)) * kTuning.span), c, s);
        TSFDCandidate cand;
        if (TryShape(float(x + 0.5), float(y + 0.5), mh, c, s, 0.9f, v_.T0, cand)) {
            ++placed;
            streak_.IslandPlaced();
        }
    }
    if (placed > 0)
        ctx_.CompactOpenTiles();
    return placed;
}

template void SpaceFillingRun<SpaceFillingShape::Square>::ComputeUniformIslands();
template void SpaceFillingRun<SpaceFillingShape::Circle>::ComputeUniformIslands();
template void SpaceFillingRun<SpaceFillingShape::Triangle>::ComputeUniformIslands();
template int SpaceFillingRun<SpaceFillingShape::Square>::PlaceUniformIslands(float, float);
template int SpaceFillingRun<SpaceFillingShape::Circle>::PlaceUniformIslands(float, float);
template int SpaceFillingRun<SpaceFillingShape::Triangle>::PlaceUniformIslands(float, float);

} // namespace pv::spacefilling
