#pragma once
// Pictures on the system clipboard. A copied picture is offered as image/png;
// its PNG is encoded on a worker as soon as it is copied, so a program that
// pastes it waits at most for the rest of that encode and the window never
// encodes on demand. Pasting decodes the clipboard's picture once, keeping
// its transparency; our own copied picture comes back without any decode.

#include "platform/graphics/SkTypes.h"

#include <QMimeData>
#include <QSize>
#include <QString>

#include <memory>

namespace pv {

inline constexpr char kPngMime[] = "image/png";

class TClipboardPicture : public QMimeData {
    Q_OBJECT
public:
    // Starts the PNG encode of the picture on a worker.
    explicit TClipboardPicture(ISkImage picture);
    ~TClipboardPicture() override;

    const ISkImage& Picture() const { return picture_; }
    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    // The PNG bytes, waiting for the encode when it has not finished yet.
    QByteArray PngBytes() const;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    struct Encoding;
    ISkImage picture_;
    std::shared_ptr<Encoding> encoding_;
};

// What pasting finds in clipboard data.
struct TPastedPicture {
    // Our own copied picture as it is, else the first image format decoded
    // (premultiplied, alpha kept), else, when the data offers no image
    // format, Qt's own image of it; null when there is none.
    ISkImage Picture;
    // A picture too large to work on, refused from its header before it was
    // decoded (or one that did not fit in memory); Size is its size when
    // known.
    bool TooLarge = false;
    QSize Size;
    // The first picture format the data offered; empty when it offered none.
    QString Offered;
};
TPastedPicture ReadPastedPicture(const QMimeData* mime);
// The data offers a picture to paste (without decoding it).
bool MimeDataHoldsPicture(const QMimeData* mime);

} // namespace pv
