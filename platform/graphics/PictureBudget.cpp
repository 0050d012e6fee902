#include "platform/graphics/PictureBudget.h"

#include "platform/graphics/ImageHeaderSize.h"
#include "platform/graphics/SkImage.h"
#include "platform/system/Memory.h"

#include <atomic>
#include <new>

namespace pv {
namespace {

std::atomic<int64_t> gTestBudget{0};

// The most pixels a picture may have.
int64_t BudgetPixels()
{
    const int64_t test = gTestBudget.load();
    return test > 0 ? test : PictureWorkPixels();
}

bool HeaderFits(const TImageHeader& header)
{
    // A picture whose header ends before its size holds none to decode.
    return header.Size.isValid() ? PictureFits(header.Size) : !header.SizeHidden;
}

ISkImage Admitted(ISkImage picture)
{
    if (picture && !PictureFits(QSize(picture->width(), picture->height())))
        throw std::bad_alloc();
    return picture;
}

} // namespace

bool PictureFits(QSize size) { return size.isValid() && int64_t(size.width()) * size.height() <= BudgetPixels(); }

bool PictureFileFits(const QString& path) { return HeaderFits(ReadImageHeader(path)); }

bool PictureDataFits(const QByteArray& data) { return HeaderFits(ReadImageHeaderOfData(data)); }

ISkImage DecodePictureFile(const QString& path, TDecodeNotes* notes)
{
    if (!PictureFileFits(path))
        throw std::bad_alloc();
    // The decoder is held to the budget as well: whatever a header says, its
    // reader sets no more aside than a picture that fits takes.
    return Admitted(DecodeImageFile(path, notes, BudgetPixels()));
}

ISkImage DecodePictureData(const QByteArray& data, TDecodeNotes* notes)
{
    if (!PictureDataFits(data))
        throw std::bad_alloc();
    return Admitted(DecodeImageData(data, notes, BudgetPixels()));
}

void SetPictureBudgetForTests(int64_t pixels) { gTestBudget = pixels; }

} // namespace pv
