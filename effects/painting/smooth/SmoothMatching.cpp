// Smooth painting's matching: for every pixel the orientation whose stamp,
// filled with the mean colour under it, best matches the picture around the
// pixel. Interior pixels take the means from row prefix sums and the error
// four or eight pixels at a time; pixels whose stamp reaches past the border
// are matched one stamp pixel at a time.

#include "effects/painting/smooth/SmoothRun.h"

#include "engine/Parallel.h"
#include "platform/system/Numbers.h"
#include "platform/system/Simd.h"

#include <tbb/enumerable_thread_specific.h>

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace pv {

// ------------------------------------------------------------------ contrast

namespace {

// The contrast of pixel x of row `mid` (not the row's first or last), from
// the rows above and below it.
inline uint8_t ContrastOf(const uint32_t* up, const uint32_t* mid, const uint32_t* down, int x)
{
    if ((mid[x] >> 24) < 10)
        return 0;
    int c = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        auto v = [shift](uint32_t p) { return int((p >> shift) & 0xFF); };
        const int sum = v(up[x - 1]) + v(up[x]) + v(up[x + 1]) + v(mid[x - 1]) + v(mid[x + 1]) + v(down[x - 1]) +
                        v(down[x]) + v(down[x + 1]);
        c += std::abs(v(mid[x]) - (sum >> 3));
    }
    return uint8_t(std::min(255, c / 3));
}

// The contrast of one pixel, as BuildContrastRow gives it.
inline uint8_t ContrastAt(const SkPixmap& input, int x, int y)
{
    if (x < 1 || x >= input.width - 1 || y < 1 || y >= input.height - 1)
        return 0;
    return ContrastOf(input.row(y - 1), input.row(y), input.row(y + 1), x);
}

} // namespace

void BuildContrastRow(const SkPixmap& input, int y, uint8_t* out)
{
    const int w = input.width, h = input.height;
    std::fill_n(out, std::max(w, 0), uint8_t(0));
    if (w < 3 || y < 1 || y >= h - 1)
        return;
    const uint32_t* up = input.row(y - 1);
    const uint32_t* mid = input.row(y);
    const uint32_t* down = input.row(y + 1);
    for (int x = 1; x < w - 1; ++x)
        out[x] = ContrastOf(up, mid, down, x);
}

// ------------------------------------------------------------------ matching

namespace {

// The jitter's random source: a hash of pixel, sub-pass and orientation, safe
// to draw from any thread and the same whatever thread draws it.
inline uint32_t JitterHash(uint32_t index, uint32_t salt, uint32_t o)
{
    uint32_t h = index * 0x9E3779B1u ^ (salt * 0x85EBCA77u + o * 0xC2B2AE3Du);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

inline int32_t Jitter(int32_t E, uint32_t index, uint32_t salt, uint32_t o)
{
    const uint32_t n = uint32_t(std::max(1, E >> 4));
    return int32_t((uint64_t(JitterHash(index, salt, o)) * n) >> 32);
}

// A stamp laid out for the interior fast path: per stamp row the runs of
// covered columns (for the mean, from row prefix sums) and the same pixels as
// blocks of four with their coverage (for the error, four pixels at a time).
// A run's last block may reach back over columns already counted, or on into
// the stamp's square, with coverage 0 there: an interior pixel's square lies
// inside the picture.
struct StampPlan {
    struct Run {
        int16_t dY, c0, c1; // columns c0..c1 inclusive
    };
    struct Block {
        int16_t dX;
        __m128i w; // coverage of the four pixels, twice each (16-bit)
    };
    struct Row {
        int16_t dY;
        uint32_t blockBegin, blockEnd;
    };
    std::vector<Run> runs;
    std::vector<Block> blocks;
    std::vector<Row> rows;
    // The same blocks two at a time for processors with 256-bit integer
    // vectors (empty when the square is narrower than eight): most rows of
    // a thin stamp take one block of four, so pairs of them fill the lanes
    // that blocks of eight from one row would leave empty.
    struct WideBlock {
        alignas(32) int16_t w[16]; // coverage of the two blocks' pixels, twice each
        int32_t at[2];             // each block's first pixel relative to the centre, in the input's pixels
    };
    std::vector<WideBlock> wideBlocks;
    int count = 0;
    uint64_t reciprocal = 0; // 2^32 / count, rounded up: exact division of sums below 2^20
};

// lastColumn: the square's last column relative to its centre (at least 3).
StampPlan PlanStamp(const std::vector<TBrushPixelOffset>& offsets, int lastColumn)
{
    StampPlan plan;
    plan.count = int(offsets.size());
    if (plan.count > 0)
        plan.reciprocal = (uint64_t(1) << 32) / uint64_t(plan.count) + 1;
    size_t i = 0;
    while (i < offsets.size()) {
        const int dY = offsets[i].dY;
        StampPlan::Row row{int16_t(dY), uint32_t(plan.blocks.size()), 0};
        while (i < offsets.size() && offsets[i].dY == dY) {
            size_t j = i;
            while (j + 1 < offsets.size() && offsets[j + 1].dY == dY && offsets[j + 1].dX == offsets[j].dX + 1)
                ++j;
            const int c0 = offsets[i].dX, c1 = offsets[j].dX;
            plan.runs.push_back({int16_t(dY), int16_t(c0), int16_t(c1)});
            for (int next = c0; next <= c1;) {
                const int start = std::min(next, lastColumn - 3);
                short w[4];
                for (int q = 0; q < 4; ++q) {
                    const int col = start + q;
                    w[q] = col >= next && col <= c1 ? short(offsets[i + size_t(col - c0)].Alpha) : short(0);
                }
                plan.blocks.push_back({int16_t(start), _mm_setr_epi16(w[0], w[0], w[1], w[1], w[2], w[2], w[3], w[3])});
                next = start + 4;
            }
            i = j + 1;
        }
        row.blockEnd = uint32_t(plan.blocks.size());
        plan.rows.push_back(row);
    }
    return plan;
}

// Adds the blocks in pairs (the last with a block of coverage 0 beside it
// when their count is odd). stride: the input's, in pixels.
void PlanWideBlocks(size_t stride, StampPlan& plan)
{
    size_t k = 0; // blocks paired so far
    for (const StampPlan::Row& row : plan.rows)
        for (uint32_t b = row.blockBegin; b < row.blockEnd; ++b, ++k) {
            if (k % 2 == 0)
                plan.wideBlocks.push_back({});
            StampPlan::WideBlock& pair = plan.wideBlocks.back();
            const int half = int(k % 2);
            pair.at[half] = int32_t(ptrdiff_t(row.dY) * ptrdiff_t(stride) + plan.blocks[b].dX);
            alignas(16) int16_t w[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(w), plan.blocks[b].w);
            std::copy_n(w, 8, pair.w + 8 * half);
            if (half == 0)
                pair.at[1] = pair.at[0];
        }
}

// A stamp's orientations.
constexpr int kOrientations = 7;

// The best candidate of a pixel so far.
struct BestMatch {
    int32_t score = kNoMatch;
    int angle = 0, R = 0, G = 0, B = 0;

    // Takes the candidate when it is better; true when the search may stop
    // (an error below 12 per stamp pixel).
    bool Offer(int32_t E, int o, int mR, int mG, int mB, int stampPixels)
    {
        if (E >= score)
            return false;
        score = E;
        angle = o;
        R = mR;
        G = mG;
        B = mB;
        return int64_t(score) < 12 * int64_t(stampPixels);
    }
    TMatch Entry() const { return {score, uint8_t(angle), uint8_t(R), uint8_t(G), uint8_t(B)}; }
};

// Error of a stamp filled with (mR, mG, mB) over an interior pixel. Summed in
// full: a partial sum's test costs more than the rows it would save (a
// candidate whose error exceeds the best so far loses either way).
template <class S>
[[gnu::always_inline]] inline int32_t InteriorErrorT(const uint32_t* centre, size_t stride, const StampPlan& plan,
                                                     int mR, int mG, int mB)
{
    // Per pixel |B - mB| + |G - mG| + |R - mR| as bytes summed in pairs
    // (alpha weighs 0), then times the coverage: four pixels at a time.
    const __m128i mean = _mm_set1_epi32(int(uint32_t(mB) | uint32_t(mG) << 8 | uint32_t(mR) << 16));
    const __m128i colourLanes = _mm_set1_epi32(0x00010101);
    __m128i acc = _mm_setzero_si128();
    for (const StampPlan::Row& row : plan.rows) {
        const uint32_t* rp = centre + ptrdiff_t(row.dY) * ptrdiff_t(stride);
        for (uint32_t b = row.blockBegin; b < row.blockEnd; ++b) {
            const StampPlan::Block& blk = plan.blocks[b];
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rp + blk.dX));
            const __m128i diff = _mm_sub_epi8(_mm_max_epu8(v, mean), _mm_min_epu8(v, mean));
            const __m128i d = S::MaddUbs(diff, colourLanes);
            acc = _mm_add_epi32(acc, _mm_srli_epi32(_mm_madd_epi16(d, blk.w), 5));
        }
    }
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 0, 3, 2)));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(acc);
}
PV_SIMD_DISPATCH(int32_t, InteriorError,
                 (const uint32_t* centre, size_t stride, const StampPlan& plan, int mR, int mG, int mB),
                 (centre, stride, plan, mR, mG, mB))

[[gnu::target("avx2")]] inline int32_t SumLanes(__m256i acc)
{
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return int32_t(_mm_cvtsi128_si32(sum));
}

// One pair of blocks' error added to acc.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i AddWideBlock(__m256i acc, const uint32_t* centre,
                                                                        const StampPlan::WideBlock& blk, __m256i mean)
{
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + blk.at[0]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + blk.at[1])), 1);
    const __m256i diff = _mm256_sub_epi8(_mm256_max_epu8(v, mean), _mm256_min_epu8(v, mean));
    const __m256i d = _mm256_maddubs_epi16(diff, _mm256_set1_epi32(0x00010101));
    const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(blk.w));
    return _mm256_add_epi32(acc, _mm256_srli_epi32(_mm256_madd_epi16(d, w), 5));
}

// The same error eight pixels (a pair of blocks) at a time, the stamp's pairs in one run.
[[gnu::target("avx2")]] int32_t InteriorErrorWide(const uint32_t* centre, const StampPlan& plan, int mR, int mG, int mB)
{
    const __m256i mean = _mm256_set1_epi32(int(uint32_t(mB) | uint32_t(mG) << 8 | uint32_t(mR) << 16));
    const StampPlan::WideBlock* blocks = plan.wideBlocks.data();
    const size_t n = plan.wideBlocks.size();
    __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
    size_t b = 0;
    for (; b + 1 < n; b += 2) {
        acc0 = AddWideBlock(acc0, centre, blocks[b], mean);
        acc1 = AddWideBlock(acc1, centre, blocks[b + 1], mean);
    }
    if (b < n)
        acc0 = AddWideBlock(acc0, centre, blocks[b], mean);
    return SumLanes(_mm256_add_epi32(acc0, acc1));
}

// Row prefix sums of B, G and R packed into one word, 21 bits apart. Only
// sums over a stamp's runs are read, differences of these: every field of
// such a sum is below 2^20 (a stamp's count times 255), so the fields come
// out exact however far the row's sums have wrapped.
constexpr int kFieldBits = 21;
constexpr uint64_t kFieldMask = (uint64_t(1) << kFieldBits) - 1;

inline uint64_t PackedColour(uint32_t p)
{
    return uint64_t(p & 0xFF) | uint64_t((p >> 8) & 0xFF) << kFieldBits |
           uint64_t((p >> 16) & 0xFF) << (2 * kFieldBits);
}

struct PrefixRows {
    std::vector<uint64_t> sums; // (w + 1) per row
    int firstRow = 0, w = 0;
    const uint64_t* row(int y) const { return sums.data() + size_t(y - firstRow) * size_t(w + 1); }
};

void BuildPrefix(const SkPixmap& input, int y0, int y1, PrefixRows& out)
{
    const int w = input.width;
    out.firstRow = y0;
    out.w = w;
    const size_t need = size_t(std::max(0, y1 - y0)) * size_t(w + 1);
    if (out.sums.size() < need)
        out.sums.resize(need);
    for (int y = y0; y < y1; ++y) {
        const uint32_t* src = input.row(y);
        uint64_t* dst = out.sums.data() + size_t(y - y0) * size_t(w + 1);
        uint64_t acc = 0;
        dst[0] = 0;
        for (int x = 0; x < w; ++x) {
            acc += PackedColour(src[x]);
            dst[x + 1] = acc;
        }
    }
}

// What every pixel's match reads: the picture, the stamps and their plans.
struct MatchContext {
    const SkPixmap* input;
    const OrientedStamps* stamps;
    std::vector<StampPlan> plans;
    uint32_t salt;
    TMatch* table;
    // Each run as its first and one-past-last prefix sums relative to the
    // centre pixel's (prefix rows hold w + 1 sums), per orientation.
    struct RunSpan {
        ptrdiff_t begin, end;
    };
    std::vector<std::vector<RunSpan>> runSpans;
    size_t stride = 0;       // of the input, in pixels
    bool wide = false;       // the error eight pixels at a time
    bool sumsOfFour = false; // the stamps' sums of four pixels at a time (with AVX2, seven orientations)
};

MatchContext PlanMatching(const SkPixmap& input, const OrientedStamps& stamps, uint32_t salt, TMatch* table)
{
    const int w = input.width;
    const int H = stamps.HalfSize, BS = stamps.BrushSize;
    MatchContext mc{&input, &stamps, {}, salt, table, {}, input.rowBytes / 4, BS >= 8 && simd::Has(simd::Level::Avx2)};
    for (const auto& offs : stamps.BrushOffsets) {
        mc.plans.push_back(PlanStamp(offs, BS - 1 - H));
        if (mc.wide)
            PlanWideBlocks(mc.stride, mc.plans.back());
    }
    for (const StampPlan& plan : mc.plans) {
        std::vector<MatchContext::RunSpan> spans;
        for (const StampPlan::Run& r : plan.runs)
            spans.push_back({ptrdiff_t(r.dY) * ptrdiff_t(w + 1) + r.c0, ptrdiff_t(r.dY) * ptrdiff_t(w + 1) + r.c1 + 1});
        mc.runSpans.push_back(std::move(spans));
    }
    mc.sumsOfFour = simd::Has(simd::Level::Avx2) && mc.runSpans.size() == size_t(kOrientations);
    return mc;
}

void MatchBorderPixel(const MatchContext& mc, int x, int y, const int* cands, int nc, TMatch& m)
{
    const SkPixmap& in = *mc.input;
    const int w = in.width, h = in.height;
    const uint32_t index = uint32_t(y) * uint32_t(w) + uint32_t(x);
    BestMatch best;
    for (int ci = 0; ci < nc; ++ci) {
        const int o = cands[ci];
        const auto& offs = mc.stamps->BrushOffsets[size_t(o)];
        if (offs.empty())
            continue;
        SmoothColourSum sum;
        for (const TBrushPixelOffset& p : offs) {
            const int px = x + p.dX, py = y + p.dY;
            if (px >= 0 && py >= 0 && px < w && py < h)
                sum.Add(in.at(px, py));
        }
        if (sum.n == 0)
            continue;
        const int k = int(sum.n);
        const uint32_t mean = sum.OpaqueMean();
        const int mR = SmoothChannel(mean, 16), mG = SmoothChannel(mean, 8), mB = SmoothChannel(mean, 0);
        int32_t E = 0;
        for (const TBrushPixelOffset& p : offs) {
            const int px = x + p.dX, py = y + p.dY;
            if (px < 0 || py < 0 || px >= w || py >= h) {
                E += (int(p.Alpha) * 255) >> 5;
            } else {
                const uint32_t v = in.at(px, py);
                const int d = std::abs(SmoothChannel(v, 16) - mR) + std::abs(SmoothChannel(v, 8) - mG) +
                              std::abs(SmoothChannel(v, 0) - mB);
                E += (d * int(p.Alpha)) >> 5;
            }
            if (E > best.score)
                break;
        }
        E += Jitter(E, index, mc.salt, uint32_t(o));
        if (best.Offer(E, o, mR, mG, mB, k))
            break;
    }
    m = best.Entry();
}

// The candidate orientations of a pixel, in the order they are tried.
// contrastRow: the contrast of the pixel's row.
int Candidates(const SkPixmap& in, const uint8_t* contrastRow, int x, int y, int* out)
{
    const int w = in.width, h = in.height;
    const int c = contrastRow[x];
    if (c > 30 && x > 0 && x < w - 1 && y > 0 && y < h - 1) {
        auto s = [&](int px, int py) {
            const uint32_t v = in.at(px, py);
            return SmoothChannel(v, 16) + SmoothChannel(v, 8) + SmoothChannel(v, 0);
        };
        const int gx = s(x + 1, y) - s(x - 1, y);
        const int gy = s(x, y + 1) - s(x, y - 1);
        if (std::abs(gx) > 5 || std::abs(gy) > 5) {
            constexpr float kPi = std::numbers::pi_v<float>;
            float theta = std::atan2(float(gy), float(gx)) + kPi / 2.0f;
            if (theta < 0)
                theta += 2.0f * kPi;
            else if (theta >= 2.0f * kPi)
                theta -= 2.0f * kPi;
            const int d = Round(double(theta * 7.0f / kPi)) % 7;
            out[0] = (d + 5) % 7;
            out[1] = (d + 6) % 7;
            out[2] = d;
            out[3] = (d + 1) % 7;
            out[4] = (d + 2) % 7;
            return 5;
        }
    }
    if (c > 15) {
        out[0] = 0;
        out[1] = 2;
        out[2] = 4;
        out[3] = 6;
        return 4;
    }
    for (int i = 0; i < 7; ++i)
        out[i] = i;
    return 7;
}

// The colour sums of a stamp over the picture (packed as the prefix sums
// are), for one pixel from the prefix sums at its centre.
inline uint64_t StampSum(const MatchContext& mc, const uint64_t* at, int o)
{
    uint64_t sum = 0;
    for (const MatchContext::RunSpan& r : mc.runSpans[size_t(o)])
        sum += at[r.end] - at[r.begin];
    return sum;
}

// The same sums for four neighbouring pixels (their prefix sums lie side by
// side) and every orientation.
struct FourSums {
    alignas(32) uint64_t v[kOrientations][4];
};

PV_TARGET_AVX2 void StampSumsOfFour(const MatchContext& mc, const uint64_t* at, FourSums& out)
{
    for (int o = 0; o < kOrientations; ++o) {
        __m256i ends = _mm256_setzero_si256(), begins = _mm256_setzero_si256();
        for (const MatchContext::RunSpan& r : mc.runSpans[size_t(o)]) {
            ends = _mm256_add_epi64(ends, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + r.end)));
            begins = _mm256_add_epi64(begins, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + r.begin)));
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.v[o]), _mm256_sub_epi64(ends, begins));
    }
}

// A candidate's means and error at a pixel whose stamp lies inside the
// picture, the means from the stamp's sums `sum`.
struct Measured {
    int32_t E;
    int R, G, B;
};
[[gnu::always_inline]] inline Measured MeasureInterior(const MatchContext& mc, const uint32_t* centre,
                                                       const StampPlan& plan, uint64_t sum)
{
    const uint32_t sB = uint32_t(sum & kFieldMask);
    const uint32_t sG = uint32_t((sum >> kFieldBits) & kFieldMask);
    const uint32_t sR = uint32_t((sum >> (2 * kFieldBits)) & kFieldMask);
    const int mB = int((sB * plan.reciprocal) >> 32);
    const int mG = int((sG * plan.reciprocal) >> 32);
    const int mR = int((sR * plan.reciprocal) >> 32);
    const int32_t E =
        mc.wide ? InteriorErrorWide(centre, plan, mR, mG, mB) : InteriorError(centre, mc.stride, plan, mR, mG, mB);
    return {E, mR, mG, mB};
}

// What a matching that looks ahead leaves in BrushAngle above the
// orientation: whether a pick is left, the pick, and whether the sub-pass
// after that one picks the same.
constexpr uint8_t kPickLeft = 0x80, kPickAgain = 0x40;
constexpr int kPickShift = 3;

// The candidate the sub-pass with `salt` picks, from the errors of the
// candidates before `reached` (the others unmeasured); -1 when it would
// measure one of those, or picks none.
int PickAhead(const MatchContext& mc, uint32_t index, uint32_t salt, const int* cands, int nc, const int32_t* errors,
              int reached)
{
    BestMatch best;
    for (int ci = 0; ci < nc; ++ci) {
        const int o = cands[ci];
        const int count = mc.plans[size_t(o)].count;
        if (count == 0)
            continue;
        if (ci >= reached)
            return -1;
        int32_t E = errors[ci];
        if (E >= best.score)
            continue;
        E += Jitter(E, index, salt, uint32_t(o));
        if (best.Offer(E, o, 0, 0, 0, count))
            break;
    }
    return best.score == kNoMatch ? -1 : best.angle;
}

// The best match of a pixel whose stamp lies inside the picture: the means
// from the stamp sums sumOf(o), the error from the row `row` it lies on.
// Leave: with the picks of the next two sub-passes.
template <bool Leave, class SumOf>
[[gnu::always_inline]] inline TMatch MatchInteriorPixel(const MatchContext& mc, const uint32_t* row, int x, int y,
                                                        const int* cands, int nc, SumOf sumOf)
{
    const uint32_t index = uint32_t(y) * uint32_t(mc.input->width) + uint32_t(x);
    BestMatch best;
    int32_t errors[kOrientations];
    int reached = nc;
    for (int ci = 0; ci < nc; ++ci) {
        const int o = cands[ci];
        const StampPlan& plan = mc.plans[size_t(o)];
        if (plan.count == 0)
            continue;
        const Measured c = MeasureInterior(mc, row + x, plan, sumOf(o));
        int32_t E = c.E;
        if constexpr (Leave)
            errors[ci] = E;
        if (E >= best.score)
            continue; // loses whatever its jitter
        E += Jitter(E, index, mc.salt, uint32_t(o));
        if (best.Offer(E, o, c.R, c.G, c.B, plan.count)) {
            reached = ci + 1;
            break;
        }
    }
    TMatch m = best.Entry();
    if constexpr (Leave) {
        const int next = PickAhead(mc, index, mc.salt + 1, cands, nc, errors, reached);
        const int after = PickAhead(mc, index, mc.salt + 2, cands, nc, errors, reached);
        if (next >= 0)
            m.BrushAngle |= uint8_t(kPickLeft | next << kPickShift | (after == next ? kPickAgain : 0));
    }
    return m;
}

// The match of an interior pixel whose pick was left in `left` (its entry's
// BrushAngle): that candidate measured alone, the pick after it passed on
// when it is the same.
[[gnu::always_inline]] inline TMatch TakePick(const MatchContext& mc, const uint32_t* row, const uint64_t* prefixRow,
                                              int x, int y, uint8_t left)
{
    const uint32_t index = uint32_t(y) * uint32_t(mc.input->width) + uint32_t(x);
    const int o = (left >> kPickShift) & kAngleBits;
    const StampPlan& plan = mc.plans[size_t(o)];
    const Measured c = MeasureInterior(mc, row + x, plan, StampSum(mc, prefixRow + x, o));
    const uint8_t passOn = (left & kPickAgain) != 0 ? uint8_t(kPickLeft | o << kPickShift) : uint8_t(0);
    return {c.E + Jitter(c.E, index, mc.salt, uint32_t(o)), uint8_t(o | passOn), uint8_t(c.R), uint8_t(c.G),
            uint8_t(c.B)};
}

// The matches of row y; `prefix` holds the rows its stamps reach,
// `contrastRow` room for the row's contrast.
template <MatchAhead Ahead>
[[gnu::always_inline]] inline void MatchRowT(const MatchContext& mc, const PrefixRows& prefix, uint8_t* contrastRow,
                                             int y)
{
    constexpr bool Leave = Ahead == MatchAhead::kLeave;
    const SkPixmap& input = *mc.input;
    const int w = input.width, h = input.height, H = mc.stamps->HalfSize;
    const uint32_t* row = input.row(y);
    const uint64_t* prefixRow = prefix.row(y);
    // Taking the picks left, few pixels need their candidates (and contrast).
    if constexpr (Ahead != MatchAhead::kTake)
        BuildContrastRow(input, y, contrastRow);
    const bool interiorRow = y >= H && y < h - H;
    // Nearly every pixel tries every orientation: with AVX2 the sums of all
    // of them are taken for four pixels at once.
    FourSums four;
    int fourFrom = 0, fourEnd = 0;
    for (int x = 0; x < w; ++x) {
        TMatch& m = mc.table[size_t(y) * size_t(w) + size_t(x)];
        if ((row[x] >> 24) < 10) {
            m.Score = kNoMatch;
            continue;
        }
        const bool interior = interiorRow && x >= H && x < w - H;
        if constexpr (Ahead == MatchAhead::kTake) {
            if (interior && (m.BrushAngle & kPickLeft) != 0) {
                m = TakePick(mc, row, prefixRow, x, y, m.BrushAngle);
                continue;
            }
        }
        if constexpr (Ahead == MatchAhead::kTake)
            contrastRow[x] = ContrastAt(input, x, y);
        int cands[7];
        const int nc = Candidates(input, contrastRow, x, y, cands);
        if (!interior) {
            MatchBorderPixel(mc, x, y, cands, nc, m);
            continue;
        }
        if (mc.sumsOfFour && x >= fourEnd && x + 3 < w - H) {
            StampSumsOfFour(mc, prefixRow + x, four);
            fourFrom = x;
            fourEnd = x + 4;
        }
        if (x < fourEnd)
            m = MatchInteriorPixel<Leave>(mc, row, x, y, cands, nc, [&](int o) { return four.v[o][x - fourFrom]; });
        else
            m = MatchInteriorPixel<Leave>(mc, row, x, y, cands, nc,
                                          [&](int o) { return StampSum(mc, prefixRow + x, o); });
    }
}

template <MatchAhead Ahead>
void MatchRow(const MatchContext& mc, const PrefixRows& prefix, uint8_t* contrastRow, int y)
{
    MatchRowT<Ahead>(mc, prefix, contrastRow, y);
}

// The same compiled for AVX2, the error's and the sums' kernels inlined.
template <MatchAhead Ahead>
PV_TARGET_AVX2 [[gnu::flatten]] void MatchRowAvx2(const MatchContext& mc, const PrefixRows& prefix,
                                                  uint8_t* contrastRow, int y)
{
    MatchRowT<Ahead>(mc, prefix, contrastRow, y);
}

template <MatchAhead Ahead>
void MatchRowWith(const MatchContext& mc, const PrefixRows& prefix, uint8_t* contrastRow, int y)
{
    if (mc.sumsOfFour)
        MatchRowAvx2<Ahead>(mc, prefix, contrastRow, y);
    else
        MatchRow<Ahead>(mc, prefix, contrastRow, y);
}

} // namespace

// Fills the match table; false when the run stopped part way (the table is
// then incomplete and must not be read).
bool MatchPixels(const SkPixmap& input, const OrientedStamps& stamps, uint32_t salt, TMatch* table, bool preview,
                 int generation, MatchAhead ahead)
{
    const int w = input.width, h = input.height;
    const int H = stamps.HalfSize, BS = stamps.BrushSize;
    const MatchContext mc = PlanMatching(input, stamps, salt, table);
    tbb::enumerable_thread_specific<PrefixRows> prefixes;
    // The contrast of one row at a time, worked out where it is needed
    // rather than kept for the whole picture.
    tbb::enumerable_thread_specific<std::vector<uint8_t>> contrastRows;
    // Few rows per prefix block: each thread holds its block and the stamp's
    // reach above and below it.
    constexpr int kRowsPerPrefix = 16;

    std::atomic<bool> stopped{false};
    // The blocks go out one at a time to whichever thread is free: every
    // thread matches to the end, with at most one block left for the last
    // ones. The top and bottom blocks hold the border rows, whose pixels
    // take the slow way and cost several blocks' time: they go out first.
    const int blocks = (h + kRowsPerPrefix - 1) / kRowsPerPrefix;
    auto blockAt = [blocks](int k) { return k == 0 ? blocks - 1 : k - 1; };
    std::atomic<int> nextBlock{0};
    const auto pool = SmoothPaintingPool();
    ParallelForRangeIn(
        *pool, 0, std::min(blocks, pool->max_concurrency()),
        [&](int, int) {
            PrefixRows& prefix = prefixes.local();
            std::vector<uint8_t>& contrastRow = contrastRows.local();
            contrastRow.resize(size_t(w));
            for (int k = nextBlock.fetch_add(1, std::memory_order_relaxed); k < blocks;
                 k = nextBlock.fetch_add(1, std::memory_order_relaxed)) {
                if (stopped.load(std::memory_order_relaxed) || SmoothRunStopped(preview, generation)) {
                    stopped.store(true, std::memory_order_relaxed);
                    return;
                }
                const int y0 = blockAt(k) * kRowsPerPrefix, y1 = std::min(h, y0 + kRowsPerPrefix);
                const int p0 = std::max(0, y0 - H), p1 = std::min(h, y1 + (BS - 1 - H));
                BuildPrefix(input, p0, p1, prefix);
                for (int y = y0; y < y1; ++y)
                    if (ahead == MatchAhead::kLeave)
                        MatchRowWith<MatchAhead::kLeave>(mc, prefix, contrastRow.data(), y);
                    else if (ahead == MatchAhead::kTake)
                        MatchRowWith<MatchAhead::kTake>(mc, prefix, contrastRow.data(), y);
                    else
                        MatchRowWith<MatchAhead::kNone>(mc, prefix, contrastRow.data(), y);
            }
        },
        1);
    return !stopped.load();
}

} // namespace pv
