// Contour lines: the edge detector and the dots that draw its lines.
//
// Working planes stay small and short-lived: the gradients are 16-bit (a
// Sobel of 8-bit luminance never exceeds 1020), the magnitude is |gx| + |gy|
// recomputed where needed, the local means come from one row of running column
// sums instead of a 64-bit table, and every plane is released as soon as the
// next step no longer reads it.

#include "engine/ContourLines.h"

#include "engine/PixelPlanes.h"
#include "platform/graphics/SkImageFilter.h"
#include "platform/system/Numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pv {
namespace {

// m >= Round(v), also for products of script-sized factors beyond the int range.
inline bool AtLeastRounded(int m, float v) { return double(m) >= std::nearbyint(double(v)); }

// Luminance of a blurred pixel; transparent parts read as black.
inline uint8_t ContourLuminance(uint32_t p)
{
    // Blurred pixels are treated as premultiplied: a partly transparent pixel has each channel
    // scaled by 255/a and capped at 255. For example, a = 128 with a stored red of 64 reads as red
    // 127.5.
    const uint32_t a = p >> 24;
    if (a == 0)
        return 0;
    // Opaque pixels skip the division.
    if (a == 255)
        return uint8_t(Luma1000(p));
    const float k = 255.0f / float(a);
    const float r = std::min(255.0f, float((p >> 16) & 0xFF) * k);
    const float g = std::min(255.0f, float((p >> 8) & 0xFF) * k);
    const float b = std::min(255.0f, float(p & 0xFF) * k);
    // The weights are the standard 0.299/0.587/0.114 luminance weights. The clamp keeps the
    // rounded sum inside a byte.
    return uint8_t(std::clamp(Round(0.299 * r + 0.587 * g + 0.114 * b), 0, 255));
}

// Blurs first, then converts each row to luminance. Returns an empty buffer when the blur yields
// no image or its pixels cannot be read, and the caller checks for that.
LargeBuffer<uint8_t> LuminancePlane(const ISkImage& source, float sigma)
{
    // Clamp tiling repeats the border pixels, so the blur does not pull the picture's edges toward
    // transparent black.
    const ISkImage blurred = BlurImage(source, sigma, sigma, SkTileMode::kClamp);
    SkPixmap pm;
    if (!blurred || !blurred->peekPixels(pm))
        return {};
    const int w = pm.width, h = pm.height;
    LargeBuffer<uint8_t> luma(size_t(w) * size_t(h));
    // Each row range writes only its own rows of luma, so the workers need no locking.
    ParallelForRange(
        0, h,
        [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                const uint32_t* s = pm.row(y);
                uint8_t* o = luma.data() + size_t(y) * size_t(w);
                for (int x = 0; x < w; ++x)
                    o[x] = ContourLuminance(s[x]);
            }
        },
        16);
    return luma;
}

// Non-maximum suppression and the double threshold, band by band: each band
// keeps its own running window sums, so the labels do not depend on how the
// rows are split.
void ClassifyEdges(ContourEdges& e, int radius)
{
    const int w = e.Width, h = e.Height;
    const int16_t* gx = e.Gx.data();
    const int16_t* gy = e.Gy.data();
    uint8_t* labels = e.Labels.data();
    const ContourThresholds t = e.Thresholds;
    const size_t W = size_t(w);
    // The magnitude is not stored: it is recomputed as |gx| + |gy| for each neighbour the
    // suppression compares against.
    auto mag = [gx, gy, W](int x, int y) {
        const size_t i = size_t(y) * W + size_t(x);
        return std::abs(int(gx[i])) + std::abs(int(gy[i]));
    };
    // Only interior rows are classified, because every pixel compares against rows y - 1 and y +
    // 1.
    const int rows = h - 2;
    // Bands are at least 64 rows, aiming at about four per worker. For example, h = 1002 with 4
    // workers gives 1000 / 16 = 62, raised to 64, so (1000 + 63) / 64 = 16 bands.
    const int band = std::max(64, rows / (4 * std::max(1, SharedPoolWorkers())));
    const int bands = (rows + band - 1) / band;
    ParallelForRange(0, bands, [&](int lo, int hi) {
        for (int b = lo; b < hi; ++b) {
            // The first band starts at row 1, and the last stops before row h - 1.
            const int top = 1 + b * band, bottom = std::min(h - 1, top + band);
            // The sums are built for row `top` and advanced once per following row. Reading a row
            // without that advance would use the previous row's window.
            ClippedWindowSums sums(w, h, radius, top, mag);
            for (int y = top; y < bottom; ++y) {
                if (y > top)
                    sums.advance();
                for (int x = 1; x < w - 1; ++x) {
                    const size_t i = size_t(y) * W + size_t(x);
                    const int ax = std::abs(int(gx[i])), ay = std::abs(int(gy[i]));
                    const int m = ax + ay;
                    if (m < t.Low)
                        continue;
                    int n1, n2;
                    if (ax == 0) {
                        n1 = mag(x, y - 1), n2 = mag(x, y + 1);
                    } else if (ay == 0) {
                        n1 = mag(x - 1, y), n2 = mag(x + 1, y);
                    } else {
                        // The ratio |gy|/|gx| is scaled by 1000. 414 and 2414 are tan 22.5° and
                        // tan 67.5°, so the gradient falls into one of four directions, and the
                        // two neighbours across the edge are chosen. For example, gx = 10 and gy =
                        // 3 give r = 300, which compares with the left and right neighbours.
                        const int r = ay * 1000 / ax;
                        if (r < 414)
                            n1 = mag(x - 1, y), n2 = mag(x + 1, y);
                        else if (r > 2414)
                            n1 = mag(x, y - 1), n2 = mag(x, y + 1);
                        else if (int(gx[i]) * int(gy[i]) > 0)
                            n1 = mag(x - 1, y - 1), n2 = mag(x + 1, y + 1);
                        else
                            n1 = mag(x + 1, y - 1), n2 = mag(x - 1, y + 1);
                    }
                    // Equal magnitudes are not suppressed, so a two-pixel plateau keeps both
                    // pixels.
                    if (m < n1 || m < n2)
                        continue;
                    // The window's mean magnitude, truncated to a whole one.
                    const int64_t wholeMean = sums.sum(x) / sums.count(x);
                    const float mean = float(wholeMean);
                    // A strong pixel needs both the absolute High and RelativeHigh times the local
                    // mean. For example, a mean of 40 with RelativeHigh 2.5 requires m >= 100 as
                    // well as m >= High. A weak pixel only has to pass the relative test, having
                    // already passed Low.
                    if (m >= t.High && AtLeastRounded(m, mean * t.RelativeHigh))
                        labels[i] = kContourStrong;
                    else if (AtLeastRounded(m, mean * t.RelativeLow))
                        labels[i] = kContourWeak;
                }
            }
        }
    });
}

// Hysteresis by 8-connected flood fill from every strong pixel, dropping the
// chains shorter than `shortest`. Only the first `shortest` pixels of a chain
// are remembered: a chain that reaches that length is kept whole, so its
// pixels only need their final label, given in one pass at the end.
void TraceChains(ContourEdges& e, int shortest)
{
    const int w = e.Width, h = e.Height;
    uint8_t* labels = e.Labels.data();
    const size_t n = size_t(w) * size_t(h);
    // A picture holds fewer than 2^32 pixels (a raster stays below 2^31 bytes).
    std::vector<uint32_t> stack;
    std::vector<uint32_t> chain;
    // Pixels are scanned in index order. Each strong pixel that no earlier fill has reached starts
    // a new depth-first fill.
    for (size_t start = 0; start < n; ++start) {
        if (labels[start] != kContourStrong)
            continue;
        // A pixel is marked visited before it is pushed, so no pixel enters the stack twice.
        labels[start] = kContourVisited;
        stack.push_back(uint32_t(start));
        chain.clear();
        size_t length = 0;
        while (!stack.empty()) {
            const uint32_t i = stack.back();
            stack.pop_back();
            // `length` counts every pixel popped, while `chain` stops growing at `shortest`
            // entries.
            if (length < size_t(shortest))
                chain.push_back(i);
            ++length;
            // The flat index is split back into column and row.
            const int x = int(i % size_t(w)), y = int(i / size_t(w));
            for (int dy = -1; dy <= 1; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h)
                    continue;
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx;
                    if ((dx == 0 && dy == 0) || xx < 0 || xx >= w)
                        continue;
                    const size_t j = size_t(yy) * size_t(w) + size_t(xx);
                    // A weak pixel joins a chain only when the fill reaches it from a strong
                    // pixel.
                    if (labels[j] == kContourWeak || labels[j] == kContourStrong) {
                        labels[j] = kContourVisited;
                        stack.push_back(uint32_t(j));
                    }
                }
            }
        }
        // A short chain was explored to its end, so `chain` holds all of its pixels. Resetting
        // them to None also keeps later fills from entering them. When `shortest` is 0, no chain
        // is dropped.
        if (length < size_t(shortest))
            for (const uint32_t i : chain)
                labels[i] = kContourNone;
    }
    // Every pixel still marked visited becomes a line pixel. Everything else becomes None,
    // including weak pixels that no fill reached.
    ParallelForRange(
        0, h,
        [&](int lo, int hi) {
            for (size_t i = size_t(lo) * size_t(w); i < size_t(hi) * size_t(w); ++i)
                labels[i] = labels[i] == kContourVisited ? kContourLine : kContourNone;
        },
        16);
}

// Coverage of a thick dot, row-major over the square of half-side
// floor(t + reach): min(1, t + reach - d), or -1 outside the disc.
std::vector<float> DiscWeights(int t, float reach)
{
    // For example, t = 2 and reach 0.5 give half = 2 and a 5 × 5 square. The centre weighs 1. The
    // offset (2, 1), at distance about 2.24, weighs about 0.26. The corner (2, 2), at about 2.83,
    // lies outside and gets -1.
    const int half = int(std::floor(float(t) + reach));
    const int side = 2 * half + 1;
    std::vector<float> weights(size_t(side) * size_t(side));
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx) {
            const float d = std::sqrt(float(dx * dx + dy * dy));
            const float limit = float(t) + reach;
            weights[size_t(dy + half) * size_t(side) + size_t(dx + half)] =
                d <= limit ? std::min(1.0f, limit - d) : -1.0f;
        }
    return weights;
}

// Keeping the larger value makes overlapping dots independent of the order they are drawn in.
inline void MaxInto(uint8_t& v, int value)
{
    if (value > v)
        v = uint8_t(value);
}

} // namespace

// For example, Strength 50 gives High 200, Low 60 and relative factors 2.5 and 1.25. Strength 100
// gives High 20, and Strength 0 gives High 800.
ContourThresholds ContourThresholdsFor(int Strength)
{
    const double s = Strength;
    double high = s <= 50 ? 800.0 - 12.0 * s : std::max(20.0, 200.0 - 3.6 * (s - 50.0));
    // No magnitude reaches 2040; larger thresholds all mean "no edges".
    high = std::min(high, 1e6);
    ContourThresholds t;
    t.High = Round(high);
    t.Low = 3 * t.High / 10;
    t.RelativeHigh = 3.5f - 0.02f * float(Strength);
    t.RelativeLow = t.RelativeHigh / 2.0f;
    return t;
}

// Returns an empty result for a null source or one narrower or shorter than 3 pixels. The gradient
// stage needs a border of one pixel on each side.
ContourEdges ExtractContourEdges(const ISkImage& Source, const ContourSettings& settings)
{
    ContourEdges e;
    if (!Source || Source->width() < 3 || Source->height() < 3)
        return e;
    const int w = Source->width(), h = Source->height();
    const size_t n = size_t(w) * size_t(h);
    {
        // The luminance buffer lives only inside this block, so it is released before the labels
        // are allocated.
        LargeBuffer<uint8_t> luma = LuminancePlane(Source, settings.BlurSigma);
        if (luma.empty())
            return e;
        e.Gx = LargeBuffer<int16_t>(n);
        e.Gy = LargeBuffer<int16_t>(n);
        SobelGradients(luma.data(), w, h, e.Gx.data(), e.Gy.data());
    }
    // Width and Height are set only after the gradients exist, so the early returns above leave
    // the result empty.
    e.Width = w;
    e.Height = h;
    e.Thresholds = ContourThresholdsFor(settings.Strength);
    CheckCancellation();

    e.Labels = LargeBuffer<uint8_t>(n);
    ClassifyEdges(e, settings.WindowRadius);
    // A negative shortest chain is treated as 0, which drops no chains.
    TraceChains(e, std::max(0, settings.ShortestChain));
    CheckCancellation();
    return e;
}

// Thickness grows only for bending strictly between 0.35 and 1.5. For example, base 4 with bending
// 0.85 adds Round(0.5 × 4 × 1.5) = 3, giving 7 unless `greatest` is smaller.
int ContourDotThickness(int base, int greatest, float bending)
{
    if (base > 0 && bending > 0.35f && bending < 1.5f)
        return std::min(greatest, base + Round((bending - 0.35f) * float(base) * 1.5f));
    return base;
}

void DrawContourLines(const ContourEdges& edges, const ContourLineStyle& style, uint8_t* mask)
{
    if (edges.empty() || !mask)
        return;
    const int w = edges.Width, h = edges.Height;
    const int greatest = std::clamp(style.GreatestThickness, 0, kMaxContourThickness);
    const int base = std::min(style.BaseThickness, greatest);
    if (base < 0)
        return; // negative thickness draws nothing, and it never grows
    // The discs are indexed by thickness. Index 0 stays empty because a zero-thickness dot draws a
    // 3 × 3 halo instead.
    std::vector<std::vector<float>> discs(size_t(greatest) + 1);
    for (int t = 1; t <= greatest; ++t)
        discs[size_t(t)] = DiscWeights(t, style.DiscReach);
    // At least 1, so a zero threshold cannot divide by zero.
    const int highDiv = std::max(1, edges.Thresholds.High);
    const int16_t* gx = edges.Gx.data();
    const int16_t* gy = edges.Gy.data();

    // Bands of rows, each drawing every dot that can reach it but writing
    // only its own rows: the maximum makes the result independent of the split.
    const int reach = int(std::floor(float(greatest) + style.DiscReach)) + 1 + (style.ShiftTowardDark ? 1 : 0);
    // Bands are at least 32 rows, aiming at about four per worker.
    const int band = std::max(32, h / (4 * std::max(1, SharedPoolWorkers())));
    const int bands = (h + band - 1) / band;
    ParallelForRange(0, bands, [&](int lo, int hi) {
        for (int b = lo; b < hi; ++b) {
            const int top = b * band, bottom = std::min(h, top + band);
            auto put = [&](int px, int py, int value) {
                if (px >= 0 && px < w && py >= top && py < bottom)
                    MaxInto(mask[size_t(py) * size_t(w) + size_t(px)], value);
            };
            // The scan reaches `reach` rows beyond the band, so dots centred outside the band that
            // spill into it are still drawn. The writes themselves are clipped to the band.
            for (int y = std::max(0, top - reach); y < std::min(h, bottom + reach); ++y) {
                for (int x = 0; x < w; ++x) {
                    const size_t i = edges.index(x, y);
                    if (edges.Labels[i] != kContourLine)
                        continue;
                    const int m = edges.magnitude(i);
                    // For example, Term 10, m 200, Slope 175, High 200 and Offset 20 give raw 10 +
                    // 175 + 20 = 205. Scaled by 0.65 × 0.8, that is 106.6, which rounds to
                    // intensity 107.
                    const int64_t raw = style.Term + int64_t(m) * style.Slope / highDiv + style.Offset;
                    int intensity;
                    if (style.Scaled) {
                        const float v = float(raw) * style.ScaleA * style.ScaleB;
                        intensity = v >= 255.0f ? 255 : (v > 0.0f ? Round(v) : 0); // NaN draws nothing
                    } else if (style.Percent != 100) {
                        const double v = double(raw) * style.Percent / 100.0;
                        intensity = v >= 255.0 ? 255 : (v <= 0.0 ? 0 : Round(v));
                    } else {
                        // With no scaling, the value is only capped at 255 and kept within int.
                        // Values of zero or less are then skipped.
                        intensity = int(std::clamp<int64_t>(raw, std::numeric_limits<int>::min(), 255));
                    }
                    if (intensity <= 0)
                        continue;
                    int t = base;
                    if (base > 0) {
                        int64_t diff = 0;
                        // Adds the L1 differences between this pixel's gradient and those of its
                        // in-bounds 8-neighbours. Dividing by 9m turns that sum into the bending
                        // measure.
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) {
                                const int xx = x + dx, yy = y + dy;
                                if (xx < 0 || yy < 0 || xx >= w || yy >= h)
                                    continue;
                                const size_t j = edges.index(xx, yy);
                                diff += std::abs(gx[j] - gx[i]) + std::abs(gy[j] - gy[i]);
                            }
                        const float bending = float(diff) / float(std::max(1, 9 * m));
                        t = ContourDotThickness(base, greatest, bending);
                    }
                    int cx = x, cy = y;
                    if (style.ShiftTowardDark) {
                        // The dot centre moves one pixel against the sign of the gradient on each
                        // axis, staying inside the picture.
                        cx = std::clamp(x - (gx[i] > 0) + (gx[i] < 0), 0, w - 1);
                        cy = std::clamp(y - (gy[i] > 0) + (gy[i] < 0), 0, h - 1);
                    }
                    // A zero thickness writes the pixel plus a halo. For example, intensity 100
                    // with halos 0.4 and 0.12 puts 40 on the four edge neighbours and 12 on the
                    // four diagonals.
                    if (t == 0) {
                        put(cx, cy, intensity);
                        const int edge = Round(style.EdgeHalo * intensity);
                        const int diag = Round(style.DiagonalHalo * intensity);
                        put(cx - 1, cy, edge), put(cx + 1, cy, edge), put(cx, cy - 1, edge), put(cx, cy + 1, edge);
                        put(cx - 1, cy - 1, diag), put(cx + 1, cy - 1, diag), put(cx - 1, cy + 1, diag),
                            put(cx + 1, cy + 1, diag);
                        continue;
                    }
                    const std::vector<float>& disc = discs[size_t(t)];
                    const int half = int(std::floor(float(t) + style.DiscReach));
                    const int side = 2 * half + 1;
                    // Disc rows are clipped to the band, which keeps each band writing only its
                    // own rows.
                    const int y0 = std::max(cy - half, top), y1 = std::min(cy + half, bottom - 1);
                    for (int py = y0; py <= y1; ++py) {
                        const float* wrow = disc.data() + size_t(py - cy + half) * size_t(side);
                        uint8_t* mrow = mask + size_t(py) * size_t(w);
                        for (int px = std::max(0, cx - half); px <= std::min(w - 1, cx + half); ++px) {
                            const float f = wrow[px - cx + half];
                            // The -1 weights mark the square's corners outside the disc, and those
                            // are skipped.
                            if (f >= 0)
                                MaxInto(mrow[px], Round(float(intensity) * f));
                        }
                    }
                }
            }
        }
    });
}

// For example, a 1200 × 900 picture gives a shortest chain of max(4, 3) = 4 and a window radius of
// clamp(7, 6, 14) = 7. Weight 100 gives base 3 and greatest 4, unless kMaxContourThickness is
// smaller. A negative weight can clamp the base to -1, and drawing then does nothing.
ContourMaskValues ContourMaskValuesFor(int Width, int Height, int Strength, int Weight)
{
    ContourMaskValues v;
    const int shortSide = std::min(Width, Height);
    v.Settings.Strength = Strength;
    v.Settings.BlurSigma = 1.0f;
    v.Settings.ShortestChain = std::max(4, shortSide / 300);
    v.Settings.WindowRadius = std::clamp(shortSide / 120, 6, 14);
    v.Thresholds = ContourThresholdsFor(Strength);
    v.StrengthScale = float(Strength) / 100.0f * 0.7f + 0.3f;
    v.WeightScale = float(Weight) / 100.0f * 0.4f + 0.6f;

    ContourLineStyle& s = v.Style;
    s.Term = Strength / 5;
    s.Slope = 175;
    s.Offset = 20;
    s.Scaled = true;
    s.ScaleA = v.StrengthScale;
    s.ScaleB = v.WeightScale;
    const int64_t base = Round64(0.03 * double(Weight));
    s.BaseThickness = int(std::clamp<int64_t>(base, -1, kMaxContourThickness));
    s.GreatestThickness = std::min<int>(kMaxContourThickness, s.BaseThickness + std::max(1, s.BaseThickness / 2));
    s.ShiftTowardDark = true;
    s.EdgeHalo = 0.4;
    s.DiagonalHalo = 0.12;
    s.DiscReach = 0.5f;
    return v;
}

// The mask is zero-filled before any check, so every rejected input, including a source whose size
// differs from Width × Height, leaves an all-zero mask. Negative dimensions leave it empty.
void BuildContourLineMask(const ISkImage& Source, int Width, int Height, int Strength, int Weight,
                          std::vector<uint8_t>& Mask)
{
    const size_t n = size_t(std::max(0, Width)) * size_t(std::max(0, Height));
    Mask.assign(n, 0);
    if (Width < 3 || Height < 3 || !Source || Source->width() != Width || Source->height() != Height)
        return;
    const ContourMaskValues v = ContourMaskValuesFor(Width, Height, Strength, Weight);
    const ContourEdges edges = ExtractContourEdges(Source, v.Settings);
    DrawContourLines(edges, v.Style, Mask.data());
}

} // namespace pv
