// Smooth painting's clean-up after the strokes: patches the strokes missed
// filled with their region's mean colour, and bright specks removed.

#include "effects/painting/smooth/SmoothRun.h"

#include "engine/Parallel.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace pv {

namespace {

inline int Brightness(uint32_t p) { return (SmoothChannel(p, 16) + SmoothChannel(p, 8) + SmoothChannel(p, 0)) / 3; }

} // namespace

void FillWhitePixels(const SkPixmap& input, const SkPixmap& canvas)
{
    const int w = input.width, h = input.height;
    // One bit per pixel, rows padded to whole words: set while the pixel
    // shows the silhouette and no patch has reached it yet.
    const size_t words = (size_t(std::max(w, 0)) + 63) / 64;
    std::vector<uint64_t> open(words * size_t(std::max(h, 0)), 0);
    auto isOpen = [&](int x, int y) { return (open[size_t(y) * words + size_t(x) / 64] >> (x & 63)) & 1; };
    auto close = [&](int x, int y) { open[size_t(y) * words + size_t(x) / 64] &= ~(uint64_t(1) << (x & 63)); };
    const auto pool = SmoothPaintingPool();
    ParallelForRangeIn(
        *pool, 0, h,
        [&](int lo, int hi) {
            for (int y = lo; y < hi; ++y) {
                const uint32_t* in = input.row(y);
                const uint32_t* cv = canvas.row(y);
                uint64_t* bits = open.data() + size_t(y) * words;
                for (int x = 0; x < w; ++x)
                    if ((in[x] >> 24) >= 10 && Brightness(cv[x]) - Brightness(in[x]) > 15)
                        bits[x / 64] |= uint64_t(1) << (x & 63);
            }
        },
        16);
    std::vector<uint32_t> region, stack;
    // The patch from (x0, y0): its pixels closed, painted their mean colour.
    auto fillPatch = [&](int x0, int y0) {
        region.clear();
        stack.clear();
        stack.push_back(uint32_t(size_t(y0) * size_t(w) + size_t(x0)));
        close(x0, y0);
        while (!stack.empty()) {
            const uint32_t p = stack.back();
            stack.pop_back();
            region.push_back(p);
            const int x = int(p % uint32_t(w)), y = int(p / uint32_t(w));
            const int nx[4] = {x - 1, x + 1, x, x};
            const int ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h)
                    continue;
                const int dx = nx[k] - x0, dy = ny[k] - y0;
                if (!isOpen(nx[k], ny[k]) || dx * dx + dy * dy > 625)
                    continue;
                close(nx[k], ny[k]);
                stack.push_back(uint32_t(size_t(ny[k]) * size_t(w) + size_t(nx[k])));
            }
        }
        SmoothColourSum sum;
        for (const uint32_t p : region) {
            const uint32_t v = input.at(int(p % uint32_t(w)), int(p / uint32_t(w)));
            if ((v >> 24) > 10)
                sum.Add(v);
        }
        if (sum.n == 0)
            return;
        const uint32_t colour = sum.OpaqueMean();
        for (const uint32_t p : region)
            canvas.at(int(p % uint32_t(w)), int(p / uint32_t(w))) = colour;
    };
    // Seeds in scan order; a patch may close pixels further on in the word
    // its seed is in, so the word is read again after each.
    for (int y0 = 0; y0 < h; ++y0) {
        const uint64_t* bits = open.data() + size_t(y0) * words;
        for (size_t word = 0; word < words;) {
            if (bits[word] == 0) {
                ++word;
                continue;
            }
            fillPatch(int(word * 64) + std::countr_zero(bits[word]), y0);
        }
    }
}

namespace {

// A pixel of the speck removal that changed, with its colour before.
struct SpeckChange {
    int y, x;
    uint32_t before;
};

// Row y of the speck removal, in place: its pixels read the finished row
// above, their finished left neighbour and the untouched row below. Each
// changed pixel is logged in `changes` when given.
void RemoveSpecksInRow(const uint32_t* up, uint32_t* mid, const uint32_t* down, int w, int y,
                       std::vector<SpeckChange>* changes)
{
    for (int x = 1; x < w - 1; ++x) {
        const uint32_t p = mid[x];
        if ((p >> 24) < 10)
            continue;
        const int b = Brightness(p);
        const uint32_t nb[8] = {up[x - 1], up[x], up[x + 1], mid[x - 1], mid[x + 1], down[x - 1], down[x], down[x + 1]};
        SmoothColourSum sum;
        int k = 0;
        for (const uint32_t q : nb) {
            if ((q >> 24) < 10)
                continue;
            sum.Add(q);
            k += Brightness(q) < b - 30;
        }
        if (k < 6)
            continue;
        const uint32_t mean = sum.OpaqueMean();
        if (mean == p)
            continue;
        if (changes)
            changes->push_back({y, x, p});
        mid[x] = mean;
    }
}

} // namespace

void RemoveBrightSpecks(const SkPixmap& canvas)
{
    const int w = canvas.width, h = canvas.height;
    if (w < 3 || h < 3)
        return;
    // Each row reads the finished row above it, so the rows go in bands side
    // by side, each band's first row reading the row above as it was: specks
    // are rare, so that row mostly ends as it was. Where it did not, the
    // band's rows are done again in order from its first, until a row comes
    // out as it did (the rows after it then read what they read before).
    constexpr int kBandRows = 64;
    const int bands = (h - 2 + kBandRows - 1) / kBandRows;
    auto firstRow = [](int b) { return 1 + b * kBandRows; };
    auto lastRow = [h](int b) { return std::min(h - 2, b * kBandRows + kBandRows); };
    // Per band the rows above and at its start as they were: the band reads
    // the first, the band before reads the second as its row below.
    const size_t rowPixels = size_t(w);
    std::vector<uint32_t> saved(size_t(bands) * 2 * rowPixels);
    auto savedAbove = [&](int b) { return saved.data() + size_t(2 * b) * rowPixels; };
    auto savedFirst = [&](int b) { return saved.data() + size_t(2 * b + 1) * rowPixels; };
    for (int b = 1; b < bands; ++b) {
        std::copy_n(canvas.row(firstRow(b) - 1), w, savedAbove(b));
        std::copy_n(canvas.row(firstRow(b)), w, savedFirst(b));
    }
    auto rowBelow = [&](int b, int y) -> const uint32_t* {
        return y == lastRow(b) && b + 1 < bands ? savedFirst(b + 1) : canvas.row(y + 1);
    };
    std::vector<std::vector<SpeckChange>> changes(static_cast<size_t>(bands));
    const auto pool = SmoothPaintingPool();
    ParallelForRangeIn(*pool, 0, bands, [&](int lo, int hi) {
        for (int b = lo; b < hi; ++b)
            for (int y = firstRow(b); y <= lastRow(b); ++y)
                RemoveSpecksInRow(y == firstRow(b) && b > 0 ? savedAbove(b) : canvas.row(y - 1), canvas.row(y),
                                  rowBelow(b, y), w, y, &changes[size_t(b)]);
    });

    std::vector<uint32_t> mid(rowPixels), below(rowPixels);
    for (int b = 1; b < bands; ++b) {
        const int y0 = firstRow(b), y1 = lastRow(b);
        if (std::equal(canvas.row(y0 - 1), canvas.row(y0 - 1) + w, savedAbove(b)))
            continue;
        // The band's changes are logged row by row: `next` is the first of row y's.
        const std::vector<SpeckChange>& log = changes[size_t(b)];
        size_t next = 0;
        // Row y as it was before the band changed it, into `out`.
        auto asItWas = [&](int y, size_t from, std::vector<uint32_t>& out) {
            std::copy_n(canvas.row(y), w, out.data());
            for (size_t i = from; i < log.size() && log[i].y == y; ++i)
                out[size_t(log[i].x)] = log[i].before;
        };
        for (int y = y0; y <= y1; ++y) {
            while (next < log.size() && log[next].y < y)
                ++next;
            asItWas(y, next, mid);
            const uint32_t* down = rowBelow(b, y);
            if (y < y1) {
                size_t from = next;
                while (from < log.size() && log[from].y <= y)
                    ++from;
                asItWas(y + 1, from, below);
                down = below.data();
            }
            RemoveSpecksInRow(canvas.row(y - 1), mid.data(), down, w, y, nullptr);
            if (std::equal(mid.begin(), mid.end(), canvas.row(y)))
                break;
            std::copy(mid.begin(), mid.end(), canvas.row(y));
        }
    }
}

} // namespace pv
