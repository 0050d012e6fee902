#include "overlays/LUTPreview.h"

#include "effects/colour-and-shapes/lut/LUTs.h"
#include "effects/colour-and-shapes/lut/CubeLUT.h"
#include "effects/colour-and-shapes/lut/EmbeddedLUTs.h"
#include "engine/Effect.h"
#include "engine/ImageHelpers.h"
#include "platform/system/Numbers.h"
#include "platform/system/Zip.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace pv {

std::vector<TImportedLUT>& ImportedLUTs()
{
    static std::vector<TImportedLUT> imported;
    return imported;
}

qint64 ImportedLUTCost(const TImportedLUT& table)
{
    // A share for the list entry and its name as well, so that an archive of
    // countless tiny tables is held to the budget too.
    return (table.Table ? CubeLUTBytes(*table.Table) : 0) + qint64(table.Name.size()) * 2 + 256;
}

qint64 ImportedLUTBytes()
{
    qint64 bytes = 0;
    for (const TImportedLUT& t : ImportedLUTs())
        bytes += ImportedLUTCost(t);
    return bytes;
}

namespace {

bool HoldsName(const QStringList& names, const QString& name) { return names.contains(name, Qt::CaseInsensitive); }

QStringList ImportedNames()
{
    QStringList names;
    for (const TImportedLUT& t : ImportedLUTs())
        names << t.Name;
    return names;
}

void Append(QStringList* list, const QString& name)
{
    if (list)
        list->append(name);
}

} // namespace

std::vector<TImportedLUT> ReadLUTZip(const QString& fileName, const QStringList& known, qint64* room,
                                     QStringList* refused, QStringList* leftOut)
{
    std::vector<TImportedLUT> read;
    QStringList names = known;
    try {
        const ZipArchive zip = ZipArchive::FromFile(fileName);
        for (int i = 0; i < zip.count(); ++i) {
            const QString entry = zip.entryNames()[i];
            const QString name = LUTNameOfEntry(entry);
            if (name.isEmpty() || HoldsName(names, name))
                continue;
            if (*room <= 0) {
                Append(leftOut, entry);
                continue;
            }
            std::shared_ptr<const TCubeLUT> table;
            try {
                // Held to the limit of a cube file on disk; only the parsed
                // table outlives this step.
                const QByteArray data = zip.read(i, kMaxLUTFileBytes);
                if (!data.isEmpty())
                    table = std::make_shared<const TCubeLUT>(LoadCubeFromBytes(data));
            } catch (const std::exception&) {}
            if (!table || !table->valid()) {
                Append(refused, entry);
                continue;
            }
            TImportedLUT imported{name, std::move(table)};
            const qint64 cost = ImportedLUTCost(imported);
            if (cost > *room) {
                Append(leftOut, entry);
                continue;
            }
            *room -= cost;
            names << name;
            read.push_back(std::move(imported));
        }
    } catch (const std::exception&) {
        // Not a zip: what was read stays.
        Append(refused, QFileInfo(fileName).fileName());
    }
    return read;
}

std::vector<TImportedLUT> KeepImportedLUTs(std::vector<TImportedLUT> tables, QStringList* leftOut)
{
    std::vector<TImportedLUT> added;
    QStringList names = ImportedNames();
    qint64 held = ImportedLUTBytes();
    for (TImportedLUT& t : tables) {
        if (HoldsName(names, t.Name))
            continue;
        // Another import may have filled the budget since these were read.
        const qint64 cost = ImportedLUTCost(t);
        if (held + cost > kImportedLUTBudget) {
            Append(leftOut, t.Name);
            continue;
        }
        held += cost;
        names << t.Name;
        ImportedLUTs().push_back(std::move(t));
        added.push_back(ImportedLUTs().back());
    }
    return added;
}

std::vector<TImportedLUT> ImportLUTZip(const QString& fileName, QStringList* refused, QStringList* leftOut)
{
    qint64 room = kImportedLUTBudget - ImportedLUTBytes();
    return KeepImportedLUTs(ReadLUTZip(fileName, ImportedNames(), &room, refused, leftOut), leftOut);
}

QByteArray LoadLUTFileBytes(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLUTFileBytes)
        return {};
    QByteArray data = file.read(kMaxLUTFileBytes + 1);
    if (file.error() != QFileDevice::NoError || data.size() > kMaxLUTFileBytes)
        return {};
    return data;
}

QString LUTPreviewKey(const QByteArray& data, const QString& filePath)
{
    return LUTCacheKey(TLUTSource{filePath, data, QString()});
}

ISkImage MapLUTToImage(const ISkImage& source, const TCubeLUT& lut, float intensity)
{
    SkPixmap src;
    if (!source || !lut.valid() || !source->peekPixels(src))
        return nullptr;
    QImage out(src.width, src.height, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return nullptr;
    const SkPixmap dst{out.bits(), src.width, src.height, size_t(out.bytesPerLine())};
    const TLUTMapper mapper(lut, std::clamp(intensity, 0.0f, 1.0f));
    ParallelForRange(0, src.height, [&](int lo, int hi) {
        for (int y = lo; y < hi; ++y)
            mapper.MapRow(src.row(y), dst.row(y), src.width);
    });
    return SkImage::MakeFromRaster(std::move(out));
}

ISkImage LUTPreviewThumb(const ISkImage& source)
{
    if (!source || source->width() <= 0 || source->height() <= 0)
        return nullptr;
    const double scale = std::min(540.0 / source->width(), 540.0 / source->height());
    if (scale >= 1)
        return source;
    return ScaleImageTo(source, std::max(1, Round(source->width() * scale)),
                        std::max(1, Round(source->height() * scale)));
}

} // namespace pv
