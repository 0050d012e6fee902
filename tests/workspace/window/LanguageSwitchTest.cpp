/*
 * Tests that changing the interface language retexts a live window and stores the choice. The
 * window's own controls, lists, hints, menu entries, gallery tab, panel headings, script editor,
 * print window, combine panel and file messages are covered, along with Qt's standard buttons and
 * dialogs. Each test drives a RecordingForm fixture, either through SwitchLanguage or through the
 * language popup and menu. It then compares the shown text with numbered rows of each language's
 * table, fetched by Row. TearDown puts both the window and the stored setting back to English, so
 * no language carries over into the next test.
 */
#include "FormFixture.h"

#include "overlays/CombineImages.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/ComboBox.h"
#include "platform/widgets/Expander.h"
#include "platform/widgets/ItemList.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"
#include "platform/widgets/SvgIcon.h"
#include "shell/Marquee.h"
#include "shell/Settings.h"
#include "shell/Dictionary.h"
#include "shell/Languages.h"
#include "workspace/gallery/GalleryStrip.h"
#include "workspace/scripting/ScriptEditor.h"
#include "workspace/text-and-print/PrintWindow.h"
#include "workspace/window/ImageFiles.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace pv {
namespace {

// The window starts in English and the test leaves the stored language English.
class LanguageSwitchTest : public ::testing::Test {
protected:
    // Runs after every test, even one stopped by a failed ASSERT, so the next test always starts
    // from English on screen and in the settings.
    void TearDown() override
    {
        form.SwitchLanguage(QStringLiteral("en"));
        SetSetting(QStringLiteral("language"), QStringLiteral("en"));
    }
    // Table rows are numbered from 1, so the row number is reduced by one to index the list. For
    // example, Row("de", 118) reads index 117 of the German table.
    static QString Row(const char* code, int row) { return LanguageTable(QString::fromLatin1(code))[row - 1]; }
    test::RecordingForm form;
};

// Picks German through the popup and checks that the new texts reach the main window, its lists
// and the script editor, and that the choice is stored. It then moves on to French and back to
// English.
TEST_F(LanguageSwitchTest, ChoosingDeutschRetextsWindowListsAndEditorAndIsStored)
{
    ASSERT_TRUE(test::OpenFlatPicture(form, 8, 8));
    form.ShowScriptEditor();
    ASSERT_TRUE(form.FormScriptEditor);
    // The menu item opens the popup, and option 1 picks German, as the stored "de" below shows.
    // Later checks show that option 4 picks French and option 2 picks English.
    form.LanguageMIClick();
    ASSERT_TRUE(form.FLanguagePopup && form.FLanguagePopup->isVisibleTo(&form));
    form.LangOptionClick(1);
    EXPECT_FALSE(form.FLanguagePopup->isVisibleTo(&form));
    EXPECT_EQ(GetSetting(QStringLiteral("language")), QStringLiteral("de"));
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("de"));
    EXPECT_EQ(form.Button1->text(), Row("de", 118));
    EXPECT_EQ(form.Expanders[1]->text(), Row("de", 44));
    // The shown item comes from the table, while sourceItems keeps the list's own spelling "Black
    // & white". This is why English shows "Black & White" at the end of the test.
    EXPECT_EQ(form.ListBoxes[1]->items()[0], Row("de", 51)); // "Black & White", spelt otherwise in the catalogue
    EXPECT_EQ(form.ListBoxes[2]->items()[2], Row("de", 55)); // "Oil Pastel"
    // This entry is expected to read the same in German as in English.
    EXPECT_EQ(form.ListBoxes[4]->items()[1], QStringLiteral("Cartoon"));
    EXPECT_EQ(form.ListBoxes[1]->sourceItems()[0], QStringLiteral("Black & white"));
    QStringList editorTexts;
    for (TControl* c : ControlsUnder(form.FormScriptEditor))
        editorTexts << c->text();
    // The streamed "Run" only labels a failure with the English text of row 220.
    EXPECT_TRUE(editorTexts.contains(Row("de", 220))) << "Run";

    // German to French goes through English: no German text is left.
    form.LangOptionClick(4);
    EXPECT_EQ(form.Button1->text(), Row("fr", 118));
    EXPECT_EQ(form.ListBoxes[1]->items()[0], Row("fr", 51));
    // Each translatable control whose text is empty or still equals its source text is skipped.
    // Any other control must show exactly the current language's translation of its source, so no
    // German text can remain after the switch to French.
    for (TControl* c : ControlsUnder(&form))
        if (c->translatable() && !c->text().isEmpty() && c->text() != c->sourceText()) {
            EXPECT_EQ(c->text(), TranslateText(c->sourceText())) << c->sourceText().toStdString();
        }

    // Hints set by the window's code are in the language too.
    const QStringList english = LanguageTable(QStringLiteral("en"));
    // indexOf gives a 0-based position in the English table, and adding 1 turns it into Row's
    // 1-based number. This finds the French hint without hard-coding its row.
    EXPECT_EQ(form.Sunsvg->toolTip(), Row("fr", int(english.indexOf(QStringLiteral("Switch to light mode"))) + 1));
    EXPECT_EQ(form.ParamLabel(1)->toolTip(),
              Row("fr", int(english.indexOf(QStringLiteral("Double-click to reset this slider"))) + 1));

    // Back in English, hints and texts must show the English strings again, not the French ones.
    form.LangOptionClick(2);
    EXPECT_EQ(form.Sunsvg->toolTip(), QStringLiteral("Switch to light mode"));
    EXPECT_EQ(form.Button1->text(), QStringLiteral("Apply effect"));
    EXPECT_EQ(form.ListBoxes[1]->items()[0], QStringLiteral("Black & White"));
}

TEST_F(LanguageSwitchTest, TheGalleryTabIsRetextedAndRefittedByEverySwitch)
{
    TGalleryStrip& tab = *form.HistoryRect;
    for (const char* code : {"en", "ru", "de", "fr", "uk"}) {
        form.SwitchLanguage(QString::fromLatin1(code));
        // The tab text is row 142 followed by two spaces and the triangle sign U+25B2.
        EXPECT_EQ(tab.TabText(), Row(code, 142) + QStringLiteral("  \u25B2")) << code;
        // Fitted to this language's text: fitting again changes nothing.
        const int fitted = tab.Layout().tabWidth;
        // Fitting is expected to be idempotent: if the width was already fitted to this language,
        // refitting leaves tabWidth unchanged.
        tab.FitGalleryToggleLabel();
        EXPECT_EQ(tab.Layout().tabWidth, fitted) << code;
        QFont f = tab.font();
        f.setPixelSize(DpI(12));
        // The tab text, measured at the pixel size that DpI(12) gives, must fit inside the tab
        // rectangle's width.
        EXPECT_LE(QFontMetrics(f).horizontalAdvance(tab.TabText()), tab.Layout().TabRect().width()) << code;
    }
}

TEST_F(LanguageSwitchTest, AMousePickClosesPopupAndMenuAndTheSizeEntryKeepsTheSize)
{
    test::ShowRestored(form);
    // A zoom of 0.86 shows as "86%" in the menu entry's label.
    form.ApplyUIZoom(0.86, false);
    form.bnMainMenuClick();
    ASSERT_TRUE(form.MenuContainer->isVisible());
    EXPECT_EQ(form.MenuEntry("UIZoomMI")->text(), QStringLiteral("Interface size: 86%"));
    form.LanguageEntryClick();
    ASSERT_TRUE(form.FLanguagePopup && form.FLanguagePopup->isVisible());
    auto* deutsch = form.FLanguagePopup->findChild<TLabel*>(QStringLiteral("LangOption1"));
    ASSERT_TRUE(deutsch);
    const QPointF at = QRectF(deutsch->rect()).center();
    // A press followed by a release at the centre of the German option imitates a real mouse pick.
    // The release carries NoButton because no button is held after it.
    test::SendMouse(deutsch, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    test::SendMouse(deutsch, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("de"));
    EXPECT_FALSE(form.FLanguagePopup->isVisible());
    EXPECT_FALSE(form.MenuContainer->isVisible());
    EXPECT_FALSE(form.FMenuMarquee->Running());
    // The label is rebuilt from row 297 with the current percentage. It keeps 86% across the
    // switch and follows a later zoom change to 100%.
    EXPECT_EQ(form.MenuEntry("UIZoomMI")->text(), Row("de", 297) + QStringLiteral(": 86%"));
    form.ApplyUIZoom(1.0, false);
    EXPECT_EQ(form.MenuEntry("UIZoomMI")->text(), Row("de", 297) + QStringLiteral(": 100%"));
}

// The three panel headings must equal rows 30, 31 and 32 in each language tried.
TEST_F(LanguageSwitchTest, ThePanelHeadingsAreTableRowsInEveryLanguage)
{
    struct Case {
        TLabel* heading;
        int row;
    } cases[] = {{form.ToolsLabel, 30}, {form.EffectsLabel, 31}, {form.ParamsLabel, 32}};
    for (const char* code : {"en", "de", "ru"}) {
        form.SwitchLanguage(QString::fromLatin1(code));
        for (const Case& c : cases)
            EXPECT_EQ(c.heading->text(), Row(code, c.row)) << code << " row " << c.row;
    }
}

// Qt's own button texts, including their & mnemonics, must follow the switch as well as the
// program's table.
TEST_F(LanguageSwitchTest, QtsOwnButtonsAndFileDialogsFollowTheSwitch)
{
    struct Case {
        const char* code;
        const char* yes;
        const char* no;
        const char* cancel;
    } cases[] = {
        {"de", "&Ja", "&Nein", "Abbrechen"},
        {"fr", "&Oui", "&Non", "Annuler"},
        {"ru", "&Да", "&Нет", "Отмена"},
        {"en", "&Yes", "&No", "Cancel"},
    };
    for (const Case& c : cases) {
        form.SwitchLanguage(QString::fromLatin1(c.code));
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
        EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text(), QString::fromUtf8(c.yes)) << c.code;
        EXPECT_EQ(box.button(QDialogButtonBox::No)->text(), QString::fromUtf8(c.no)) << c.code;
        EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel)) << c.code;
        QFileDialog dialog;
        // With the non-native dialog, the widgets are Qt's own, so its QDialogButtonBox child can
        // be found and read.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons) << c.code;
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel)) << c.code;
    }
}

TEST_F(LanguageSwitchTest, TheFileCommandsTitlesAndMessagesFollowTheSwitch)
{
    QTemporaryDir dir;
    // The file has a picture's name but holds plain text, so loading it must fail and report an
    // error.
    const QString junk = dir.filePath(QStringLiteral("not-a-picture.png"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("no picture") > 0);
    file.close();
    for (const char* code : {"de", "ru", "en"}) {
        form.SwitchLanguage(QString::fromLatin1(code));
        // Clearing first means exactly one message is expected per language.
        form.messages.clear();
        EXPECT_FALSE(LoadLargeImage(form.FilesView(), junk)) << code;
        ASSERT_EQ(form.messages.size(), 1u) << code;
        EXPECT_TRUE(form.messages[0].startsWith(Row(code, 155))) << code << ": " << form.messages[0].toStdString();
        // The open dialog is read and cancelled once it is up.
        QString title;
        // LoadImageFile blocks in the open dialog's modal loop. The timer fires inside that loop
        // every 5 ms, records the active file dialog's title and rejects it, so the call returns
        // false. The timer is destroyed at the end of each pass.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                title = dialog->windowTitle();
                dialog->reject();
            }
        });
        poll.start();
        EXPECT_FALSE(LoadImageFile(form.FilesView())) << code;
        EXPECT_EQ(title, Row(code, 244)) << code;
    }
}

TEST_F(LanguageSwitchTest, ACodeWithoutATableIsEnglishEverywhere)
{
    // Case variants, a regional code, an unknown code and an empty code all fall back to English.
    // Switching to German first makes sure the fallback really changes the text.
    for (const char* code : {"EN", "en-US", "sv", ""}) {
        form.SwitchLanguage(QStringLiteral("de"));
        form.SwitchLanguage(QString::fromLatin1(code));
        EXPECT_EQ(GetCurrentLanguage(), QStringLiteral("en")) << code;
        EXPECT_EQ(form.Button1->text(), QStringLiteral("Apply effect")) << code;
        // In English, TranslateText returns its input unchanged.
        EXPECT_EQ(TranslateText(QStringLiteral("Apply effect")), QStringLiteral("Apply effect")) << code;
    }
}

// The print window's last printer entry and its scaling list speak the
// user's language, whether the window opens after the switch or is open
// during it.
TEST_F(LanguageSwitchTest, ThePrintWindowsPdfEntryAndScalingAreTranslated)
{
    form.show();
    ASSERT_TRUE(test::OpenFlatPicture(form, 8, 8));
    for (const char* code : {"de", "ru", "ja", "en"}) {
        SCOPED_TRACE(code);
        form.SwitchLanguage(QString::fromLatin1(code));
        form.PrintMIClick();
        ASSERT_TRUE(form.PrintWindow->isVisible());
        // The last printer entry is row 301, and value(2) gives an empty string instead of failing
        // if the scaling list has fewer than three items.
        EXPECT_EQ(form.PrintWindow->cbPrinters->items().back(), Row(code, 301));
        EXPECT_EQ(form.PrintWindow->cbScaleMode->items().value(2), Row(code, 137)) << "Original Size";
        form.PrintWindow->bnCancelClick();
    }
    EXPECT_EQ(Row("en", 301), QString::fromLatin1(kPrintToPdfEntry));
    // The German row differs from the English constant, so the check above cannot pass just
    // because English is shown.
    EXPECT_NE(Row("de", 301), Row("en", 301));
    // The print window is opened first and then switched, to cover retexting while it is on
    // screen.
    form.PrintMIClick();
    form.SwitchLanguage(QStringLiteral("ja"));
    EXPECT_EQ(form.PrintWindow->cbPrinters->items().back(), Row("ja", 301)) << "switched while open";
    form.PrintWindow->bnCancelClick();
}

// The combine panel's blend modes show in the user's language.
TEST_F(LanguageSwitchTest, TheCombinePanelsBlendModesAreTranslated)
{
    form.show();
    ASSERT_TRUE(test::OpenFlatPicture(form, 8, 8));
    for (const char* code : {"ru", "ja", "en"}) {
        SCOPED_TRACE(code);
        form.SwitchLanguage(QString::fromLatin1(code));
        form.CombineMIClick();
        // The cast gives null if the active overlay is not a TFrame4, and the ASSERT then stops
        // the test.
        auto* panel = qobject_cast<TFrame4*>(form.ActiveOverlayFrame());
        ASSERT_TRUE(panel);
        // The four blend modes, in order, must be rows 185 to 188.
        EXPECT_EQ(panel->ComboBox1->items(),
                  (QStringList{Row(code, 185), Row(code, 186), Row(code, 187), Row(code, 188)}));
        form.CloseOverlay();
        // Delivering pending and deferred-delete events here lets the closed panel go away before
        // the next language opens a new one.
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The Russian row differs from the English word, so matching it proves a real translation.
    EXPECT_NE(Row("ru", 187), QStringLiteral("Darken"));
}

} // namespace
} // namespace pv
