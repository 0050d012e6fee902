// The last pass of a space-filling run: the pixels the size levels left
// uncovered, visited on a grid of the smallest size, get the smallest shapes
// that still fit.

#include "effects/colour-and-shapes/shapes/spacefilling/SpaceFillingRun.h"

#include <algorithm>

namespace pv::spacefilling {

// Visits every step-th pixel row by row. At each uncovered one it tries up to seven random shapes
// near the smallest half size and keeps the first one that TryShape accepts.
template <SpaceFillingShape Kind>
void SpaceFillingRun<Kind>::FillRemainingGaps()
{
    const int w = ctx_.w, h = ctx_.h;
    const int64_t total = int64_t(w) * int64_t(h);
    // The pass is skipped once 99.9% of pixels are covered; a 1000x1000 picture needs 999000
    // covered pixels.
    if (ctx_.CoveredCount >= Round64(double(total) * 0.999))
        return;
    // The step is twice Hmin and at least 1, so Hmin 1.2 gives a step of 2.
    const int step = std::max(1, Round(2.0 * v_.Hmin));
    uint32_t state = 59750;
    bool placed = false;
    for (int y = 0; y < h; y += step) {
        for (int x = 0; x < w; x += step) {
            if (ctx_.IsCovered(x, y))
                continue;
            const float cx = float(x + 0.5), cy = float(y + 0.5);
            float half = 0;
            // A square draws its size once per point, so its retries vary only the angle. A circle
            // redraws its size on each attempt, and a triangle redraws both its size (1.0 to 1.2 x
            // Hmin) and its angle.
            if constexpr (Kind == SpaceFillingShape::Square)
                half = float(double(v_.Hmin) * (0.8 + 0.4 * double(TSFDContext::RngFloat(state))));
            for (int attempt = 0; attempt < 7; ++attempt) {
                float c = 1, s = 0;
                if constexpr (Kind == SpaceFillingShape::Square) {
                    Angle(float(double(TSFDContext::RngFloat(state)) * kTuning.span), c, s);
                } else if constexpr (Kind == SpaceFillingShape::Circle) {
                    half = float(double(v_.Hmin) * (0.8 + 0.4 * double(TSFDContext::RngFloat(state))));
                } else {
                    half = float(double(v_.Hmin) * (1.0 + 0.2 * double(TSFDContext::RngFloat(state))));
                    Angle(float(double(TSFDContext::RngFloat(state)) * kTuning.span), c, s);
                }
                TSFDCandidate cand;
                if (TryShape(cx, cy, half, c, s, 100.0f, 1e10f, cand)) {
                    placed = true;
                    break;
                }
            }
        }
        const int next = y + step;
        // Cancellation and progress are checked only when the next row is a multiple of 32.
        // Progress maps rows onto 95 to 99, reaching 99 at next = h.
        if (next % 32 == 0) {
            CheckCancellation();
            Feedback(std::clamp(95 + Round(double(next) / h * 4.0), 95, 99));
        }
    }
    // Open tiles are compacted only when something was placed.
    if (placed)
        ctx_.CompactOpenTiles();
}

template void SpaceFillingRun<SpaceFillingShape::Square>::FillRemainingGaps();
template void SpaceFillingRun<SpaceFillingShape::Circle>::FillRemainingGaps();
template void SpaceFillingRun<SpaceFillingShape::Triangle>::FillRemainingGaps();

} // namespace pv::spacefilling
