#pragma once
// Watercolor splashes (effect 303): the picture painted with watercolour
// splash marks in passes from large to small, each mark turned along the edge
// under it; the first passes lay marks on a jittered grid, the later ones add
// marks where the canvas still differs most from the source.

#include "engine/Effect.h"

#include <cstdint>

namespace pv {

struct WatercolorSplashesValues {
    int MinSize = 3, MaxSize = 0; // stroke sizes in pixels
    double GridDivisor = 0.8;     // D: grid spacing = stroke size / D
    int Passes = 10;              // N: the passes are 0 .. N
    int StampTries = 1;           // T0
    int PositionSamples = 10;
    bool EarlyStop = true;
    int ThresholdShift = 0;
    float Opacity = 1;
    bool DoClear = true;
    double Scale = 1; // the preview's scale, which the sizes already include
};
// Sizes follow the preview's scale (ThreadPreviewScale).
WatercolorSplashesValues WatercolorSplashesValuesFor(int P1, int P2, int P3, int P4, int P5, bool doClear);

// The values of pass k.
struct WatercolorSplashesPass {
    int Size = 0;               // s
    bool Grid = false;          // a grid pass (else a search pass)
    int GridStep = 1;           // G
    int lo = 0, hi = 0;         // scratch window on both axes
    int Tries = 1;              // T
    int Threshold = 2;          // θ: the error a search position needs
    bool Free = false;          // every grid mark placed without scoring
    int64_t MinImprovement = 0; // I
    int ScoreStep = 2;          // q
};
WatercolorSplashesPass ComputeWatercolorSplashesPass(const WatercolorSplashesValues& v, int k);
// Positions a search pass with stroke size s tries on a w x h picture: three
// per stroke area, at least 200 and at most 30000 per 12 megapixels (of the
// source's pixels: a preview painted at `scale` counts its area unscaled).
int WatercolorSplashesPositions(int w, int h, int s, double scale = 1);

constexpr int kSplashScratchSide = 778;

// How many placed marks a full render draws on the pool ahead of laying them
// (0: each mark is drawn and laid before the next is chosen, as a preview
// does); the painting is the same either way. Returns the previous count.
int SetSplashMarksAhead(int marks);
// For tests: whether every position's scoring a pool thread takes runs out
// of memory (the run's thread then ends the run with that failure).
void FailSplashPoolScoringsForTests(bool fail);

void NewDirectionalStrokesgood(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                               bool Preview);

} // namespace pv
