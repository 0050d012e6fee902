#pragma once
// The lookup-table panel's workings apart from its controls: the tables
// imported from zip archives during the run, reading table files with a
// size cap, the key of the parsed-table cache and the preview mapping.

#include "effects/colour-and-shapes/lut/CubeLUT.h"
#include "platform/graphics/SkImage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace pv {

// Table files larger than this are taken as unreadable.
constexpr qint64 kMaxLUTFileBytes = kMaxCubeFileBytes;

// An imported table is kept parsed, never as its text: a table file may
// carry any amount of comments around a few numbers.
struct TImportedLUT {
    QString Name;
    std::shared_ptr<const TCubeLUT> Table;
};
// What the tables imported in one run may hold together once parsed (a 33-
// point table takes about 430 KB, a 65-point one 3.3 MB). Tables beyond it
// are left out of an import, and the panel names them.
constexpr qint64 kImportedLUTBudget = qint64(128) << 20;
// What an imported table holds, as counted against kImportedLUTBudget.
qint64 ImportedLUTCost(const TImportedLUT& table);

// Every table imported from the user's zip archives this run, in import
// order; every later panel lists them again. UI thread.
std::vector<TImportedLUT>& ImportedLUTs();
// What ImportedLUTs holds, as counted against kImportedLUTBudget. UI thread.
qint64 ImportedLUTBytes();
// Reads the cube entries of a zip archive (file name without folder and
// extension) whose names are not in `known` and not read before from the
// same archive (letter case ignored), and that are not empty. Any thread: it
// touches no list. An unreadable archive ends the reading with what was read.
// Entries larger than a cube file may be, or that hold no table, are not
// kept; their names (or the archive's, when it cannot be read) go to refused.
// The tables read hold at most `room` bytes together (ImportedLUTCost);
// *room is lowered by what they take, and the names of tables that do not
// fit go to leftOut (once the room is spent, unread).
std::vector<TImportedLUT> ReadLUTZip(const QString& fileName, const QStringList& known, qint64* room,
                                     QStringList* refused = nullptr, QStringList* leftOut = nullptr);
// Appends to ImportedLUTs the tables whose names it does not hold yet, as far
// as kImportedLUTBudget allows, and returns those, in order; the names of the
// tables that do not fit go to leftOut. UI thread.
std::vector<TImportedLUT> KeepImportedLUTs(std::vector<TImportedLUT> tables, QStringList* leftOut = nullptr);
// Both in one: the tables of a zip archive added to ImportedLUTs.
std::vector<TImportedLUT> ImportLUTZip(const QString& fileName, QStringList* refused = nullptr,
                                       QStringList* leftOut = nullptr);

// The whole file; empty when it is missing, unreadable or above the cap.
QByteArray LoadLUTFileBytes(const QString& fileName);

// The parsed-table cache's key: the bytes' content (length and digest), so
// an imported table and a built-in one of the same name never share an
// entry; a file's identity when there are no bytes; empty when neither.
QString LUTPreviewKey(const QByteArray& data, const QString& filePath);

// The source mapped through the table at an intensity (0..1) exactly as the
// LUT effect's table step maps it; null without a source or a valid table.
ISkImage MapLUTToImage(const ISkImage& source, const TCubeLUT& lut, float intensity);

// The panel's thumbnail: the source fitted into 540 x 540 (the source itself
// when it fits).
ISkImage LUTPreviewThumb(const ISkImage& source);

} // namespace pv
