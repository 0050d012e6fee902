#pragma once
// The state one gouache run shares between its stages (analysis, layers of
// blobs, brush strokes, relief, gap filling, dumps), passed to each of them
// explicitly. Picture-sized arrays are row-major, index y * w + x.

#include "effects/painting/gouache/GouachePainting.h"
#include "engine/Progress.h"
#include "platform/system/LargeBuffer.h"

#include <tbb/task_group.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pv {

// |R1 - R2| + |G1 - G2| + |B1 - B2| of the stored bytes (alpha ignored).
inline int GouacheColourDistance(uint32_t a, uint32_t b)
{
    return std::abs(int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF)) +
           std::abs(int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF)) + std::abs(int(a & 0xFF) - int(b & 0xFF));
}

// The luminance the analysis reads (0..255).
inline int GouacheLuma(uint32_t px)
{
    return int((77 * ((px >> 16) & 0xFF) + 151 * ((px >> 8) & 0xFF) + 28 * (px & 0xFF)) >> 8);
}

inline bool GouacheNearWhite(uint32_t p)
{
    return ((p >> 16) & 0xFF) > 240 && ((p >> 8) & 0xFF) > 240 && (p & 0xFF) > 240;
}

// A seed candidate as one sortable integer: the score above bit 40, the pixel
// index below it. Pixel indices grow with the row, then the column, so an
// ascending sort orders by score, then row, then column.
inline uint64_t PackGouacheKey(int64_t score, int64_t index) { return (uint64_t(score) << 40) | uint64_t(index); }
inline int64_t GouacheKeyScore(uint64_t key) { return int64_t(key >> 40); }
inline int64_t GouacheKeyIndex(uint64_t key) { return int64_t(key & ((uint64_t(1) << 40) - 1)); }

constexpr int kGouacheBlockPixels = 64;

// An allocator whose resize leaves new elements unset: for buffers that are
// written in full before they are read, so growing them costs no clearing.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept
    {}
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T>
using UnsetVector = std::vector<T, UnsetAllocator<T>>;

struct GouacheRun {
    // The picture.
    int w = 0, h = 0;
    const uint32_t* src = nullptr; // source pixels, w per row (straight colour when translucent)
    LargeBuffer<uint32_t> srcCopy; // holds them when the source rows are not contiguous
    ISkImage source;
    ISkSurface dest;
    bool preview = false;
    TRunPhases phases{false, {}}; // what the run shows while it works
    bool hasTransparency = false;
    GouachePaintingValues p;

    // Analysis.
    LargeBuffer<uint16_t> EdgeMap; // two colour distances, at most 1530
    int FGW = 0, FGH = 0;          // orientation grid, one cell per 8 x 8 block
    std::vector<float> FldX, FldY;

    // The painting.
    uint32_t* Work = nullptr; // with texture and relief: OwnWork, or Dest's pixels when painted in place
    LargeBuffer<uint32_t> OwnWork;
    bool workInDest = false;
    LargeBuffer<uint32_t> Flat;    // the flat blob colours only
    LargeBuffer<uint8_t> Coverage; // 0 unpainted, 1 painted; 2 and 3 while gaps are filled
    std::vector<int32_t> BlobPix;  // the blob's pixels (its box's rows while rasterised), or the gap region
    // Unpainted pixels (with source alpha) before each block of
    // kGouacheBlockPixels pixel indices, one more entry for the total.
    std::vector<int64_t> UBlockStart;
    std::vector<int32_t> MergeQueue; // 8 g^2 entries
    bool DoClear = true;
    ISkImage BaseImage;

    // The current blob.
    std::vector<int> SpokeR;
    std::vector<float> cosT, sinT;
    std::vector<double> SectorCos, SectorSin; // the spokes' directions in double
    std::vector<double> SectorCot;            // cos / sin: where a row crosses a spoke, relative to the seed
    double SectorMargin2 = 0;                 // squared sine of the angle next to a spoke that takes the exact outline
    std::vector<int64_t> SectorIn, SectorOut; // per sector: squared distances surely inside, surely outside beyond
    std::vector<float> SpokeAngle;            // per offset from the seed (small blobs): its angle in spoke steps
    std::vector<float> SpokeRadius;           // the spokes' lengths, the first once more at the end
    int QSpokes = 0;
    float QAngleStep = 0;
    int QMinR = 0, QMaxR = 0;
    int Qsx = 0, Qsy = 0;
    int QX0 = 0, QX1 = 0, QY0 = 0, QBBW = 0, QBBH = 0;
    std::vector<int32_t> RowCnt, RowCov;
    std::vector<int64_t> RowSumR, RowSumG, RowSumB;

    // Brush strokes and relief (only when StrokeAmp > 0).
    LargeBuffer<uint16_t> Hgt; // empty without strokes; at most 3000
    std::vector<uint8_t> BrAlpha;
    // A stamp's weight (of 255) as StampGap stamps of that weight add up.
    uint8_t GapWeight[256] = {};
    int BrW = 0, BrH = 0;
    // The strokes of a blob: their paths are walked first (they read only
    // coverage, flat colours and the orientation grid) into a batch, then
    // every stamp is printed in order, rows spread over the pool.
    struct Stroke {
        int sw = 0, sh = 0, hw = 0, hh = 0;
        int hs = 0;             // its height strength
        size_t offset = 0;      // of its enlarged stamp in texel and height
        size_t spanOffset = 0;  // of its row spans in span
        uint32_t shadeSeed = 0; // the generator's seed its texels' draws begin from
        size_t shadeOffset = 0; // of its colours in shade
    };
    struct StampAt {
        int px = 0, py = 0, stroke = 0;
    };
    // The stamps are enlarged where they are printed, from the shift of
    // every brush texel (drawn there) and the stroke's colour at every shift.
    struct StampBatch {
        std::vector<Stroke> strokes;
        std::vector<StampAt> stamps;
        std::vector<uint32_t> shade;  // per stroke: its colour at every texel shift
        size_t texels = 0, spans = 0; // what the enlarged stamps take
        UnsetVector<uint32_t> texel;  // enlarged stamps: colour, weight in the top byte
        UnsetVector<uint8_t> height;  // enlarged stamps: height increments
        UnsetVector<int32_t> span;    // per stamp row: first and last column with paint
        // Share (of 64) of a texel's weight the stamps leave per pixel, over
        // the box around them.
        UnsetVector<uint8_t> fade;
        void clear()
        {
            strokes.clear();
            stamps.clear();
            shade.clear();
            texels = spans = 0;
            texel.clear();
            height.clear();
            span.clear();
        }
        size_t bytes() const
        {
            return 4 * shade.capacity() + 5 * texel.capacity() + 4 * span.capacity() + fade.capacity() +
                   sizeof(Stroke) * strokes.capacity() + sizeof(StampAt) * stamps.capacity();
        }
    };

    // The layer under way.
    int layer = 0;
    int R = 0;
    std::vector<uint64_t> keys; // sorted seed keys
    int64_t seedCapacity = 0;   // C after it was limited to the keys
    int64_t pixelBudget = 0;
    int64_t paintedCount = 0;
    int64_t keysTaken = 0;
    uint32_t displayClock = 0;

    // The blobs' stamps, printed on the pool while the blob loop goes on
    // (examining seeds and walking strokes reads only the source, Flat and
    // Coverage). A batch is printed (the shares its stamps leave read from
    // Flat and Coverage, then Work and Hgt painted within the box around its
    // stamps) once every batch handed over before it whose box meets its own
    // is printed. Batches with boxes apart print side by side: they touch
    // different pixels, so the picture is the one printing them one after
    // the other gives. A blob painted flat over a pending batch's box writes
    // its Flat and Coverage at once and its Work in turn after the batch:
    // the batch may read the blob's colours, but only at the blob's pixels,
    // which the blob's Work then paints over. Whatever else reads or writes
    // Work or Hgt waits for all of it first. Declared last: a run that ends
    // early waits for it before its buffers go.
    class PendingStamps {
    public:
        explicit PendingStamps(GouacheRun& run);
        ~PendingStamps();
        PendingStamps(const PendingStamps&) = delete;
        PendingStamps& operator=(const PendingStamps&) = delete;

        // An empty batch to walk the next strokes into.
        StampBatch& walking();
        // Hands the walking batch over, its stamps in `colour` within columns
        // x0..x1, rows y0..y1, covering stampPixels pixels in all.
        void start(uint32_t colour, int64_t stampPixels, int x0, int y0, int x1, int y1);
        // Waits until every batch is printed and every held blob painted.
        void wait();
        // Before a blob of n pixels is painted flat over columns x0..x1, rows
        // y0..y1: true when its Work must wait (deferFill). A blob too large
        // to keep a copy of its pixels waits for everything instead.
        bool holdPaint(int x0, int y0, int x1, int y1, int n);
        // Paints `colour` at the n pixels of work in turn, within the box
        // holdPaint was given.
        void deferFill(uint32_t* work, const int32_t* pixels, int n, uint32_t colour);
        // Frees the batches kept for reuse.
        void release();

    private:
        struct Job;
        struct Box {
            int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
            bool meets(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
        };
        // Pending jobs at most, and the bytes their batches may hold: past
        // either, the loop waits for the printing.
        static constexpr size_t kMostPending = 96;
        static constexpr size_t kMostBatchBytes = size_t(48) << 20;
        static constexpr int kMostDeferredPixels = 1 << 16;

        void Queue(std::unique_ptr<Job> job);
        void Run(Job& job);
        void Finish(Job& job);
        void Spawn(Job* job);

        GouacheRun& run_;
        std::unique_ptr<StampBatch> walking_;
        tbb::task_group group_;
        std::mutex mutex_;
        std::vector<Job*> pending_;              // not yet done, in the order handed over
        std::vector<std::unique_ptr<Job>> jobs_; // every job not yet collected
        std::vector<std::unique_ptr<StampBatch>> spare_;
        size_t batchBytes_ = 0; // held by pending batches
        bool started_ = false;
        Box held_;
    };
    PendingStamps printing{*this};

    size_t count() const { return size_t(w) * size_t(h); }
    uint32_t srcAt(size_t i) const { return src[i]; }
    bool hasHeights() const { return !Hgt.empty(); }

    // Allocates the picture-sized arrays (all zero) for a w x h picture.
    void allocate(int width, int height);
    // Frees the analysis maps, the flat colours, the blob lists and the
    // heights once the painting is finished but for its contours.
    void ReleaseWorkingMaps();
};

// Replaces every value by the mean (div 9) of its 3 x 3 neighbourhood,
// coordinates clamped into the picture.
void SmoothGouacheMap(LargeBuffer<int32_t>& map, int w, int h);
void SmoothGouacheMap(LargeBuffer<uint16_t>& map, int w, int h);

// Analysis map: the smoothed EdgeMap.
void BuildGouacheAnalysis(GouacheRun& run);

// Copies the painting into Dest.
void ShowGouacheWork(GouacheRun& run);

// One layer of blobs (candidates, seeds, blobs, strokes).
void PaintGouacheLayer(GouacheRun& run, int layer);

// The values of one layer of blobs.
struct GouacheLayerValues {
    int R = 0;
    int fullR = 0; // the radius a full render takes (R but in a scaled preview)
    int64_t U = 0; // unpainted pixels with paint to receive
    int64_t C = 0; // seed capacity
    int64_t P = 0; // pixel budget
    int V = 0;     // coverage penalty
    int Q = 0;     // acceptance percentage
    int probe = 0; // probe offset
};

// The layer's seeds (GouacheSeeds.cpp): the unpainted pixels (with source
// alpha) counted per block of pixel indices into UBlockStart, their number
// returned; the candidate seeds scored and sorted into keys.
int64_t CountGouacheUnpainted(GouacheRun& run);
void CollectGouacheCandidates(GouacheRun& run, const GouacheLayerValues& lv);

// A blob's spokes (GouacheSpokes.cpp).
// Direction along the edges near the seed, how strongly oriented the
// neighbourhood is (A) and how flat (phi).
struct GouacheLocalStructure {
    float A = 0;
    float phi = 1;
    float dx = 1, dy = 0;
};

// What a seed's blob needs before its first draw: the local structure and
// every spoke's costs. It depends only on the seed and the source, so it is
// worked out on the pool a window of seeds ahead of the blob loop (which
// does a seed itself when no worker has begun it); the results are the same
// whoever works them out.
class GouacheSeedLookahead {
public:
    struct Profile {
        GouacheLocalStructure ls;
        std::unique_ptr<uint16_t[]> cost; // spoke j's costs from j * room (only what its steps wrote)
        std::unique_ptr<int32_t[]> steps;
    };

    GouacheSeedLookahead(GouacheRun& run, int64_t seeds);
    ~GouacheSeedLookahead();
    GouacheSeedLookahead(const GouacheSeedLookahead&) = delete;
    GouacheSeedLookahead& operator=(const GouacheSeedLookahead&) = delete;

    // The profile of seed q (in the loop's order), once the seeds before it
    // are done with.
    const Profile& get(int64_t q);

private:
    // Half a MiB of costs: the seeds of the large first layers are few and
    // slow, and the painting's peak memory is taken during them.
    static constexpr int64_t kWindowCosts = int64_t(1) << 18;
    static constexpr int64_t kMostWindow = 96;
    static constexpr int64_t kChunk = 8;
    struct Slot {
        std::atomic<int64_t> tag; // 4 q + 0 waiting, 1 under way, 2 done
        Profile profile;
    };

    // Works out seed q unless someone has begun it.
    bool tryWork(int64_t q);
    void Work(int64_t q, Profile& pr) const;

    GouacheRun& run_;
    const int64_t seeds_;
    int room_ = 0, window_ = 0;
    int64_t scheduled_ = 0;
    std::unique_ptr<Slot[]> slots_;
    Profile own_;
    tbb::task_group group_;
    bool spawned_ = false;
};

// The spokes' lengths drawn from the seed's costs into SpokeR, then made
// irregular by runs of random factors and smoothed (less in flat regions).
void GrowGouacheSpokes(GouacheRun& run, const GouacheSeedLookahead::Profile& pr);
void RoughenGouacheOutline(GouacheRun& run, float phi);

// Rasterising a blob (GouacheRaster.cpp).
// The layer's spoke directions and the tables the rasteriser reads.
void PrepareGouacheLayerSpokes(GouacheRun& run);
// A blob's pixels: how many, how many of them are painted already and their
// source colour sums.
struct GouacheBlobScan {
    int n = 0;
    int covered = 0;
    int64_t sumR = 0, sumG = 0, sumB = 0;
};
// The pixels of the blob with SpokeR's spokes around (x, y) into BlobPix,
// its box into the Q fields.
GouacheBlobScan RasteriseGouacheBlob(GouacheRun& run, int x, int y);

// Brush strokes and relief.
void PrepareGouacheBrush(GouacheRun& run);
// Zeroes groups of fewer than 10 connected (8-neighbour) non-zero texels.
void RemoveBrushSpecks(std::vector<uint8_t>& mask, int w, int h);
void BuildGouacheOrientation(GouacheRun& run);

// The texel draws of a stroke (thousands) taken from the generator's
// sequence in one go.
struct GouacheTexelDraws {
    uint32_t seed;
    // Each texel draws u = Random(3) != 0 ? t : -Random(t + 1) and takes the
    // shift t + u. Without a branch (the compiler would take one, wrongly one
    // time in three): every seed the draws may reach is made from this one
    // and the right one picked with masks.
    static constexpr uint32_t kA = 134775813u, kA2 = kA * kA, kA3 = kA2 * kA, kA4 = kA3 * kA;
    static constexpr uint32_t kC2 = kA + 1u, kC3 = kA2 + kA + 1u, kC4 = kA3 + kA2 + kA + 1u;
    static uint32_t Pick(uint32_t mask, uint32_t a, uint32_t b) { return (a & mask) | (b & ~mask); }
    // All ones when the draw makes Random(3) != 0, that is when 3 * draw reaches 2^32.
    static uint32_t Light(uint32_t draw) { return 0u - uint32_t(draw > 0xFFFFFFFFu / 3u); }
    static uint32_t Dark(uint32_t draw, int t)
    {
        return uint32_t(t) - uint32_t((uint64_t(draw) * uint32_t(t + 1)) >> 32);
    }
    int Shade(int t)
    {
        const uint32_t once = seed * kA + 1u, twice = seed * kA2 + kC2;
        const uint32_t light = Light(once);
        seed = Pick(light, once, twice);
        return int(Pick(light, uint32_t(2 * t), Dark(twice, t)));
    }
    // The shifts of two texels in a row.
    void Shade2(int t, int& first, int& second)
    {
        const uint32_t s1 = seed * kA + 1u, s2 = seed * kA2 + kC2, s3 = seed * kA3 + kC3, s4 = seed * kA4 + kC4;
        const uint32_t light1 = Light(s1);
        first = int(Pick(light1, uint32_t(2 * t), Dark(s2, t)));
        const uint32_t next = Pick(light1, s2, s3), after = Pick(light1, s3, s4);
        const uint32_t light2 = Light(next);
        second = int(Pick(light2, uint32_t(2 * t), Dark(after, t)));
        seed = Pick(light2, next, after);
    }
    // The shifts of n texels.
    void Shades(int t, uint8_t* shift, size_t n)
    {
        size_t i = 0;
        for (; i + 2 <= n; i += 2) {
            int first, second;
            Shade2(t, first, second);
            shift[i] = uint8_t(first);
            shift[i + 1] = uint8_t(second);
        }
        if (i < n)
            shift[i] = uint8_t(Shade(t));
    }

    // Moves past the draws of n texels without their shifts: the draws
    // eight at a time (each made from the last of the eight before, so the
    // multiplies run side by side), then, from which of them are light, how
    // many texels begin among them and whether the last one's dark draw is
    // the first of the next eight.
    void Skip(size_t n)
    {
        static constexpr auto kBlocks = [] {
            // [draw the block begins with a texel's dark draw][light draws] ->
            // texels begun, times 2, plus whether the block after begins so.
            std::array<uint8_t, 512> table{};
            for (int from = 0; from < 2; ++from)
                for (int lights = 0; lights < 256; ++lights) {
                    int p = from, begun = 0;
                    while (p < 8) {
                        ++begun;
                        p += (lights >> p) & 1 ? 1 : 2;
                    }
                    table[size_t(from) * 256 + size_t(lights)] = uint8_t(2 * begun + (p - 8));
                }
            return table;
        }();
        uint32_t steps[8], adds[8];
        uint32_t a = 1, c = 0;
        for (int k = 0; k < 8; ++k) {
            a *= kA;
            c = c * kA + 1u;
            steps[k] = a;
            adds[k] = c;
        }
        int carried = 0; // whether the next draw is the dark draw of the texel before
        while (n >= 8) {
            int lights = 0;
            for (int k = 0; k < 8; ++k)
                lights |= int(seed * steps[k] + adds[k] > 0xFFFFFFFFu / 3u) << k;
            seed = seed * steps[7] + adds[7];
            const int block = kBlocks[size_t(carried) * 256 + size_t(lights)];
            n -= size_t(block >> 1);
            carried = block & 1;
        }
        if (carried)
            seed = seed * kA + 1u;
        for (; n > 0; --n) {
            const uint32_t once = seed * kA + 1u;
            seed = Pick(Light(once), once, once * kA + 1u);
        }
    }
};

// Strokes across the blob whose n pixels lead BlobPix, painted in `colour`.
void PaintGouacheStrokes(GouacheRun& run, int n, uint32_t colour);
// Printing a batch: the share of a texel's weight each pixel under its
// stamps leaves, read from Flat and Coverage into its fade; then its stamps,
// enlarged and printed in order into Work and Hgt, and the batch emptied.
void ReadGouacheStampShares(const GouacheRun& run, GouacheRun::StampBatch& batch, uint32_t colour, int64_t stampPixels);
void PrintGouacheStamps(GouacheRun& run, GouacheRun::StampBatch& batch, int64_t stampPixels);
// Paints `colour` at the n pixels of pixels into work, on the pool when many.
void PaintGouachePixels(uint32_t* work, const int32_t* pixels, size_t n, uint32_t colour);
void ApplyGouacheRelief(GouacheRun& run);

// Gap filling.
bool PaintGapPixelFromNeighbours(GouacheRun& run, int32_t index, bool includeFilled);
bool MergeSmallUncoveredRegion(GouacheRun& run, int32_t count);
void FillGouacheGaps(GouacheRun& run);

// Diagnostic dumps of one layer into `folder`.
std::string GouacheSeedListText(const GouacheRun& run, int layer);
std::string GouacheCoverageGreymap(const GouacheRun& run);
void WriteGouacheDumps(const GouacheRun& run, int layer, const std::string& folder);

// Parallel loop over rows (or other ranges) on the effect's pool. Its
// caller runs only pieces of the same loop while it waits: the blob loop
// would otherwise take up a batch of stamps waiting to be printed.
template <typename Body>
void GouacheParallel(int begin, int end, Body&& body, int grain = 1)
{
    IsolatedParallelForRangeIn(GouachePool(), begin, end, std::forward<Body>(body), grain);
}

} // namespace pv
