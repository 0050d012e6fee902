#include "platform/graphics/WritablePixels.h"

#include <new>

namespace pv {

uchar* WritableBits(QImage& image)
{
    if (image.isNull())
        return nullptr;
    uchar* bits = image.bits();
    if (!bits)
        throw std::bad_alloc();
    return bits;
}

SkPixmap WritablePixmap(QImage& image)
{
    uchar* bits = WritableBits(image);
    if (!bits)
        return {};
    return {bits, image.width(), image.height(), size_t(image.bytesPerLine())};
}

void ConvertOwnTo(QImage& image, QImage::Format format)
{
    if (image.isNull() || image.format() == format)
        return;
    // convertTo() on a shared picture copies it before converting the copy:
    // a shared picture is converted into a new one instead.
    if (image.isDetached())
        image.convertTo(format);
    else
        image = image.convertToFormat(format);
    if (image.isNull())
        throw std::bad_alloc();
}

} // namespace pv
