// Brushstrokes 2's underpainting: on an erased canvas, blocks of 40 pixels
// of a layer at half size each take one stroke of the large brush in the
// source colour under it, before the layer is stretched over the canvas.

#include "effects/painting/brushstrokes2/Brushstrokes2Run.h"

#include "platform/system/Threads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pv::brushstrokes2 {

namespace {

// The strokes of one row of underpainting blocks: their colours and stamps,
// and the generator's seed at the start of every stamp row, so the rows can be
// laid apart from the sequence that drew them.
struct UnderBatch {
    struct Stroke {
        uint32_t colour = 0, alpha = 0;
        int firstStamp = 0, stampCount = 0;
    };
    std::vector<Stroke> strokes;
    std::vector<SkIPoint> stamps;   // top-left corners, in order
    std::vector<uint32_t> rowSeeds; // brush height per stamp
    int top = 0, bottom = 0;        // rows of the layer the batch touches
};

// The draws of block row by, in the order the strokes lay them: per stroke its
// drift, opacity, colour and length, per stamp its drift, per covered pixel
// the colour jitter (one or two draws, only the seed is kept here).
void DrawUnderBatch(StrokeRun& run, int by, int hw, int hh, const std::vector<std::vector<int>>& maskColumns,
                    UnderBatch& batch)
{
    const int w = run.w, h = run.h;
    const BrushMaskData& brush = *run.brush;
    const int BW = brush.w, BH = brush.h;
    RunRandom& rnd = run.random;
    batch.strokes.clear();
    batch.stamps.clear();
    batch.rowSeeds.clear();
    batch.top = hh;
    batch.bottom = 0;
    const int B = run.block;
    for (int bx = 0; bx <= hw / B; ++bx) {
        CheckCancellation();
        const int x0 = B * bx, y0 = B * by;
        double theta =
            run.angle[run.index(std::clamp(BW / 2 + x0 / 2, 1, w - 2), std::clamp(BH / 2 + y0 / 2, 1, h - 2))];
        double drift = rnd.Float() * 0.005 - 0.0025;
        const uint32_t alpha = uint32_t(std::clamp(rnd(run.P5 / 10) + 15, 0, 255));
        const uint32_t C =
            run.src.row(std::clamp((BH / 2 + y0) * 2, 0, h - 1))[std::clamp((BW / 2 + x0) * 2, 0, w - 1)];
        if (run.hasAlpha && (C >> 24) == 0)
            continue;
        int steps = rnd(run.unscaled(hw + hh) / 128);
        steps += rnd(20);
        steps += 10;
        steps = run.scaledLength(steps);
        batch.strokes.push_back({C, alpha, int(batch.stamps.size()), steps + 1});
        // The pixels' draws follow the value each first draw gives (s1, the
        // seed one step on), which keeps one multiply off the path.
        uint32_t s1 = RunRandom::Next(rnd.seed);
        for (int k = 0; k <= steps; ++k) {
            const int sx = x0 + int(std::floor(k * std::cos(theta)));
            const int sy = y0 + int(std::floor(k * std::sin(theta)));
            rnd.seed = kBack.Apply(s1);
            if (rnd(100) >= 75)
                drift += rnd.Float() * 0.003 - 0.0015;
            s1 = RunRandom::Next(rnd.seed);
            theta += drift * run.turn;
            batch.stamps.push_back({sx, sy});
            batch.top = std::min(batch.top, std::max(0, sy));
            batch.bottom = std::max(batch.bottom, std::min(hh, sy + BH));
            const int pxLo = std::max(0, -sx), pxHi = std::min(BW, hw - sx);
            for (int py = 0; py < BH; ++py) {
                batch.rowSeeds.push_back(kBack.Apply(s1));
                const int y = sy + py;
                if (y < 0 || y >= hh || pxLo >= pxHi)
                    continue;
                const std::vector<int>& columns = maskColumns[size_t(py)];
                const auto first = std::lower_bound(columns.begin(), columns.end(), pxLo);
                if (run.hasAlpha) {
                    const uint32_t* srcRow = run.src.row(std::clamp(2 * y, 0, h - 1));
                    for (auto c = first; c != columns.end() && *c < pxHi; ++c) {
                        if ((srcRow[std::clamp(2 * (sx + *c), 0, w - 1)] >> 24) == 0)
                            continue;
                        s1 = DivisibleBy3(RunRandom::Scale(s1, *c + py + 1)) ? kStep2.Apply(s1) : kStep1.Apply(s1);
                    }
                    continue;
                }
                // The mask's columns rise, and so does k = column + py + 1.
                auto c = first;
                const auto last = std::lower_bound(c, columns.end(), pxHi);
                if (c == last)
                    continue;
                ForThirdsRuns(*c + py + 1, *(last - 1) + py + 2, [&](int k, auto blocks) {
                    if (*c + py + 1 != k)
                        return;
                    ++c;
                    if constexpr (blocks() == 0)
                        s1 = DivisibleBy3(RunRandom::Scale(s1, k)) ? kStep2.Apply(s1) : kStep1.Apply(s1);
                    else
                        s1 = SelectThirds<blocks()>(s1, uint32_t(k), kStep2.Apply(s1), kStep1.Apply(s1));
                });
            }
        }
        rnd.seed = kBack.Apply(s1);
    }
}

// Lays the rows [lo, hi) of a batch's strokes on the layer, stroke after
// stroke and stamp after stamp, each row from its recorded seed.
void LayUnderBatch(const StrokeRun& run, const UnderBatch& batch, int lo, int hi, int hw, std::vector<uint32_t>& under)
{
    const int w = run.w, h = run.h;
    const BrushMaskData& brush = *run.brush;
    const int BW = brush.w, BH = brush.h;
    // One stamp row's colours, and its mask without the pixels a translucent
    // source leaves bare; the row is then laid four pixels at a time.
    std::vector<uint32_t> colours(size_t(BW), 0u);
    std::vector<uint8_t> maskRow(size_t(BW), 0);
    for (const UnderBatch::Stroke& stroke : batch.strokes) {
        const uint32_t C = stroke.colour;
        for (int k = stroke.firstStamp; k < stroke.firstStamp + stroke.stampCount; ++k) {
            const int sx = batch.stamps[size_t(k)].fX, sy = batch.stamps[size_t(k)].fY;
            const int py0 = std::max(0, lo - sy), py1 = std::min(BH, hi - sy);
            const int pxFrom = std::max(0, -sx), pxTo = std::min(BW, hw - sx);
            if (pxFrom >= pxTo)
                continue;
            for (int py = py0; py < py1; ++py) {
                const int y = sy + py;
                const uint8_t* mask = brush.alpha.data() + size_t(py) * size_t(BW);
                const uint32_t* srcRow = run.src.row(std::clamp(2 * y, 0, h - 1));
                if (run.hasAlpha) {
                    for (int px = pxFrom; px < pxTo; ++px)
                        maskRow[size_t(px)] = (srcRow[std::clamp(2 * (sx + px), 0, w - 1)] >> 24) == 0 ? 0 : mask[px];
                    mask = maskRow.data();
                }
                // The draws follow s1, each pixel's first draw, as in DrawUnderBatch.
                uint32_t s1 = RunRandom::Next(batch.rowSeeds[size_t(k) * size_t(BH) + size_t(py)]);
                ForThirdsRuns(pxFrom + py + 1, pxTo + py + 1, [&](int number, auto blocks) {
                    const int px = number - py - 1;
                    if (mask[px] == 0)
                        return;
                    // j = -Random(10) when Random(px + py + 1) mod 3 = 0, else 15.
                    const uint32_t s2 = kStep1.Apply(s1);
                    const bool dark = DivisibleBy3(RunRandom::Scale(s1, number));
                    const int j = dark ? -RunRandom::Scale(s2, 10) : 15;
                    if constexpr (blocks() == 0)
                        s1 = dark ? kStep2.Apply(s1) : s2;
                    else
                        s1 = SelectThirds<blocks()>(s1, uint32_t(number), kStep2.Apply(s1), s2);
                    colours[size_t(px)] = MakeColor(255, ClampToByte(Channel(C, 16) + j),
                                                    ClampToByte(Channel(C, 8) + j), ClampToByte(Channel(C, 0) + j));
                });
                LayRow(under.data() + size_t(y) * size_t(hw) + size_t(sx + pxFrom), colours.data() + pxFrom,
                       mask + pxFrom, pxTo - pxFrom, stroke.alpha);
            }
        }
    }
}

} // namespace

// The coarse first layer: blocks of 40 pixels at half size, each one stroke of
// the large brush in the source colour under it. One row of blocks is drawn
// from the generator while the one before it is laid, in bands of layer rows
// on the pool; every pixel sees the strokes in the same order as one after the
// other would lay them.
void Underpaint(StrokeRun& run)
{
    const int w = run.w, h = run.h;
    int hw = w / 2, hh = h / 2;
    if (hw < 10 || hh < 10) {
        hw = w;
        hh = h;
    }
    std::vector<uint32_t> under(size_t(hw) * size_t(hh), 0xFFFFFFFFu);
    const BrushMaskData& brush = *run.brush;
    std::vector<std::vector<int>> maskColumns(size_t(brush.h));
    for (int py = 0; py < brush.h; ++py)
        for (int px = 0; px < brush.w; ++px)
            if (brush.alpha[size_t(py) * size_t(brush.w) + size_t(px)] != 0)
                maskColumns[size_t(py)].push_back(px);
    const int rows = hh / run.block;
    UnderBatch batches[2];
    auto lay = [&](const UnderBatch& batch) {
        ParallelForRange(
            batch.top, batch.bottom, [&](int lo, int hi) { LayUnderBatch(run, batch, lo, hi, hw, under); }, 4);
    };
    DrawUnderBatch(run, 0, hw, hh, maskColumns, batches[0]);
    for (int by = 0; by <= rows; ++by) {
        if (by % 4 == 0) {
            CheckCancellation();
            run.phases.Step(Round(15.0 * by / (rows + 1)) + 5);
        }
        const UnderBatch& current = batches[by & 1];
        if (by == rows) {
            lay(current);
            break;
        }
        ParallelInvoke([&] { DrawUnderBatch(run, by + 1, hw, hh, maskColumns, batches[(by + 1) & 1]); },
                       [&] { lay(current); });
    }
    CheckCancellation();
    const ISkImage layer = SkImage::MakeRasterCopy(under.data(), hw, hh, size_t(hw) * 4);
    run.dest->getCanvas()->drawImageRect(layer, SkRect::MakeWH(float(w), float(h)), SkSamplingOptions::Linear());
    run.phases.ShowResult(run.dest, -1, WhenCancelled::Show);
}

} // namespace pv::brushstrokes2
