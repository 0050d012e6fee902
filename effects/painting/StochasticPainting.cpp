// Stochastic painting lays a fixed number of brush dabs at random places. The
// dabs start large and shrink with a cubic ease towards the minimum size, so
// broad strokes lay the ground and small ones add detail. Each dab takes the
// picture's colour at its centre, runs along the local edge (or in a random
// direction where the picture is flat) and uses a random mark of the atlas.
// A dab is drawn only when, measured on a sample of the pixels it would
// cover, it brings the canvas closer to the picture; otherwise a few other
// marks and angles are tried.
//
// A translucent picture is painted in its straight colour with opaque dabs,
// as an opaque one is; the painting then takes the picture's alpha.

#include "effects/painting/StochasticPainting.h"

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
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>
#include <vector>

namespace pv {

StochasticPaintingValues StochasticPaintingValuesFor(int P1, int P2, int P3, int P4, int P5, int w, int h)
{
    StochasticPaintingValues p;
    p.MinSize = int(std::clamp<int64_t>(2 * int64_t(P1), 5, 250));
    p.MaxSize = int(std::clamp<int64_t>(2 * int64_t(P2), 10, 250));
    if (p.MinSize > p.MaxSize)
        std::swap(p.MinSize, p.MaxSize);
    p.Precision = Clamp(P4, 1, 100);
    p.Opacity = Clamp(Round(std::clamp(double(P5) * 2.55, -1.0, 1000.0)), 20, 255);
    // Density grows with P3; beyond the slider's top (100) it stays there, and
    // below about -3 no dab is laid.
    double F = double(P3) / 100.0 * 150.0 + 5.0;
    if (p.Precision > 80)
        F *= 0.75;
    p.Density = std::clamp(F, 0.0, 155.0);
    int64_t area = int64_t(std::max(w, 0)) * int64_t(std::max(h, 0));
    // A preview painted scaled down lays dabs scaled with it. Each covers
    // scale² of a full-size dab's pixels, so the crop's own pixel count would
    // leave paper between them; the count of the unscaled crop would spend
    // on overpainting the box cannot show. Counted between the two, every
    // pixel is still painted over many times.
    if (ThreadPreviewScale != 1) {
        p.MinSize = PreviewScaledLength(p.MinSize, 2);
        p.MaxSize = PreviewScaledLength(p.MaxSize, 2);
        area = Round64(double(area) / ThreadPreviewScale);
    }
    const int64_t blocks = area / 400; // whole blocks of 20 x 20 pixels
    p.DabCount = Round64(double(blocks) * p.Density);
    p.SampleStep = std::max(1, 10 - p.Precision / 10);
    if (P3 > 60)
        p.SampleStep = std::max(p.SampleStep, 2);
    if (P3 > 85)
        p.SampleStep = std::max(p.SampleStep, 3);
    p.Tries = p.Precision / 10 + 1;
    if (P3 > 50)
        p.Tries = std::min(p.Tries, 5);
    if (P3 > 80)
        p.Tries = std::min(p.Tries, 2);
    p.ReportEvery = std::max<int64_t>(100, p.DabCount / 100);
    return p;
}

float StochasticDabSize(int64_t i, int64_t n, int minSize, int maxSize)
{
    const float t = n > 0 ? float(i) / float(n) : 0.0f;
    const float e = 1.0f - t;
    return float(minSize) + float(maxSize - minSize) * (e * e * e);
}

namespace {

constexpr int kStampSide = kAtlasCell;
constexpr float kPi = std::numbers::pi_v<float>;

struct EdgeCell {
    float Angle = 0; // the edge direction (gradient + pi/2)
    uint8_t Magnitude = 0;
};

// Sobel of the red byte of the picture scaled to the map's size.
std::vector<EdgeCell> BuildEdgeMap(const ISkImage& source, int gw, int gh)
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
ISkImage OpaqueImageOf(const SkPixmap& straight)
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

std::shared_ptr<const MarkSet> MarksFor(const ISkImage& atlas, int opacity)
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
                // Eight samples; the pad past the last one reads the last one
                // and then counts as nothing.
                alignas(16) uint32_t sv[8], cv[8];
                for (int l = 0; l < 8; ++l) {
                    const int at = std::min(j + l, nx_ - 1) * pitch;
                    sv[l] = s[at];
                    cv[l] = c[at];
                }
                __m128i sp[2], cp[2];
                for (int h = 0; h < 2; ++h) {
                    sp[h] = _mm_load_si128(reinterpret_cast<const __m128i*>(sv + 4 * h));
                    cp[h] = _mm_load_si128(reinterpret_cast<const __m128i*>(cv + 4 * h));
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
    PV_SIMD_DISPATCH(int64_t, Gain,
                     (const Dab& d, const MarkWeights::Row* mark, const uint8_t* weights, float rot, Scratch& scratch)
                         const,
                     (d, mark, weights, rot, scratch))

private:
    template <class S>
    [[gnu::always_inline]] int64_t GainT(const Dab& d, const MarkWeights::Row* mark, const uint8_t* weights, float rot,
                                         Scratch& scratch) const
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
            uint16_t* krow = kk + size_t(r) * size_t(stride_);
            if (first >= end)
                first = end = stride_;
            // Samples the mark misses add nothing to the sum below.
            span[size_t(r)] = {first / 8 * 8, std::min(stride_, (end + 7) / 8 * 8)};
            std::fill(krow, krow + first, uint16_t(0));
            std::fill(krow + end, krow + stride_, uint16_t(0));
            for (int j = first; j < end; ++j) {
                const uint32_t at = uint32_t(idx[j]);
                const MarkWeights::Row m = mark[at >> 8];
                const uint32_t off = (at & 255u) - m.lo;
                krow[j] = weights[off < m.len ? uint32_t(m.base) + off : 0u];
            }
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
void Prefetch(const SkPixmap& pm, int x0, int x1, int y0, int y1, int step)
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

// The threads beside the measuring one: they score the tries of the dab
// being measured and lay the accepted dabs, each member taking what comes
// next.
//
// Tries: every try's mark and angle are drawn before any is scored and all
// read the same samples, so they can be scored in any order on any thread;
// the dab keeps the first try, in draw order, that brings the canvas closer,
// as scoring them one after another until one does would. The members take
// the tries in order; the measuring thread scores each one still untaken
// once every one before it came out empty. Two jobs alternate, so a member
// still scoring a try past the kept one holds up only the gathering of the
// dab after next.
//
// Drawing: the accepted dabs are laid in the order they were accepted, each
// by whichever member takes it, on a canvas of its own over the same pixels.
// A dab is laid only after every earlier dab whose square meets its own, and
// a dab is measured only after every queued one that meets it: each pixel
// sees the dabs in their order, so the picture is the one the dabs laid one
// after another give, whatever the number of threads. Tries come first: the
// measuring thread waits for them, while a dab can wait in the ring.
//
// Without members the measuring thread scores every try and lays every dab
// itself, in the same order.
class DabCrew {
public:
    static constexpr int kMaxTries = 16;

    // canvas: the canvas, target its pixels; drawn: the pixels as this
    // thread's drawing leaves them; lattice: the copy of its lattice to keep
    // up to date (or null); members: the threads beside this one.
    DabCrew(SkCanvas* canvas, const SkPixmap& target, const SkPixmap* drawn, Lattice* lattice,
            const std::vector<ISkImage>& stamps, int opacity, const uint8_t* weights, int members)
        : canvas_(canvas), target_(target), drawn_(drawn), lattice_(lattice), stamps_(stamps), weights_(weights),
          members_(std::clamp(members, 0, kMaxMembers))
    {
        paint_.setAntiAlias(true);
        paint_.setAlphaf(float(opacity) / 255.0f);
        for (int t = 0; t < members_; ++t) {
            crew_[size_t(t)].surface =
                SkSurface::MakeRasterDirect(target.base, target.width, target.height, target.rowBytes);
            if (!crew_[size_t(t)].surface) {
                members_ = 0;
                break;
            }
        }
        for (int t = 0; t < members_; ++t)
            crew_[size_t(t)].thread = std::thread([this, t] { Work(crew_[size_t(t)]); });
    }
    ~DabCrew()
    {
        stop_.store(true);
        bell_.fetch_add(1);
        bell_.notify_all();
        for (int t = 0; t < members_; ++t)
            crew_[size_t(t)].thread.join();
    }
    DabCrew(const DabCrew&) = delete;
    DabCrew& operator=(const DabCrew&) = delete;

    bool HasMembers() const { return members_ > 0; }

    // The samples to gather the next dab on, once no member reads them.
    DabSamples& Samples()
    {
        Job& job = jobs_[size_t((generation_ + 1) & 1)];
        for (int spin = 0; job.done.load(std::memory_order_acquire) != job.taken; ++spin)
            Pause(spin);
        return job.samples;
    }

    // Hands out tries[0, n) of dab d, to be measured on the samples last
    // gathered; Kept() then says which one the dab keeps.
    void Offer(const Dab& d, const DabTry* tries, int n)
    {
        const uint64_t g = ++generation_;
        Job& job = jobs_[size_t(g & 1)];
        n = std::clamp(n, 0, kMaxTries);
        job.dab = d;
        std::copy(tries, tries + n, job.tries.begin());
        job.n.store(n, std::memory_order_relaxed);
        job.first.store(n, std::memory_order_relaxed);
        job.done.store(0, std::memory_order_relaxed);
        for (int k = 0; k < n; ++k)
            job.result[size_t(k)].store(kPending, std::memory_order_relaxed);
        job.claim.store(g << 8, std::memory_order_release);
        if (members_ > 0 && n > 1) {
            published_.store(g);
            Ring();
        }
    }

    // The first of the tries offered last, in draw order, that brings the
    // canvas closer, or -1 when none does.
    int Kept()
    {
        const uint64_t g = generation_;
        Job& job = jobs_[size_t(g & 1)];
        const int n = job.n.load(std::memory_order_relaxed);
        int kept = -1;
        for (int k = 0; k < n; ++k) {
            int8_t r = job.result[size_t(k)].load(std::memory_order_acquire);
            for (int spin = 0; r == kPending; ++spin) {
                uint64_t untaken = (g << 8) | uint64_t(k);
                if (job.claim.compare_exchange_strong(untaken, untaken + 1, std::memory_order_acq_rel))
                    Score(job, k, scratch_);
                else
                    Pause(spin);
                r = job.result[size_t(k)].load(std::memory_order_acquire);
            }
            if (r == kGains) {
                kept = k;
                break;
            }
        }
        // Nobody takes a try of this job from now on; the ones taken finish
        // before its samples are gathered again.
        job.first.store(0, std::memory_order_relaxed);
        job.taken = int(job.claim.exchange((g << 8) | 0xFF, std::memory_order_acq_rel) & 0xFF);
        return kept;
    }

    // Lays dab d after the ones accepted before it: here and now, or queued
    // for the members.
    void Push(const DabDraw& d)
    {
        if (members_ == 0) {
            Lay(d, canvas_, paint_);
            if (lattice_)
                lattice_->Update(*drawn_, d.box);
            return;
        }
        const int64_t k = queued_.load(std::memory_order_relaxed);
        // Slot k - kRing is free once its dab is laid.
        if (k >= kRing)
            WaitLaid(k - kRing);
        Slot& s = ring_[size_t(k % kRing)];
        s.dab = d;
        s.left.store(d.box.left, std::memory_order_relaxed);
        s.top.store(d.box.top, std::memory_order_relaxed);
        s.right.store(d.box.right, std::memory_order_relaxed);
        s.bottom.store(d.box.bottom, std::memory_order_relaxed);
        queued_.store(k + 1);
        Ring();
    }

    // Whether no queued dab can still change the pixels of area.
    bool Clear(const SkIRect& area)
    {
        const int64_t q = queued_.load(std::memory_order_relaxed);
        while (clearBelow_ < q && Laid(clearBelow_))
            ++clearBelow_;
        for (int64_t j = q - 1; j >= clearBelow_; --j)
            if (!Laid(j) && Meet(ring_[size_t(j % kRing)].dab.box, area))
                return false;
        return true;
    }

    // Returns once no queued dab can still change the pixels of area.
    void WaitClear(const SkIRect& area)
    {
        const int64_t q = queued_.load(std::memory_order_relaxed);
        while (clearBelow_ < q && Laid(clearBelow_))
            ++clearBelow_;
        for (int64_t j = q - 1; j >= clearBelow_; --j)
            if (!Laid(j) && Meet(ring_[size_t(j % kRing)].dab.box, area))
                WaitLaid(j);
    }

    // Returns once every queued dab is laid; rethrows what stopped the drawing.
    void Drain()
    {
        const int64_t q = queued_.load(std::memory_order_relaxed);
        for (int64_t j = std::max<int64_t>(clearBelow_, q - kRing); j < q; ++j)
            WaitLaid(j);
        clearBelow_ = q;
        for (int t = 0; t < members_; ++t)
            if (crew_[size_t(t)].error)
                std::rethrow_exception(std::exchange(crew_[size_t(t)].error, nullptr));
    }

private:
    static constexpr int kMaxMembers = 15;
    static constexpr int64_t kRing = 64;
    static constexpr int8_t kPending = 0, kGains = 1, kEmpty = 2;
    // Waits are short (a try's scoring, a dab's drawing): a spell of spinning
    // spares most of them giving the processor up.
    static constexpr int kSpins = 2000;
    // An idle member waits for the next try or dab about as long as the
    // making ready of a dab takes, and waking it costs the measuring thread
    // a system call: it spins through such waits and sleeps only through
    // longer ones (a progress report, the end of the run).
    static constexpr int kIdleSpins = 20000;

    struct alignas(64) Job {
        DabSamples samples;
        Dab dab{};
        std::array<DabTry, kMaxTries> tries{};
        int taken = 0; // tries taken before the job closed
        std::atomic<int> n{0};
        std::atomic<int> first{0};      // no try from here on needs scoring
        std::atomic<int> done{0};       // tries taken and scored
        std::atomic<uint64_t> claim{0}; // the job's generation << 8 | the next untaken try; 0xFF once closed
        std::array<std::atomic<int8_t>, kMaxTries> result{};
    };
    struct alignas(64) Slot {
        DabDraw dab{};
        // The box again, for the members' look at the dabs before the one
        // they take: a slot may be refilled meanwhile, once its dab is laid.
        std::atomic<int> left{0}, top{0}, right{0}, bottom{0};
        std::atomic<int64_t> laid{0}; // the dab this slot held last is laid once this passes its index
    };
    struct Member {
        ISkSurface surface;
        DabSamples::Scratch scratch;
        std::exception_ptr error;
        std::thread thread;
    };

    static void Pause(int spin)
    {
        if (spin < kSpins)
            _mm_pause();
        else
            std::this_thread::yield();
    }

    // Wakes the members asleep.
    void Ring()
    {
        if (sleepers_.load() > 0) {
            bell_.fetch_add(1);
            bell_.notify_all();
        }
    }

    bool Laid(int64_t j) const { return ring_[size_t(j % kRing)].laid.load(std::memory_order_acquire) > j; }

    void WaitLaid(int64_t j) const
    {
        for (int spin = 0; !Laid(j); ++spin)
            Pause(spin);
    }

    // The next untaken try of job g, taken, or -1 when there is none.
    static int Claim(Job& job, uint64_t g)
    {
        uint64_t c = job.claim.load(std::memory_order_relaxed);
        do {
            if ((c >> 8) != g || int(c & 0xFF) >= job.n.load(std::memory_order_relaxed))
                return -1;
        } while (!job.claim.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel));
        return int(c & 0xFF);
    }

    void Score(Job& job, int k, DabSamples::Scratch& scratch) const
    {
        int8_t r = kEmpty;
        if (k < job.first.load(std::memory_order_relaxed) &&
            job.samples.Gain(job.dab, job.tries[size_t(k)].mark, weights_, job.tries[size_t(k)].rot, scratch) > 0) {
            r = kGains;
            int first = job.first.load(std::memory_order_relaxed);
            while (k < first && !job.first.compare_exchange_weak(first, k, std::memory_order_relaxed)) {}
        }
        job.result[size_t(k)].store(r, std::memory_order_release);
        job.done.fetch_add(1, std::memory_order_release);
    }

    void Lay(const DabDraw& d, SkCanvas* canvas, SkPaint& paint) const
    {
        paint.setColorFilter(SkColorFilters::Blend(d.colour, SkBlendMode::kSrcIn));
        canvas->save();
        canvas->translate(float(d.x), float(d.y));
        canvas->rotate(d.rot * 180.0f / kPi);
        canvas->translate(-float(d.x), -float(d.y));
        canvas->drawImageRect(
            stamps_[size_t(d.mark)], SkRect::MakeWH(float(kStampSide), float(kStampSide)),
            SkRect::MakeLTRB(float(d.x) - d.half, float(d.y) - d.half, float(d.x) + d.half, float(d.y) + d.half),
            SkSamplingOptions::LinearMipmapNearest(), &paint, SkSrcRectConstraint::kFast);
        canvas->restore();
    }

    // Lays dab k once every earlier dab its square meets is laid.
    void Draw(Member& me, SkCanvas* canvas, SkPaint& paint, int64_t k)
    {
        Slot& s = ring_[size_t(k % kRing)];
        const SkIRect box = s.dab.box;
        for (int64_t j = k - 1; j > k - kRing && j >= 0; --j) {
            if (Laid(j))
                continue;
            const Slot& o = ring_[size_t(j % kRing)];
            const SkIRect other =
                SkIRect::MakeLTRB(o.left.load(std::memory_order_relaxed), o.top.load(std::memory_order_relaxed),
                                  o.right.load(std::memory_order_relaxed), o.bottom.load(std::memory_order_relaxed));
            // A box read while its slot was refilled is a later dab's, and
            // dab j is laid by then.
            if (Meet(other, box))
                WaitLaid(j);
        }
        if (!me.error) {
            try {
                Lay(s.dab, canvas, paint);
                if (lattice_)
                    lattice_->Update(target_, box);
            } catch (...) {
                me.error = std::current_exception();
            }
        }
        s.laid.store(k + 1, std::memory_order_release);
    }

    void Work(Member& me)
    {
        SkCanvas* canvas = me.surface->getCanvas();
        SkPaint paint = paint_;
        uint64_t seen = 0; // the newest job with no try left to take
        for (int idle = 0;;) {
            const uint32_t bell = bell_.load();
            const uint64_t g = published_.load(std::memory_order_acquire);
            if (g != seen) {
                const int k = Claim(jobs_[size_t(g & 1)], g);
                if (k >= 0) {
                    Score(jobs_[size_t(g & 1)], k, me.scratch);
                    idle = 0;
                    continue;
                }
                seen = g;
            }
            int64_t k = next_.load(std::memory_order_relaxed);
            if (k < queued_.load(std::memory_order_acquire)) {
                if (next_.compare_exchange_strong(k, k + 1, std::memory_order_acq_rel))
                    Draw(me, canvas, paint, k);
                idle = 0;
                continue;
            }
            if (stop_.load())
                return;
            if (++idle < kIdleSpins) {
                _mm_pause();
                continue;
            }
            // Asleep until the measuring thread hands out a try or a dab (it
            // rings once it sees a sleeper, and this one looks again after
            // counting itself in).
            sleepers_.fetch_add(1);
            if (published_.load() == seen && next_.load() >= queued_.load() && !stop_.load())
                bell_.wait(bell);
            sleepers_.fetch_sub(1);
            idle = 0;
        }
    }

    SkCanvas* canvas_;
    SkPixmap target_;
    const SkPixmap* drawn_;
    Lattice* lattice_;
    const std::vector<ISkImage>& stamps_;
    const uint8_t* weights_;
    SkPaint paint_;
    int members_;
    uint64_t generation_ = 0; // the last job handed out
    int64_t clearBelow_ = 0;  // every queued dab below this is laid
    DabSamples::Scratch scratch_;
    std::array<Job, 2> jobs_{};
    std::array<Slot, kRing> ring_{};
    alignas(64) std::atomic<uint64_t> published_{0}; // the newest job with tries for the members
    alignas(64) std::atomic<int64_t> queued_{0};     // dabs handed to the members
    alignas(64) std::atomic<int64_t> next_{0};       // the next dab for a member to take
    alignas(64) std::atomic<uint32_t> bell_{0};      // rung when there is work for a member asleep
    std::atomic<int> sleepers_{0};
    std::atomic<bool> stop_{false};
    std::array<Member, kMaxMembers> crew_{};
};

} // namespace

void StochasticPainting(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                        bool Preview)
{
    if (!Source || !Dest)
        return;
    CheckCancellation();
    SkPixmap src;
    if (!Source->peekPixels(src) || !src.valid())
        return;
    const int w = src.width, h = src.height;
    const StochasticPaintingValues p = StochasticPaintingValuesFor(P1, P2, P3, P4, P5, w, h);
    const bool hasTransparency = HasTranslucentPixel(src);
    // What the dabs match and take their colour from: straight colour, alpha kept.
    StraightPicture straight;
    SkPixmap target = src;
    if (hasTransparency) {
        straight = MakeStraightPicture(src);
        target = straight.map;
    }
    // The dabs read the picture at random places, a new row at every step:
    // a copy on huge pages spares most of the address translation.
    LargeBuffer<uint32_t> targetCopy(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(targetCopy.data() + size_t(y) * size_t(w), target.row(y), size_t(w) * 4);
    target = SkPixmap{reinterpret_cast<uint8_t*>(targetCopy.data()), w, h, size_t(w) * 4};
    // An unfinished painting as it will look with the picture's alpha.
    auto shown = [&]() -> ISkSurface {
        if (!hasTransparency)
            return Dest;
        const ISkSurface copy = CopyWithSourceAlpha(src, Dest);
        return copy ? copy : Dest;
    };

    if (Preview) {
        Dest->getCanvas()->clear(kColorWhite);
    } else {
        CanvasStartOptions options;
        options.rule = ClearRule::CoverageMask;
        options.transparencyFlag = hasTransparency;
        options.source = Source;
        StartEffectCanvas(Dest, options);
    }
    Dest->getCanvas()->flush();
    SkPixmap dst;
    if (!Dest->peekPixels(dst) || dst.width < w || dst.height < h)
        return;
    CheckCancellation();

    const SkISize gridSize = GradientMapSize(w, h);
    const int gw = gridSize.fWidth, gh = gridSize.fHeight;
    // Edges of the straight colours, as the opaque picture of those colours has them.
    const std::vector<EdgeCell> edges = BuildEdgeMap(hasTransparency ? OpaqueImageOf(target) : Source, gw, gh);
    CheckCancellation();

    ISkImage atlas;
    RunOnUISync([&atlas] { atlas = Form3().TemplateMatchingBrushes.image(); });
    if (!atlas || atlas->width() <= 0 || atlas->height() <= 0)
        return;
    const std::shared_ptr<const MarkSet> markSet = MarksFor(atlas, p.Opacity);
    atlas.reset();
    const std::vector<ISkImage>& stamps = markSet->stamps;
    const std::vector<float>& angles = markSet->angles;
    const MarkWeights& weights = markSet->weights;
    const int marks = int(stamps.size());

    SkCanvas* canvas = Dest->getCanvas();
    const int runId = ThreadRunId;
    uint32_t lastReport = GetTickMs();
    // A crew of threads beside this one, one fewer than the processors or
    // the workers' setting allow, on pictures large enough beside the dabs
    // that one dab seldom has to wait for the last few: it scores the tries
    // and lays the dabs while this thread makes the next dab ready. On a
    // small picture, the preview box's crop at its own size among them, dabs
    // keep meeting and each is over in a few microseconds: handing them over
    // costs more than it spares, and this thread paints alone.
    const bool roomy = int64_t(w) * h >= 64 * int64_t(p.MaxSize) * p.MaxSize;
    Lattice lattice;
    if (p.SampleStep > 1)
        lattice.Make(target, dst, p.SampleStep);
    Lattice* const packed = p.SampleStep > 1 ? &lattice : nullptr;
    // Sized as an effect's private pool is: the processors, or the workers'
    // setting when it asks for fewer.
    static PrivatePool threads(ProcessorCount());
    const int members = roomy ? threads.Get()->max_concurrency() - 1 : 0;
    DabCrew crew(canvas, dst, &dst, packed, stamps, p.Opacity, weights.Data(), members);

    // Asks for the rows dab i is measured on, were the generator at seed
    // when it is drawn, to come into the cache, or for all rows of the
    // canvas it may draw on.
    auto prefetchDab = [&](int64_t i, uint32_t seed, bool drawn) {
        if (i >= p.DabCount)
            return;
        const uint32_t sx = SequentialRandom::Step(seed), sy = SequentialRandom::Step(sx);
        const int nx = SequentialRandom::Scaled(sx, w), ny = SequentialRandom::Scaled(sy, h);
        const float size = StochasticDabSize(i, p.DabCount, p.MinSize, p.MaxSize);
        const int reach = int(std::ceil(size * 0.5f * 1.414f));
        const int step = size > 20.0f ? p.SampleStep : 1;
        const int top = (std::max(0, ny - reach) + step - 1) / step * step;
        if (drawn) {
            Prefetch(dst, nx - reach, nx + reach, ny - reach, ny + reach, 1);
            return;
        }
        if (packed && step == packed->step) {
            const int lx0 = std::max(0, nx - reach) / step, lx1 = (nx + reach) / step;
            Prefetch(packed->canvas, lx0, lx1, top / step, (ny + reach) / step, 1);
            Prefetch(packed->target, lx0, lx1, top / step, (ny + reach) / step, 1);
            return;
        }
        Prefetch(dst, nx - reach, nx + reach, top, ny + reach, step);
        Prefetch(target, nx - reach, nx + reach, top, ny + reach, step);
    };
    // Every try after the first takes two draws.
    auto skipTries = [](uint32_t seed, int tries) {
        for (int k = 0; k < 2 * tries; ++k)
            seed = SequentialRandom::Step(seed);
        return seed;
    };

    // A dab made ready to be measured: its draws taken, its samples gathered.
    struct ReadyDab {
        int64_t i = -1;
        uint32_t from = 0, tries0 = 0, after = 0; // the generator before its draws, its tries and after them
        Dab dab{};
        SkIRect area{}; // the pixels its samples read
        std::array<DabTry, DabCrew::kMaxTries> tries;
        std::array<int, DabCrew::kMaxTries> marks;
    };
    // Makes dab i ready, were the generator at seed when it is drawn; false
    // for a dab on a clear pixel, which only takes its place's two draws, and
    // for one made ready ahead of its turn that a dab still to be laid meets.
    auto ready = [&](int64_t i, uint32_t seed, ReadyDab& r, bool ahead) {
        r.i = i;
        r.from = seed;
        seed = SequentialRandom::Step(seed);
        const int x = SequentialRandom::Scaled(seed, w);
        seed = SequentialRandom::Step(seed);
        const int y = SequentialRandom::Scaled(seed, h);
        r.after = seed;
        if (hasTransparency && (src.at(x, y) >> 24) < 10)
            return false;
        const float size = StochasticDabSize(i, p.DabCount, p.MinSize, p.MaxSize);
        const EdgeCell& cell = edges[size_t(std::min(gh - 1, int(int64_t(y) * gh / h))) * size_t(gw) +
                                     size_t(std::min(gw - 1, int(int64_t(x) * gw / w)))];
        float angle = cell.Angle;
        if (cell.Magnitude <= 15) {
            seed = SequentialRandom::Step(seed);
            angle = float(double(seed) / 4294967296.0 * 2.0 * std::numbers::pi);
        }
        // Every try's mark and angle, drawn as the tries one after another
        // would draw them.
        r.tries0 = seed;
        for (int k = 0; k < p.Tries; ++k) {
            seed = SequentialRandom::Step(seed);
            const int b = SequentialRandom::Scaled(seed, marks);
            seed = SequentialRandom::Step(seed);
            const double spread = double(seed) / 4294967296.0 - 0.5;
            r.marks[size_t(k)] = b;
            r.tries[size_t(k)] = {weights.Mark(b), angle - angles[size_t(b)] + float(spread) * (k == 0 ? 0.2f : 0.3f)};
        }
        r.after = seed;
        Dab& dab = r.dab;
        dab.x = x;
        dab.y = y;
        dab.colour = 0xFF000000u | target.at(x, y);
        dab.half = size * 0.5f;
        dab.reach = int(std::ceil(dab.half * 1.414f));
        dab.scale = float(kStampSide) / size;
        dab.step = size > 20.0f ? p.SampleStep : 1;
        r.area = SkIRect::MakeLTRB(x - dab.reach, y - dab.reach, x + dab.reach + 1, y + dab.reach + 1);
        // A dab made ready ahead of its turn does not wait for the drawing:
        // it is made ready again when its turn comes.
        if (!ahead)
            crew.WaitClear(r.area);
        else if (!crew.Clear(r.area))
            return false;
        crew.Samples().Gather(dab, target, dst, packed, hasTransparency);
        return true;
    };

    SequentialRandom rng;
    // The generator as a dab's draws leave it (a jump to that seed).
    auto moveTo = [&rng](uint32_t seed) { rng.Jump(0, seed); };
    // Where the next dab goes depends on the try its predecessor keeps. While
    // the crew scores a dab's tries, this thread makes the next dab ready as
    // the likeliest outcome leaves the generator: every try coming out empty,
    // about three dabs in five at the defaults. That dab is measured as it is
    // when the tries came out so and the dab laid meanwhile (when its last
    // try was kept) does not meet it; otherwise it is made ready anew.
    ReadyDab now, next;
    for (int64_t i = 0; i < p.DabCount && marks > 0; ++i) {
        if (i % 500 == 0)
            CheckCancellation();
        if (next.i == i && next.from == rng.Seed()) {
            std::swap(now, next);
        } else if (!ready(i, rng.Seed(), now, false)) {
            moveTo(now.after);
            continue;
        }
        next.i = -1;
        crew.Offer(now.dab, now.tries.data(), p.Tries);
        // The likeliest places of the next dab (every try empty, the first
        // one kept) come into the cache while the tries are scored.
        const uint32_t triesFrom = skipTries(now.tries0, 1);
        if (crew.HasMembers() && i + 1 < p.DabCount) {
            if (!ready(i + 1, now.after, next, true))
                next.i = -1;
        } else {
            prefetchDab(i + 1, now.after, false);
        }
        if (p.Tries > 1)
            prefetchDab(i + 1, triesFrom, false);
        const int kept = crew.Kept();
        moveTo(kept >= 0 ? skipTries(triesFrom, kept) : now.after);
        // The next dab's place is known now: what it may draw on comes into
        // the cache while this one is drawn (when the crew draws, this thread
        // has no use for those pixels).
        if (!crew.HasMembers())
            prefetchDab(i + 1, rng.Seed(), true);
        if (kept >= 0) {
            // Past the square's corners by the rounding and the anti-aliased edge.
            const int r = int(std::ceil(now.dab.half * 1.4143f)) + 2;
            const SkIRect box = SkIRect::MakeLTRB(now.dab.x - r, now.dab.y - r, now.dab.x + r + 1, now.dab.y + r + 1);
            if (Meet(box, next.area))
                next.i = -1;
            crew.Push({now.dab.x, now.dab.y, now.dab.half, now.tries[size_t(kept)].rot, now.dab.colour,
                       now.marks[size_t(kept)], box});
        }

        TEngineHost* host = i % p.ReportEvery == 0 ? EngineHost() : nullptr;
        if (host) {
            const uint32_t tick = GetTickMs();
            const int percent = Round(double(i) / double(p.DabCount) * 100.0);
            if (!Preview && tick - lastReport > 200) {
                lastReport = tick;
                crew.Drain();
                canvas->flush();
                const ISkImage snap = shown()->makeImageSnapshot();
                RunOnUIQueued(
                    [snap, percent, runId] {
                        TEngineHost* h = EngineHost();
                        if (h && !h->Cancel.load() && h->FCurrentRunId.load() == runId)
                            ShowIntermediateResult(snap, percent);
                    },
                    host->QueuedCallContext());
                Dest->peekPixels(dst);
            } else if (Preview && tick - lastReport > 100) {
                lastReport = tick;
                crew.Drain();
                canvas->flush();
                SafeUpdatePreview(shown(), percent);
                Dest->peekPixels(dst);
            }
        }
    }

    crew.Drain();
    canvas->flush();
    if (hasTransparency && Dest->peekPixels(dst))
        GiveSourceAlpha(src, dst);
    TEngineHost* host = EngineHost();
    if (!host || host->Cancel.load())
        return;
    if (Preview) {
        // The preview's last picture goes out from this thread, so a preview
        // that has become stale ends here instead of reaching the box.
        ReportEffectFinished(Dest, true);
        RunOnUIQueued(
            [] {
                if (TEngineHost* h = EngineHost())
                    h->RedrawCanvas();
            },
            host->QueuedCallContext());
        return;
    }
    const ISkImage finalSnap = Dest->makeImageSnapshot();
    RunOnUIQueued(
        [finalSnap, runId] {
            TEngineHost* h = EngineHost();
            if (!h || h->Cancel.load() || h->FCurrentRunId.load() != runId)
                return;
            ShowIntermediateResult(finalSnap, 101);
            h->RedrawCanvas();
        },
        host->QueuedCallContext());
}

PV_REGISTER_EFFECT(307, StochasticPainting);

} // namespace pv
