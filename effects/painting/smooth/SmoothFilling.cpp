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
    ParallelForRange(
        0, h,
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

void RemoveBrightSpecks(const SkPixmap& canvas)
{
    const int w = canvas.width, h = canvas.height;
    for (int y = 1; y < h - 1; ++y) {
        const uint32_t* up = canvas.row(y - 1);
        uint32_t* mid = canvas.row(y);
        const uint32_t* down = canvas.row(y + 1);
        for (int x = 1; x < w - 1; ++x) {
            const uint32_t p = mid[x];
            if ((p >> 24) < 10)
                continue;
            const int b = Brightness(p);
            const uint32_t nb[8] = {up[x - 1],  up[x],       up[x + 1], mid[x - 1],
                                    mid[x + 1], down[x - 1], down[x],   down[x + 1]};
            SmoothColourSum sum;
            int k = 0;
            for (const uint32_t q : nb) {
                if ((q >> 24) < 10)
                    continue;
                sum.Add(q);
                k += Brightness(q) < b - 30;
            }
            if (k >= 6)
                mid[x] = sum.OpaqueMean();
        }
    }
}

} // namespace pv
