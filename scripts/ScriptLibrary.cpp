/*
 * Turns script sources into list entries and script texts back into file bytes. Archives, the
 * embedded resource or a user's zip, go through ReadScriptArchive, which keeps each ".vls" entry
 * as UTF-8 text. Plain files go through ImportScriptFiles, which decodes them with
 * DecodeScriptBytes. Both share a caller-owned room counter that each accepted entry lowers, and
 * both name skipped files in caller lists instead of failing. The rest builds editor text: the two
 * default scripts, the error summary and the insert-button lines.
 */
#include "scripts/ScriptLibrary.h"

#include "engine/EffectCatalogue.h"
#include "platform/system/Files.h"
#include "platform/system/TextDecoding.h"
#include "platform/system/Zip.h"
#include "scripts/ScriptFormatters.h"

#include <QFile>
#include <QFileInfo>
#include <QResource>

namespace pv {
namespace {

// Identity translation, used by ScriptErrorsMessage when no translator is passed.
QString Same(const QString& text) { return text; }

} // namespace

QString ScriptEntryName(const QString& path)
{
    QString name = path;
    // Backslashes become separators too, so both path styles split alike. Without a separator
    // lastIndexOf gives -1 and +1 keeps the whole name. Example: "set/My_Warm.Look.vls" becomes
    // "My_Warm.Look" once the last dot is cut, then "My Warm.Look".
    name.replace(u'/', u'\\');
    name = name.mid(name.lastIndexOf(u'\\') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    return name.replace(u'_', u' ');
}

std::vector<TScriptEntry> ReadScriptArchive(const ZipArchive& archive, bool BuiltIn, QStringList* refused, qint64* room,
                                            QStringList* leftOut)
{
    std::vector<TScriptEntry> entries;
    for (int i = 0; i < archive.count(); ++i) {
        const QString name = archive.entryNames()[i];
        if (LowerExtension(QString(name).replace(u'\\', u'/')) != QLatin1String(".vls"))
            continue;
        const int64_t size = archive.entrySize(i);
        // Room is checked against the size the archive reports, before reading. An entry above
        // kMaxScriptBytes is not charged here and goes on to the bounded read. Example: with room
        // 100, an entry of 150 is named in leftOut unread; one of 60 is read and leaves room 40.
        if (room && size <= kMaxScriptBytes && size > *room) {
            if (leftOut)
                leftOut->append(name);
            continue;
        }
        try {
            // Room is lowered by the bytes actually read. An exception from this read puts the
            // entry in refused, and the loop goes on.
            const QByteArray bytes = archive.read(i, kMaxScriptBytes);
            if (room)
                *room -= bytes.size();
            entries.push_back({ScriptEntryName(name), QString::fromUtf8(bytes), BuiltIn});
        } catch (const std::exception&) {
            if (refused)
                refused->append(name);
        }
    }
    return entries;
}

QByteArray EmbeddedScriptArchive()
{
    QResource resource(QStringLiteral(":/PELANDROVIUM_SCRIPTS"));
    // A missing resource gives an empty array, which LoadEmbeddedScripts treats as no scripts.
    if (!resource.isValid())
        return {};
    return resource.uncompressedData();
}

std::vector<TScriptEntry> LoadEmbeddedScripts()
{
    try {
        const QByteArray data = EmbeddedScriptArchive();
        if (data.isEmpty())
            return {};
        // Embedded entries are marked BuiltIn and read with no budget and no refused list; an
        // exception while opening the archive gives an empty list.
        return ReadScriptArchive(ZipArchive::FromData(data, QStringLiteral("PELANDROVIUM_SCRIPTS")), true);
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<TScriptEntry> ImportScriptFiles(const QStringList& paths, QStringList* refused, qint64* room,
                                            QStringList* leftOut)
{
    std::vector<TScriptEntry> entries;
    for (const QString& path : paths) {
        try {
            if (LowerExtension(path) == QLatin1String(".zip")) {
                // A zip draws on the same refused list and room as plain files; if opening it
                // throws, the catch below skips the whole path.
                for (TScriptEntry& e : ReadScriptArchive(ZipArchive::FromFile(path), false, refused, room, leftOut))
                    entries.push_back(std::move(e));
                continue;
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // One byte past the limit is asked for, so an overlong file shows up as too large:
            // exactly kMaxScriptBytes bytes is accepted, one more is refused. Open and read
            // failures skip the file without naming it.
            const QByteArray bytes = file.read(kMaxScriptBytes + 1);
            if (file.error() != QFileDevice::NoError)
                continue;
            if (bytes.size() > kMaxScriptBytes) {
                if (refused)
                    refused->append(QFileInfo(path).fileName());
                continue;
            }
            if (room && bytes.size() > *room) {
                if (leftOut)
                    leftOut->append(QFileInfo(path).fileName());
                continue;
            }
            if (room)
                *room -= bytes.size();
            // Plain files get the general text decoding, while archive entries are always taken as
            // UTF-8.
            entries.push_back({ScriptEntryName(path), DecodeScriptBytes(bytes), false});
        } catch (const std::exception&) {
            // an archive that cannot be opened is skipped
        }
    }
    return entries;
}

namespace {

bool HasUnpairedSurrogate(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A high surrogate followed by a low one is a pair and both are skipped; a lone low one,
        // or a high one at the end or before a non-low unit, returns true.
        if (c.isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

} // namespace

QByteArray EncodeScriptForSave(const QStringList& lines)
{
    QString text;
    // Every line, the last one too, gets CR LF; an empty list gives empty bytes.
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    // UTF-8 cannot hold a lone surrogate: such a text goes out as UTF-16 with
    // its byte-order mark, which keeps every code unit.
    if (HasUnpairedSurrogate(text)) {
        QByteArray out("\xFF\xFE");
        for (const QChar c : text) {
            // Each code unit goes out low byte first, matching the mark above.
            out += char(c.unicode() & 0xFF);
            out += char(c.unicode() >> 8);
        }
        return out;
    }
    // A text that begins with U+FEFF gets a mark of its own in front, which
    // reading drops again, so the character itself survives.
    const QByteArray utf8 = text.toUtf8();
    return text.startsWith(QChar(0xFEFF)) ? QByteArray("\xEF\xBB\xBF") + utf8 : utf8;
}

const QStringList& StartupScriptLines()
{
    // Built once on first call and kept for the program's life. Unlike the reset script it starts
    // with CLEAR, resets again before NOCLEAR and ends on texture #1.
    static const QStringList lines = {
        QStringLiteral("######################################"),
        QStringLiteral("###   Pelandrovium Example Script  ###"),
        QStringLiteral("###     Triple Watercolor Script   ###"),
        QStringLiteral("# Lines starting with # are comments #"),
        QStringLiteral("######################################"),
        QString(),
        QStringLiteral("#Start from the source image"),
        QStringLiteral("RESET"),
        QStringLiteral("CLEAR"),
        QStringLiteral("EFFECT Watercolor 30 40 40 100 20"),
        QStringLiteral("SAVE myslot"),
        QStringLiteral("RESET"),
        QStringLiteral("EFFECT Watercolor2 90 20 55 20 55"),
        QStringLiteral("BLEND myslot 50"),
        QStringLiteral("SAVE myslot"),
        QStringLiteral("RESET"),
        QStringLiteral("NOCLEAR"),
        QStringLiteral("EFFECT WatercolorSplashes 10 70 10 50 80"),
        QStringLiteral("BLEND myslot 70"),
        QStringLiteral("EFFECT Adjustments 55 52 55 15 52"),
        QStringLiteral("FONT Georgia 24 italic #AAFFFFFF"),
        QStringLiteral("TEXT 99% 99% 'Pelandrovium' shadow=on"),
        QStringLiteral("FRAME brushstrokes 20 #FFFFFFFF"),
        QStringLiteral("TEXTURE #1 30 1"),
    };
    return lines;
}

const QStringList& ResetScriptLines()
{
    static const QStringList lines = {
        QStringLiteral("# Pelandrovium Example Script"),
        QStringLiteral("# Lines starting with # are comments"),
        QStringLiteral("####################################"),
        QString(),
        QStringLiteral("#Start from the source image"),
        QStringLiteral("RESET"),
        QStringLiteral("EFFECT Watercolor 30 40 40 100 20"),
        QStringLiteral("SAVE myslot"),
        QStringLiteral("RESET"),
        QStringLiteral("EFFECT Watercolor2 90 20 55 20 55"),
        QStringLiteral("BLEND myslot 50"),
        QStringLiteral("SAVE myslot"),
        QStringLiteral("NOCLEAR"),
        QStringLiteral("EFFECT WatercolorSplashes 10 70 10 50 80"),
        QStringLiteral("BLEND myslot 70"),
        QStringLiteral("EFFECT Adjustments 55 52 55 15 52"),
        QStringLiteral("FONT Georgia 24 italic #AAFFFFFF"),
        QStringLiteral("TEXT 99% 99% 'Pelandrovium' shadow=on"),
        QStringLiteral("FRAME brushstrokes 20 #FFFFFFFF"),
        QStringLiteral("TEXTURE #2 30 1"),
    };
    return lines;
}

QString ScriptErrorsMessage(const QStringList& errors, QString (*Translate)(const QString&))
{
    if (!Translate)
        Translate = &Same;
    // "%d" is replaced after translation, so a translation must keep it. Example: eight errors
    // show the first five and "... and 3 more errors"; five or fewer show all with no tail.
    QString message = Translate(QStringLiteral("Script errors:")) + QStringLiteral("\n\n");
    const qsizetype shown = std::min<qsizetype>(errors.size(), 5);
    message += errors.mid(0, shown).join(u'\n');
    if (errors.size() > 5)
        message += u'\n' + Translate(QStringLiteral("... and %d more errors"))
                               .replace(QStringLiteral("%d"), QString::number(errors.size() - 5));
    return message;
}

int InsertedLineIndex(int caretLine, int lineCount) { return caretLine < lineCount ? caretLine + 1 : lineCount; }

QString HexColorText(TAlphaColor color)
{
    // Padding to eight digits keeps leading zeros: 0x0000FF00 gives "#0000FF00".
    return u'#' + QStringLiteral("%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

QStringList InsertEffectLines(const TScriptInsertState& s)
{
    // With no current effect a placeholder line uses the number 100, which EffectIdFromName takes
    // as a plain number.
    if (s.EffectNumber <= 0)
        return {QStringLiteral("EFFECT 100 50 50 50 50 50")};
    QStringList lines;
    if (HasEffectOption(s.EffectNumber, kLUTOption)) {
        // An empty path gives a sample line to edit; a path with a blank is quoted so the
        // tokenizer returns it as one token.
        if (s.LutFilePath.isEmpty())
            lines << QStringLiteral("LUT_FILE C:\\path\\to\\your.cube");
        else if (s.LutFilePath.contains(u' '))
            lines << QStringLiteral("LUT_FILE \"") + s.LutFilePath + u'"';
        else
            lines << QStringLiteral("LUT_FILE ") + s.LutFilePath;
    }
    lines << FormatEffectLine(s.EffectNumber, s.P[0], s.P[1], s.P[2], s.P[3], s.P[4]);
    return lines;
}

QString InsertTextureLine(const TScriptInsertState& s)
{
    // A negative strength gives the bare command, which the parser reads with no index and no
    // values.
    if (s.TextureStrength < 0)
        return QStringLiteral("TEXTURE");
    return FormatTextureLine(s.TextureNumber, s.TextureStrength, s.TextureScale);
}

QString InsertFrameLine(const TScriptInsertState& s)
{
    // A negative size likewise gives the bare command.
    if (s.FrameSize < 0)
        return QStringLiteral("FRAME");
    return FormatFrameLine(s.FrameNumber, s.FrameSize, HexColorText(s.FrameColor));
}

QString InsertBrushFrameLine(const TScriptInsertState& s)
{
    if (s.FrameSize < 0)
        return QStringLiteral("FRAME brushstrokes 60");
    // 40 matches the parser's fallback for an unreadable BRUSH= value.
    return FormatBrushFrameLine(s.FrameSize, HexColorText(s.FrameColor), 40);
}

QString InsertContourLine(const TScriptInsertState& s)
{
    return QStringLiteral("CONTOUR ON ") + HexColorText(s.ContourColor);
}

QString InsertBlendLine(const QString& mode)
{
    // "normal" is sent as no mode; the parser maps a missing or unknown mode to source-over
    // anyway.
    return FormatBlendLine(QStringLiteral("myslot"), 50, mode == QLatin1String("normal") ? QString() : mode);
}

} // namespace pv
