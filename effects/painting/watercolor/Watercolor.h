#pragma once
// Watercolor (effect 300): the picture painted as many flat, overlapping,
// star-shaped colour patches, then softened, lifted, outlined and sharpened.

#include "engine/Effect.h"

#include <array>
#include <cstdint>
#include <optional>

namespace pv {

// The numbers a run derives from its parameters and picture size.
struct WatercolorValues {
    float complexity = 0;  // P2 / 100 clamped to 0..1
    int spokes = 3;        // rays per patch
    int baseThreshold = 0; // colour distance that ends a ray's easy growth
    int threshold = 0;     // the one used (halved, at least 15, when patches are tested before merging)
    float sigma = 0;       // of the outline smoothing kernel
    std::array<float, 7> kernel{};
    float kernelSum = 0;
    double scale = 1;       // more and larger patches on pictures above 2048 x 2048
    int64_t shapeCount = 0; // patches
    float brushSize = 0;    // spoke length budget of the first patches
    float opacity = 1;
    int64_t plannedPaths = 0; // attempts over the whole run
    float jumpDivisor = 8;    // a colour jump costs a ray its distance over this
};

// Sanity is the mode in which each patch is only kept when it brings the
// canvas closer to the source (a run that starts from an earlier result).
// A preview of a W x H region of a pictureW x pictureH picture (the region
// itself when not given) paints the region's share of the picture's patches
// at the picture's sizes; painted scaled down by previewScale (W x H being
// the scaled region), with its sizes in pixels scaled.
WatercolorValues WatercolorValuesFor(int P1, int P2, int P3, int P4, int W, int H, bool Preview, bool Sanity,
                                     double previewScale = 1, int pictureW = 0, int pictureH = 0);

// The painting is softened on a half-size copy of the whole picture, whose
// pixels each cover a 2 x 2 cell of it. A preview crop at `crop` in a
// pictureW x pictureH picture is softened over this rectangle (in the crop's
// pixels): the crop grown to whole cells of the full render's, so it halves
// along the same lines. The crop itself where the full render softens at
// full size.
SkIRect WatercolorSmoothedArea(const SkIRect& crop, int pictureW, int pictureH);

// Extra attempts of patch i (1..N): up to four for the last patches.
int CentralSpokeExtraAttempts(int64_t i, int64_t N);
// Spoke budget base of patch i: shrinks from about 8 brush sizes to 1.
int64_t CentralSpokeBudgetBase(int64_t i, int64_t N, float brushSize);

// Colour distance for sampling and ray growth ("redmean" weighting of the
// channels, raised by alpha differences; 255 between a nearly transparent and
// a visible pixel).
int RedmeanAlphaDistance(uint32_t A, uint32_t B);

void CentralSpokeEffect(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                        bool Preview);

// The same run with the process-wide generator seeded with `seed` where the
// effect seeds it from the clock, so a drawing can be repeated.
void CentralSpokeEffectSeeded(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                              bool Preview, uint32_t seed);

} // namespace pv
