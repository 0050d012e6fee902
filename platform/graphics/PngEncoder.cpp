// The PNG writer: one scan picks the smallest colour type that holds the
// picture exactly, then bands of rows are converted, filtered and deflated in
// parallel. Every band ends on a byte boundary (a sync flush), so the bands
// simply follow each other inside one zlib stream whose checksum is combined
// from the bands' own. Bands are cut by row count alone, so the file never
// depends on how many threads wrote it.

#include "platform/graphics/PngEncoder.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/parallel_reduce.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace pv {
namespace {

// On filtered photographs levels 2 and 3 save 1.5 to 4 % of the file for a
// quarter to two thirds more time. (Z_RLE writes photographs 10 % smaller
// still, but regular hatching three times larger.)
constexpr int kDeflateLevel = 1;
// Bands of 256 KiB cost 0.1 % of the file against 1 MiB ones (each restarts
// the dictionary) and give a 12-megapixel picture over a hundred bands.
constexpr size_t kBandBytes = size_t(256) << 10;
constexpr size_t kIdatBytes = size_t(1) << 20;

enum class PngLayout { Bilevel, Grey, Rgb, GreyAlpha, Rgba };

struct LayoutInfo {
    uint8_t colourType;
    uint8_t bitDepth;
    int bytesPerPixel; // filter distance; 1 for the 1-bit layout
};

LayoutInfo Info(PngLayout layout)
{
    switch (layout) {
    case PngLayout::Bilevel: return {0, 1, 1};
    case PngLayout::Grey: return {0, 8, 1};
    case PngLayout::Rgb: return {2, 8, 3};
    case PngLayout::GreyAlpha: return {4, 8, 2};
    case PngLayout::Rgba: return {6, 8, 4};
    }
    return {6, 8, 4};
}

size_t PackedRowBytes(PngLayout layout, int width)
{
    return layout == PngLayout::Bilevel ? (size_t(width) + 7) / 8 : size_t(width) * size_t(Info(layout).bytesPerPixel);
}

// What the picture holds, found by OR-ing "this pixel breaks the rule" flags
// over every pixel (branch-free, so the row loop vectorises).
struct Survey {
    uint32_t translucent = 0;
    uint32_t coloured = 0;
    uint32_t notBilevel = 0;

    Survey operator|(const Survey& o) const
    {
        return {translucent | o.translucent, coloured | o.coloured, notBilevel | o.notBilevel};
    }
};

Survey SurveyRows(const SkPixmap& pm, int y0, int y1)
{
    Survey s;
    for (int y = y0; y < y1; ++y) {
        const uint32_t* row = pm.row(y);
        uint32_t alphaAnd = 0xFFFFFFFFu, colour = 0, mixed = 0;
        for (int x = 0; x < pm.width; ++x) {
            const uint32_t p = row[x];
            alphaAnd &= p;
            // Premultiplied R = G = B exactly when the straight colour is grey.
            colour |= (p ^ (p >> 8)) & 0xFFFFu;
            mixed |= uint32_t(p != 0xFF000000u) & uint32_t(p != 0xFFFFFFFFu);
        }
        s.translucent |= ~alphaAnd >> 24;
        s.coloured |= colour;
        s.notBilevel |= mixed;
    }
    return s;
}

PngLayout ChooseLayout(const SkPixmap& pm)
{
    const Survey s = tbb::parallel_reduce(
        tbb::blocked_range<int>(0, pm.height, 16), Survey{},
        [&](const tbb::blocked_range<int>& r, Survey acc) { return acc | SurveyRows(pm, r.begin(), r.end()); },
        [](const Survey& a, const Survey& b) { return a | b; });
    if (s.translucent)
        return s.coloured ? PngLayout::Rgba : PngLayout::GreyAlpha;
    if (s.coloured)
        return PngLayout::Rgb;
    return s.notBilevel ? PngLayout::Grey : PngLayout::Bilevel;
}

// Straight value of every (alpha, premultiplied value) pair, as the graphics
// layer un-premultiplies a single pixel.
const uint8_t* UnpremultiplyTable()
{
    static const std::vector<uint8_t> table = [] {
        std::vector<uint8_t> t(256 * 256);
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t c = 0; c < 256; ++c)
                t[a * 256 + c] = ColorB(UnpremultiplyPixel(a << 24 | c));
        return t;
    }();
    return table.data();
}

// One pixel row in the layout's byte order (R, G, B, A; grey from blue).
void PackRow(const uint32_t* src, int width, PngLayout layout, uint8_t* dst)
{
    switch (layout) {
    case PngLayout::Bilevel: {
        const int whole = width / 8;
        for (int i = 0; i < whole; ++i) {
            const uint32_t* p = src + i * 8;
            uint32_t bits = 0;
            for (int k = 0; k < 8; ++k)
                bits |= (p[k] & 1u) << (7 - k);
            dst[i] = uint8_t(bits);
        }
        if (width % 8) {
            uint32_t bits = 0;
            for (int k = 0; k < width % 8; ++k)
                bits |= (src[whole * 8 + k] & 1u) << (7 - k);
            dst[whole] = uint8_t(bits);
        }
        break;
    }
    case PngLayout::Grey:
        for (int x = 0; x < width; ++x)
            dst[x] = uint8_t(src[x]);
        break;
    case PngLayout::Rgb:
        for (int x = 0; x < width; ++x) {
            const uint32_t p = src[x];
            dst[3 * x] = uint8_t(p >> 16);
            dst[3 * x + 1] = uint8_t(p >> 8);
            dst[3 * x + 2] = uint8_t(p);
        }
        break;
    case PngLayout::GreyAlpha: {
        const uint8_t* un = UnpremultiplyTable();
        for (int x = 0; x < width; ++x) {
            const uint32_t p = src[x], a = p >> 24;
            dst[2 * x] = un[a * 256 + (p & 0xFF)];
            dst[2 * x + 1] = uint8_t(a);
        }
        break;
    }
    case PngLayout::Rgba: {
        const uint8_t* un = UnpremultiplyTable();
        for (int x = 0; x < width; ++x) {
            const uint32_t p = src[x], a = p >> 24;
            uint8_t* d = dst + 4 * x;
            if (a == 255) {
                d[0] = uint8_t(p >> 16);
                d[1] = uint8_t(p >> 8);
                d[2] = uint8_t(p);
            } else {
                const uint8_t* t = un + a * 256;
                d[0] = t[(p >> 16) & 0xFF];
                d[1] = t[(p >> 8) & 0xFF];
                d[2] = t[p & 0xFF];
            }
            d[3] = uint8_t(a);
        }
        break;
    }
    }
}

// A filtered byte read as signed: small magnitudes promise good compression.
inline uint32_t SignedMagnitude(int v)
{
    const int s = int8_t(uint8_t(v)); // NOLINT(bugprone-signed-char-misuse): the byte is read as signed on purpose
    return uint32_t(s < 0 ? -s : s);
}

inline int PaethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

enum PngFilter : uint8_t { kFilterNone = 0, kFilterSub = 1, kFilterUp = 2, kFilterPaeth = 4 };

// The filter with the smallest sum of signed filtered bytes among None, Sub,
// Up and Paeth (Average rarely wins and costs as much as Paeth). The pixel
// left of the row is zero. Sums may wrap only for rows beyond 32 MiB, which
// would merely pick a worse filter.
PngFilter ChooseFilter(const uint8_t* __restrict cur, const uint8_t* __restrict prev, size_t n, size_t bpp)
{
    uint32_t none = 0, sub = 0, up = 0, paeth = 0;
    const size_t lead = std::min(bpp, n);
    for (size_t i = 0; i < lead; ++i) {
        none += SignedMagnitude(cur[i]);
        sub += SignedMagnitude(cur[i]);
        up += SignedMagnitude(cur[i] - prev[i]);
        paeth += SignedMagnitude(cur[i] - prev[i]);
    }
    for (size_t i = lead; i < n; ++i) {
        const int x = cur[i], a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
        none += SignedMagnitude(x);
        sub += SignedMagnitude(x - a);
        up += SignedMagnitude(x - b);
        paeth += SignedMagnitude(x - PaethPredictor(a, b, c));
    }
    PngFilter best = kFilterNone;
    uint32_t bestSum = none;
    for (auto [filter, sum] : {std::pair{kFilterSub, sub}, {kFilterUp, up}, {kFilterPaeth, paeth}})
        if (sum < bestSum) {
            best = filter;
            bestSum = sum;
        }
    return best;
}

// Writes the filter byte and the row filtered with it.
void FilterRow(const uint8_t* __restrict cur, const uint8_t* __restrict prev, size_t n, size_t bpp, PngFilter filter,
               uint8_t* __restrict out)
{
    *out++ = filter;
    const size_t lead = std::min(bpp, n);
    switch (filter) {
    case kFilterNone: std::memcpy(out, cur, n); break;
    case kFilterSub:
        std::memcpy(out, cur, lead);
        for (size_t i = lead; i < n; ++i)
            out[i] = uint8_t(cur[i] - cur[i - bpp]);
        break;
    case kFilterUp:
        for (size_t i = 0; i < n; ++i)
            out[i] = uint8_t(cur[i] - prev[i]);
        break;
    case kFilterPaeth:
        for (size_t i = 0; i < lead; ++i)
            out[i] = uint8_t(cur[i] - prev[i]);
        for (size_t i = lead; i < n; ++i)
            out[i] = uint8_t(cur[i] - PaethPredictor(cur[i - bpp], prev[i], prev[i - bpp]));
        break;
    }
}

// Scratch memory of one worker, kept between bands.
struct Scratch {
    std::vector<uint8_t> rows[2]; // packed rows: previous and current
    std::vector<uint8_t> filtered;
    z_stream zs{};
    bool zsReady = false;

    ~Scratch()
    {
        if (zsReady)
            deflateEnd(&zs);
    }
};

struct Band {
    // Not a vector: the bound is far above what a band deflates to, and
    // zero-filling it would touch every page.
    std::unique_ptr<uint8_t[]> deflated;
    size_t deflatedBytes = 0;
    uLong adler = 1;
    size_t rawBytes = 0;
};

// Converts, filters and deflates rows y0..y1. False only when zlib reports a
// broken stream.
bool EncodeBand(const SkPixmap& pm, PngLayout layout, int y0, int y1, bool last, Scratch& s, Band& band)
{
    const size_t packed = PackedRowBytes(layout, pm.width);
    const size_t bpp = size_t(Info(layout).bytesPerPixel);
    const size_t raw = size_t(y1 - y0) * (packed + 1);
    for (auto& r : s.rows)
        r.resize(packed);
    s.filtered.resize(raw);

    uint8_t* out = s.filtered.data();
    if (layout == PngLayout::Bilevel) {
        // Filters rarely help packed bits.
        for (int y = y0; y < y1; ++y, out += packed + 1) {
            out[0] = 0;
            PackRow(pm.row(y), pm.width, layout, out + 1);
        }
    } else {
        uint8_t* prev = s.rows[0].data();
        uint8_t* cur = s.rows[1].data();
        if (y0 > 0)
            PackRow(pm.row(y0 - 1), pm.width, layout, prev);
        else
            std::fill_n(prev, packed, uint8_t(0));
        for (int y = y0; y < y1; ++y, out += packed + 1) {
            PackRow(pm.row(y), pm.width, layout, cur);
            FilterRow(cur, prev, packed, bpp, ChooseFilter(cur, prev, packed, bpp), out);
            std::swap(prev, cur);
        }
    }

    band.rawBytes = raw;
    band.adler = adler32(adler32(0, nullptr, 0), s.filtered.data(), uInt(raw));
    if (!s.zsReady) {
        const int rc = deflateInit2(&s.zs, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        if (rc == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (rc != Z_OK)
            return false;
        s.zsReady = true;
    } else if (deflateReset(&s.zs) != Z_OK) {
        return false;
    }
    size_t capacity = deflateBound(&s.zs, uLong(raw)) + 16;
    band.deflated.reset(new uint8_t[capacity]);
    s.zs.next_in = s.filtered.data();
    s.zs.avail_in = uInt(raw);
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        s.zs.next_out = band.deflated.get() + band.deflatedBytes;
        s.zs.avail_out = uInt(capacity - band.deflatedBytes);
        const int rc = deflate(&s.zs, flush);
        band.deflatedBytes = capacity - s.zs.avail_out;
        if (rc == Z_STREAM_END)
            return true;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return false;
        // A sync flush is complete once it leaves room in the output.
        if (s.zs.avail_out > 0)
            return !last && s.zs.avail_in == 0;
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[capacity * 2]);
        std::memcpy(bigger.get(), band.deflated.get(), band.deflatedBytes);
        band.deflated = std::move(bigger);
        capacity *= 2;
    }
}

// The two-byte zlib header for the level used.
std::array<uint8_t, 2> ZlibHeader()
{
    const unsigned level = kDeflateLevel < 2 ? 0 : kDeflateLevel < 6 ? 1 : kDeflateLevel == 6 ? 2 : 3;
    unsigned h = 0x7800u | level << 6;
    h += 31 - h % 31;
    return {uint8_t(h >> 8), uint8_t(h)};
}

// Rows per band, from the row size alone so that the file never depends on
// the number of threads.
int BandRows(size_t filteredRowBytes) { return int(std::max<size_t>(1, kBandBytes / filteredRowBytes)); }

void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Writes a whole chunk (length, type, data, CRC); returns the byte after it.
uint8_t* PutChunk(uint8_t* p, const char* type, const uint8_t* data, uint32_t size)
{
    PutBE32(p, size);
    std::memcpy(p + 4, type, 4);
    if (size)
        std::memcpy(p + 8, data, size);
    PutBE32(p + 8 + size, uint32_t(crc32(0, p + 4, size + 4)));
    return p + 12 + size;
}

// The zlib stream laid out across IDAT chunks of kIdatBytes: maps a stream
// offset to its place in the file.
struct IdatLayout {
    uint8_t* first; // first IDAT chunk's length field
    size_t streamBytes;

    size_t count() const { return (streamBytes + kIdatBytes - 1) / kIdatBytes; }
    size_t fileBytes() const { return count() * 12 + streamBytes; }
    uint8_t* chunk(size_t i) const { return first + i * (kIdatBytes + 12); }
    size_t chunkData(size_t i) const { return std::min(kIdatBytes, streamBytes - i * kIdatBytes); }
    uint8_t* end() const { return first + fileBytes(); }

    void write(size_t at, const uint8_t* src, size_t n) const
    {
        while (n) {
            const size_t i = at / kIdatBytes, offset = at % kIdatBytes;
            const size_t take = std::min(n, kIdatBytes - offset);
            std::memcpy(chunk(i) + 8 + offset, src, take);
            at += take;
            src += take;
            n -= take;
        }
    }
};

// Converts, filters and deflates the picture band by band; empty when zlib fails.
std::vector<Band> DeflateBands(const SkPixmap& pm, PngLayout layout)
{
    const int rowsPerBand = BandRows(PackedRowBytes(layout, pm.width) + 1);
    const int bandCount = (pm.height + rowsPerBand - 1) / rowsPerBand;
    std::vector<Band> bands(static_cast<size_t>(bandCount));
    std::atomic<bool> failed{false};
    tbb::enumerable_thread_specific<Scratch> scratch;
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(0, bandCount, [&](int b) {
            const int y0 = b * rowsPerBand, y1 = std::min(pm.height, y0 + rowsPerBand);
            if (!EncodeBand(pm, layout, y0, y1, b == bandCount - 1, scratch.local(), bands[size_t(b)]))
                failed = true;
        });
    });
    if (failed)
        bands.clear();
    return bands;
}

} // namespace

int PngRowsPerBand(const SkPixmap& pixels)
{
    if (!pixels.valid())
        return 0;
    return BandRows(PackedRowBytes(ChooseLayout(pixels), pixels.width) + 1);
}

bool EncodePng(const SkPixmap& pm, QByteArray& out, const PngOptions& options)
{
    out.clear();
    // Rows beyond 1 GiB cannot come from a raster and would overflow zlib's counts.
    if (!pm.valid() || pm.rowBytes < size_t(pm.width) * 4 || size_t(pm.width) > (size_t(1) << 28))
        return false;
    const PngLayout layout = ChooseLayout(pm);
    std::vector<Band> bands = DeflateBands(pm, layout);
    if (bands.empty())
        return false;

    // The zlib stream: header, the bands one after another, and the checksum
    // of everything they hold.
    const std::array<uint8_t, 2> header = ZlibHeader();
    std::vector<size_t> bandAt(bands.size());
    uLong adler = bands[0].adler;
    size_t at = header.size();
    for (size_t b = 0; b < bands.size(); ++b) {
        if (b > 0)
            adler = adler32_combine(adler, bands[b].adler, z_off_t(bands[b].rawBytes));
        bandAt[b] = at;
        at += bands[b].deflatedBytes;
    }
    const size_t streamBytes = at + 4;

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const bool phys = options.pixelsPerMetre != 0;
    const size_t headBytes = sizeof kSignature + (12 + 13) + (phys ? 12 + 9 : 0);
    const size_t fileBytes = headBytes + IdatLayout{nullptr, streamBytes}.fileBytes() + 12; // with IEND
    out.resize(qsizetype(fileBytes));
    uint8_t* p = reinterpret_cast<uint8_t*>(out.data());
    std::memcpy(p, kSignature, sizeof kSignature);
    p += sizeof kSignature;

    uint8_t ihdr[13];
    const LayoutInfo info = Info(layout);
    PutBE32(ihdr, uint32_t(pm.width));
    PutBE32(ihdr + 4, uint32_t(pm.height));
    ihdr[8] = info.bitDepth;
    ihdr[9] = info.colourType;
    ihdr[10] = ihdr[11] = ihdr[12] = 0; // deflate, adaptive filters, no interlace
    p = PutChunk(p, "IHDR", ihdr, sizeof ihdr);
    if (phys) {
        uint8_t data[9];
        PutBE32(data, options.pixelsPerMetre);
        PutBE32(data + 4, options.pixelsPerMetre);
        data[8] = 1; // metre
        p = PutChunk(p, "pHYs", data, sizeof data);
    }

    const IdatLayout idat{p, streamBytes};
    idat.write(0, header.data(), header.size());
    uint8_t trailer[4];
    PutBE32(trailer, uint32_t(adler));
    idat.write(streamBytes - 4, trailer, sizeof trailer);
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(size_t(0), bands.size(), [&](size_t b) {
            idat.write(bandAt[b], bands[b].deflated.get(), bands[b].deflatedBytes);
            bands[b].deflated.reset();
        });
        tbb::parallel_for(size_t(0), idat.count(), [&](size_t i) {
            uint8_t* c = idat.chunk(i);
            const size_t n = idat.chunkData(i);
            PutBE32(c, uint32_t(n));
            // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a chunk type has no terminator
            std::memcpy(c + 4, "IDAT", 4);
            PutBE32(c + 8 + n, uint32_t(crc32(0, c + 4, uInt(n + 4))));
        });
    });
    PutChunk(idat.end(), "IEND", nullptr, 0);
    return true;
}

} // namespace pv
