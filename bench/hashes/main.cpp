// Output hashes of every effect: one line per effect and case, with a hash of
// the picture for each seed and worker count. Two builds print the same lines
// exactly when they paint the same pictures; a line whose hashes differ
// between worker counts marks a result that depends on the thread count.
//
//   pv_effect_hashes [--photo FILE] [--effects 500,502] [--seeds 1,77]
//                    [--workers 1,8] [--cases preview,small,large] [--save DIR]
//                    [--processors N] [--stored FILE]
//
// Cases: "preview" is the preview box's 225 x 225 crop of the photograph,
// rendered as a preview while a stand-in window holds the whole photograph;
// "preview50" and "preview25" are the box zoomed out to 50 % and 25 %: the
// 450 and 900 pixel crops, painted as the effect worker paints them (scaled
// down for the effects that scale their sizes); "small" is a full render of a
// 640 x 480 crop (all where the bird meets the bark); "large" a full render
// of the whole photograph (slow; off unless asked for). --save writes each
// case's first picture as DIR/<effect>-<case>.png, to look at.
//
// --processors N holds the process to N of the processors it may use, as a
// smaller machine would run it; --stored FILE checks every hash against the
// one FILE (lines as printed here) holds for the same effect, case, seed and
// worker count, names each effect whose picture differs on the error output
// and ends with 1 then.

#include "bench/hashes/SeededRuns.h"
#include "engine/EffectWorker.h"
#include "engine/EngineHost.h"
#include "engine/Effect.h"
#include "engine/Workers.h"
#include "platform/graphics/Codecs.h"
#include "platform/system/Files.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pv {
namespace {

uint64_t HashSurface(const ISkSurface& surface)
{
    SkPixmap pm;
    uint64_t h = 1469598103934665603ull;
    if (!surface->peekPixels(pm))
        return 0;
    for (int y = 0; y < pm.height; ++y) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(pm.row(y));
        for (int i = 0; i < pm.width * 4; ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
    }
    return h;
}

std::vector<int> Numbers(const QString& list)
{
    std::vector<int> out;
    for (const QString& part : list.split(',', Qt::SkipEmptyParts))
        out.push_back(part.toInt());
    return out;
}

// Stored hashes by "<effect> <case>", then by "s<seed>/w<workers>".
using StoredHashes = QHash<QString, QHash<QString, QString>>;

bool ReadStored(const QString& path, StoredHashes& stored)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        if (line.startsWith('#') || parts.size() < 2)
            continue;
        QHash<QString, QString>& hashes = stored[parts[0] + ' ' + parts[1]];
        for (qsizetype i = 2; i < parts.size(); ++i) {
            const QStringList pair = parts[i].split('=');
            if (pair.size() == 2)
                hashes[pair[0]] = QString(pair[1]).remove('!');
        }
    }
    return true;
}

// A crop where the benchmark photograph's bird meets the bark: detail and
// flat background in one picture, moved in as far as the photograph needs.
SkIRect CropRect(const ISkImage& photo, int w, int h)
{
    w = std::min(w, photo->width());
    h = std::min(h, photo->height());
    const int x = std::min(photo->width() * 33 / 100, photo->width() - w);
    const int y = std::min(photo->height() / 2, photo->height() - h);
    return SkIRect::MakeXYWH(x, y, w, h);
}

ISkImage Crop(const ISkImage& photo, int w, int h) { return photo->makeSubset(CropRect(photo, w, h)); }

// The box's zoom of a preview case: 1 for "preview", 0.5 and 0.25 for the
// zoomed-out ones, 0 for a full render.
float PreviewZoom(const QString& kind)
{
    if (kind == "preview")
        return 1.0f;
    if (kind == "preview50")
        return 0.5f;
    if (kind == "preview25")
        return 0.25f;
    return 0.0f;
}

int Run(const QStringList& args)
{
    QString photoPath = QStringLiteral(PV_BENCH_PHOTO);
    std::vector<int> effects, seeds{1, 77}, workers{1, 8};
    QStringList cases{"preview", "small"};
    QString saveDir, storedPath;
    // The effects' numbers and names, for scripts that name what differs.
    if (args.size() == 2 && args[1] == "--names") {
        for (const EffectInfo& e : EffectCatalogue())
            std::printf("%d %s\n", e.number, e.listName);
        return 0;
    }
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == "--photo")
            photoPath = value;
        else if (key == "--effects")
            effects = Numbers(value);
        else if (key == "--seeds")
            seeds = Numbers(value);
        else if (key == "--workers")
            workers = Numbers(value);
        else if (key == "--save")
            saveDir = value;
        else if (key == "--cases")
            cases = value.split(',', Qt::SkipEmptyParts);
        else if (key == "--stored")
            storedPath = value;
        else if (key == "--processors")
            continue; // taken before the engine started
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(key));
            return 2;
        }
    }
    const ISkImage photo = DecodeImageFile(photoPath);
    if (!photo || photo->width() < 640 || photo->height() < 480) {
        std::fprintf(stderr, "cannot read a photograph of at least 640 x 480 from %s\n", qPrintable(photoPath));
        return 2;
    }
    StoredHashes stored;
    if (!storedPath.isEmpty() && !ReadStored(storedPath, stored)) {
        std::fprintf(stderr, "cannot read the stored hashes %s\n", qPrintable(storedPath));
        return 2;
    }
    if (effects.empty())
        for (const EffectInfo& e : EffectCatalogue())
            effects.push_back(e.number);
    bench::UseSeededRoutines();

    bool independent = true, asStored = true;
    for (const QString& kind : cases) {
        const float zoom = PreviewZoom(kind);
        const bool preview = zoom > 0;
        const int side = preview ? Round(bench::PhotoHost::kBox / double(zoom)) : 0;
        const ISkImage region = preview ? Crop(photo, side, side) : kind == "small" ? Crop(photo, 640, 480) : photo;
        for (int number : effects) {
            const EffectInfo* effect = FindEffect(number);
            if (!effect)
                continue;
            // The region as the worker paints it at this zoom, and the scale its sizes take.
            const PreviewPaint paint = preview ? PreparePreviewPaint(number, region, zoom) : PreviewPaint{region, 1.0};
            const ISkImage& input = paint.source;
            const std::array<EffectSlot, 5>& slot = effect->slots;
            std::printf("%d %s", number, qPrintable(kind));
            const QString caseKey = QStringLiteral("%1 %2").arg(number).arg(kind);
            bool dependent = false;
            QStringList notStored;
            for (int seed : seeds) {
                uint64_t first = 0;
                for (size_t k = 0; k < workers.size(); ++k) {
                    SetSharedPoolWorkers(workers[k]);
                    bench::gRunSeed = uint32_t(seed);
                    SetRandSeed(uint32_t(seed));
                    const ISkSurface dest = SkSurface::MakeRaster(input->width(), input->height());
                    {
                        std::unique_ptr<bench::PhotoHost> host;
                        if (preview) {
                            host = std::make_unique<bench::PhotoHost>(photo);
                            host->FPreviewZoomFactor = zoom;
                            // Where the box starts, as the window keeps it.
                            const SkIRect place = CropRect(photo, side, side);
                            host->PreviewStartX = place.left;
                            host->PreviewStartY = place.top;
                        }
                        PreviewScaleScope scale(paint.scale);
                        ProcessEffectOnSurface(input, dest, number, slot[0].value, slot[1].value, slot[2].value,
                                               slot[3].value, slot[4].value, preview);
                        ThreadIsPreview = false;
                    }
                    const uint64_t hash = HashSurface(dest);
                    std::printf(" s%d/w%d=%016llx", seed, workers[k], static_cast<unsigned long long>(hash));
                    if (!storedPath.isEmpty()) {
                        const QString run = QStringLiteral("s%1/w%2").arg(seed).arg(workers[k]);
                        if (stored.value(caseKey).value(run) != QStringLiteral("%1").arg(hash, 16, 16, QChar('0')))
                            notStored.push_back(run);
                    }
                    if (k == 0 && seed == seeds.front() && !saveDir.isEmpty()) {
                        QByteArray png;
                        if (EncodeImage(dest->makeImageSnapshot(), ImageFileFormat::Png, 100, png))
                            WriteFileAtomically(saveDir + QStringLiteral("/%1-%2.png").arg(number).arg(kind), png);
                    }
                    if (k == 0)
                        first = hash;
                    else if (hash != first) {
                        std::printf("!");
                        independent = false;
                        dependent = true;
                    }
                }
            }
            std::printf("\n");
            std::fflush(stdout);
            if (dependent)
                std::fprintf(stderr, "%d %s, %s: the picture depends on the number of workers\n", number,
                             effect->listName, qPrintable(kind));
            if (!notStored.isEmpty()) {
                asStored = false;
                std::fprintf(stderr, "%d %s, %s: not the stored picture at %s (%d processors)\n", number,
                             effect->listName, qPrintable(kind), qPrintable(notStored.join(", ")), ProcessorCount());
            }
        }
    }
    SetSharedPoolWorkers(0);
    if (!independent)
        std::fprintf(stderr, "some results depend on the number of workers (marked !)\n");
    return independent && asStored ? 0 : 1;
}

} // namespace
} // namespace pv

int main(int argc, char** argv)
{
    // Before any thread starts and before the processors are first counted.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--processors") == 0 && !pv::HoldToProcessors(std::atoi(argv[i + 1]))) {
            std::fprintf(stderr, "cannot hold the process to %s processors\n", argv[i + 1]);
            return 2;
        }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    pv::SetUICallsInline(true);
    pv::EngineStart();
    const int code = pv::Run(QCoreApplication::arguments());
    pv::EngineEnd();
    return code;
}
