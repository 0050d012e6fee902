// Adjustments: the photo lab's basic corrections. Structure compares each
// pixel's luminance with its box-blurred surroundings and overlays the
// difference, so textures and edges gain local contrast (darker details twice
// as strongly as lighter ones); the colour matrix and the sharpening then
// work on the result's pixels, the blur through the graphics layer's filters.

#include "effects/colour-and-shapes/Adjustments.h"

#include "effects/colour-and-shapes/colour/ColourAdjust.h"
#include "platform/graphics/Convolve3x3.h"
#include "platform/graphics/SkColorFilter.h"
#include "platform/graphics/SkPaint.h"
#include "platform/system/LargeBuffer.h"
#include "platform/system/Numbers.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pv {
namespace {

constexpr int kStripColumns = 64;
constexpr int kBandRows = 64;

// A full render's phases and the percentage each starts at: the structure
// boost's luminance, its blur along the rows and down the columns, the boost,
// then the colour filters.
enum AdjustmentsPhase : size_t {
    kLumaPhase,
    kRowBlurPhase,
    kColumnBlurPhase,
    kBoostPhase,
    kBoostedPhase,
    kColourPhase
};
constexpr int kAdjustmentsPhaseStarts[] = {5, 15, 30, 40, 90, 92};

// The luminance plane of the picture blurred by a box, rows then columns.
LargeBuffer<uint8_t> BoxBlurredLuma(const LargeBuffer<uint8_t>& luma, int W, int H, int r, const TRunPhases& phases)
{
    // Every byte of both is written before it is read.
    LargeBuffer<uint8_t> rows(luma.size()), out(luma.size());
    ParallelForRange(0, H, [&](int lo, int hi) {
        for (int y = lo; y < hi; ++y)
            BoxMeanLine(luma.data() + size_t(y) * W, 1, rows.data() + size_t(y) * W, 1, W, r);
    });
    phases.Enter(kColumnBlurPhase);
    // Columns in strips, walking down the rows so that memory is read in order.
    ParallelForRange(0, (W + kStripColumns - 1) / kStripColumns, [&](int lo, int hi) {
        for (int strip = lo; strip < hi; ++strip) {
            const int x0 = strip * kStripColumns, n = std::min(W, x0 + kStripColumns) - x0;
            BoxMeanColumns(rows.data() + x0, out.data() + x0, size_t(W), n, H, r);
        }
    });
    phases.Enter(kBoostPhase);
    return out;
}

// Writes the picture with the structure boost into `out` (the picture's size).
void StructureBoost(const SkPixmap& src, const SkPixmap& out, const AdjustmentsValues& p, const TRunPhases& phases)
{
    const int W = src.width, H = src.height;
    phases.Enter(kLumaPhase);
    LargeBuffer<uint8_t> luma(size_t(W) * size_t(H));
    ParallelForRange(0, H, [&](int lo, int hi) {
        for (int y = lo; y < hi; ++y) {
            const uint32_t* row = src.row(y);
            uint8_t* l = luma.data() + size_t(y) * W;
            for (int x = 0; x < W; ++x)
                l[x] =
                    uint8_t((77 * ((row[x] >> 16) & 0xFF) + 150 * ((row[x] >> 8) & 0xFF) + 29 * (row[x] & 0xFF)) >> 8);
        }
    });
    phases.Enter(kRowBlurPhase);
    const LargeBuffer<uint8_t> blurred = BoxBlurredLuma(luma, W, H, p.boxRadius, phases);

    // The ratio depends only on the pair (L, B).
    std::vector<float> ratio(256 * 256);
    for (int L = 0; L < 256; ++L)
        for (int B = 0; B < 256; ++B)
            ratio[size_t(L) * 256 + size_t(B)] = StructureRatio(L, B, p.structureGain, p.structureWeight);

    for (int y0 = 0; y0 < H; y0 += kBandRows) {
        const int y1 = std::min(H, y0 + kBandRows);
        ParallelForRange(TPhaseShare{phases, kBoostPhase, double(y0) / H, double(y1) / H}, y0, y1, [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                const uint32_t* in = src.row(y);
                uint32_t* o = out.row(y);
                const uint8_t* l = luma.data() + size_t(y) * W;
                const uint8_t* b = blurred.data() + size_t(y) * W;
                for (int x = 0; x < W; ++x) {
                    const float q = ratio[size_t(l[x]) * 256 + b[x]];
                    const uint32_t v = in[x];
                    const int a = int(v >> 24);
                    // Kept at or below alpha: a translucent pixel stays a valid premultiplied one.
                    auto scale = [&](int c) { return uint32_t(std::min(a, int(ClampToByte(Round(float(c) * q))))); };
                    o[x] = (v & 0xFF000000u) | scale((v >> 16) & 0xFF) << 16 | scale((v >> 8) & 0xFF) << 8 |
                           scale(v & 0xFF);
                }
            }
        });
    }
    phases.Enter(kBoostedPhase);
}

// The picture with the structure boost, or null when its pixels cannot be read.
ISkImage StructurePass(const ISkImage& Source, const AdjustmentsValues& p, const TRunPhases& phases)
{
    SkPixmap src;
    if (!Source->peekPixels(src))
        return nullptr;
    QImage out(src.width, src.height, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        throw std::bad_alloc();
    StructureBoost(src, SkPixmap{out.bits(), src.width, src.height, size_t(out.bytesPerLine())}, p, phases);
    return SkImage::MakeFromRaster(std::move(out));
}

} // namespace

AdjustmentsValues AdjustmentsValuesFor(int P1, int P2, int P3, int P4, int P5)
{
    AdjustmentsValues p;
    p.adjust.brightness = float((double(P1) - 50.0) / 200.0);
    p.adjust.contrast = float(P2) / 50.0f;
    p.adjust.saturation = float(P3) / 50.0f;
    p.adjust.blurSigma = P5 < 50 ? float((50.0 - P5) / 5.0) : 0.0f;
    p.adjust.sharpen = P5 > 50 ? float((double(P5) - 50.0) / 30.0) : 0.0f;
    p.structure = P4 > 0;
    p.structureWeight = std::min(float(P4) / 100.0f, 1.0f);
    p.structureGain = float(P4) / 50.0f + 1.0f;
    p.boxRadius = P4 / 10 + 5;
    return p;
}

void BoxMeanLine(const uint8_t* in, ptrdiff_t inStep, uint8_t* out, ptrdiff_t outStep, int n, int r)
{
    if (n <= 0)
        return;
    auto at = [&](int64_t i) { return int64_t(in[std::clamp<int64_t>(i, 0, n - 1) * inStep]); };
    const int64_t R = std::max(r, 0), size = 2 * R + 1;
    const BoxMeanDivider mean(size);
    // The first window: R copies of the first value, the line itself as far as
    // it reaches, and copies of the last value for what lies beyond it.
    int64_t sum = R * at(0);
    for (int64_t i = 0; i <= std::min<int64_t>(R, n - 1); ++i)
        sum += at(i);
    if (R > n - 1)
        sum += (R - (n - 1)) * at(n - 1);
    for (int x = 0; x < n; ++x) {
        out[x * outStep] = mean(sum);
        sum += at(x + R + 1) - at(x - R);
    }
}

void BoxMeanColumns(const uint8_t* in, uint8_t* out, size_t rowBytes, int columns, int n, int r)
{
    if (n <= 0 || columns <= 0)
        return;
    auto row = [&](int64_t i) { return in + size_t(std::clamp<int64_t>(i, 0, n - 1)) * rowBytes; };
    const int64_t R = std::max(r, 0), size = 2 * R + 1;
    const BoxMeanDivider mean(size);
    std::vector<int64_t> sum(size_t(columns), 0);
    // The first window, as in BoxMeanLine, for all columns at once.
    const int64_t inside = std::min<int64_t>(R, n - 1), beyond = std::max<int64_t>(0, R - (n - 1));
    for (int c = 0; c < columns; ++c)
        sum[size_t(c)] = R * row(0)[c] + beyond * row(n - 1)[c];
    for (int64_t i = 0; i <= inside; ++i) {
        const uint8_t* s = row(i);
        for (int c = 0; c < columns; ++c)
            sum[size_t(c)] += s[c];
    }
    for (int y = 0; y < n; ++y) {
        uint8_t* o = out + size_t(y) * rowBytes;
        const uint8_t* enter = row(y + R + 1);
        const uint8_t* leave = row(y - R);
        for (int c = 0; c < columns; ++c) {
            o[c] = mean(sum[size_t(c)]);
            sum[size_t(c)] += int64_t(enter[c]) - int64_t(leave[c]);
        }
    }
}

float StructureRatio(int L, int B, float gain, float weight)
{
    if (L == 0)
        return 1.0f;
    const float v = float(L) / 255.0f;
    float d = float(L - B) / 255.0f;
    d = d > 0 ? d * gain * 0.5f : d * gain;
    const float o = Clamp(d + 0.5f, 0.0f, 1.0f);
    const float overlay = v < 0.5f ? 2.0f * v * o : 1.0f - 2.0f * (1.0f - v) * (1.0f - o);
    int t = Round(255.0f * overlay);
    t = L + Round(float(t - L) * weight);
    return float(t) / float(L);
}

void AdjustmentsEffect(const ISkImage& Source, const ISkSurface& Dest, int P1, int P2, int P3, int P4, int P5,
                       bool Preview)
{
    if (!Source || !Dest)
        return;
    const AdjustmentsValues p = AdjustmentsValuesFor(P1, P2, P3, P4, P5);
    const TRunPhases phases(Dest, Preview, kAdjustmentsPhaseStarts);
    const std::array<float, 20> matrix =
        ColourAdjustMatrix(p.adjust.brightness, p.adjust.contrast, p.adjust.saturation);
    const ISkColorFilter colours = SkColorFilters::Matrix(matrix.data());
    // Drawn through the filters onto the cleared canvas, the picture becomes
    // the sharpening of the matrix's colours, each pixel from its neighbours
    // alone: the work goes straight into the result's pixels instead, the
    // boost, the matrix row by row and the sharpening in place, without the
    // pictures of the boost and of the filters and their drawing. The blur
    // and a matrix that colours transparent pixels (which then paints the
    // whole canvas) draw through the filters.
    const int W = Source->width(), H = Source->height();
    const bool straight = p.adjust.blurSigma <= 0 && !colours->affectsTransparentBlack();
    SkPixmap src, dst;
    if (straight && W > 0 && H > 0 && Source->peekPixels(src) && Dest->peekPixels(dst) && dst.width >= W &&
        dst.height >= H) {
        const SkPixmap result{dst.base, W, H, dst.rowBytes};
        if (p.structure)
            StructureBoost(src, result, p, phases);
        phases.Enter(kColourPhase);
        ParallelForRange(
            0, H,
            [&](int lo, int hi) {
                for (int y = lo; y < hi; ++y) {
                    if (!p.structure)
                        std::memcpy(result.row(y), src.row(y), size_t(W) * 4);
                    colours->filterSpan(result.row(y), W);
                }
            },
            std::max(1, 16384 / W));
        if (p.adjust.sharpen > 0) {
            Convolve3x3Options sharpen;
            const std::array<float, 9> kernel = SharpenKernel(p.adjust.sharpen);
            std::copy(kernel.begin(), kernel.end(), sharpen.kernel);
            Convolve3x3(result, result, sharpen);
        }
        phases.Finish();
        return;
    }

    ISkImage working = Source;
    if (p.structure && Source->width() > 0 && Source->height() > 0)
        if (ISkImage boosted = StructurePass(Source, p, phases))
            working = std::move(boosted);
    phases.Enter(kColourPhase);

    SkPaint paint;
    paint.setAntiAlias(true);
    paint.setImageFilter(MakeColourAdjustFilter(p.adjust, SkTileMode::kClamp));
    SkCanvas* canvas = Dest->getCanvas();
    canvas->clear(kColorTransparent);
    canvas->drawImage(working, 0, 0, &paint);
    phases.Finish();
}

PV_REGISTER_EFFECT(401, AdjustmentsEffect);

} // namespace pv
