// How faithfully the preview box shows what Apply will give. For every
// effect, photograph and box zoom it paints the preview of the box's region
// as the effect worker does (scaled down to the box for the effects that
// scale their sizes) and, as the reference, the same preview painted at full
// size (at another seed than the Apply, so that it is an independent painting
// even where the region is the whole photograph); it takes the Apply of the
// whole photograph, cuts the same region from
// it and scales it to the box as the box would show it. After a small blur,
// so that where a stroke lands does not count but colour, coverage and
// structure do, it prints each preview's mean difference from the Apply (0 to
// 255 per channel); unblurred, the fine texture of the three pictures (local
// contrast: the mean absolute Laplacian of the grey, which grain, relief and
// crisp mark edges raise and smudged marks lower); the share of pixels below
// half opacity; and, for the shape effects, the white between the shapes
// (how far the picture is lightened towards white against the photograph's
// region seen at the same zoom: 0 where the shapes cover it in its own
// colours, 100 where only white shows):
//
//   effect zoom photo | scale | diff: scaled full-size ratio | texture: scaled full-size Apply ratio |
//   below half: scaled full Apply | white: preview Apply ratio | ms: scaled full-size
//
// A preview is faithful when its difference is at most 1.25 times the
// full-size path's (marked "over" otherwise); zoomed out, whichever path
// paints it, when its texture is within 1.25 times the Apply's either way
// (marked "grain" when above, "smooth" when below); and, for the shapes at
// every zoom, when its white is within 1.25 times the Apply's either way
// (marked "white" otherwise). The zooms are the box's, which stops at 25 %.
//
//   pv_preview_fidelity [--photos a.jpg,b.jpg] [--effects 302,308] [--zooms 1,0.5,0.25]
//                       [--cache DIR] [--sheets DIR] [--sheet-zoom 0.25] [--min-scale 0.5]
//                       [--stop-after MS] [--places N]
//
// A photograph is a file, "file@WxH" for the file resized, or
// "tiles:WxH:CWxCH:a.jpg+b.png+..." for a W x H picture of CW x CH cells,
// each cut at native resolution from the next of the files in turn, at a
// place that moves from cell to cell: a large photograph full of detail made
// from small ones, the same at every run.
//
// --cache keeps each Apply as a PNG (full renders do not change with the
// preview paths, so later runs reuse them); --sheets writes a contact sheet
// per effect and zoom: Apply seen at the zoom | scaled preview | full-size
// preview, side by side (for the first photograph at the sheet zoom, or for
// every photograph and zoom with --sheet-zoom 0). --min-scale tries
// a higher floor for the scale the scaled previews are painted at;
// --stop-after makes the scaled preview stale after that many milliseconds
// and prints how long it went on.
//
// The white of one box is a few shapes' worth: shifting a photograph by some
// tens of pixels moves even the Apply's own white in the box by a fifth.
// --places N measures the box at N places of each photograph (the first the
// usual one, the others spread over it), a row each, and then the white of
// all of them together ("pooled"), which alone is marked "white" then.

#include "bench/hashes/SeededRuns.h"
#include "engine/EffectWorker.h"
#include "engine/EngineHost.h"
#include "engine/Effect.h"
#include "platform/graphics/Codecs.h"
#include "platform/graphics/Resample.h"
#include "platform/graphics/SkCanvas.h"
#include "platform/system/Files.h"
#include "platform/system/Errors.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSize>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <vector>

namespace pv {
namespace {

constexpr int kBox = bench::PhotoHost::kBox;
constexpr uint32_t kSeed = 1;
// The full-size reference's seed: another painting than the Apply's, so that
// where the box's region is the whole photograph it does not repeat the
// Apply's own marks and its difference stays that of an independent painting.
constexpr uint32_t kReferenceSeed = 2;
constexpr double kFaithful = 1.25;

std::array<int, 5> Defaults(const EffectInfo& e)
{
    return {e.slots[0].value, e.slots[1].value, e.slots[2].value, e.slots[3].value, e.slots[4].value};
}

ISkImage Render(const ISkImage& source, int number, bool preview, double scale, uint32_t seed = kSeed)
{
    const std::array<int, 5> P = Defaults(*FindEffect(number));
    const ISkSurface dest = SkSurface::MakeRaster(source->width(), source->height());
    SetRandSeed(seed);
    {
        const TEngineHost* host = EngineHost();
        PreviewScope current(preview, host ? host->FPreviewGeneration.load() : 0);
        PreviewScaleScope scaled(scale);
        ProcessEffectOnSurface(source, dest, number, P[0], P[1], P[2], P[3], P[4], preview);
    }
    ThreadIsPreview = false;
    return dest->makeImageSnapshot();
}

// The box's picture of a painted region: the region spans round(side x zoom) box pixels.
ISkImage ToBox(const ISkImage& painted, int boxW, int boxH)
{
    if (painted->width() == boxW && painted->height() == boxH)
        return painted;
    return ResampleImageCubic(painted, boxW, boxH, kMitchellB, kMitchellC);
}

// Premultiplied channels as floats, blurred by three box passes of radius 2
// (about a Gaussian of 2.4 box pixels).
std::vector<float> Blurred(const ISkImage& image)
{
    const int w = image->width(), h = image->height();
    SkPixmap pm;
    image->peekPixels(pm);
    std::vector<float> a(size_t(w) * h * 4), b(a.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pm.at(x, y);
            for (int c = 0; c < 4; ++c)
                a[(size_t(y) * w + x) * 4 + c] = float((p >> (8 * c)) & 0xFF);
        }
    constexpr int r = 2;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    float sum = 0;
                    for (int d = -r; d <= r; ++d)
                        sum += a[(size_t(y) * w + Clamp(x + d, 0, w - 1)) * 4 + c];
                    b[(size_t(y) * w + x) * 4 + c] = sum / (2 * r + 1);
                }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    float sum = 0;
                    for (int d = -r; d <= r; ++d)
                        sum += b[(size_t(Clamp(y + d, 0, h - 1)) * w + x) * 4 + c];
                    a[(size_t(y) * w + x) * 4 + c] = sum / (2 * r + 1);
                }
    }
    return a;
}

double Difference(const ISkImage& p, const ISkImage& q)
{
    const std::vector<float> a = Blurred(p), b = Blurred(q);
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::fabs(double(a[i]) - double(b[i]));
    return sum / double(a.size());
}

// Fine texture: the mean absolute Laplacian (4 - the four neighbours) of the
// grey of the picture as the box shows it, over the box's backdrop. Grain,
// crisp mark edges and relief raise it; soft, smudged marks lower it.
double LocalContrast(const ISkImage& image)
{
    SkPixmap pm;
    image->peekPixels(pm);
    const int w = pm.width, h = pm.height;
    if (w < 3 || h < 3)
        return 0;
    constexpr uint32_t kBackdrop = 0xFF111827u; // the preview box's fill under the picture
    std::vector<float> grey(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pm.at(x, y);
            const float a = float(p >> 24) / 255.0f;
            auto channel = [&](int shift) {
                return float((p >> shift) & 0xFF) + (1.0f - a) * float((kBackdrop >> shift) & 0xFF);
            };
            grey[size_t(y) * w + x] = 0.299f * channel(16) + 0.587f * channel(8) + 0.114f * channel(0);
        }
    double sum = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const size_t i = size_t(y) * w + x;
            sum += std::fabs(4.0 * grey[i] - grey[i - 1] - grey[i + 1] - grey[i - size_t(w)] - grey[i + size_t(w)]);
        }
    return sum / (double(w - 2) * double(h - 2));
}

double BelowHalfOpacity(const ISkImage& image)
{
    SkPixmap pm;
    image->peekPixels(pm);
    int64_t n = 0;
    for (int y = 0; y < pm.height; ++y)
        for (int x = 0; x < pm.width; ++x)
            n += (pm.at(x, y) >> 24) < 128;
    return 100.0 * double(n) / (double(pm.width) * pm.height);
}

// The white between the shapes: how far the picture is lightened towards
// white against the photograph's region seen the same way, in percent of
// what white would add (0: the shapes cover the region in its own colours;
// 100: white only). The shapes take the mean colour of what they cover, so
// what lightens the picture as a whole is the white of seams and gaps.
double WhiteShare(const ISkImage& image, const ISkImage& region)
{
    SkPixmap pm, rm;
    image->peekPixels(pm);
    region->peekPixels(rm);
    auto grey = [](uint32_t p) {
        return 0.299 * double((p >> 16) & 0xFF) + 0.587 * double((p >> 8) & 0xFF) + 0.114 * double(p & 0xFF);
    };
    double lighter = 0, room = 0;
    for (int y = 0; y < std::min(pm.height, rm.height); ++y)
        for (int x = 0; x < std::min(pm.width, rm.width); ++x) {
            const uint32_t r = rm.at(x, y);
            const double g = grey(r);
            lighter += grey(pm.at(x, y)) - g;
            room += double(r >> 24) - g;
        }
    return room > 0 ? 100.0 * std::max(0.0, lighter) / room : 0.0;
}

bool IsShapeEffect(int number) { return number == 500 || number == 502 || number == 503; }

std::vector<QString> Split(const QString& list)
{
    const QStringList parts = list.split(',', Qt::SkipEmptyParts);
    return {parts.begin(), parts.end()};
}

// The Apply of the whole photograph, from the cache when it holds one.
ISkImage Apply(const ISkImage& photo, const QString& photoPath, int number, const QString& cacheDir)
{
    QString file;
    if (!cacheDir.isEmpty()) {
        const QFileInfo info(photoPath);
        file = QStringLiteral("%1/%2-%3x%4-%5.png")
                   .arg(cacheDir, info.completeBaseName())
                   .arg(photo->width())
                   .arg(photo->height())
                   .arg(number);
        if (QFileInfo::exists(file))
            if (ISkImage cached = DecodeImageFile(file))
                return cached;
    }
    const ISkImage applied = Render(photo, number, false, 1.0);
    if (!file.isEmpty()) {
        QByteArray png;
        if (EncodeImage(applied, ImageFileFormat::Png, 80, png))
            WriteFileAtomically(file, png);
    }
    return applied;
}

// "WxH" as a size.
QSize SizeOf(const QString& text) { return {text.section('x', 0, 0).toInt(), text.section('x', 1, 1).toInt()}; }

// "tiles:WxH:CWxCH:a+b+...": a W x H picture of CW x CH cells, cell k cut at
// native resolution from file k mod n, at a place that moves with k. Null
// when a file cannot be read or is smaller than a cell.
ISkImage Tiles(const QString& spec, QString& path)
{
    const QSize size = SizeOf(spec.section(':', 1, 1)), cell = SizeOf(spec.section(':', 2, 2));
    const QStringList files = spec.section(':', 3).split('+', Qt::SkipEmptyParts);
    if (size.isEmpty() || cell.isEmpty() || files.isEmpty())
        return nullptr;
    std::vector<ISkImage> photos;
    for (const QString& file : files) {
        ISkImage photo = DecodeImageFile(file);
        if (!photo || photo->width() < cell.width() || photo->height() < cell.height())
            return nullptr;
        photos.push_back(std::move(photo));
    }
    const ISkSurface surface = SkSurface::MakeRaster(size.width(), size.height());
    SkCanvas* canvas = surface->getCanvas();
    int64_t k = 0;
    for (int y = 0; y < size.height(); y += cell.height())
        for (int x = 0; x < size.width(); x += cell.width(), ++k) {
            const ISkImage& photo = photos[size_t(k) % photos.size()];
            const int64_t ox = (k * 7919) % (photo->width() - cell.width() + 1);
            const int64_t oy = (k * 104729) % (photo->height() - cell.height() + 1);
            canvas->drawImage(photo->makeSubset(SkIRect::MakeXYWH(int(ox), int(oy), cell.width(), cell.height())),
                              float(x), float(y));
        }
    const QByteArray id = QCryptographicHash::hash(spec.toUtf8(), QCryptographicHash::Md5).toHex().left(8);
    path = QStringLiteral("tiles-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(QString::fromLatin1(id));
    return surface->makeImageSnapshot();
}

// A photograph read from a file, optionally resized ("file@WxH"), or tiled
// from several ("tiles:...").
ISkImage Photo(const QString& spec, QString& path)
{
    if (spec.startsWith(QStringLiteral("tiles:")))
        return Tiles(spec, path);
    path = spec.section('@', 0, 0);
    ISkImage image = DecodeImageFile(path);
    const QString size = spec.section('@', 1, 1);
    if (image && !size.isEmpty()) {
        const int w = size.section('x', 0, 0).toInt(), h = size.section('x', 1, 1).toInt();
        image = ResampleImageCubic(image, w, h, kMitchellB, kMitchellC);
        path = QStringLiteral("%1-%2").arg(path, size);
    }
    return image;
}

// How long a preview of the region goes on after it became stale: the
// preview starts on a thread of its own, a newer generation is taken after
// `after` ms, and the time until the routine returns is measured. -1 when the
// preview finished before it became stale.
double StopLatencyMs(const ISkImage& region, double scale, int number, int after)
{
    TEngineHost* host = EngineHost();
    ++host->FPreviewGeneration;
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point end;
    std::thread worker([&] {
        try {
            Render(region, number, true, scale);
        } catch (const EAbort&) {}
        end = std::chrono::steady_clock::now();
        done = true;
    });
    const auto start = std::chrono::steady_clock::now();
    while (!done && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(after))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto stale = std::chrono::steady_clock::now();
    ++host->FPreviewGeneration;
    worker.join();
    if (end <= stale)
        return -1;
    return std::chrono::duration<double, std::milli>(end - stale).count();
}

void WriteSheet(const QString& file, const ISkImage& apply, const ISkImage& scaled, const ISkImage& full)
{
    const int w = apply->width(), h = apply->height();
    const ISkSurface sheet = SkSurface::MakeRaster(3 * w + 8, h);
    SkCanvas* canvas = sheet->getCanvas();
    canvas->clear(0xFFFFFFFFu);
    int x = 0;
    for (const ISkImage& image : {apply, scaled, full}) {
        canvas->drawImage(image, float(x), 0);
        x += w + 4;
    }
    QByteArray png;
    if (EncodeImage(sheet->makeImageSnapshot(), ImageFileFormat::Png, 80, png))
        WriteFileAtomically(file, png);
}

int Run(const QStringList& args)
{
    std::vector<QString> photos{QStringLiteral(PV_BENCH_PHOTO)};
    std::vector<int> effects;
    std::vector<double> zooms{1.0, 0.5, 0.25};
    QString cacheDir, sheetDir;
    double sheetZoom = 0.25, minScale = 0;
    int stopAfter = 0, places = 1;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == "--photos")
            photos = Split(value);
        else if (key == "--effects") {
            for (const QString& n : Split(value))
                effects.push_back(n.toInt());
        } else if (key == "--zooms") {
            zooms.clear();
            for (const QString& z : Split(value))
                zooms.push_back(z.toDouble());
        } else if (key == "--cache")
            cacheDir = value;
        else if (key == "--sheets")
            sheetDir = value;
        else if (key == "--sheet-zoom")
            sheetZoom = value.toDouble();
        else if (key == "--min-scale")
            minScale = value.toDouble();
        else if (key == "--stop-after")
            stopAfter = value.toInt();
        else if (key == "--places")
            places = std::max(1, value.toInt());
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(key));
            return 2;
        }
    }
    if (effects.empty())
        for (const EffectInfo& e : EffectCatalogue())
            effects.push_back(e.number);
    for (const QString& dir : {cacheDir, sheetDir})
        if (!dir.isEmpty())
            QDir().mkpath(dir);
    bench::UseSeededRoutines();

    std::printf("%-6s %-6s %-40s | %5s | %7s %7s %5s | %6s %6s %6s %5s | %6s %6s %6s | %5s %5s %5s | %6s %6s\n",
                "effect", "zoom", "photo", "scale", "scaled", "full", "ratio", "tex-s", "tex-f", "tex-A", "t-rat",
                "<50%s", "<50%f", "<50%A", "wh-p", "wh-A", "w-rat", "ms", "ms-f");
    bool faithful = true;
    for (size_t k = 0; k < photos.size(); ++k) {
        QString path;
        const ISkImage photo = Photo(photos[k], path);
        if (!photo || photo->width() < kBox || photo->height() < kBox) {
            std::fprintf(stderr, "cannot read a photograph of at least %d x %d from %s\n", kBox, kBox,
                         qPrintable(photos[k]));
            return 2;
        }
        const QString name =
            QStringLiteral("%1 (%2x%3)").arg(QFileInfo(path).fileName()).arg(photo->width()).arg(photo->height());
        for (int number : effects) {
            const EffectInfo* effect = FindEffect(number);
            if (!effect)
                continue;
            const ISkImage applied = Apply(photo, path, number, cacheDir);
            for (double zoom : zooms) {
                double pooledPreview = 0, pooledApply = 0;
                for (int place = 0; place < places; ++place) {
                    // The region the box shows, where the reference photograph's bird meets the bark;
                    // further places spread over the photograph.
                    const int side = Round(kBox / zoom);
                    const int rw = std::min(side, photo->width()), rh = std::min(side, photo->height());
                    int rx = std::min(photo->width() * 33 / 100, photo->width() - rw);
                    int ry = std::min(photo->height() / 2, photo->height() - rh);
                    if (place > 0) {
                        const double fx = std::fmod(0.33 + 0.6180340 * place, 1.0);
                        const double fy = std::fmod(0.5 + 0.7548777 * place, 1.0);
                        rx = int(fx * (photo->width() - rw));
                        ry = int(fy * (photo->height() - rh));
                    }
                    const SkIRect rect = SkIRect::MakeXYWH(rx, ry, rw, rh);
                    const ISkImage region = photo->makeSubset(rect);
                    const int boxW = std::max(1, Round(rw * zoom)), boxH = std::max(1, Round(rh * zoom));

                    bench::PhotoHost host(photo);
                    host.FPreviewZoomFactor = float(zoom);
                    host.PreviewStartX = rx;
                    host.PreviewStartY = ry;
                    PreviewPaint paint = PreparePreviewPaint(number, region, float(zoom));
                    if (minScale > 0 && paint.scale < 1) {
                        // What the preview would be with a higher floor for the effect's scale.
                        paint.scale =
                            PreviewPaintScale(float(zoom), rw, rh, std::max(minScale, effect->minPreviewScale));
                        paint.source = ScalePreviewRegion(region, paint.scale);
                    }
                    auto t0 = std::chrono::steady_clock::now();
                    const ISkImage scaled = ToBox(Render(paint.source, number, true, paint.scale), boxW, boxH);
                    auto t1 = std::chrono::steady_clock::now();
                    ISkImage full = scaled;
                    double fullMs = 0;
                    if (paint.scale != 1.0) {
                        full = ToBox(Render(region, number, true, 1.0, kReferenceSeed), boxW, boxH);
                        fullMs =
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
                    }
                    const ISkImage seen = ToBox(applied->makeSubset(rect), boxW, boxH);
                    const double dScaled = Difference(scaled, seen), dFull = Difference(full, seen);
                    const double ratio = dFull > 0 ? dScaled / dFull : (dScaled > 0 ? INFINITY : 1.0);
                    const double tScaled = LocalContrast(scaled), tFull = LocalContrast(full),
                                 tSeen = LocalContrast(seen);
                    const double tRatio = tSeen > 0 ? tScaled / tSeen : (tScaled > 0 ? INFINITY : 1.0);
                    const bool over = ratio > kFaithful;
                    // Zoomed out, the texture is checked whichever path paints the preview.
                    const bool zoomedOut = zoom < 1;
                    const bool grain = zoomedOut && tRatio > kFaithful;
                    const bool smooth = zoomedOut && tRatio < 1 / kFaithful;
                    const bool shapes = IsShapeEffect(number);
                    double wPreview = 0, wApply = 0, wRatio = 1;
                    if (shapes) {
                        const ISkImage photoSeen = ToBox(region, boxW, boxH);
                        wPreview = WhiteShare(scaled, photoSeen);
                        wApply = WhiteShare(seen, photoSeen);
                        wRatio = wApply > 0 ? wPreview / wApply : (wPreview > 0 ? INFINITY : 1.0);
                    }
                    pooledPreview += wPreview;
                    pooledApply += wApply;
                    const bool white = shapes && places == 1 && (wRatio > kFaithful || wRatio < 1 / kFaithful);
                    faithful = faithful && !over && !grain && !smooth && !white;
                    char whiteText[32] = "    -     -     -";
                    if (shapes)
                        std::snprintf(whiteText, sizeof whiteText, "%5.2f %5.2f %5.2f", wPreview, wApply, wRatio);
                    std::printf("%-6d %-6g %-40s | %5.3f | %7.2f %7.2f %5.2f | %6.1f %6.1f %6.1f %5.2f | %6.2f %6.2f "
                                "%6.2f | %s | "
                                "%6.0f %6.0f%s%s%s",
                                number, zoom * 100,
                                qPrintable(places > 1 ? QStringLiteral("%1 @%2").arg(name).arg(place) : name),
                                paint.scale, dScaled, dFull, ratio, tScaled, tFull, tSeen, tRatio,
                                BelowHalfOpacity(scaled), BelowHalfOpacity(full), BelowHalfOpacity(seen), whiteText,
                                std::chrono::duration<double, std::milli>(t1 - t0).count(), fullMs,
                                over ? "  over" : "", grain ? "  grain" : (smooth ? "  smooth" : ""),
                                white ? "  white" : "");
                    if (stopAfter > 0)
                        std::printf("  stops in %.0f ms", StopLatencyMs(paint.source, paint.scale, number, stopAfter));
                    std::printf("\n");
                    std::fflush(stdout);
                    if (!sheetDir.isEmpty() && sheetZoom <= 0)
                        WriteSheet(QStringLiteral("%1/sheet-%2-%3-%4.png")
                                       .arg(sheetDir, QFileInfo(path).completeBaseName())
                                       .arg(number)
                                       .arg(Round(zoom * 100)),
                                   seen, scaled, full);
                    else if (k == 0 && !sheetDir.isEmpty() && zoom == sheetZoom)
                        WriteSheet(QStringLiteral("%1/sheet-%2.png").arg(sheetDir).arg(number), seen, scaled, full);
                }
                if (places > 1 && IsShapeEffect(number)) {
                    const double ratio = pooledApply > 0 ? pooledPreview / pooledApply : 1.0;
                    const bool white = ratio > kFaithful || ratio < 1 / kFaithful;
                    faithful = faithful && !white;
                    std::printf("%-6d %-6g %-40s | pooled over %d places: white %5.2f %5.2f %5.2f%s\n", number,
                                zoom * 100, qPrintable(name), places, pooledPreview / places, pooledApply / places,
                                ratio, white ? "  white" : "");
                }
            }
        }
    }
    return faithful ? 0 : 1;
}

} // namespace
} // namespace pv

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    pv::SetUICallsInline(true);
    pv::EngineStart();
    const int code = pv::Run(QCoreApplication::arguments());
    pv::EngineEnd();
    return code;
}
