#pragma once
// Smooth painting (effect 306): the picture repainted with one brush mark of
// the atlas in seven orientations, each stroke the orientation and colour
// that best match the picture around its pixel; later passes repaint the
// painting itself.

#include "engine/Effect.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace pv {

// The numbers a run derives from its parameters.
struct SmoothPaintingValues {
    int BrushSize = 8; // side of an oriented stamp
    int HalfSize = 4;  // BrushSize div 2
    int Passes = 1;
    int GridStep = 1; // spacing of the stroke-selection windows
    double TotalWork = 430;
};
SmoothPaintingValues SmoothPaintingValuesFor(int P1, int P2);

// Strokes kept of `count` sorted worst first: the worst 5 % are dropped.
int64_t TemplateMatchingKeptStrokes(int64_t count);

// The atlas: 38 dark marks on white, 5 cells of 250 x 250 per row. A cell's
// rectangle, and the colour matrix that turns its darkness into coverage of
// a white stamp.
constexpr int kAtlasCell = 250;
constexpr int kAtlasMarks = 38;
SkRect AtlasCellRect(int cell, int cellSide = kAtlasCell);
const float* AtlasCoverageMatrix();
// The 38 marks as stamps of cellSide x cellSide, each cell drawn (cubic) through
// the colour matrix `coverage`.
std::vector<ISkImage> CutAtlasStamps(const ISkImage& atlas, int cellSide, const float* coverage);

// One covered pixel of an oriented stamp (coverage at least 10): its position
// relative to the stamp's centre pixel.
struct TBrushPixelOffset {
    int16_t dX, dY;
    uint8_t Alpha;
};

// The seven orientations of one atlas cell at a brush size: the stamp images
// (white, alpha = coverage) and their covered pixels in row-major order.
struct OrientedStamps {
    int BrushSize = 0, HalfSize = 0;
    std::vector<ISkImage> Images;
    std::vector<std::vector<TBrushPixelOffset>> BrushOffsets;
};
OrientedStamps BuildOrientedStamps(const ISkImage& atlas, int cell, int brushSize);

// Best match of one pixel: orientation, matching error (lower is better;
// 999 999 999 when the pixel takes no stroke) and the mean colour under the
// stamp. The error of a stamp of at most 50 x 50 pixels stays far below 2^30.
// The orientation is BrushAngle's low three bits; a matching that looks ahead
// (MatchAhead) keeps the bits above for the sub-passes after it.
struct TMatch {
    int32_t Score;
    uint8_t BrushAngle, R, G, B;
};
constexpr uint8_t kAngleBits = 7;
constexpr int32_t kNoMatch = 999999999;
// Added to the score of a pixel taken as a stroke: above every score and
// kNoMatch, so the pixel is not taken again, with its own score below it.
constexpr int32_t kTaken = int32_t(1) << 30;

// The local contrast of the pixels of row y (w values; 0 on the border and
// where alpha < 10).
void BuildContrastRow(const SkPixmap& input, int y, uint8_t* out);

// Sub-passes that match one input with one set of stamps differ only in the
// jitter, and a candidate's jitter adds at most a sixteenth of its error: the
// one that has every candidate's error works out which candidate the next
// two (salts salt + 1 and salt + 2) will pick and leaves that in the table,
// and they then measure only that one. kLeave: match every candidate and
// leave the next two picks. kTake: take the pick left in the table (where
// there is one), passing on the one after it when it is the same.
enum class MatchAhead { kNone, kLeave, kTake };

// The best match of every pixel of `input` (w x h, row-major). `salt` varies
// the jitter between sub-passes; the jitter is a hash of pixel, salt and
// orientation, so the table does not depend on the thread count. Stops part
// way, returning false (the table then incomplete), once the user cancels or
// a newer preview makes this one (`generation`) stale.
bool MatchPixels(const SkPixmap& input, const OrientedStamps& stamps, uint32_t salt, TMatch* table,
                 bool preview = false, int generation = 0, MatchAhead ahead = MatchAhead::kNone);

// The strokes of one sub-pass, marked in the table with kTaken: in each grid
// window the pixel with the lowest score (the first in row-major order among
// equals), each pixel taken once. A stroke's key is (score << 32 | y * w + x);
// strokes are drawn from the highest key down, worst first. Windows that
// share no pixel are taken side by side on the pool: the marks are those of
// one scan on any number of workers.
struct StrokeMarks {
    int64_t count = 0;
    int32_t maxScore = 0; // the highest score taken
};
StrokeMarks MarkStrokes(TMatch* table, int w, int h, int halfSize, int gridStep);

// The key from which the `dropped` highest keys of the marked strokes start
// (a stroke is dropped when its key is at least this one); all ones when
// none is dropped.
uint64_t FirstDroppedKey(const TMatch* table, size_t n, const StrokeMarks& marks, int64_t dropped);

// Draws the marked strokes of `table` below `dropFrom` onto `dest`, highest
// key first: stamp `BrushAngle` tinted by the match colour, its top-left
// corner HalfSize up and left of the pixel. The picture is drawn in bands of
// tiles, each tile taking the strokes that touch it in key order, so the
// result is the one of drawing the strokes one after the other. After each
// group of bands `afterBand` gets the fraction drawn and returns false to stop.
struct StrokeDrawing {
    const OrientedStamps* stamps = nullptr;
    const TMatch* table = nullptr;
    int w = 0, h = 0;
    StrokeMarks marks;
    uint64_t dropFrom = ~uint64_t(0);
};
void DrawStrokes(const StrokeDrawing& drawing, const SkPixmap& dest, const std::function<bool(double)>& afterBand);

// Paints canvas pixels that still show the white silhouette (more than 15
// levels brighter than the input) with the mean input colour of their patch
// (patches reach at most 25 pixels from their seed).
void FillWhitePixels(const SkPixmap& input, const SkPixmap& canvas);

// A pixel more than 30 levels brighter than 6 or more of its 8 neighbours
// becomes their mean, opaque (in place, row by row).
void RemoveBrightSpecks(const SkPixmap& canvas);

void TemplateMatching(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                      bool Preview);

} // namespace pv
