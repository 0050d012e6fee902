// Closing the gaps the gouache blobs left, and the per-layer diagnostic dumps.
//
// A small gap is grown shut from its painted border inward, each pixel taking
// the mean of its already painted neighbours; a large gap, or one that touches
// no paint, is filled flat with its own mean source colour.

#include "effects/painting/gouache/GouacheRun.h"

#include "platform/system/Errors.h"

#include <QFile>

#include <cstdio>

namespace pv {

namespace {
constexpr uint8_t kUnpainted = 0, kPainted = 1, kFilled = 2, kInRegion = 3;

// Calls f(neighbour index) for the 4-neighbours inside the picture, in the
// order left, right, up, down.
template <typename F>
void ForNeighbours(const GouacheRun& run, int32_t index, F&& f)
{
    // The index is row-major, so x is the column and y the row; each test keeps a neighbour from
    // wrapping onto the next row or falling outside the picture.
    const int x = index % run.w, y = index / run.w;
    if (x > 0)
        f(index - 1);
    if (x < run.w - 1)
        f(index + 1);
    if (y > 0)
        f(index - run.w);
    if (y < run.h - 1)
        f(index + run.w);
}
} // namespace

bool PaintGapPixelFromNeighbours(GouacheRun& run, int32_t index, bool includeFilled)
{
    // c counts the contributing neighbours, and the w and f sums add up their Work and Flat
    // channels separately. With at most four neighbours, the sums stay far below overflow.
    int c = 0;
    uint32_t wr = 0, wg = 0, wb = 0, fr = 0, fg = 0, fb = 0;
    int64_t height = 0;
    ForNeighbours(run, index, [&](int32_t j) {
        const uint8_t cov = run.Coverage[size_t(j)];
        // Only paint counts: always painted pixels, and gap pixels already filled in this merge
        // when includeFilled is set. Pixels still in the region, or unpainted, are ignored.
        if (cov != kPainted && !(includeFilled && cov == kFilled))
            return;
        ++c;
        const uint32_t wp = run.Work[size_t(j)], fp = run.Flat[size_t(j)];
        wr += (wp >> 16) & 0xFF;
        wg += (wp >> 8) & 0xFF;
        wb += wp & 0xFF;
        fr += (fp >> 16) & 0xFF;
        fg += (fp >> 8) & 0xFF;
        fb += fp & 0xFF;
        if (run.hasHeights())
            height += run.Hgt[size_t(j)];
    });
    // A pixel with no qualifying neighbour is left untouched, so the caller must not mark it
    // filled.
    if (c == 0)
        return false;
    const uint32_t n = uint32_t(c);
    // Each channel is the truncated mean, and alpha is forced opaque. For example, red values 200
    // and 101 from two neighbours give 301 / 2 = 150.
    run.Work[size_t(index)] = 0xFF000000u | ((wr / n) << 16) | ((wg / n) << 8) | (wb / n);
    run.Flat[size_t(index)] = 0xFF000000u | ((fr / n) << 16) | ((fg / n) << 8) | (fb / n);
    if (run.hasHeights())
        run.Hgt[size_t(index)] = uint16_t(height / c);
    return true;
}

bool MergeSmallUncoveredRegion(GouacheRun& run, int32_t count)
{
    // MergeQueue and BlobPix must both hold at least count entries. The queue is never grown here,
    // and each region pixel is queued at most once, because it leaves kInRegion as it is queued.
    if (count <= 0 || run.MergeQueue.size() < size_t(count) || run.BlobPix.size() < size_t(count))
        return false;
    size_t queued = 0;
    // The first ring takes only truly painted neighbours. A pixel filled earlier in this loop does
    // not feed later pixels of the same ring.
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = run.BlobPix[size_t(k)];
        if (run.Coverage[size_t(i)] == kInRegion && PaintGapPixelFromNeighbours(run, i, false)) {
            run.Coverage[size_t(i)] = kFilled;
            run.MergeQueue[queued++] = i;
        }
    }
    if (queued == 0)
        return false;
    // Breadth-first, queued grows while head walks it. Each later pixel may take from painted and
    // already filled neighbours, so colour spreads inward from the border.
    for (size_t head = 0; head < queued; ++head)
        ForNeighbours(run, run.MergeQueue[head], [&](int32_t j) {
            if (run.Coverage[size_t(j)] == kInRegion && PaintGapPixelFromNeighbours(run, j, true)) {
                run.Coverage[size_t(j)] = kFilled;
                run.MergeQueue[queued++] = j;
            }
        });
    // Success needs every region pixel reached. A region touching no paint queues nothing and
    // fails earlier.
    const bool success = queued == size_t(count);
    for (int32_t k = 0; k < count; ++k) {
        const size_t i = size_t(run.BlobPix[size_t(k)]);
        if (success) {
            run.Coverage[i] = kPainted;
        } else {
            // On failure the pixels go back into the region for the flat fill. Their Work and Flat
            // values, written here, are overwritten by the caller's fill, but their heights are
            // zeroed here.
            run.Coverage[i] = kInRegion;
            if (run.hasHeights())
                run.Hgt[i] = 0;
        }
    }
    return success;
}

void FillGouacheGaps(GouacheRun& run)
{
    CheckCancellation();
    run.printing.wait();
    const size_t total = run.count();
    // The merge limit matches the MergeQueue size of 8 * g * g. For example, g = 12 gives 1152
    // pixels.
    const int64_t mergeLimit = 8 * int64_t(run.p.g) * run.p.g;
    for (size_t start = 0; start < total; ++start) {
        // Only unpainted pixels with nonzero source alpha start a region, so transparent source
        // pixels never count as gaps.
        if (run.Coverage[start] != kUnpainted || (run.src[start] >> 24) == 0)
            continue;
        run.Coverage[start] = kInRegion;
        run.BlobPix.assign(1, int32_t(start));
        int64_t sumR = 0, sumG = 0, sumB = 0;
        // A flood fill over 4-neighbours: BlobPix grows while it is walked, and the source colour
        // sums collect as each pixel is reached.
        for (size_t k = 0; k < run.BlobPix.size(); ++k) {
            const int32_t i = run.BlobPix[k];
            const uint32_t s = run.src[size_t(i)];
            sumR += (s >> 16) & 0xFF;
            sumG += (s >> 8) & 0xFF;
            sumB += s & 0xFF;
            ForNeighbours(run, i, [&](int32_t j) {
                if (run.Coverage[size_t(j)] == kUnpainted && (run.src[size_t(j)] >> 24) != 0) {
                    run.Coverage[size_t(j)] = kInRegion;
                    run.BlobPix.push_back(j);
                }
            });
        }
        const size_t n = run.BlobPix.size();
        // A small region that merges is done; a large one, or a failed merge, falls through to the
        // flat mean. n is at least 1, because start is in the region.
        if (int64_t(n) <= mergeLimit && MergeSmallUncoveredRegion(run, int32_t(n)))
            continue;
        const int64_t sn = int64_t(n);
        const uint32_t colour =
            0xFF000000u | (uint32_t(sumR / sn) << 16) | (uint32_t(sumG / sn) << 8) | uint32_t(sumB / sn);
        for (size_t k = 0; k < n; ++k) {
            const size_t i = size_t(run.BlobPix[k]);
            run.Work[i] = colour;
            run.Flat[i] = colour;
            run.Coverage[i] = kPainted;
        }
    }
}

// ------------------------------------------------------------------ dumps

std::string GouacheSeedListText(const GouacheRun& run, int layer)
{
    std::string text;
    const int64_t count = std::min<int64_t>(run.seedCapacity, int64_t(run.keys.size()));
    char line[96];
    for (int64_t k = 0; k < count; ++k) {
        // Keys are read from the back of the vector, up to seedCapacity of them. Each line gives
        // the layer, x, y and score, ending in CRLF.
        const uint64_t key = run.keys[run.keys.size() - 1 - size_t(k)];
        const int64_t index = GouacheKeyIndex(key);
        const int len =
            std::snprintf(line, sizeof line, "%d %lld %lld %lld\r\n", layer, static_cast<long long>(index % run.w),
                          static_cast<long long>(index / run.w), static_cast<long long>(GouacheKeyScore(key)));
        text.append(line, size_t(len));
    }
    return text;
}

std::string GouacheCoverageGreymap(const GouacheRun& run)
{
    std::string data = "P5\n" + std::to_string(run.w) + " " + std::to_string(run.h) + "\n255\n";
    const size_t header = data.size();
    data.resize(header + run.count());
    char* grey = data.data() + header;
    GouacheParallel(0, run.h, [&](int lo, int hi) {
        for (size_t i = size_t(lo) * size_t(run.w); i < size_t(hi) * size_t(run.w); ++i)
            grey[i] = char(uint8_t(run.Coverage[i] * 255u));
    });
    return data;
}

namespace {
void WriteDumpFile(const std::string& path, const std::string& data)
{
    QFile file(QString::fromStdString(path));
    // A failed open or a short write throws, with the Qt error text included.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(data.data(), qint64(data.size())) != qint64(data.size()))
        throw Exception("Cannot write \"" + path + "\": " + file.errorString().toStdString());
}
} // namespace

void WriteGouacheDumps(const GouacheRun& run, int layer, const std::string& folder)
{
    std::string dir = folder;
    // A slash is added only to a non-empty folder without one, so an empty folder writes into the
    // current directory.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    WriteDumpFile(dir + "wcpoc_seeds_p" + std::to_string(layer) + ".txt", GouacheSeedListText(run, layer));
    WriteDumpFile(dir + "wcpoc_cov_p" + std::to_string(layer) + ".pgm", GouacheCoverageGreymap(run));
}

} // namespace pv
