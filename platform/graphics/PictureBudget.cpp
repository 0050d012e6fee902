#include "platform/graphics/PictureBudget.h"

#include "platform/graphics/ImageHeaderSize.h"
#include "platform/graphics/SkImage.h"
#include "platform/system/Memory.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <atomic>
#include <new>

namespace pv {
namespace {

std::atomic<int64_t> gTestBudget{0};

ISkImage Admitted(ISkImage picture)
{
    if (picture && !PictureFits(QSize(picture->width(), picture->height())))
        throw std::bad_alloc();
    return picture;
}

} // namespace

bool PictureFits(QSize size)
{
    if (!size.isValid())
        return true;
    const int64_t pixels = int64_t(size.width()) * size.height();
    const int64_t test = gTestBudget.load();
    return test > 0 ? pixels <= test : PictureWorkFits(pixels);
}

bool PictureFileFits(const QString& path) { return PictureFits(ImageHeaderSize(path)); }

bool PictureDataFits(const QByteArray& data) { return PictureFits(ImageDataHeaderSize(data)); }

QSize ImageDataHeaderSize(const QByteArray& data)
{
    const QByteArray format = PictureFormatOf(data.left(16));
    if (format.isEmpty())
        return QSize();
    // A PNG's first chunk is its header: read where it stands, so that no
    // chunk after it is read (one may claim gigabytes it does not hold).
    if (format == "png") {
        if (data.size() < 24 || data.mid(12, 4) != "IHDR")
            return QSize();
        const auto* d = reinterpret_cast<const uchar*>(data.constData());
        const quint32 w = qFromBigEndian<quint32>(d + 16), h = qFromBigEndian<quint32>(d + 20);
        return w > 0 && h > 0 && w <= 0x7FFFFFFFu && h <= 0x7FFFFFFFu ? QSize(int(w), int(h)) : QSize();
    }
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return QSize();
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    return reader.canRead() ? reader.size() : QSize();
}

ISkImage DecodePictureFile(const QString& path, TDecodeNotes* notes)
{
    if (!PictureFileFits(path))
        throw std::bad_alloc();
    return Admitted(DecodeImageFile(path, notes));
}

ISkImage DecodePictureData(const QByteArray& data, TDecodeNotes* notes)
{
    if (!PictureDataFits(data))
        throw std::bad_alloc();
    return Admitted(DecodeImageData(data, notes));
}

void SetPictureBudgetForTests(int64_t pixels) { gTestBudget = pixels; }

} // namespace pv
