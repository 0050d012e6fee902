#include "shell/Languages.h"

#include "engine/EffectCatalogue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QResource>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace pv {
namespace {

QString Placeholders(const QString& text)
{
    QString seq;
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'%' && (text[i + 1] == u'd' || text[i + 1] == u's'))
            seq += text[++i];
    return seq;
}

// The rows of every table: the English interface texts, one a line. A new
// text is a new last row of every table and one more here.
constexpr int kRows = 359;

qsizetype LeadingBlanks(const QString& text)
{
    qsizetype n = 0;
    while (n < text.size() && text[n] == u' ')
        ++n;
    return n;
}

TEST(LanguageTables, FourteenTablesOfTheSameRowsKeepPlaceholdersBlanksAndAmpersands)
{
    const QStringList english = LanguageTable(QStringLiteral("en"));
    ASSERT_EQ(english.size(), kRows);
    EXPECT_EQ(QSet<QString>(english.begin(), english.end()).size(), kRows) << "an English row twice";
    EXPECT_EQ(english[117], QStringLiteral("Apply effect"));
    EXPECT_EQ(english[43], QStringLiteral("      Pen && Ink"));
    EXPECT_EQ(english[140], QStringLiteral("         Buy me a coffee"));
    for (const TLanguage& language : Languages()) {
        const QString code = QString::fromLatin1(language.code);
        QFile raw(QStringLiteral(":/languages/") + code + QStringLiteral(".txt"));
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly)) << language.code;
        const QByteArray bytes = raw.readAll();
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << language.code;
        EXPECT_FALSE(bytes.contains('\r')) << language.code;
        const QStringList rows = LanguageTable(code);
        ASSERT_EQ(rows.size(), kRows) << language.code;
        EXPECT_EQ(rows[253], QStringLiteral("Cartoon")) << language.code;
        for (int i = 0; i < kRows; ++i) {
            const std::string where = std::string(language.code) + " row " + std::to_string(i + 1);
            EXPECT_FALSE(rows[i].trimmed().isEmpty()) << where;
            EXPECT_EQ(Placeholders(rows[i]), Placeholders(english[i])) << where;
            EXPECT_EQ(LeadingBlanks(rows[i]), LeadingBlanks(english[i])) << where;
            EXPECT_EQ(rows[i].contains(QStringLiteral("&&")), english[i].contains(QStringLiteral("&&"))) << where;
        }
    }
    EXPECT_TRUE(LanguageTable(QStringLiteral("EN")).isEmpty());
    EXPECT_TRUE(LanguageTable(QStringLiteral("sv")).isEmpty());
}

// Polish shows every row in Polish, bar the names and words it shares with
// English.
TEST(LanguageTables, PolishLeavesNoRowInEnglish)
{
    const QStringList english = LanguageTable(QStringLiteral("en")), polish = LanguageTable(QStringLiteral("pl"));
    ASSERT_EQ(polish.size(), english.size());
    const QSet<QString> shared = {QStringLiteral("Menu"), QStringLiteral("Sepia"), QStringLiteral("Kodachrome"),
                                  QStringLiteral("OK"), QStringLiteral("Cartoon")};
    QStringList untranslated;
    for (int i = 0; i < english.size(); ++i)
        if (polish[i] == english[i] && !shared.contains(english[i]))
            untranslated << QStringLiteral("row %1: %2").arg(i + 1).arg(english[i]);
    EXPECT_TRUE(untranslated.isEmpty()) << untranslated.join(u'\n').toStdString();
}

// The string literals of a C++ source with the line each starts on: comments
// are skipped, adjacent literals are one text, escapes are undone.
struct TLiteral {
    int line;
    QString text;
    QString before; // the code of its statement before it
};

std::vector<TLiteral> SourceLiterals(const QString& src)
{
    std::vector<TLiteral> out;
    QString code; // the source without comments and literals, for the context
    int line = 1;
    const qsizetype n = src.size();
    qsizetype i = 0;
    bool joinNext = false; // only blanks since the last literal
    while (i < n) {
        const QChar c = src[i];
        if (c == u'\n')
            ++line;
        if (src.mid(i, 2) == QLatin1String("//")) {
            while (i < n && src[i] != u'\n')
                ++i;
            continue;
        }
        if (src.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = src.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            line += int(src.mid(i, stop - i).count(u'\n'));
            i = stop;
            continue;
        }
        // A digit separator (1'000) or a character literal.
        if (c == u'\'') {
            qsizetype start = i;
            while (start > 0 && (src[start - 1].isLetterOrNumber() || src[start - 1] == u'\''))
                --start;
            if (start < i && src[start].isDigit()) {
                ++i;
                continue;
            }
            ++i;
            while (i < n && src[i] != u'\'')
                i += src[i] == u'\\' ? 2 : 1;
            ++i;
            joinNext = false;
            continue;
        }
        if (c == u'"') {
            QString text;
            const int startLine = line;
            if (i > 0 && src[i - 1] == u'R') { // a raw literal: R"delim( ... )delim"
                const qsizetype open = src.indexOf(u'(', i);
                const QString close = QStringLiteral(")") + src.mid(i + 1, open - i - 1) + QStringLiteral("\"");
                const qsizetype end = src.indexOf(close, open);
                text = src.mid(open + 1, end - open - 1);
                line += int(text.count(u'\n'));
                i = end + close.size();
            } else {
                ++i;
                while (i < n && src[i] != u'"') {
                    if (src[i] == u'\\' && i + 1 < n) {
                        const QChar e = src[i + 1];
                        text += e == u'n' ? QChar(u'\n') : e == u'r' ? QChar(u'\r') : e == u't' ? QChar(u'\t') : e;
                        i += 2;
                        continue;
                    }
                    text += src[i++];
                }
                ++i;
            }
            if (joinNext && !out.empty())
                out.back().text += text;
            else {
                const qsizetype statement =
                    std::max({code.lastIndexOf(u';'), code.lastIndexOf(u'{'), code.lastIndexOf(u'}')});
                out.push_back({startLine, text, code.mid(statement + 1)});
            }
            code += QStringLiteral("\"\"");
            joinNext = true;
            continue;
        }
        if (!c.isSpace())
            joinNext = false;
        code += c;
        ++i;
    }
    return out;
}

// Whether a literal reads as words to a person: two words with a blank
// between them, and no mark of a style sheet, a picture, a path, a file
// pattern or a number format.
bool IsProse(const QString& text)
{
    static const QRegularExpression words(QStringLiteral("[A-Za-z]{2,}[,.:;!?'-]*\\s+[A-Za-z]{2,}"));
    static const QRegularExpression markup(QStringLiteral("[{}<>=#@\\\\/]|\\(\\*|%[0-9]|^\\s*[a-z-]+:\\s*[^ ]+;"));
    return words.match(text).hasMatch() && !markup.match(text).hasMatch();
}

TEST(LanguageTables, EveryTextTheWindowsShowIsARowOfTheTables)
{
    const QStringList english = LanguageTable(QStringLiteral("en"));
    const QSet<QString> keys(english.begin(), english.end());

    // Texts that read as words but are never shown to the user, or are shown
    // in English in every language by design, by the file that holds them.
    const std::map<QString, QSet<QString>> asWritten = {
        // Names of key rows and focus moves, for the log.
        {QStringLiteral("workspace/window/Shortcuts.cpp"), {}},
        // Names of the window's commands, for listings and tests.
        {QStringLiteral("workspace/window/Commands.cpp"), {}},
        {QStringLiteral("workspace/scripting/ScriptEditor.cpp"),
         {QStringLiteral("next stop"), QStringLiteral("click under the ring"), QStringLiteral("hide the ring"),
          // script lines the insert buttons write, and a font family
          QStringLiteral("SAVE myslot"), QStringLiteral("LOAD myslot"), QStringLiteral("Contour on"),
          QStringLiteral("Contour off"), QStringLiteral("CONTOUR OFF")}},
        {QStringLiteral("workspace/window/ImageTools.cpp"), {QStringLiteral("about box")}},
        // The script reference is written in the script language's English.
        {QStringLiteral("workspace/scripting/ScriptHelp.cpp"), {}},
        {QStringLiteral("workspace/scripting/ScriptHelpText.cpp"), {}},
        // The donation message is English in every language.
        {QStringLiteral("workspace/window/CoffeePrompt.cpp"), {}},
        // Style words of font names, read from the fonts.
        {QStringLiteral("workspace/text-and-print/FontFamilies.cpp"), {}},
        // The languages' own names and the export's file names.
        {QStringLiteral("shell/Languages.cpp"), {}},
        // A font that cannot be registered is told before a language is chosen.
        {QStringLiteral("shell/Splash.cpp"), {}},
        // A start without room for its threads says so on standard error,
        // before any language is read.
        {QStringLiteral("engine/Effect.cpp"), {QStringLiteral("not enough memory to start the program's threads")}},
        // The catalogue's names are checked row by row below.
        {QStringLiteral("engine/EffectCatalogue.cpp"), {}},
    };
    const QSet<QString> fontFamilies = {QStringLiteral("Courier New"), QStringLiteral("Segoe UI Variable")};
    // A literal handed to a translation is looked up, whatever it looks like.
    static const QRegularExpression translated(
        QStringLiteral("\\b(TranslateText|TranslateFormat|TranslateUiText|TranslateForDisplay|TranslateMessage|T|Tr)"
                       "\\(\\s*(\\*this,\\s*|form,\\s*)?(QStringLiteral\\(|QString::fromUtf8\\()?\\s*$"));
    // A literal handed straight to a message box is shown as written.
    static const QRegularExpression shownAsWritten(
        QStringLiteral("\\b(ShowMessage|ShowNote|OnMessage)\\(\\s*(QStringLiteral\\(|QString::fromUtf8\\()?\\s*$"));
    static const QRegularExpression logged(QStringLiteral("DebugLog|LogFmt|qWarning|qDebug|setObjectName|setProperty"));

    const QString root = QStringLiteral(PV_SOURCE_DIR);
    QStringList missing;
    int files = 0;
    for (const char* folder : {"workspace", "overlays", "shell", "engine", "platform/widgets"}) {
        QDirIterator it(root + u'/' + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(root).relativeFilePath(path);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
            ++files;
            const auto exempt = asWritten.find(relative);
            for (const TLiteral& literal : SourceLiterals(QString::fromUtf8(file.readAll()))) {
                if (shownAsWritten.match(literal.before).hasMatch() && IsProse(literal.text)) {
                    missing << QStringLiteral("%1:%2: \"%3\" is shown untranslated")
                                   .arg(relative)
                                   .arg(literal.line)
                                   .arg(literal.text);
                    continue;
                }
                if (keys.contains(literal.text))
                    continue;
                const bool lookedUp = translated.match(literal.before).hasMatch();
                if (!lookedUp) {
                    if (!IsProse(literal.text) || fontFamilies.contains(literal.text) ||
                        logged.match(literal.before).hasMatch())
                        continue;
                    if (exempt != asWritten.end() &&
                        (exempt->second.isEmpty() || exempt->second.contains(literal.text)))
                        continue;
                }
                missing << QStringLiteral("%1:%2: \"%3\"").arg(relative).arg(literal.line).arg(literal.text);
            }
        }
    }
    EXPECT_GT(files, 100);
    for (const EffectInfo& e : EffectCatalogue()) {
        if (e.listItem == kTranslatedItem && !keys.contains(QString::fromUtf8(e.messageName)))
            missing << QStringLiteral("effect %1: \"%2\"").arg(e.number).arg(QString::fromUtf8(e.messageName));
        for (const EffectSlot& slot : e.slots)
            if (*slot.caption && !keys.contains(QString::fromUtf8(slot.caption)))
                missing << QStringLiteral("effect %1: \"%2\"").arg(e.number).arg(QString::fromUtf8(slot.caption));
    }
    EXPECT_TRUE(missing.isEmpty()) << "texts not in the user's language:\n" << missing.join(u'\n').toStdString();
}

TEST(LanguageTables, TheSystemLanguageIsTheLocalesWholeLanguageSubtag)
{
    const struct {
        const char* locale;
        const char* code;
    } cases[] = {
        {"de_DE", "de"}, {"pt_BR", "pt"},  {"pt-PT", "pt"}, {"zh_CN.UTF-8", "zh"}, {"uk_UA@euro", "uk"},
        {"ko_KR", "ko"}, {"kok_IN", "en"}, {"sv_SE", "en"}, {"C", "en"},           {"POSIX", "en"},
        {"", "en"},      {"EN_us", "en"},  {"fr", "fr"},    {"jav_ID", "en"},      {"NL_be", "nl"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageOfLocale(QString::fromLatin1(c.locale)), QString::fromLatin1(c.code)) << c.locale;
}

TEST(LanguageTables, ExportFindsTheNearestLanguagesFolderAndWritesEveryTable)
{
    QTemporaryDir dir;
    const QString program = dir.path() + QStringLiteral("/a/b/bin");
    QDir().mkpath(program);
    EXPECT_TRUE(ExportLanguages(program).folder.isEmpty()); // no folder: nothing happens
    EXPECT_FALSE(ExportLanguages(program).written);

    QDir().mkpath(dir.path() + QStringLiteral("/a/Languages"));
    const TExportResult done = ExportLanguages(program);
    EXPECT_TRUE(done.written) << done.error.toStdString();
    EXPECT_EQ(done.folder, dir.path() + QStringLiteral("/a/Languages"));
    EXPECT_EQ(QDir(done.folder).entryList(QDir::Files).size(), 14);
    QFile english(done.folder + QStringLiteral("/English strings.txt"));
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    const QByteArray bytes = english.readAll();
    EXPECT_TRUE(bytes.startsWith("Open image\r\nSave image\r\n"));
    EXPECT_TRUE(
        bytes.endsWith("The result of \"%s\" was not saved: it would replace \"%s\", the result of another picture "
                       "of this batch.\r\nthe effect could not start\r\nLUT file larger than %d MB: \r\n"
                       "\"%s\" could not be applied: %s\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), kRows);
    EXPECT_EQ(bytes.count('\n'), kRows);

    // A file that cannot be written stops the export and says which.
    QDir(done.folder).removeRecursively();
    QDir().mkpath(dir.path() + QStringLiteral("/a/Languages/French strings.txt"));
    const TExportResult failed = ExportLanguages(program);
    EXPECT_FALSE(failed.written);
    EXPECT_TRUE(failed.error.contains(QStringLiteral("French strings.txt")));
    EXPECT_TRUE(QFile::exists(failed.folder + QStringLiteral("/English strings.txt"))); // written before
    EXPECT_FALSE(QFile::exists(failed.folder + QStringLiteral("/German strings.txt"))); // after: not tried
}

} // namespace
} // namespace pv
