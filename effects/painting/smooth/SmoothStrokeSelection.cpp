// Smooth painting's stroke selection: in each grid window the best-matching
// pixel becomes a stroke, marked in the match table, and the worst strokes
// are found by their keys to be dropped.

#include "effects/painting/smooth/SmoothRun.h"

#include "engine/Parallel.h"
#include "platform/system/Simd.h"

#include <immintrin.h>

#include <algorithm>
#include <vector>

namespace pv {

namespace {

// The grid windows of one stroke selection over the match table, by their
// row i and column j on the grid, from 0.
struct StrokeWindows {
    TMatch* table;
    int w, h, H, step;
    int g0 = -(H / step);
    int rows = (h + H) / step - g0 + 1, cols = (w + H) / step - g0 + 1;
    // Per column the lowest score of the window's rows and its (first) row;
    // as (score << 32 | row) the lowest key is also the first in scan order.
    std::vector<int32_t> colScore = std::vector<int32_t>(static_cast<size_t>(w));
    std::vector<int32_t> colRow = std::vector<int32_t>(static_cast<size_t>(w));

    int RowTop(int i) const { return std::max(0, (g0 + i) * step - H); }
    int RowBottom(int i) const { return std::min(h - 1, (g0 + i) * step + H); }

    void ColumnMinimum(int x, int r0, int r1)
    {
        int32_t s = kNoMatch, row = -1;
        for (int r = r0; r <= r1; ++r) {
            const int32_t v = table[size_t(r) * size_t(w) + size_t(x)].Score;
            if (v < s) {
                s = v;
                row = r;
            }
        }
        colScore[size_t(x)] = s;
        colRow[size_t(x)] = row;
    }

    // The column minima of columns x0 .. x1 - 1 over the rows r0 .. r1 of
    // window row i. They slide down with the window: a column whose minimum
    // row left the window is scanned again, the rows that entered are merged
    // in (a later row wins only when lower, as in a scan).
    void SlideColumns(int i, int x0, int x1, int r0, int r1)
    {
        int firstNew = r0;
        const int prevR0 = i > 0 ? RowTop(i - 1) : 0, prevR1 = i > 0 ? RowBottom(i - 1) : -1;
        if (prevR1 >= r0 && prevR0 <= r0) {
            for (int x = x0; x < x1; ++x)
                if (colRow[size_t(x)] >= 0 && colRow[size_t(x)] < r0)
                    ColumnMinimum(x, r0, prevR1);
            firstNew = prevR1 + 1;
        } else {
            std::fill(colScore.begin() + x0, colScore.begin() + x1, kNoMatch);
            std::fill(colRow.begin() + x0, colRow.begin() + x1, -1);
        }
        for (int r = firstNew; r <= r1; ++r) {
            const TMatch* row = table + size_t(r) * size_t(w);
            const __m128i rv = _mm_set1_epi32(r);
            int x = x0;
            for (; x + 4 <= x1; x += 4) {
                __m128i* cs = reinterpret_cast<__m128i*>(colScore.data() + x);
                __m128i* cr = reinterpret_cast<__m128i*>(colRow.data() + x);
                // The scores of four entries: the even 32-bit words of two vectors.
                const __m128 pair0 = _mm_loadu_ps(reinterpret_cast<const float*>(row + x));
                const __m128 pair1 = _mm_loadu_ps(reinterpret_cast<const float*>(row + x + 2));
                const __m128i v = _mm_castps_si128(_mm_shuffle_ps(pair0, pair1, _MM_SHUFFLE(2, 0, 2, 0)));
                const __m128i c = _mm_loadu_si128(cs);
                const __m128i lower = _mm_cmplt_epi32(v, c);
                _mm_storeu_si128(cs, simd::Sse2::Pick(c, v, lower));
                _mm_storeu_si128(cr, simd::Sse2::Pick(_mm_loadu_si128(cr), rv, lower));
            }
            for (; x < x1; ++x)
                if (row[x].Score < colScore[size_t(x)]) {
                    colScore[size_t(x)] = row[x].Score;
                    colRow[size_t(x)] = r;
                }
        }
    }

    // Takes the best pixel of each window jLo .. jHi - 1 over the rows
    // r0 .. r1, left to right; a taken pixel's column is made current again.
    void TakeWindows(int jLo, int jHi, int r0, int r1, StrokeMarks& found)
    {
        for (int j = jLo; j < jHi; ++j) {
            const int gx = g0 + j;
            const int c0 = std::max(0, gx * step - H), c1 = std::min(w - 1, gx * step + H);
            uint64_t best = ~uint64_t(0);
            int bestX = -1;
            // Row-major scan order: the lower row wins a tie, then the left column.
            for (int x = c0; x <= c1; ++x) {
                const uint64_t key = (uint64_t(uint32_t(colScore[size_t(x)])) << 32) | uint32_t(colRow[size_t(x)]);
                if (key < best) {
                    best = key;
                    bestX = x;
                }
            }
            const int32_t score = int32_t(best >> 32);
            if (bestX < 0 || score >= kNoMatch)
                continue;
            const size_t index = size_t(uint32_t(best)) * size_t(w) + size_t(bestX);
            ++found.count;
            found.maxScore = std::max(found.maxScore, score);
            table[index].Score = score + kTaken;
            ColumnMinimum(bestX, r0, r1);
        }
    }

    // The windows jLo .. jHi - 1 of row i, left to right. The windows bring
    // to row i the columns from the first one the windows to their left do
    // not reach to the last one they reach (every column at the picture's
    // ends).
    void WindowRow(int i, int jLo, int jHi, StrokeMarks& found)
    {
        const int r0 = RowTop(i), r1 = RowBottom(i);
        if (r0 > r1)
            return;
        const int x0 = jLo == 0 ? 0 : std::clamp((g0 + jLo - 1) * step + H + 1, 0, w);
        const int x1 = jHi == cols ? w : std::clamp((g0 + jHi - 1) * step + H + 1, 0, w);
        SlideColumns(i, x0, x1, r0, r1);
        TakeWindows(jLo, jHi, r0, r1, found);
    }
};

} // namespace

StrokeMarks MarkStrokes(TMatch* table, int w, int h, int halfSize, int gridStep)
{
    StrokeMarks marks;
    if (w <= 0 || h <= 0)
        return marks;
    StrokeWindows windows{table, w, h, halfSize, std::max(1, gridStep)};
    const int rows = windows.rows, cols = windows.cols;
    // Windows further apart than `reach` on the grid share no pixel, so the
    // rows are cut into strips taken in blocks of rows on the pool as a
    // wavefront. A strip's edge moves left by `reach` a row within a block:
    // a window then finds every window of the row above that shares its
    // pixels in its own block or the block to its left, or at a block's top
    // row in the block above it or to its right, which the wavefront has
    // finished; strips two apart never meet. Every pixel and column sees
    // the windows that reach it in scan order, so the marks are those of a
    // scan.
    constexpr int kBlockRows = 8;
    const int reach = 2 * windows.H / windows.step;
    const int stripWidth = std::max(kBlockRows * reach + 1, 64);
    const int strips = std::max(1, cols / stripWidth);
    const int blocks = (rows + kBlockRows - 1) / kBlockRows;
    std::vector<StrokeMarks> stripMarks(static_cast<size_t>(strips));
    const auto pool = SmoothPaintingPool();
    ParallelWavefrontIn(*pool, strips, blocks, [&](int s, int b) {
        StrokeMarks found;
        for (int i = b * kBlockRows; i < std::min(rows, (b + 1) * kBlockRows); ++i) {
            const int shift = (i - b * kBlockRows) * reach;
            windows.WindowRow(i, s == 0 ? 0 : s * stripWidth - shift,
                              s + 1 == strips ? cols : (s + 1) * stripWidth - shift, found);
        }
        StrokeMarks& total = stripMarks[size_t(s)];
        total.count += found.count;
        total.maxScore = std::max(total.maxScore, found.maxScore);
    });
    for (const StrokeMarks& m : stripMarks) {
        marks.count += m.count;
        marks.maxScore = std::max(marks.maxScore, m.maxScore);
    }
    return marks;
}

uint64_t FirstDroppedKey(const TMatch* table, size_t n, const StrokeMarks& marks, int64_t dropped)
{
    if (dropped <= 0 || n == 0)
        return ~uint64_t(0);
    // A radix selection over the marked strokes' keys, compacted to the bits
    // they use (score above index), a digit at a time from the top: each step
    // counts the keys under the digits found so far, in fixed chunks of the
    // table side by side, and keeps the digit where the dropped count ends.
    const int indexBits = std::max(1, SmoothBitsOf(uint64_t(n - 1)));
    const int totalBits = SmoothBitsOf(uint64_t(std::max(marks.maxScore, 0))) + indexBits;
    const uint64_t indexMask = (uint64_t(1) << indexBits) - 1;
    constexpr int kDigitBits = 12;
    constexpr size_t kDigits = size_t(1) << kDigitBits;
    const size_t chunkSize = std::max<size_t>(size_t(1) << 16, (n + 63) / 64);
    const int chunks = int((n + chunkSize - 1) / chunkSize);
    std::vector<uint32_t> counts(size_t(chunks) * kDigits);
    const auto pool = SmoothPaintingPool();
    uint64_t prefix = 0; // the digits found, as a key's top `known` bits
    int known = 0;
    uint64_t rank = uint64_t(dropped); // of the dropped boundary among keys under `prefix`, from the top
    while (known < totalBits) {
        const int digitBits = std::min(kDigitBits, totalBits - known);
        const int shift = totalBits - known - digitBits;
        const uint64_t digitMask = (uint64_t(1) << digitBits) - 1;
        ParallelForRangeIn(*pool, 0, chunks, [&](int cLo, int cHi) {
            for (int c = cLo; c < cHi; ++c) {
                uint32_t* count = counts.data() + size_t(c) * kDigits;
                std::fill_n(count, kDigits, 0u);
                const size_t lo = size_t(c) * chunkSize, hi = std::min(n, lo + chunkSize);
                for (size_t i = lo; i < hi; ++i) {
                    const int32_t s = table[i].Score;
                    if (s < kTaken)
                        continue;
                    const uint64_t key = (uint64_t(s - kTaken) << indexBits) | i;
                    if ((key >> shift) >> digitBits == prefix)
                        ++count[(key >> shift) & digitMask];
                }
            }
        });
        size_t digit = size_t(1) << digitBits;
        uint64_t here = 0;
        while (digit > 0) {
            --digit;
            here = 0;
            for (int c = 0; c < chunks; ++c)
                here += counts[size_t(c) * kDigits + digit];
            if (here >= rank)
                break;
            rank -= here;
        }
        prefix = (prefix << digitBits) | digit;
        known += digitBits;
        if (here == rank)
            break; // every key from here on up is dropped
    }
    const uint64_t first = prefix << (totalBits - known);
    return ((first >> indexBits) << 32) | (first & indexMask);
}

} // namespace pv
