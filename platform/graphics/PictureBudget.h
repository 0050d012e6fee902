#pragma once
// The one question every way a picture comes in asks (opening, dropping,
// pasting, the command line, the batch, the gallery's "+", watermarks,
// textures, frames and brushes): whether the program can work on a picture
// of that size, asked from the picture's header before any pixel is decoded.

#include "platform/graphics/Codecs.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>

namespace pv {

// Whether a picture of that size fits the work done on it (PictureWorkFits).
// An invalid size, which nothing vouches for, does not.
bool PictureFits(QSize size);

// The same from a file's header or from encoded bytes' header
// (ReadImageHeader): a picture whose header hides its size does not fit;
// bytes that are no picture, or end before their size, hold none to decode
// and are left to the decoder.
bool PictureFileFits(const QString& path);
bool PictureDataFits(const QByteArray& data);

// DecodeImageFile and DecodeImageData behind the question: a picture that
// does not fit throws std::bad_alloc from its header, before it is decoded.
// The decoder is held to the budget's pixels besides, so no header, whatever
// it says, has it set more memory aside than a picture that fits.
ISkImage DecodePictureFile(const QString& path, TDecodeNotes* notes = nullptr);
ISkImage DecodePictureData(const QByteArray& data, TDecodeNotes* notes = nullptr);

// Tests: pictures of more pixels than this do not fit, whatever the memory;
// 0 gives the machine's own budget back.
void SetPictureBudgetForTests(int64_t pixels);

} // namespace pv
