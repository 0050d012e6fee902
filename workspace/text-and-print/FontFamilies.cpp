/*
 * Reduces installed font face names to family names for a font list. It first strips a trailing
 * bracketed tag from a name. It then cuts known style words off the end one at a time, keeping the
 * shortest stem that is itself installed. Installed names are compared case-folded and tag-free.
 * The list skips blank and '@' names, drops case-insensitive duplicates and sorts the result
 * without regard to case.
 */
#include "workspace/text-and-print/FontFamilies.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace pv {

namespace {

// Style words in the order they are tried; each with its leading blank.
const char* const kStyleSuffixes[] = {
    " Extra Condensed",
    " Semi Condensed",
    " Ultra Condensed",
    " Ultra Expanded",
    " Extra Expanded",
    " Semi Expanded",
    " Ultra Compressed",
    " Medium Cond",
    " Demi Cond",
    " Bold Cond",
    " Light Cond",
    " Black Cond",
    " ExtraBold",
    " SemiBold",
    " DemiBold",
    " UltraBold",
    " Extra Bold",
    " SuperBold",
    " ExtraLight",
    " UltraLight",
    " SemiLight",
    " Extra Light",
    " Condensed",
    " Expanded",
    " Compressed",
    " Narrow",
    " Wide",
    " Medium",
    " Black",
    " Heavy",
    " Thin",
    " Regular",
    " Normal",
    " Book",
    " Ret",
    " Bold",
    " Italic",
    " Oblique",
};

QString WithoutTag(const QString& name)
{
    // Only a final bracket group is removed, together with its surrounding blanks: "Foo [a] [b]"
    // becomes "Foo [a]".
    static const QRegularExpression tag(QStringLiteral("\\s*\\[[^\\]]*\\]\\s*$"));
    return QString(name).remove(tag).trimmed();
}

QSet<QString> InstalledKeys(const QStringList& installed)
{
    QSet<QString> keys;
    for (const QString& f : installed)
        keys.insert(WithoutTag(f).toCaseFolded());
    return keys;
}

QString Normalise(const QString& name, const QSet<QString>& installed)
{
    QString n = WithoutTag(name);
    const auto isInstalled = [&](const QString& s) { return installed.contains(s.toCaseFolded()); };
    // Any name beginning with this family, in any case, collapses to it, but only while it is
    // installed.
    static const QString variable = QStringLiteral("Segoe UI Variable");
    if (n.startsWith(variable, Qt::CaseInsensitive) && isInstalled(variable))
        return variable;
    // Style words come off one by one as the table finds them; the name
    // listed is the shortest installed one on the way, else the name itself.
    QString listed = n;
    // Example with "Arial" and "Arial Narrow" installed: "Arial Narrow Bold Italic" becomes "Arial
    // Narrow Bold" (not listed), then "Arial Narrow" (listed), then "Arial" (listed), so the
    // result is "Arial".
    for (bool cut = true; cut;) {
        cut = false;
        // Each pass takes the first table entry that ends the name, so table order decides
        // overlaps. "X Extra Bold" loses " Extra Bold" as a whole rather than just " Bold".
        for (const char* suffix : kStyleSuffixes) {
            const QString s = QString::fromLatin1(suffix);
            // The size test never cuts the whole name; a stem of at least one character stays.
            if (n.size() <= s.size() || !n.endsWith(s, Qt::CaseInsensitive))
                continue;
            n = n.left(n.size() - s.size()).trimmed();
            if (isInstalled(n))
                listed = n;
            cut = true;
            break;
        }
    }
    return listed;
}

} // namespace

QString NormaliseFontFamily(const QString& name, const QStringList& installed)
{
    return Normalise(name, InstalledKeys(installed));
}

QStringList FontListFamilies(const QStringList& installed)
{
    const QSet<QString> keys = InstalledKeys(installed);
    QStringList out;
    QSet<QString> seen;
    for (const QString& face : installed) {
        const QString trimmed = face.trimmed();
        // Faces whose names begin with '@' are left out, as are empty names.
        if (trimmed.isEmpty() || trimmed.startsWith(u'@'))
            continue;
        const QString n = Normalise(trimmed, keys);
        // The first spelling of a family wins; later faces that normalise to it in another case
        // are skipped.
        if (!n.isEmpty() && !seen.contains(n.toCaseFolded())) {
            seen.insert(n.toCaseFolded());
            out << n;
        }
    }
    std::sort(out.begin(), out.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return out;
}

} // namespace pv
