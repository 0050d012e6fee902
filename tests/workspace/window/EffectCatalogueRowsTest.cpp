// Every row of the effect catalogue reaches each place built from it: the
// script effect table and the script reference's table of effects, the
// effect lists with their language keys, and the parameter panel's room for
// the contour option. A row missing anywhere, or a place holding an effect
// the catalogue lacks, fails.

#include "FormFixture.h"

#include "engine/EffectCatalogue.h"
#include "platform/widgets/ItemList.h"
#include "platform/widgets/RoundedPanel.h"
#include "platform/widgets/Switch.h"
#include "scripts/Scripts.h"
#include "shell/Dictionary.h"
#include "shell/Languages.h"
#include "workspace/scripting/ScriptHelp.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>

namespace pv {
namespace {

class EffectCatalogueRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.resize(1500, 950);
        form.show();
        QApplication::processEvents();
        form.InitializeParameters();
    }
    void TearDown() override { form.SwitchLanguage(QStringLiteral("en")); }
    test::RecordingForm form;
};

TEST_F(EffectCatalogueRows, EveryRowReachesTheScriptsTheListsTheirLanguageKeysAndThePanel)
{
    const QStringList keys = LanguageTable(QStringLiteral("en"));
    ASSERT_FALSE(keys.isEmpty());
    form.SwitchLanguage(QStringLiteral("de"));
    const std::span<const TScriptEffectRow> scripts = ScriptEffectTable();
    size_t scriptRows = 0;
    int listItems = 0;
    for (TItemList* list : form.ListBoxes)
        listItems += list->count();
    for (const EffectInfo& e : EffectCatalogue()) {
        SCOPED_TRACE(e.number);
        const QString messageName = QString::fromUtf8(e.messageName);

        // Scripts name it by its script name or its message name, and the
        // script reference lists it; without a script name only its number
        // reaches it.
        const auto scriptRow = std::count_if(scripts.begin(), scripts.end(),
                                             [&](const TScriptEffectRow& row) { return row.Number == e.number; });
        EXPECT_EQ(scriptRow, e.scriptName ? 1 : 0);
        if (e.scriptName) {
            ++scriptRows;
            EXPECT_EQ(EffectIdFromName(QString::fromUtf8(e.scriptName)), e.number);
            EXPECT_EQ(EffectIdFromName(messageName), e.number);
            EXPECT_EQ(EffectDisplayName(e.number), messageName);
            const QString helpLine = QStringLiteral("%1  %2").arg(e.number).arg(QString::fromUtf8(e.scriptName));
            EXPECT_TRUE(HelpSourceText().contains(helpLine)) << "the script reference lacks " << e.scriptName;
        } else {
            EXPECT_EQ(EffectDisplayName(e.number), QStringLiteral("Effect %1").arg(e.number));
        }

        // Its list holds its item; a translated item has its key in the tables
        // and shows the key's translation, a fixed one its name as it is.
        TItemList* list = form.ListBoxes[size_t(e.number / 100 - 1)];
        const int index = e.number % 100;
        ASSERT_LT(index, list->count());
        EXPECT_EQ(list->sourceItems()[index], QString::fromUtf8(e.listName));
        if (e.listItem == kTranslatedItem) {
            EXPECT_TRUE(keys.contains(messageName)) << e.messageName << " has no key in the language tables";
            EXPECT_EQ(list->items()[index], TranslateText(messageName));
        } else {
            EXPECT_EQ(list->items()[index], messageName);
        }

        // The parameter panel keeps room for the contour option exactly when
        // the effect has it.
        form.ListBoxItemClick(e.number / 100, index);
        ASSERT_EQ(form.SelectedEffectNumber, e.number);
        const bool contour = HasEffectOption(e.number, kContourOption);
        EXPECT_EQ(form.ParamsRect->panelRect().height(), DpI(contour ? 469 : 435));
        EXPECT_EQ(form.ContourSwitch->isVisibleTo(&form), contour);
    }
    EXPECT_EQ(scripts.size(), scriptRows) << "a script row without a catalogue row";
    EXPECT_EQ(size_t(listItems), EffectCatalogue().size()) << "a list item without a catalogue row";
}

} // namespace
} // namespace pv
