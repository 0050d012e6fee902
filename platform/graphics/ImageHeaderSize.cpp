#include "platform/graphics/ImageHeaderSize.h"

#include "platform/graphics/Codecs.h"

#include <QFile>
#include <QImageReader>

namespace pv {

QSize ImageHeaderSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QSize();
    // Only the formats pictures are read in; anything else gives no picture at all.
    const QByteArray format = PictureFormatOf(file.peek(16));
    if (format.isEmpty())
        return QSize();
    QImageReader reader(&file, format);
    reader.setAutoDetectImageFormat(false);
    return reader.canRead() ? reader.size() : QSize();
}

} // namespace pv
