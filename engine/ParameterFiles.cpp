/*
 * Saves and loads a parameter table of ten categories by twenty slots, each slot holding up to
 * five named values, as sectioned "key=value" text. Writing lists only the named values of slots
 * that have any name. Reading first gathers every recognised section into a scratch grid and
 * checks the format version once all lines are seen. Only then does it copy values into slots that
 * already carry a name. LoadParameterFile parses into a copy of the table and assigns it only when
 * parsing succeeds.
 */
#include "engine/ParameterFiles.h"

#include "platform/system/Errors.h"
#include "platform/system/Files.h"
#include "platform/system/TextDecoding.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <optional>

namespace pv {
namespace {

// The arrays hold six entries so that keys 1 to 5 index them directly; entry 0 stays unused, since
// KeyIndex returns 0 for "no key".
struct TLoadedParameter {
    std::array<QString, 6> Names;
    std::array<int, 6> Values{};
    std::array<bool, 6> HasName{}, HasValue{};
    bool SeenSection = false;
};

// A decimal integer (optional sign); an over-long number is no integer.
std::optional<int> ParseInteger(const QString& text)
{
    bool ok = false;
    // toInt reports failure through ok for non-digits and for values beyond int's range, so both
    // come back as no integer.
    const int v = text.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// "Value3" -> 3, "name5" -> 5 for the given prefix (letter case ignored), else 0.
int KeyIndex(const QString& key, const QString& prefix)
{
    // The length test allows exactly one character after the prefix, so "Value10" or "Value"
    // yields 0.
    if (key.size() != prefix.size() + 1 || !key.startsWith(prefix, Qt::CaseInsensitive))
        return 0;
    const QChar d = key.back();
    return d >= QLatin1Char('1') && d <= QLatin1Char('5') ? d.unicode() - '0' : 0;
}

} // namespace

QByteArray WriteParameterText(const TParameterTable& table)
{
    QString text;
    const auto line = [&](const QString& s) { text += s + QStringLiteral("\r\n"); };
    line(QStringLiteral("# Pelandrovium Parameters File"));
    line(QStringLiteral("# Format: [Effect_Category_Index]"));
    line(QStringLiteral("FormatVersion=%1").arg(kParameterFormatVersion));
    line(QString());
    for (int c = 0; c < 10; ++c)
        for (int i = 0; i < 20; ++i) {
            const TParameters& slot = table[size_t(c)][size_t(i)];
            bool any = false;
            // A slot with no names is left out entirely, with no section header.
            for (int k = 1; k <= 5; ++k)
                any = any || !slot.Name(k).isEmpty();
            if (!any)
                continue;
            line(QStringLiteral("[Effect_%1_%2]").arg(c).arg(i));
            for (int k = 1; k <= 5; ++k)
                if (!slot.Name(k).isEmpty())
                    line(QStringLiteral("Value%1=%2").arg(k).arg(slot.Value(k)));
            line(QString());
        }
    // Prepends the UTF-8 byte-order mark so that editors recognise the encoding.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void ReadParameterText(const QByteArray& bytes, TParameterTable& table)
{
    // Files edited by hand come back in whatever the editor saved: UTF-16
    // with its byte-order mark, or a comment in a Windows code page. The keys,
    // sections and numbers are plain ASCII in all of them, so reading the
    // text as what it is gives the values that were written.
    const QString text = DecodeTextBytes(bytes);
    if (text.contains(QChar(0)))
        throw Exception("not a parameter file (it holds binary data, or text in UTF-16 without a byte-order mark)");

    std::array<std::array<TLoadedParameter, 20>, 10> loaded{};
    TLoadedParameter* current = nullptr;
    // A file without a FormatVersion line is read as version 1.
    int version = 1;
    for (const QString& raw : SplitTextLines(text)) {
        const QString lineText = raw.trimmed();
        if (lineText.isEmpty() || lineText.startsWith(QLatin1Char('#')))
            continue;
        if (lineText.startsWith(QLatin1Char('[')) && lineText.endsWith(QLatin1Char(']'))) {
            // Every header clears current, so keys under an unrecognised header are dropped rather
            // than landing in the section before it.
            current = nullptr;
            const QString inner = lineText.mid(1, lineText.size() - 2);
            const QStringList parts = inner.split(QLatin1Char('_'));
            // "Effect_3_7" splits into "Effect", "3", "7"; any extra underscore gives more parts
            // and the section is ignored.
            if (inner.startsWith(QStringLiteral("Effect_")) && parts.size() == 3) {
                const auto c = ParseInteger(parts[1]), i = ParseInteger(parts[2]);
                if (c && i && *c >= 0 && *c <= 9 && *i >= 0 && *i <= 19) {
                    current = &loaded[size_t(*c)][size_t(*i)];
                    current->SeenSection = true;
                }
            }
            continue;
        }
        const int eq = lineText.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = lineText.left(eq).trimmed();
        const QString value = lineText.mid(eq + 1).trimmed();
        if (key.compare(QStringLiteral("FormatVersion"), Qt::CaseInsensitive) == 0) {
            // The version counts only outside a recognised section; inside one the line is
            // ignored.
            if (!current) {
                const auto v = ParseInteger(value);
                // A missing, non-numeric, zero or negative version falls back to 1.
                version = v && *v >= 1 ? *v : 1;
            }
            continue;
        }
        if (!current)
            continue;
        if (const int k = KeyIndex(key, QStringLiteral("Name"))) {
            current->Names[size_t(k)] = value;
            current->HasName[size_t(k)] = true;
        } else if (const int k = KeyIndex(key, QStringLiteral("Value"))) {
            if (const auto v = ParseInteger(value)) {
                current->Values[size_t(k)] = *v;
                current->HasValue[size_t(k)] = true;
            }
        }
    }
    // The check comes after parsing but before any slot is touched, so an unsupported file leaves
    // the table unchanged.
    if (version > kParameterFormatVersion)
        throw Exception("Unsupported parameter file version %d (maximum supported: %d).",
                        {std::to_string(version), std::to_string(kParameterFormatVersion)});
    for (int c = 0; c < 10; ++c)
        for (int i = 0; i < 20; ++i) {
            const TLoadedParameter& in = loaded[size_t(c)][size_t(i)];
            TParameters& slot = table[size_t(c)][size_t(i)];
            if (!in.SeenSection)
                continue;
            for (int k = 1; k <= 5; ++k) {
                const QString& name = slot.Name(k);
                // The file cannot add names: a value reaches a slot only when the table already
                // names it.
                if (!in.HasValue[size_t(k)] || name.isEmpty())
                    continue;
                // Version 1 files also need a matching NameK line, compared case-insensitively
                // after trimming: "Name2= radius" matches a slot named "Radius". Later versions go
                // by position alone.
                if (version == 1 &&
                    (!in.HasName[size_t(k)] || in.Names[size_t(k)].trimmed().compare(name, Qt::CaseInsensitive) != 0))
                    continue;
                // For example, 150 is stored as 100 and -5 as 0.
                slot.SetValue(k, std::clamp(in.Values[size_t(k)], 0, 100));
            }
        }
}

void SaveParameterFile(const QString& fileName, const TParameterTable& table)
{
    QString error;
    if (!WriteFileAtomically(fileName, WriteParameterText(table), &error))
        throw Exception("Cannot write file \"%s\": %s", {fileName.toStdString(), error.toStdString()});
}

bool LoadParameterFile(const QString& fileName, TParameterTable& table)
{
    const QFileInfo info(fileName);
    // A missing file is not an error; the caller gets false and the table is untouched.
    if (!info.exists())
        return false;
    if (info.size() > kMaxParameterFileBytes)
        throw Exception("file too large");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString().toStdString());
    // Reading one byte past the limit catches a file that grew after the size check; the second
    // test below then rejects it.
    const QByteArray bytes = file.read(kMaxParameterFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw Exception(file.errorString().toStdString());
    if (bytes.size() > kMaxParameterFileBytes)
        throw Exception("file too large");
    // The caller's table is replaced only after ReadParameterText returns, so a throw from it
    // leaves the table as it was.
    TParameterTable loaded = table;
    ReadParameterText(bytes, loaded);
    table = loaded;
    return true;
}

} // namespace pv
