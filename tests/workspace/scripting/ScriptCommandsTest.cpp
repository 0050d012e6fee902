// The script command table walked through every place that reads it: the
// parser, the interpreter's dispatch, the help's quick index and the editor's
// insert buttons. It sits with the editor's tests because the last two live
// here.

#include "scripts/ScriptCommands.h"
#include "scripts/ScriptParser.h"
#include "workspace/scripting/ScriptEditor.h"
#include "workspace/scripting/ScriptHelp.h"

#include "platform/widgets/Button.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace pv {
namespace {

// The first "Example:" of an entry that starts with the word itself.
QString ExampleOf(const QStringList& lines, int entry, const QString& word)
{
    for (int l = entry; l < lines.size(); ++l) {
        const QString bare = lines[l].trimmed();
        if (!bare.startsWith(u"Example:"))
            continue;
        const QString example = bare.mid(8).trimmed();
        if (example.section(u' ', 0, 0) == word)
            return example;
    }
    return {};
}

TEST(ScriptCommandTable, EveryRowParsesRunsAndHasItsHelpEntryAndItsInsertButton)
{
    const std::span<const TScriptCommandRow> rows = ScriptCommands();
    const QStringList lines = BuildHelpText().split(u'\n');
    const std::vector<THelpIndexHotspot> spots = HelpIndexHotspots(lines);
    EXPECT_EQ(spots.size(), rows.size());
    QWidget owner;
    TFormScriptEditor editor(&owner);
    QStringList buttonWords;
    for (const TButton* b : editor.InsertButtons)
        buttonWords << b->toolTip().section(u' ', 0, 0);

    for (const TScriptCommandRow& row : rows) {
        SCOPED_TRACE(row.Keyword);
        const QString word = QString::fromLatin1(row.Keyword);
        ASSERT_TRUE(row.Parse && row.Run && row.StepName);

        const auto spot = std::ranges::find_if(
            spots, [&](const THelpIndexHotspot& h) { return lines[h.LineIndex].mid(h.StartCol, h.Len) == word; });
        ASSERT_NE(spot, spots.end()) << "no quick index entry";
        ASSERT_GE(spot->TargetLine, 0) << "no reference entry";

        // The entry's example, its word in lower case, is a line of the row's kind.
        const QString example = ExampleOf(lines, spot->TargetLine, word);
        ASSERT_FALSE(example.isEmpty()) << "no example";
        std::vector<TScriptCommand> commands;
        QStringList errors;
        EXPECT_TRUE(ParseScript({AsciiLowerCase(word) + example.mid(word.size())}, commands, errors))
            << errors.join(u'|').toStdString();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].Kind, row.Kind);

        const TScriptCommandRow* runner = ScriptCommandFor(row.Kind);
        ASSERT_NE(runner, nullptr);
        EXPECT_TRUE(runner->Run == row.Run) << "the interpreter runs the kind with another function";
        EXPECT_FALSE(ScriptStepName(commands[0]).isEmpty());

        EXPECT_EQ(buttonWords.contains(word), row.InsertButton);
    }
    for (const QString& w : buttonWords) {
        const auto named = [&](const TScriptCommandRow& r) { return w == QLatin1String(r.Keyword); };
        EXPECT_TRUE(std::ranges::any_of(rows, named)) << "an insert button for no command: " << w.toStdString();
    }
}

// Every kind of command has a row, and the fuzzing of the parser knows every
// word: its dictionary lists it and its seed script uses it.
TEST(ScriptCommandTable, EveryKindHasARowAndTheParserFuzzingKnowsEveryWord)
{
    for (int k = 0; k < int(TScriptCommandKind::sckKindCount); ++k)
        EXPECT_NE(ScriptCommandFor(TScriptCommandKind(k)), nullptr) << "no row for command kind " << k;

    const auto read = [](const char* path) {
        QFile file(QString::fromUtf8(path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        return QString::fromUtf8(file.readAll()).split(u'\n');
    };
    const QStringList dictionary = read(PV_FUZZ_DIR "/script_parser.dict");
    const QStringList seed = read(PV_FUZZ_DIR "/corpus/script_parser/every_command.vls");
    for (const TScriptCommandRow& row : ScriptCommands()) {
        const QString word = QString::fromLatin1(row.Keyword);
        EXPECT_TRUE(dictionary.contains(u'"' + word + u'"')) << "not in the dictionary: " << row.Keyword;
        const auto uses = [&](const QString& line) { return line.trimmed().section(u' ', 0, 0) == word; };
        EXPECT_TRUE(std::ranges::any_of(seed, uses)) << "no line of the seed script uses " << row.Keyword;
    }
}

} // namespace
} // namespace pv
