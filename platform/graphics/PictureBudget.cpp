#include "platform/graphics/PictureBudget.h"

#include "platform/graphics/ImageHeaderSize.h"
#include "platform/graphics/SkImage.h"
#include "platform/system/Memory.h"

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

bool PictureDataFits(const QByteArray& data) { return PictureFits(ImageHeaderSizeOfData(data)); }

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
