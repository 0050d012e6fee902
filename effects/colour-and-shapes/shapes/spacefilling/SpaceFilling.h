#pragma once
// The space-filling engine behind Mosaic, Circles and Triangles: the picture is
// rebuilt from flat-coloured shapes that never overlap, the largest placed
// first. Each size level searches many candidate positions in parallel, scores
// each by how well one flat colour represents the pixels under it and accepts
// them best first wherever they still fit; flat areas are filled early with
// the largest shape that fits them and a last pass closes the gaps.

#include "platform/graphics/SkImage.h"

#include <cstdint>
#include <vector>

namespace pv {

enum class SpaceFillingShape { Square, Circle, Triangle };

// Values of a run derived from the five parameters and the working size.
struct SpaceFillingValues {
    int Trials = 0;  // candidate positions per level before the level's scaling
    float Hmax = 0;  // largest half size
    float Hmin = 0;  // smallest half size
    float T0 = 0;    // base colour tolerance (squared distance over R, G, B)
    int Quality = 1; // rotations of the smallest rotated shapes (squares, triangles)
    int Levels = 1;  // size levels from Hmax down to Hmin
    // The picture's area over the reference 12 megapixels (a preview counts
    // the area of its crop, not of its enlargement): a level's candidate
    // positions grow and shrink with it, so every part of a picture gets the
    // same search whatever the picture's size.
    double AreaScale = 1;
    double Scale = 1; // the preview's scale, which the sizes above already include
    // How opaque the picture lies under the shapes of a preview painted
    // scaled down (0 to 1), standing in for the full render's finer seams
    // and shapes, which its pixels cannot hold. A preview at full size paints
    // as the full render does and lays nothing under them.
    double UnderOpacity = 0;
    // The run paints a part of a larger picture (a preview at full size):
    // sub-passes and levels that place nothing there do not end it, as the
    // full render's, which count what the whole picture places, would not.
    bool PartOfPicture = false;
    // The whole picture a part is painted of: its pixels and its contour
    // points (near which the full render draws a level's contour share of
    // its positions, wherever in the picture they lie).
    double WholeArea = 0;
    int64_t WholeContours = 0;
};

// A level's candidate positions for a part of a picture and the share of
// them drawn near contours: those of the whole picture's search (`trials`,
// `contourFrac` of them near contour points, the rest anywhere) that land in
// the part, which holds `areaShare` of the picture's pixels and
// `contourShare` of its contour points. A sharp part of a soft picture gets
// many more than its area's share.
struct SpaceFillingPartSearch {
    int Trials = 0;
    float ContourFrac = 0;
};
SpaceFillingPartSearch SpaceFillingPartTrials(int trials, float contourFrac, double areaShare, double contourShare);

// A level's candidate positions per sub-pass: the shape's count scaled by the
// picture's area, never below the smaller of that count and 64.
int SpaceFillingLevelTrials(double unscaled, double areaScale);

// w x h is the working size (already enlarged 1.5 times in a preview painted
// scaled down); a preview's sizes follow its scale (ThreadPreviewScale). A
// preview at full size takes the full render's values. cropShare: the
// preview's crop over the whole picture, in the picture's pixels (1 when
// there is no picture behind it).
SpaceFillingValues SpaceFillingValuesFor(SpaceFillingShape shape, int P1, int P2, int P3, int P4, int P5, int w, int h,
                                         bool preview, double cropShare = 1);

// Number of sizes Hmax, 0.93 Hmax, ... that are at least Hmin; at least 1.
int SpaceFillingLevelCount(float hmax, float hmin);

// Rotations tried per position at a half size, for quality count q.
int RotationsForSize(float half, int q);

// The fixed angles (radians) tried at a half size when more than one rotation
// is tried; empty when a single random angle is drawn instead (and always for discs).
std::vector<float> SpaceFillingAngles(SpaceFillingShape shape, float half, int q);

// Width of a shape's outline in pixels (its least width follows a preview's scale).
float SpaceFillingOutlineWidth(SpaceFillingShape shape, float half, double scale = 1);

// Number of candidate workers: the seed sequences a size pass splits its
// trials into, whatever threads run them. The placed shapes depend on it
// (each worker replays its own sequence), so it never follows the machine:
// eight, as on the eight-processor machines the pictures so far were painted
// on. Tests set another (0 restores the eight).
inline constexpr int kSpaceFillingWorkers = 8;
void SetSpaceFillingWorkers(int workers);
int SpaceFillingWorkers();

// The level loop's stopping rule: once anything has been accepted, 12 levels
// in a row without an accepted candidate end the run. Flat-area placements
// count as accepted but do not reset the streak.
class LevelStreak {
public:
    void IslandPlaced() { accepted_ = true; }
    // Records a level's accepted count; true when the run should stop.
    bool LevelDone(int acceptedCount)
    {
        if (acceptedCount > 0) {
            accepted_ = true;
            streak_ = 0;
        } else if (accepted_) {
            ++streak_;
        }
        return accepted_ && streak_ >= 12;
    }

private:
    bool accepted_ = false;
    int streak_ = 0;
};

// What a run did (for tests and benchmarks).
struct SpaceFillingStats {
    int Levels = 0;                    // planned size levels
    int LevelsRun = 0;                 // levels actually entered
    int64_t StartCovered = 0;          // pixels covered before any shape (transparent ones)
    int64_t Covered = 0;               // pixels covered at the end
    int64_t Shapes = 0;                // shapes drawn
    std::vector<int> IslandsPerLevel;  // flat-area shapes placed at each level entered
    std::vector<int> AcceptedPerLevel; // candidates accepted by each level's size passes
};

// One whole run of the engine with the given shape (the effect routines call this).
SpaceFillingStats RunSpaceFilling(SpaceFillingShape shape, const ISkImage& Source, const ISkSurface& Dest, int P1,
                                  int P2, int P3, int P4, int P5, bool Preview);

} // namespace pv
