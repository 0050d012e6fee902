#pragma once
// Decoding image files into premultiplied rasters and encoding pictures.

#include "platform/graphics/SkTypes.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace pv {

enum class ImageFileFormat { Unknown, Jpeg, Png, Webp };

// ".jpg"/".jpeg" JPEG, ".png" PNG, ".webp" WebP (any letter case); Unknown otherwise.
ImageFileFormat FormatFromExtension(const QString& path);

// What a decode noticed besides the picture.
struct TDecodeNotes {
    // The file ends before its picture data does (a download or copy cut
    // short): the missing part of the picture is filled in plain grey (JPEG)
    // or black (GIF); or a PNG's chunk claims more bytes than the file has,
    // or its picture is whole but what follows it is cut short or broken.
    bool Damaged = false;
};

// The most memory one decoded picture may take: large enough for
// 50-megapixel photographs and their 16-bit decodes.
inline constexpr int64_t kDecodeBudgetBytes = int64_t(1024) * 1024 * 1024;

// The budget the decoders hold pictures to: kDecodeBudgetBytes unless set
// otherwise. The fuzz target sets a smaller one for the whole process, so
// that inputs of a few bytes that legitimately decode to a gigabyte are
// refused instead of taking its time; 0 gives kDecodeBudgetBytes back.
int64_t DecodeBudgetBytes();
void SetDecodeBudgetBytes(int64_t bytes);

// The reader format a picture's first bytes name: "jpeg", "png", "bmp",
// "gif", "tiff" or "webp"; empty for anything else. Pictures are read in these
// formats only, told by their own signature: never by their file name, and
// never by asking every installed reader, some of which read drawings that
// name other files, fetch them and paint them in.
QByteArray PictureFormatOf(const QByteArray& firstBytes);

// Decodes JPEG, PNG, BMP, GIF, WebP or TIFF. Returns null when the file is
// missing, empty, truncated beyond use or not a picture in one of those
// formats (whatever its name says). Throws std::bad_alloc
// when the picture does not fit in memory. Every picture comes out upright
// (its orientation tag applied) and in sRGB (an embedded colour profile
// converted). maxPixels, when above 0, holds the decoder to that many pixels
// in the format it decodes to, below DecodeBudgetBytes: a header that hides
// a larger picture cannot make it set more aside (std::bad_alloc, or no
// picture when the reader cannot tell why it stopped).
ISkImage DecodeImageFile(const QString& path, TDecodeNotes* notes = nullptr, int64_t maxPixels = 0);
ISkImage DecodeImageData(const QByteArray& data, TDecodeNotes* notes = nullptr, int64_t maxPixels = 0);

// True for JPEG data that ends before the end of its first scan's data.
bool IsTruncatedJpeg(const QByteArray& data);
// True for GIF data cut short before its trailer.
bool IsTruncatedGif(const QByteArray& data);

// The same for pictures from untrusted places (user brushes, archives): a
// picture wider or taller than maxSide is refused (null) from its header,
// before any pixel memory is taken, and never reported as out of memory.
// tooLarge, when given, receives the size of a picture refused for its size
// and stays empty for anything else that gives no picture.
ISkImage DecodeImageFileWithin(const QString& path, int maxSide, QSize* tooLarge = nullptr);
ISkImage DecodeImageDataWithin(const QByteArray& data, int maxSide, QSize* tooLarge = nullptr);

// Encodes to memory. quality (0..100) applies to JPEG and WebP; PNG is always
// lossless and written with a fast compression level. False on failure.
bool EncodeImage(const ISkImage& image, ImageFileFormat format, int quality, QByteArray& out);

} // namespace pv
