// The main window's side of the interface languages: the language popup, the
// switch that re-texts the window, the script editor and the effect lists,
// the choice at start-up and the export of the tables.

#include "workspace/window/MainWindow.h"

#include "engine/EffectCatalogue.h"
#include "platform/widgets/DesignColours.h"
#include "platform/widgets/ItemList.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"
#include "platform/widgets/SvgIcon.h"
#include "shell/Settings.h"
#include "shell/Dictionary.h"
#include "shell/Languages.h"
#include "workspace/scripting/ScriptEditor.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>

namespace pv {

void TForm1::SwitchLanguage(const QString& Code)
{
    // Scrolling captions go back to their places before their texts change.
    TeardownMenuMarquee();
    TeardownUILabelMarquee();
    TeardownExpanderMarquee();
    TeardownCoffeeBtnMarquee();
    RevertComponent(this);
    if (FormScriptEditor)
        RevertComponent(FormScriptEditor);
    ClearTranslations();
    // A code without a table is English everywhere, also for later code that
    // asks which language is on.
    const QStringList table = Code == QLatin1String("en") ? QStringList() : LanguageTable(Code);
    SetCurrentLanguage(table.isEmpty() ? QStringLiteral("en") : Code);
    if (!table.isEmpty()) {
        BuildTranslations(LanguageTable(QStringLiteral("en")), table);
        TranslateComponent(this);
        if (FormScriptEditor)
            FormScriptEditor->ApplyLanguage();
    }
    // Qt's own dialogs and buttons speak the language too.
    LoadQtTranslations(GetCurrentLanguage());
    // The gallery tab and the interface-size entry compose their texts.
    RefreshGalleryHints();
    UpdateUIZoomMenuLabel();
    FitTranslatedButtons();
    CenterDropZone();
    if (FormScriptEditor)
        FitTranslatedTexts(FormScriptEditor);
    // The effect lists' items: the tables spell them as messages do.
    for (const EffectInfo& e : EffectCatalogue()) {
        TItemList* list = ListBoxes[size_t(e.number / 100 - 1)];
        const int i = e.number % 100;
        const QString key = QString::fromUtf8(e.messageName);
        if (i < list->count())
            list->setItemDisplayText(i, e.listItem == kTranslatedItem ? TranslateText(key) : key);
    }
    Sunsvg->setToolTip(TranslateText(QStringLiteral("Switch to light mode")));
    moonsvg->setToolTip(TranslateText(QStringLiteral("Switch to dark mode")));
    for (int k = 1; k <= 5; ++k)
        ParamLabel(k)->setToolTip(TranslateText(QStringLiteral("Double-click to reset this slider")));
    // The selected effect's list marks it again.
    const int category = SelectedEffectNumber / 100;
    if (category >= 1 && category <= 5)
        UpdateEffectAccent(ListBoxes[category - 1], SelectedEffectNumber % 100);
    if (MenuContainer && MenuContainer->isVisible())
        SetupMenuMarquee();
    SetupUILabelMarquee();
    SetupExpanderMarquee();
}

void TForm1::LanguageMIClick()
{
    if (!FLanguagePopup) {
        FLanguagePopup = new TRoundedPanel(this);
        FLanguagePopup->setObjectName(QStringLiteral("FLanguagePopup"));
        FLanguagePopup->resize(DpI(160), DpI(365));
        FLanguagePopup->setRadius(10);
        FLanguagePopup->setFillColour(kPanelRaised);
        FLanguagePopup->setStroke(kBorder, 2);
        FLanguagePopup->setShadow({4, 2.83, 2.83, kShadow});
        for (int i = 0; i < kLanguageCount; ++i) {
            auto* label = new TLabel(QString::fromUtf8(Languages()[i].nativeName), FLanguagePopup);
            label->setObjectName(QStringLiteral("LangOption%1").arg(i));
            label->setTranslatable(false);
            label->setFontSize(16);
            label->setFontColour(kText);
            label->setClickable(true);
            label->setGeometry(DpI(15), DpI(i * 25 + 5), DpI(130), DpI(22));
            connect(label, &TLabel::clicked, this, [this, i] { LangOptionClick(i); });
        }
        WireLabelHover(FLanguagePopup);
        FLanguagePopup->hide();
        StepScriptEditorAsideFor(FLanguagePopup);
    }
    // Until the main menu exists the popup opens under the top bar's left end.
    int y = DpI(56);
    if (y + FLanguagePopup->height() > height() - 5)
        y = std::max(5, height() - FLanguagePopup->height() - 5);
    FLanguagePopup->move(DpI(20), y);
    FLanguagePopup->setVisible(!FLanguagePopup->isVisible());
    FLanguagePopup->raise();
    // Shown again, it lights no language the keyboard walked to last time.
    if (FLanguagePopup->isVisible()) {
        BuildLangItemList();
        FLangSelIndex = -1;
        HighlightMenuEntry(FLangItems, -1);
    }
}

void TForm1::LangOptionClick(int Tag)
{
    if (Tag >= 0 && Tag < kLanguageCount) {
        const QString code = QString::fromLatin1(Languages()[Tag].code);
        SwitchLanguage(code);
        SetSetting(QStringLiteral("language"), code);
    }
    // A pick closes the popup and the menu it came from.
    CloseMainMenu();
}

void TForm1::DetectAndSetSystemLanguage() { SwitchLanguage(LanguageOfLocale(QLocale::system().name())); }

void TForm1::ExportLanguagesClick()
{
    const TExportResult result = ExportLanguages(QCoreApplication::applicationDirPath());
    if (result.folder.isEmpty())
        return;
    if (result.written)
        ShowNote(TranslateText(QStringLiteral("All 14 language files exported to:")) + QStringLiteral("\r\n") +
                 result.folder);
    else
        ShowMessage(TranslateText(QStringLiteral("The language files could not be exported:")) +
                    QStringLiteral("\r\n") + result.error);
}

} // namespace pv
