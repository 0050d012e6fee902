/*
 * Builds the process-wide picture repository, in which nothing is decoded until it is first read.
 * A TRepositoryImage holds either a pending loader or a finished picture, guarded by its own
 * mutex; the first image() call runs the loader once and keeps the result. TImageList keeps named
 * TRepositoryImage items in insertion order. TForm3's constructor fills its lists and then points
 * every picture at a loader reading the program's Qt resources or the embedded zip archive.
 * LoadBrushesToRepository draws each user brush into its own 256-pixel cell, packs the cells into
 * one sheet and only then replaces Brushes.
 */
#include "engine/Repository.h"

#include "engine/Effect.h"

#include "platform/graphics/Codecs.h"
#include "platform/graphics/PictureBudget.h"
#include "platform/graphics/SkCanvas.h"
#include "platform/graphics/SkImage.h"
#include "platform/system/Errors.h"
#include "platform/system/Files.h"
#include "platform/system/Zip.h"

#include <QResource>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace pv {
namespace {

// Cell side in pixels and cells per sheet row, so a sheet is always 2048 pixels wide.
constexpr int kCell = 256;
constexpr int kCellsPerRow = 8;

// The bytes of an embedded resource, read in place when it is stored plainly;
// empty when the program carries no such resource.
QByteArray ResourceBytes(const QString& path)
{
    const QResource resource(path);
    if (!resource.isValid())
        return {};
    // Uncompressed resources are wrapped without copying, so the array points straight into the
    // resource's bytes; compressed ones are inflated into a new array below.
    if (resource.compressionAlgorithm() == QResource::NoCompression)
        return QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size()));
    return resource.uncompressedData();
}

// The name is captured by value, so the loader outlives this call; the file is read and decoded
// only when the picture is first read.
TRepositoryImage::Loader FormPicture(const QString& name)
{
    return
        [name] { return DecodeImageData(ResourceBytes(QStringLiteral(":/forms/") + name + QStringLiteral(".png"))); };
}

// A brush scaled into a cell of its own, exactly as it would be drawn into its
// cell of the sheet: only the cell, not the decoded picture, is kept until the
// sheet's size is known.
QImage DrawBrushCell(const ISkImage& brush)
{
    QImage cell(kCell, kCell, QImage::Format_ARGB32_Premultiplied);
    // A null QImage here means the allocation failed; it reaches the caller as bad_alloc before
    // Brushes is touched.
    if (cell.isNull())
        throw std::bad_alloc();
    cell.fill(Qt::transparent);
    SkCanvas canvas(&cell);
    canvas.drawImageRect(brush, SkRect::Make(brush->bounds()), BrushCellRect(brush->width(), brush->height()),
                         SkSamplingOptions::Nearest());
    return cell;
}

ISkImage AssembleSheet(const std::vector<QImage>& cells)
{
    const int n = int(cells.size());
    // Rounds up, so 9 cells need 2 rows and the sheet is 2048 x 512.
    const int rows = (n + kCellsPerRow - 1) / kCellsPerRow;
    QImage sheet(kCell * kCellsPerRow, kCell * rows, QImage::Format_ARGB32_Premultiplied);
    if (sheet.isNull())
        throw std::bad_alloc();
    sheet.fill(Qt::transparent);
    for (int i = 0; i < n; ++i) {
        // Cell i = 9 lands in column 1, row 1, so x0 = 256 and y0 = 256.
        const int x0 = kCell * (i % kCellsPerRow);
        const int y0 = kCell * (i / kCellsPerRow);
        for (int y = 0; y < kCell; ++y)
            std::memcpy(sheet.scanLine(y0 + y) + size_t(x0) * 4, cells[size_t(i)].constScanLine(y), size_t(kCell) * 4);
    }
    return SkImage::MakeFromRaster(std::move(sheet));
}

} // namespace

// ---------------------------------------------------------------- TRepositoryImage

ISkImage TRepositoryImage::image() const
{
    std::lock_guard<std::mutex> guard(lock_);
    // The loader runs while lock_ is held, so concurrent readers wait for a single decode instead
    // of each decoding.
    if (loader_) {
        ISkImage loaded;
        try {
            loaded = loader_();
        } catch (const std::bad_alloc&) {
            // Memory and length errors leave loader_ in place, so a later read tries again.
            throw;
        } catch (const std::length_error&) {
            throw;
        } catch (...) {
            // A broken built-in picture leaves this picture empty, nothing else.
        }
        // A loader that returned null or threw anything else leaves the picture empty, and
        // dropping the loader stops any retry.
        image_ = std::move(loaded);
        loader_ = nullptr;
    }
    return image_;
}

QImage TRepositoryImage::bitmap() const
{
    const ISkImage picture = image();
    return picture ? picture->qimage() : QImage();
}

void TRepositoryImage::setBitmap(const QImage& bitmap) { setImage(SkImage::MakeFromQImage(bitmap)); }

void TRepositoryImage::setImage(ISkImage picture)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Setting a picture cancels any pending loader, and setLoader below discards any decoded
    // picture, so at most one of the two is live.
    loader_ = nullptr;
    image_ = std::move(picture);
}

void TRepositoryImage::setLoader(Loader loader)
{
    std::lock_guard<std::mutex> guard(lock_);
    loader_ = std::move(loader);
    image_ = nullptr;
}

// ---------------------------------------------------------------- TImageList

int TImageList::count() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return int(items_.size());
}

QString TImageList::name(int index) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return items_.at(size_t(index)).name;
}

int TImageList::indexOf(const QString& name) const
{
    std::lock_guard<std::mutex> guard(lock_);
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].name == name)
            return int(i);
    return -1;
}

TRepositoryImage& TImageList::operator[](int index)
{
    // The lock covers only the lookup; the returned reference is used afterwards without it.
    std::lock_guard<std::mutex> guard(lock_);
    return items_.at(size_t(index)).picture;
}

const TRepositoryImage& TImageList::operator[](int index) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return items_.at(size_t(index)).picture;
}

TRepositoryImage& TImageList::add(const QString& name)
{
    std::lock_guard<std::mutex> guard(lock_);
    Item& item = items_.emplace_back();
    item.name = name;
    return item.picture;
}

void TImageList::decodeAll()
{
    // count() is read once, so items appended during the run are not decoded; each image() call
    // locks only its own picture.
    ParallelForRange(0, count(), [this](int lo, int hi) {
        for (int i = lo; i < hi; ++i)
            (void)(*this)[i].image();
    });
}

// ---------------------------------------------------------------- TForm3

const QStringList& TForm3::TextureNames()
{
    static const QStringList names{QStringLiteral("Canvas"),     QStringLiteral("Paper"),     QStringLiteral("Impasto"),
                                   QStringLiteral("watercolor"), QStringLiteral("cardboard"), QStringLiteral("fabric")};
    return names;
}

TForm3::TForm3()
{
    for (int i = 1; i <= 9; ++i)
        FrameList.add(QString::number(i));
    for (const QString& name : TextureNames())
        TextureList.add(name);
    // The lists must be filled first, because both loaders walk FrameList and TextureList.
    LoadFormImages();
    LoadEmbeddedImages();
}

void TForm3::LoadFormImages()
{
    DefaultBrushes.setLoader(FormPicture(QStringLiteral("DefaultBrushes")));
    WatercolorBrushes.setLoader(FormPicture(QStringLiteral("WatercolorBrushes")));
    PastelBrushes.setLoader(FormPicture(QStringLiteral("PastelBrushes")));
    TemplateMatchingBrushes.setLoader(FormPicture(QStringLiteral("TemplateMatchingBrushes")));
    PaintBrushSim.setLoader(FormPicture(QStringLiteral("PaintBrushSim")));
    PaintBrushSim2.setLoader(FormPicture(QStringLiteral("PaintBrushSim2")));
    PaintBrushSim3.setLoader(FormPicture(QStringLiteral("PaintBrushSim3")));
    for (int i = 0; i < FrameList.count(); ++i)
        FrameList[i].setLoader(FormPicture(QStringLiteral("Frame") + FrameList.name(i)));
    // Pictures are immutable and shared, so sharing is as good as a copy.
    Brushes.setLoader([this] { return DefaultBrushes.image(); });
    // Index 1 is the item named "2"; both sheets follow their sources lazily.
    Frame.setLoader([this] { return FrameList[1].image(); });
}

void TForm3::LoadEmbeddedImages()
{
    LoadEmbeddedImages(ResourceBytes(QStringLiteral(":/PELANDROVIUM_IMAGES")), QStringLiteral("PELANDROVIUM_IMAGES"));
}

void TForm3::LoadEmbeddedImages(const QByteArray& archiveData, const QString& archiveName)
{
    std::shared_ptr<const ZipArchive> archive;
    try {
        // If the data is not a readable archive, archive stays null and every entry below ends up
        // empty.
        archive = std::make_shared<const ZipArchive>(ZipArchive::FromData(archiveData, archiveName));
    } catch (const Exception&) {
        // Without the archive the program still starts, with these pictures empty.
    }
    // The lambda takes archive by reference, but each loader copies the shared_ptr, so the archive
    // lives as long as any picture still waiting on it.
    auto fromEntry = [&archive](TRepositoryImage& picture, const QString& entry) {
        const int index = archive ? archive->indexOf(entry) : -1;
        if (index < 0) {
            // An absent entry also cancels any loader set earlier for this picture.
            picture.setImage(nullptr);
            return;
        }
        picture.setLoader([archive, index] { return DecodeImageData(archive->read(index)); });
    };
    fromEntry(DefaultImage, QStringLiteral("DefaultImage.jpg"));
    fromEntry(PencilTexture, QStringLiteral("PencilTexture.jpg"));
    fromEntry(OldFilmTexture, QStringLiteral("OldFilmTexture.jpg"));
    fromEntry(VCLwatercolortexture, QStringLiteral("VCLwatercolortexture.jpg"));
    for (const QString& name : TextureNames()) {
        const int item = TextureList.indexOf(name);
        // Text "Canvas" maps to the entry "TL_Canvas.jpg"; a name missing from the list is
        // skipped.
        if (item >= 0)
            fromEntry(TextureList[item], QStringLiteral("TL_") + name + QStringLiteral(".jpg"));
    }
}

int TForm3::LoadBrushesToRepository(const QStringList& FileNames)
{
    std::vector<QImage> cells;
    auto place = [&cells](const ISkImage& brush) {
        if (!brush)
            return;
        // Checked before appending: brush 256 is placed, brush 257 throws and all cells drawn so
        // far are discarded.
        if (int(cells.size()) == kMaxBrushCount)
            throw Exception("Too many brushes: at most %d can be loaded at once", {std::to_string(kMaxBrushCount)});
        cells.push_back(DrawBrushCell(brush));
    };
    for (const QString& path : FileNames) {
        const QString extension = LowerExtension(path);
        if (extension == QLatin1String(".zip")) {
            const ZipArchive zip = ZipArchive::FromFile(path);
            for (int i = 0; i < zip.count(); ++i)
                if (LowerExtension(zip.entryNames()[i]) == QLatin1String(".png")) {
                    const QByteArray bytes = zip.read(i);
                    // Size is checked before decoding; a brush that decodes to null is skipped by
                    // place.
                    if (PictureDataFits(bytes))
                        place(DecodeImageDataWithin(bytes, kMaxBrushSide));
                }
        } else if (extension == QLatin1String(".png") && PictureFileFits(path)) {
            place(DecodeImageFileWithin(path, kMaxBrushSide));
        }
    }
    if (cells.empty())
        return 0;
    // Brushes changes only after every file has been processed, so any exception above keeps the
    // previous sheet.
    Brushes.setImage(AssembleSheet(cells));
    return int(cells.size());
}

TForm3& Form3()
{
    // A function-local static, built once on the first call even when several threads call at
    // once.
    static TForm3 repository;
    return repository;
}

SkRect BrushCellRect(int width, int height)
{
    // A 512 x 256 brush gives scale 0.5, so w = 256, h = 128 and the rectangle is (0, 64, 256,
    // 128).
    const double scale = std::min(double(kCell) / width, double(kCell) / height);
    const double w = width * scale;
    const double h = height * scale;
    return SkRect::MakeXYWH(float((kCell - w) / 2), float((kCell - h) / 2), float(w), float(h));
}

} // namespace pv
