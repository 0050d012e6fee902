/*
 * Builds a chain of ever-halved copies of an image for drawing it scaled down. The constructor
 * repeatedly allocates the next level and fills it by averaging 2 x 2 blocks of the previous one,
 * until a level is 1 x 1. level(k) returns the image halved k times, starting at k = 1, and the
 * base itself is not stored. LevelForScale picks the level suited to a drawing scale.
 */
#include "platform/graphics/SkMipmap.h"

#include "platform/graphics/GraphicsParallel.h"
#include "platform/graphics/RasterAlloc.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace pv {

namespace {

inline uint32_t Average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    // Two channels per 32-bit lane pair at a time, with room for the carries.
    constexpr uint64_t m = 0x00FF00FF00FF00FFull;
    // Spreads the four 8-bit channels to 16-bit spacing. Bytes 0 and 2 stay at bits 0 and 16, and
    // bytes 1 and 3 move to bits 32 and 48, so summing four 255s (1020) cannot spill into the next
    // channel.
    auto spread = [](uint32_t p) { return (uint64_t(p) | (uint64_t(p) << 24)) & m; };
    // Adding 2 per channel makes the divide by 4 round to nearest: 255 * 4 + 2 = 1022 and 1022 >>
    // 2 = 255.
    const uint64_t sum = spread(a) + spread(b) + spread(c) + spread(d) + 0x0002000200020002ull;
    const uint64_t q = (sum >> 2) & m;
    // Folds the channels at bits 32 and 48 back down to bits 8 and 24.
    return uint32_t(q | (q >> 24));
}

void Halve(const SkPixmap& src, const SkPixmap& dst)
{
    // Rows are split into chunks of roughly 65536 output pixels, with at least one row per chunk.
    GraphicsParallelFor(0, dst.height, std::max(1, 65536 / std::max(1, dst.width)), [&](int lo, int hi) {
        for (int y = lo; y < hi; ++y) {
            // Clamping matters when the source is already 1 pixel in that direction: a 1 x 4
            // source reads row 0 twice for each output row.
            const uint32_t* r0 = src.row(std::min(2 * y, src.height - 1));
            const uint32_t* r1 = src.row(std::min(2 * y + 1, src.height - 1));
            uint32_t* out = dst.row(y);
            for (int x = 0; x < dst.width; ++x) {
                const int x0 = std::min(2 * x, src.width - 1), x1 = std::min(2 * x + 1, src.width - 1);
                out[x] = Average4(r0[x0], r0[x1], r1[x0], r1[x1]);
            }
        }
    });
}

SkPixmap PixmapOf(const QImage& img)
{
    return {const_cast<uint8_t*>(img.constBits()), img.width(), img.height(), size_t(img.bytesPerLine())};
}

} // namespace

SkMipmap::SkMipmap(const SkPixmap& base)
{
    SkPixmap prev = base;
    while (prev.width > 1 || prev.height > 1) {
        QImage next = NewRasterImage(std::max(1, prev.width / 2), std::max(1, prev.height / 2),
                                     QImage::Format_ARGB32_Premultiplied, false);
        // A failed allocation is raised as bad_alloc rather than leaving a level unfilled.
        if (next.isNull())
            throw std::bad_alloc();
        levels_.push_back(std::move(next));
        const SkPixmap dst = PixmapOf(levels_.back());
        Halve(prev, dst);
        prev = dst;
    }
}

SkPixmap SkMipmap::level(int k) const
{
    if (k < 1 || k > levelCount())
        return {};
    return PixmapOf(levels_[size_t(k - 1)]);
}

int SkMipmap::LevelForScale(float scale, int levelCount)
{
    // NaN, infinity, non-positive scales and scales of 1 or more all use the base image, level 0.
    if (!(scale > 0) || scale >= 1.0f || !std::isfinite(scale))
        return 0;
    // Nearest level in log2 terms, so a quarter-size drawing reads level 2.
    const int level = int(std::floor(std::log2(1.0 / double(scale)) + 0.5));
    // Scale 0.3 gives log2(3.33) + 0.5 = 2.24, so level 2; the result is clamped to the levels
    // available.
    return std::clamp(level, 0, levelCount);
}

} // namespace pv
