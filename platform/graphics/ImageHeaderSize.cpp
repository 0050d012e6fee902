#include "platform/graphics/ImageHeaderSize.h"

#include <QImageReader>

namespace pv {

QSize ImageHeaderSize(const QString& path)
{
    QImageReader reader(path);
    return reader.canRead() ? reader.size() : QSize();
}

} // namespace pv
