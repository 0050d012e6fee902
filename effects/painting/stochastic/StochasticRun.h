#pragma once
// What the passes of a stochastic painting share: the edge map, the atlas's
// marks and their weights, the coarse lattice of the canvas, a dab's samples
// and the scoring of its tries.

#include "effects/painting/stochastic/StochasticPainting.h"

#include "effects/painting/brushes/BrushStamp.h"
#include "engine/StraightColour.h"
#include "effects/painting/smooth/SmoothPainting.h"
#include "engine/Parallel.h"
#include "engine/Repository.h"
#include "engine/Workers.h"
#include "platform/system/LargeBuffer.h"
#include "platform/system/Numbers.h"
#include "platform/system/Simd.h"
#include "platform/system/Threads.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

namespace pv::stochastic {

constexpr int kStampSide = kAtlasCell;
constexpr float kPi = std::numbers::pi_v<float>;

struct EdgeCell {
    float Angle = 0; // the edge direction (gradient + pi/2)
    uint8_t Magnitude = 0;
};

// Sobel of the red byte of the picture scaled to the map's size.
inline std::vector<EdgeCell> BuildEdgeMap(const ISkImage& source, int gw, int gh)
{
    std::vector<EdgeCell> map(size_t(gw) * size_t(gh));
    const ISkSurface small = SkSurface::MakeRaster(gw, gh);
    if (!small)
        return map;
    small->getCanvas()->drawImageRect(source, SkRect::Make(source->bounds()), SkRect::MakeWH(float(gw), float(gh)),
                                      SkSamplingOptions::LinearMipmapNearest(), nullptr, SkSrcRectConstraint::kFast);
    small->getCanvas()->flush();
    SkPixmap pm;
    if (!small->peekPixels(pm))
        return map;
    auto V = [&](int x, int y) { return int((pm.at(x, y) >> 16) & 0xFF); };
    for (int y = 1; y < gh - 1; ++y)
        for (int x = 1; x < gw - 1; ++x) {
            const int gx = (V(x + 1, y - 1) + 2 * V(x + 1, y) + V(x + 1, y + 1)) -
                           (V(x - 1, y - 1) + 2 * V(x - 1, y) + V(x - 1, y + 1));
            const int gy = (V(x - 1, y + 1) + 2 * V(x, y + 1) + V(x + 1, y + 1)) -
                           (V(x - 1, y - 1) + 2 * V(x, y - 1) + V(x + 1, y - 1));
            EdgeCell& c = map[size_t(y) * size_t(gw) + size_t(x)];
            c.Magnitude = uint8_t(std::min(255, std::abs(gx) + std::abs(gy)));
            c.Angle = std::atan2(float(gy), float(gx)) + kPi / 2.0f;
        }
    return map;
}

// The straight colours as an opaque picture.
inline ISkImage OpaqueImageOf(const SkPixmap& straight)
{
    std::vector<uint32_t> px(size_t(straight.width) * size_t(straight.height));
    for (int y = 0; y < straight.height; ++y) {
        const uint32_t* in = straight.row(y);
        uint32_t* out = px.data() + size_t(y) * size_t(straight.width);
        for (int x = 0; x < straight.width; ++x)
            out[x] = 0xFF000000u | in[x];
    }
    return SkImage::MakeRasterCopy(px.data(), straight.width, straight.height, size_t(straight.width) * 4);
}

inline int Chan(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

inline int ColourDistance(uint32_t p, uint32_t q)
{
    return std::abs(Chan(p, 16) - Chan(q, 16)) + std::abs(Chan(p, 8) - Chan(q, 8)) + std::abs(Chan(p, 0) - Chan(q, 0));
}

struct Dab {
    int x, y;
    uint32_t colour;
    float half;
    int reach;
    float scale;
    int step;
};

// The marks' blend weights (coverage x opacity / 255, zero where the mark
// does not count), each row of a mark kept from its first to its last
// counting pixel. A mark covers about a fifth of its square, so the scoring,
// which reads the marks at scattered places, finds them in the processor's
// cache far more often than it would the whole squares.
class MarkWeights {
public:
    struct Row {
        int32_t base;     // weight of column u: data[base + u - lo]
        uint16_t lo, len; // the counting run: columns lo .. lo + len - 1
    };
    // Row kStampSide of every mark is empty: it stands for every place
    // outside the square.
    static constexpr int kRows = kStampSide + 1;

    void Add(const uint8_t* square)
    {
        if (data_.empty())
            data_.push_back(0); // what every place outside a run reads
        for (int y = 0; y < kStampSide; ++y) {
            const uint8_t* row = square + size_t(y) * kStampSide;
            int lo = 0, hi = kStampSide;
            while (lo < hi && row[lo] == 0)
                ++lo;
            while (hi > lo && row[hi - 1] == 0)
                --hi;
            rows_.push_back({int32_t(data_.size()), uint16_t(lo), uint16_t(hi - lo)});
            data_.insert(data_.end(), row + lo, row + hi);
        }
        rows_.push_back({0, 0, 0});
        // A four-byte read at the mark's last weight stays inside.
        data_.insert(data_.end(), 3, uint8_t(0));
    }
    const Row* Mark(int k) const { return rows_.data() + size_t(k) * kRows; }
    const uint8_t* Data() const { return data_.data(); }

private:
    std::vector<Row> rows_;
    std::vector<uint8_t> data_;
};

// The atlas's marks as the dabs use them: the stamps, their angles and
// weights. Cutting and measuring them takes longer than the painting of a
// small preview, so the set last made is kept for the next run while the
// atlas stays the same (the stamps) and the opacity too (the weights).
struct MarkSet {
    std::weak_ptr<const SkImage> atlas;
    int opacity = -1;
    std::vector<ISkImage> stamps;
    std::vector<float> angles;
    MarkWeights weights;
};

inline std::shared_ptr<const MarkSet> MarksFor(const ISkImage& atlas, int opacity)
{
    static std::mutex lock;
    static std::shared_ptr<const MarkSet> last;
    std::shared_ptr<const MarkSet> before;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (last && last->atlas.lock() == atlas) {
            if (last->opacity == opacity)
                return last;
            before = last;
        }
    }
    auto set = std::make_shared<MarkSet>();
    set->atlas = atlas;
    set->opacity = opacity;
    if (before) {
        set->stamps = before->stamps;
        set->angles = before->angles;
    } else {
        set->stamps = CutAtlasStamps(atlas, kStampSide, AtlasCoverageMatrix());
        set->angles.resize(set->stamps.size());
        for (size_t k = 0; k < set->stamps.size(); ++k)
            set->angles[k] = ComputeBrushOrientation(set->stamps[k]);
    }
    // Each mark's blend weight per stamp pixel: its coverage times the
    // opacity (0..255), zero where the coverage is too faint to count.
    std::vector<uint8_t> square(size_t(kStampSide) * size_t(kStampSide));
    for (const ISkImage& stamp : set->stamps) {
        std::fill(square.begin(), square.end(), uint8_t(0));
        SkPixmap pm;
        if (stamp->peekPixels(pm))
            for (int y = 0; y < kStampSide; ++y)
                for (int x = 0; x < kStampSide; ++x) {
                    const int a = int(pm.at(x, y) >> 24);
                    square[size_t(y) * kStampSide + size_t(x)] = uint8_t(a > 10 ? a * opacity / 255 : 0);
                }
        set->weights.Add(square.data());
    }
    std::lock_guard<std::mutex> guard(lock);
    last = set;
    return set;
}

// Every step-th pixel of every step-th row of the picture and of the canvas:
// all that the dabs measured at that step read, side by side. A dab then
// reads a few cache lines per row instead of one per sample, and both stay
// in the processor's cache where the whole pictures would not. The drawing
// keeps the canvas's copy up to date.
struct Lattice {
    int step = 0;
    std::vector<uint32_t> targetPx, canvasPx;
    SkPixmap target, canvas;

    void Make(const SkPixmap& picture, const SkPixmap& drawn, int k)
    {
        step = k;
        const int lw = (picture.width + k - 1) / k, lh = (picture.height + k - 1) / k;
        targetPx.resize(size_t(lw) * size_t(lh));
        canvasPx.resize(size_t(lw) * size_t(lh));
        target = SkPixmap{reinterpret_cast<uint8_t*>(targetPx.data()), lw, lh, size_t(lw) * 4};
        canvas = SkPixmap{reinterpret_cast<uint8_t*>(canvasPx.data()), lw, lh, size_t(lw) * 4};
        for (int ly = 0; ly < lh; ++ly) {
            const uint32_t* p = picture.row(ly * k);
            uint32_t* out = target.row(ly);
            for (int lx = 0; lx < lw; ++lx)
                out[lx] = p[lx * k];
        }
        Update(drawn, SkIRect::MakeWH(picture.width, picture.height));
    }
    // Takes the canvas's pixels in box (clipped to the picture) into the copy.
    void Update(const SkPixmap& drawn, const SkIRect& box)
    {
        const int k = step;
        const int left = std::max(0, box.left), right = std::min(canvas.width * k, box.right);
        const int top = std::max(0, box.top), bottom = std::min({drawn.height, canvas.height * k, box.bottom});
        const int lx0 = (left + k - 1) / k, lx1 = std::min(canvas.width, (std::min(drawn.width, right) + k - 1) / k);
        for (int ly = (top + k - 1) / k; ly * k < bottom; ++ly) {
            const uint32_t* in = drawn.row(ly * k);
            uint32_t* out = canvas.row(ly);
            for (int lx = lx0; lx < lx1; ++lx)
                out[lx] = in[lx * k];
        }
    }
};

// Lanes of the dab's colour for one channel.
inline __m128i ChanV(uint32_t p, int shift) { return _mm_set1_epi16(int16_t(Chan(p, shift))); }

// The pixels a dab is measured on, read once and scored for every mark and
// angle tried: the sample grid (every step-th row and column of the square
// the dab can reach), each sample's picture and canvas channels as 16-bit
// lanes, and its present distance to the picture. A sample that must not
// count (a clear pixel of a translucent picture, or a pad column) holds the
// dab's own colour as its canvas colour: blending that colour with itself
// changes nothing, so it adds nothing to any score.
class DabSamples {
public:
    void Gather(const Dab& d, const SkPixmap& src, const SkPixmap& dst, const Lattice* lattice, bool hasTransparency)
    {
        const int w = src.width, h = src.height, step = d.step;
        const int y0 = std::max(0, d.y - d.reach), y1 = std::min(h - 1, d.y + d.reach);
        const int x0 = std::max(0, d.x - d.reach), x1 = std::min(w - 1, d.x + d.reach);
        const int px0 = (x0 + step - 1) / step * step, py0 = (y0 + step - 1) / step * step;
        nx_ = px0 <= x1 ? (x1 - px0) / step + 1 : 0;
        ny_ = py0 <= y1 ? (y1 - py0) / step + 1 : 0;
        stride_ = (nx_ + 7) / 8 * 8;
        const size_t n = size_t(stride_) * size_t(ny_);
        for (auto* v : {&tgt_[0], &tgt_[1], &tgt_[2], &cur_[0], &cur_[1], &cur_[2], &dCur_})
            if (v->size() < n)
                v->resize(n);
        if (dx_.size() < size_t(stride_))
            dx_.resize(size_t(stride_));
        dy_.resize(size_t(ny_));
        for (int j = 0; j < stride_; ++j)
            dx_[size_t(j)] = float(px0 + j * step - d.x);
        const __m128i colour = _mm_set1_epi32(int(d.colour)), last = _mm_set1_epi32(nx_ - 1);
        const __m128i faint = _mm_set1_epi32(9), lanes = _mm_setr_epi32(0, 1, 2, 3);
        auto store = [](uint16_t* to, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v); };
        // Byte k of four pixels each of a and b as eight 16-bit lanes.
        auto channel = [](__m128i a, __m128i b, int k) {
            const __m128i byte = _mm_set1_epi32(0xFF);
            const __m128i shift = _mm_cvtsi32_si128(8 * k);
            return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(a, shift), byte),
                                   _mm_and_si128(_mm_srl_epi32(b, shift), byte));
        };
        const bool packed = lattice && lattice->step == step;
        const int pitch = packed ? 1 : step;
        for (int r = 0; r < ny_; ++r) {
            const int py = py0 + r * step;
            dy_[size_t(r)] = float(py - d.y);
            const uint32_t* s = packed ? lattice->target.row(py / step) + px0 / step : src.row(py) + px0;
            const uint32_t* c = packed ? lattice->canvas.row(py / step) + px0 / step : dst.row(py) + px0;
            const size_t o = size_t(r) * size_t(stride_);
            for (int j = 0; j < stride_; j += 8) {
                __m128i sp[2], cp[2];
                if (pitch == 1 && j + 8 <= nx_) {
                    // Eight samples side by side.
                    for (int h = 0; h < 2; ++h) {
                        sp[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j + 4 * h));
                        cp[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + j + 4 * h));
                    }
                } else {
                    // Eight samples; the pad past the last one reads the last
                    // one and then counts as nothing.
                    alignas(16) uint32_t sv[8], cv[8];
                    for (int l = 0; l < 8; ++l) {
                        const int at = std::min(j + l, nx_ - 1) * pitch;
                        sv[l] = s[at];
                        cv[l] = c[at];
                    }
                    for (int h = 0; h < 2; ++h) {
                        sp[h] = _mm_load_si128(reinterpret_cast<const __m128i*>(sv + 4 * h));
                        cp[h] = _mm_load_si128(reinterpret_cast<const __m128i*>(cv + 4 * h));
                    }
                }
                for (int h = 0; h < 2; ++h) {
                    __m128i counts = _mm_cmpgt_epi32(_mm_add_epi32(lanes, _mm_set1_epi32(j + 4 * h)), last);
                    if (hasTransparency)
                        counts = _mm_or_si128(counts, _mm_cmpgt_epi32(faint, _mm_srli_epi32(sp[h], 24)));
                    // counts holds the samples that do not count.
                    sp[h] = _mm_andnot_si128(counts, sp[h]);
                    cp[h] = simd::Sse2::Pick(cp[h], colour, counts);
                }
                __m128i dist = _mm_setzero_si128();
                for (int ch = 0; ch < 3; ++ch) {
                    const __m128i t = channel(sp[0], sp[1], 2 - ch), cc = channel(cp[0], cp[1], 2 - ch);
                    store(&tgt_[ch][o + size_t(j)], t);
                    store(&cur_[ch][o + size_t(j)], cc);
                    dist = _mm_add_epi16(dist, simd::Sse2::Abs16(_mm_sub_epi16(t, cc)));
                }
                store(&dCur_[o + size_t(j)], dist);
            }
        }
    }

    // What scoring one try writes: the samples' turned columns, where each
    // reads the mark, its weights and the columns each row sums. Each thread
    // that scores tries has its own.
    class Scratch {
    public:
        void Fit(int stride, int rows)
        {
            const size_t n = size_t(stride) * size_t(rows);
            if (k_.size() < n) {
                k_.resize(n);
                idx_.resize(n);
            }
            if (dxc_.size() < size_t(stride)) {
                dxc_.resize(size_t(stride));
                dxs_.resize(size_t(stride));
            }
            if (span_.size() < size_t(rows))
                span_.resize(size_t(rows));
        }

    private:
        friend class DabSamples;
        std::vector<float> dxc_, dxs_;
        std::vector<uint16_t> k_;
        std::vector<int> idx_;
        std::vector<std::pair<int, int>> span_; // per row of samples, the columns the sum reads
    };

    // How much closer to the picture the canvas would come under the dab laid
    // with the mark whose weight rows are mark, turned by rot. It only reads
    // the samples, so several threads may score tries on them at once.
    int64_t Gain(const Dab& d, const MarkWeights::Row* mark, const uint8_t* weights, float rot, Scratch& scratch) const
    {
        return simd::Has(simd::Level::Avx2) ? GainWide(d, mark, weights, rot, scratch)
                                            : GainNarrow(d, mark, weights, rot, scratch);
    }

private:
    PV_SIMD_DISPATCH(int64_t, GainNarrow,
                     (const Dab& d, const MarkWeights::Row* mark, const uint8_t* weights, float rot, Scratch& scratch)
                         const,
                     (d, mark, weights, rot, scratch))

    // Reads the mark for every sample of row r from its stamp position in
    // idx, between the row's first and last sample inside the turned square
    // (end excluded); the rest weigh nothing.
    [[gnu::always_inline]] static void ReadMark(const MarkWeights::Row* mark, const uint8_t* weights, const int* idx,
                                                uint16_t* krow, int first, int end, int stride)
    {
        std::fill(krow, krow + first, uint16_t(0));
        std::fill(krow + end, krow + stride, uint16_t(0));
        ReadWeights(mark, weights, idx, krow, first, end);
    }
    // The mark's weights of samples j .. end - 1, one at a time.
    [[gnu::always_inline]] static void ReadWeights(const MarkWeights::Row* mark, const uint8_t* weights, const int* idx,
                                                   uint16_t* krow, int j, int end)
    {
        for (; j < end; ++j) {
            const uint32_t at = uint32_t(idx[j]);
            const MarkWeights::Row m = mark[at >> 8];
            const uint32_t off = (at & 255u) - m.lo;
            krow[j] = weights[off < m.len ? uint32_t(m.base) + off : 0u];
        }
    }

    // ReadMark eight samples at a time: the rows of the mark and the weights
    // gathered (four bytes at each weight, the first kept).
    PV_TARGET_AVX2 [[gnu::always_inline]] static void ReadMarkWide(const MarkWeights::Row* mark, const uint8_t* weights,
                                                                   const int* idx, uint16_t* krow, int first, int end,
                                                                   int stride)
    {
        std::fill(krow, krow + first, uint16_t(0));
        std::fill(krow + end, krow + stride, uint16_t(0));
        static_assert(sizeof(MarkWeights::Row) == 8 && offsetof(MarkWeights::Row, lo) == 4 &&
                      offsetof(MarkWeights::Row, len) == 6);
        const int* rows = reinterpret_cast<const int*>(mark);
        const int* bytes = reinterpret_cast<const int*>(weights);
        const __m256i low8 = _mm256_set1_epi32(0xFF), low16 = _mm256_set1_epi32(0xFFFF);
        const __m256i none = _mm256_set1_epi32(-1);
        int j = first;
        for (; j + 8 <= end; j += 8) {
            const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(idx + j));
            const __m256i row = _mm256_srli_epi32(at, 8);
            const __m256i base = _mm256_i32gather_epi32(rows, row, 8);
            const __m256i loLen = _mm256_i32gather_epi32(rows + 1, row, 8);
            // The column within the row's run, counted when 0 <= off < len.
            const __m256i off = _mm256_sub_epi32(_mm256_and_si256(at, low8), _mm256_and_si256(loLen, low16));
            const __m256i in =
                _mm256_and_si256(_mm256_cmpgt_epi32(off, none), _mm256_cmpgt_epi32(_mm256_srli_epi32(loLen, 16), off));
            const __m256i from = _mm256_and_si256(_mm256_add_epi32(base, off), in);
            const __m256i w = _mm256_and_si256(_mm256_i32gather_epi32(bytes, from, 1), low8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(krow + j),
                             _mm_packus_epi32(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1)));
        }
        ReadWeights(mark, weights, idx, krow, j, end);
    }

    // The wide gain's steps: sixteen or eight samples' 16-bit lanes, and
    // one channel's distance to the picture under the blend.
    PV_TARGET_AVX2 [[gnu::always_inline]] static __m256i Load16(const uint16_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    PV_TARGET_AVX2 [[gnu::always_inline]] static __m128i Load8(const uint16_t* p)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    PV_TARGET_AVX2 [[gnu::always_inline]] static __m256i Channel(__m256i col, __m256i magic, __m256i k, __m256i k1,
                                                                 const uint16_t* t, const uint16_t* c)
    {
        const __m256i mix = _mm256_add_epi16(_mm256_mullo_epi16(col, k), _mm256_mullo_epi16(Load16(c), k1));
        const __m256i sim = _mm256_srli_epi16(_mm256_mulhi_epu16(mix, magic), 7); // mix / 255, exactly
        return _mm256_abs_epi16(_mm256_sub_epi16(Load16(t), sim));
    }
    PV_TARGET_AVX2 [[gnu::always_inline]] static __m128i Channel8(__m128i col, __m128i magic, __m128i k, __m128i k1,
                                                                  const uint16_t* t, const uint16_t* c)
    {
        const __m128i mix = _mm_add_epi16(_mm_mullo_epi16(col, k), _mm_mullo_epi16(Load8(c), k1));
        const __m128i sim = _mm_srli_epi16(_mm_mulhi_epu16(mix, magic), 7);
        return _mm_abs_epi16(_mm_sub_epi16(Load8(t), sim));
    }

    // The same gain sixteen samples at a time: every sample's stamp position
    // and blend are the narrow version's, and the sum is exact in any order.
    PV_TARGET_AVX2 int64_t GainWide(const Dab& d, const MarkWeights::Row* mark, const uint8_t* weights, float rot,
                                    Scratch& scratch) const
    {
        scratch.Fit(stride_, ny_);
        float* const dxc = scratch.dxc_.data();
        float* const dxs = scratch.dxs_.data();
        std::pair<int, int>* const span = scratch.span_.data();
        const float cs = std::cos(-rot), sn = std::sin(-rot);
        const __m256 csv = _mm256_set1_ps(cs), snv = _mm256_set1_ps(sn);
        // stride_ is a multiple of eight.
        for (int j = 0; j < stride_; j += 8) {
            const __m256 dx = _mm256_loadu_ps(&dx_[size_t(j)]);
            _mm256_storeu_ps(&dxc[size_t(j)], _mm256_mul_ps(dx, csv));
            _mm256_storeu_ps(&dxs[size_t(j)], _mm256_mul_ps(dx, snv));
        }
        const __m256 scale = _mm256_set1_ps(d.scale), centre = _mm256_set1_ps(125.0f);
        const __m256i side = _mm256_set1_epi32(kStampSide), none = _mm256_set1_epi32(-1);
        const __m256i outside = _mm256_set1_epi32(kStampSide << 8);
        int* idx = scratch.idx_.data();
        uint16_t* kk = scratch.k_.data();
        for (int r = 0; r < ny_; ++r) {
            const float dy = dy_[size_t(r)];
            const __m256 uy = _mm256_set1_ps(-dy * sn), vy = _mm256_set1_ps(dy * cs);
            int first = stride_, end = 0;
            for (int j = 0; j < stride_; j += 8) {
                const __m256i u = _mm256_cvtps_epi32(
                    _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(&dxc[size_t(j)]), uy), scale), centre));
                const __m256i v = _mm256_cvtps_epi32(
                    _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(&dxs[size_t(j)]), vy), scale), centre));
                const __m256i in =
                    _mm256_and_si256(_mm256_and_si256(_mm256_cmpgt_epi32(u, none), _mm256_cmpgt_epi32(side, u)),
                                     _mm256_and_si256(_mm256_cmpgt_epi32(v, none), _mm256_cmpgt_epi32(side, v)));
                const __m256i at = _mm256_blendv_epi8(outside, _mm256_add_epi32(_mm256_slli_epi32(v, 8), u), in);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(idx + j), at);
                if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(at, outside))) != 0xFF) {
                    first = std::min(first, j);
                    end = j + 8;
                }
            }
            if (first >= end)
                first = end = stride_;
            span[size_t(r)] = {first, end};
            ReadMarkWide(mark, weights, idx, kk + size_t(r) * size_t(stride_), first, end, stride_);
        }
        const __m256i c255 = _mm256_set1_epi16(255), magic = _mm256_set1_epi16(int16_t(0x8081));
        const __m256i ones = _mm256_set1_epi16(1);
        const __m256i colR = _mm256_set1_epi16(int16_t(Chan(d.colour, 16)));
        const __m256i colG = _mm256_set1_epi16(int16_t(Chan(d.colour, 8)));
        const __m256i colB = _mm256_set1_epi16(int16_t(Chan(d.colour, 0)));
        // Sixteen samples at a time, then a row's last eight when its span
        // holds an odd number of eights.
        __m256i acc = _mm256_setzero_si256();
        __m128i tail = _mm_setzero_si128();
        for (int r = 0; r < ny_; ++r) {
            const size_t o = size_t(r) * size_t(stride_);
            const int hi = std::min(stride_, (span[size_t(r)].second + 7) / 8 * 8);
            int j = span[size_t(r)].first / 8 * 8;
            for (; j + 16 <= hi; j += 16) {
                const size_t at = o + size_t(j);
                const __m256i k = Load16(kk + at);
                const __m256i k1 = _mm256_sub_epi16(c255, k);
                __m256i dSim = Channel(colR, magic, k, k1, &tgt_[0][at], &cur_[0][at]);
                dSim = _mm256_add_epi16(dSim, Channel(colG, magic, k, k1, &tgt_[1][at], &cur_[1][at]));
                dSim = _mm256_add_epi16(dSim, Channel(colB, magic, k, k1, &tgt_[2][at], &cur_[2][at]));
                acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_sub_epi16(Load16(&dCur_[at]), dSim), ones));
            }
            if (j < hi) {
                const size_t at = o + size_t(j);
                const __m128i k = Load8(kk + at);
                const __m128i k1 = _mm_sub_epi16(_mm256_castsi256_si128(c255), k);
                __m128i dSim = Channel8(_mm256_castsi256_si128(colR), _mm256_castsi256_si128(magic), k, k1,
                                        &tgt_[0][at], &cur_[0][at]);
                dSim = _mm_add_epi16(dSim, Channel8(_mm256_castsi256_si128(colG), _mm256_castsi256_si128(magic), k, k1,
                                                    &tgt_[1][at], &cur_[1][at]));
                dSim = _mm_add_epi16(dSim, Channel8(_mm256_castsi256_si128(colB), _mm256_castsi256_si128(magic), k, k1,
                                                    &tgt_[2][at], &cur_[2][at]));
                tail = _mm_add_epi32(
                    tail, _mm_madd_epi16(_mm_sub_epi16(Load8(&dCur_[at]), dSim), _mm256_castsi256_si128(ones)));
            }
        }
        const __m128i sum =
            _mm_add_epi32(tail, _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1)));
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
        return int64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    }

    template <class S>
    [[gnu::always_inline]] int64_t GainNarrowT(const Dab& d, const MarkWeights::Row* mark, const uint8_t* weights,
                                               float rot, Scratch& scratch) const
    {
        scratch.Fit(stride_, ny_);
        float* const dxc = scratch.dxc_.data();
        float* const dxs = scratch.dxs_.data();
        std::pair<int, int>* const span = scratch.span_.data();
        const float cs = std::cos(-rot), sn = std::sin(-rot);
        const __m128 csv = _mm_set1_ps(cs), snv = _mm_set1_ps(sn);
        for (int j = 0; j < stride_; j += 4) {
            const __m128 dx = _mm_loadu_ps(&dx_[size_t(j)]);
            _mm_storeu_ps(&dxc[size_t(j)], _mm_mul_ps(dx, csv));
            _mm_storeu_ps(&dxs[size_t(j)], _mm_mul_ps(dx, snv));
        }
        const __m128 scale = _mm_set1_ps(d.scale), centre = _mm_set1_ps(125.0f);
        const __m128i side = _mm_set1_epi32(kStampSide), none = _mm_set1_epi32(-1);
        const __m128i c255 = _mm_set1_epi16(255), magic = _mm_set1_epi16(int16_t(0x8081)), ones = _mm_set1_epi16(1);
        const __m128i colR = ChanV(d.colour, 16), colG = ChanV(d.colour, 8), colB = ChanV(d.colour, 0);
        // The stamp position of four samples: row * 256 + column, or the
        // empty row kStampSide when outside.
        auto where = [&](const float* xc, const float* xs, __m128 uy, __m128 vy) __attribute__((always_inline))
        {
            const __m128i u = _mm_cvtps_epi32(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_loadu_ps(xc), uy), scale), centre));
            const __m128i v = _mm_cvtps_epi32(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_loadu_ps(xs), vy), scale), centre));
            const __m128i in = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(u, none), _mm_cmplt_epi32(u, side)),
                                             _mm_and_si128(_mm_cmpgt_epi32(v, none), _mm_cmplt_epi32(v, side)));
            const __m128i at = _mm_add_epi32(_mm_slli_epi32(v, 8), u);
            return S::Pick(_mm_set1_epi32(kStampSide << 8), at, in);
        };
        auto channel = [&](__m128i col, __m128i k, __m128i k1, const uint16_t* t, const uint16_t* c)
            __attribute__((always_inline))
        {
            const __m128i cc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
            const __m128i mix = _mm_add_epi16(_mm_mullo_epi16(col, k), _mm_mullo_epi16(cc, k1));
            const __m128i sim = _mm_srli_epi16(_mm_mulhi_epu16(mix, magic), 7); // mix / 255, exactly
            return S::Abs16(_mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)), sim));
        };
        // Where every sample reads the mark first, then the reads, then the
        // sums: the reads, scattered over the mark, all go out at once.
        // A row of samples crosses the turned square once: only the samples
        // from its first to its last one inside read the mark.
        const __m128i outside = _mm_set1_epi32(kStampSide << 8);
        int* idx = scratch.idx_.data();
        uint16_t* kk = scratch.k_.data();
        for (int r = 0; r < ny_; ++r) {
            const float dy = dy_[size_t(r)];
            const __m128 uy = _mm_set1_ps(-dy * sn), vy = _mm_set1_ps(dy * cs);
            int first = stride_, end = 0;
            for (int j = 0; j < stride_; j += 4) {
                const __m128i at = where(&dxc[size_t(j)], &dxs[size_t(j)], uy, vy);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(idx + j), at);
                if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(at, outside))) != 0xF) {
                    first = std::min(first, j);
                    end = j + 4;
                }
            }
            if (first >= end)
                first = end = stride_;
            // Samples the mark misses add nothing to the sum below.
            span[size_t(r)] = {first / 8 * 8, std::min(stride_, (end + 7) / 8 * 8)};
            ReadMark(mark, weights, idx, kk + size_t(r) * size_t(stride_), first, end, stride_);
        }
        __m128i acc = _mm_setzero_si128();
        for (int r = 0; r < ny_; ++r) {
            const size_t o = size_t(r) * size_t(stride_);
            const size_t stop = o + size_t(span[size_t(r)].second);
            for (size_t at = o + size_t(span[size_t(r)].first); at < stop; at += 8) {
                const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kk + at));
                const __m128i k1 = _mm_sub_epi16(c255, k);
                __m128i dSim = channel(colR, k, k1, &tgt_[0][at], &cur_[0][at]);
                dSim = _mm_add_epi16(dSim, channel(colG, k, k1, &tgt_[1][at], &cur_[1][at]));
                dSim = _mm_add_epi16(dSim, channel(colB, k, k1, &tgt_[2][at], &cur_[2][at]));
                const __m128i dc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&dCur_[at]));
                acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_sub_epi16(dc, dSim), ones));
            }
        }
        alignas(16) int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
        return int64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    }

    int nx_ = 0, ny_ = 0, stride_ = 0;
    std::vector<float> dx_, dy_;
    std::vector<uint16_t> tgt_[3], cur_[3], dCur_;
};

// One try of a dab: the mark's weight rows and the angle it is laid at.
struct DabTry {
    const MarkWeights::Row* mark;
    float rot;
};

// Asks for the pixels [x0, x1] of every step-th row from y0 to y1 to come
// into the cache.
inline void Prefetch(const SkPixmap& pm, int x0, int x1, int y0, int y1, int step)
{
    x0 = std::max(0, x0), x1 = std::min(pm.width - 1, x1);
    y0 = std::max(0, y0), y1 = std::min(pm.height - 1, y1);
    if (x0 > x1)
        return;
    for (int y = y0; y <= y1; y += step) {
        const char* at = reinterpret_cast<const char*>(pm.row(y) + x0);
        const char* last = reinterpret_cast<const char*>(pm.row(y) + x1);
        // As a volatile instruction: a function made of prefetches alone has no
        // effect the compiler must keep. The cache lines are walked as pointers
        // within the row, from the first pixel's line to the last's, so none is
        // made from an integer or points outside the row.
        for (;;) {
            asm volatile("prefetcht0 %0" : : "m"(*at));
            const ptrdiff_t toNextLine = 64 - ptrdiff_t(reinterpret_cast<uintptr_t>(at) & 63);
            if (last - at < toNextLine)
                break;
            at += toNextLine;
        }
    }
}

// One accepted dab: its square, turned by rot about its centre, in its
// colour with the mark's coverage.
struct DabDraw {
    int x, y;
    float half, rot;
    uint32_t colour;
    int mark;
    SkIRect box; // every pixel the drawing can touch
};

inline bool Meet(const SkIRect& a, const SkIRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace pv::stochastic
