// The script editor as a window: shown over the main window and active,
// its keys and focus ring, the blend-mode list and the decorations that
// follow the theme.

#include "EditorFixture.h"
#include "KeyboardFixture.h"
#include "EffectSwap.h"
#include "engine/Effect.h"
#include "engine/Progress.h"
#include "overlays/OverlayHost.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/SvgIcon.h"
#include "platform/widgets/TabNav.h"
#include "workspace/scripting/ScriptHelp.h"
#include "workspace/text-and-print/PrintWindow.h"

#include <QScreen>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QAbstractItemView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace pv {
namespace {

using namespace pv::test;

// The transient parent the editor's window carries each time it is shown:
// the window manager reads it when the window is mapped, right after.
class TransientAtShow : public QObject {
public:
    explicit TransientAtShow(QWidget* editor) { editor->installEventFilter(this); }
    std::vector<QWindow*> parents;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            const QWindow* w = static_cast<QWidget*>(watched)->windowHandle();
            parents.push_back(w ? w->transientParent() : nullptr);
        }
        return false;
    }
};

// Making the editor native before it shows makes the main window's own
// controls native windows too, and under X11 the main window then stops
// drawing: categories open and tools start without anything changing on
// screen.
TEST(ScriptEditorWindow, ShowingItLeavesTheMainWindowsControlsWithoutWindowsOfTheirOwn)
{
    EditorForm form;
    ShowRestored(form);
    form.ShowScriptEditor();
    ASSERT_TRUE(form.editor->isVisible());
    form.CloseScriptEditorForDialog();
    form.ShowScriptEditor();
    EXPECT_FALSE(form.centralWidget()->testAttribute(Qt::WA_NativeWindow));
    EXPECT_FALSE(form.centralWidget()->internalWinId());
}

// Where the editor is as it shows: placed there before, it never appears
// elsewhere first.
class PlaceAtShow : public QObject {
public:
    explicit PlaceAtShow(QWidget* editor) { editor->installEventFilter(this); }
    std::vector<QPoint> places;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            places.push_back(static_cast<QWidget*>(watched)->geometry().center());
        return false;
    }
};

TEST(ScriptEditorWindow, ShowsCentredOverTheMainWindowFromItsFirstFrame)
{
    EditorForm form;
    ShowRestored(form);
    PlaceAtShow watch(form.editor);
    std::vector<QPoint> centres;
    for (const QPoint at : {QPoint(40, 30), QPoint(120, 60)}) {
        form.move(at);
        QCoreApplication::processEvents();
        centres.push_back(form.geometry().center());
        form.ShowScriptEditor();
        form.CloseScriptEditorForDialog();
    }
    ASSERT_EQ(watch.places.size(), centres.size());
    for (size_t i = 0; i < centres.size(); ++i)
        EXPECT_LE((watch.places[i] - centres[i]).manhattanLength(), 2) << "show " << i + 1;
}

TEST(ScriptEditorWindow, ShowsLinkedToTheMainWindowAfterEveryToolThatHidIt)
{
    EditorForm form;
    ShowRestored(form);
    ASSERT_TRUE(form.windowHandle());
    TransientAtShow watch(form.editor);
    const struct {
        const char* name;
        std::function<void()> hideAndComeBack;
    } ways[] = {
        {"a tool (the brush, a dialog, a panel) and the script button",
         [&] {
             form.CloseScriptEditorForDialog();
             form.ShowScriptEditor();
         }},
        {"the lookup-table panel, which brings it back",
         [&] {
             form.ShowLUTSelector();
             ASSERT_FALSE(form.editor->isVisible());
             // As the window manager does when the active editor hides.
             form.activateWindow();
             QCoreApplication::processEvents();
             form.layOverlayContainer->CloseOverlay();
             QCoreApplication::processEvents();
         }},
    };
    form.ShowScriptEditor();
    for (const auto& way : ways) {
        watch.parents.clear();
        way.hideAndComeBack();
        EXPECT_TRUE(form.editor->isVisible()) << way.name;
        EXPECT_EQ(watch.parents, std::vector<QWindow*>{form.windowHandle()}) << way.name;
        WaitUntil([&] { return QApplication::activeWindow() == form.editor; });
        EXPECT_EQ(QApplication::activeWindow(), form.editor) << way.name;
    }
}

TEST(ScriptEditorWindow, IsTheActiveWindowAgainAfterItsOwnFileDialogs)
{
    QTemporaryDir dir;
    EditorForm form;
    ShowRestored(form);
    form.ShowScriptEditor();
    // The closing dialog hands the activation to the main window, as a
    // window manager may.
    form.editor->duringDialog = [&] {
        form.activateWindow();
        WaitUntil([&] { return QApplication::activeWindow() == &form; });
    };
    const struct {
        const char* name;
        std::function<void()> command;
    } commands[] = {
        {"Open... cancelled", [&] { form.editor->BtnOpenClick(); }},
        {"Save as... cancelled", [&] { form.editor->BtnSaveClick(); }},
        {"Save as... to a file",
         [&] {
             form.editor->saveAnswer = dir.filePath(QStringLiteral("kept.vls"));
             form.editor->BtnSaveClick();
         }},
    };
    for (const auto& c : commands) {
        c.command();
        WaitUntil([&] { return QApplication::activeWindow() == form.editor; });
        EXPECT_EQ(QApplication::activeWindow(), form.editor) << c.name;
    }
}

// The editor shown over a shown main window, active, the script focused.
class EditorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ShowRestored(form);
        form.ShowScriptEditor();
        WaitUntil([&] { return QApplication::activeWindow() == editor; });
        ASSERT_EQ(QApplication::activeWindow(), editor);
        editor->MemoScript->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    // The controls Tab reaches from the script, in order, until it comes back.
    std::vector<QWidget*> TabCycle(bool backward = false)
    {
        std::vector<QWidget*> seen;
        for (int i = 0; i < 60; ++i) {
            PressKey(*editor, Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* now = QApplication::focusWidget();
            if (now == editor->MemoScript || !now)
                break;
            seen.push_back(now);
        }
        return seen;
    }
    EditorForm form;
    RecordingEditor* editor = form.editor;
};

TEST_F(EditorWindow, TabMovesTheFocusInReadingOrderInsteadOfTypingATab)
{
    const QString script = editor->MemoScript->toPlainText();
    std::vector<QWidget*> expected;
    for (TButton* b : editor->InsertButtons)
        if (!b->isHidden())
            expected.push_back(b);
    for (QWidget* w : std::initializer_list<QWidget*>{editor->CboScripts, editor->BtnOpen, editor->BtnSave,
                                                      editor->BtnClose, editor->BtnRun, editor->SkSvg1})
        expected.push_back(w);
    const std::vector<QWidget*> cycle = TabCycle();
    EXPECT_EQ(editor->MemoScript->toPlainText(), script) << "no tab typed";
    ASSERT_EQ(cycle.size(), expected.size() + 1) << "and the close cross after the help icon";
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(cycle[i], expected[i]) << i;
    auto* cross = qobject_cast<TLabel*>(cycle.back());
    ASSERT_TRUE(cross);
    EXPECT_EQ(cross->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(QApplication::focusWidget(), editor->MemoScript) << "round to the script again";
    // Shift+Tab runs the same round backwards.
    std::vector<QWidget*> back = TabCycle(true);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, cycle);
}

TEST_F(EditorWindow, TheRingMarksWhatTabReachedAndEnterClicksIt)
{
    PressKey(*editor, Qt::Key_Tab);
    TButton* effect = editor->InsertButtons[0];
    ASSERT_EQ(QApplication::focusWidget(), effect);
    ASSERT_TRUE(FocusRingShown(editor->FFocusRing));
    EXPECT_EQ(editor->FFocusRing->parentWidget(), effect->parentWidget());
    EXPECT_EQ(editor->FFocusRing->geometry(), effect->geometry().adjusted(-2, -2, 2, 2));
    // Enter on the ringed "Save" button inserts its line; the ring goes.
    PressKey(*editor, Qt::Key_Tab);
    PressKey(*editor, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), editor->InsertButtons[2]);
    PressKey(*editor, Qt::Key_Return);
    EXPECT_TRUE(editor->MemoScript->toPlainText().endsWith(QStringLiteral("SAVE myslot")));
    EXPECT_FALSE(FocusRingShown(editor->FFocusRing));
    // Tab shows it again; a click somewhere else takes it away.
    PressKey(*editor, Qt::Key_Tab);
    EXPECT_TRUE(FocusRingShown(editor->FFocusRing));
    editor->BtnRun->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(FocusRingShown(editor->FFocusRing));
    EXPECT_EQ(editor->FFocusRing->parentWidget(), editor);
}

TEST_F(EditorWindow, TabStaysInsideTheOpenReference)
{
    editor->SkSvg1Click();
    ASSERT_TRUE(editor->MemoScriptHelp->isVisible());
    for (int i = 0; i < 4; ++i) {
        PressKey(*editor, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now);
        EXPECT_TRUE(editor->MemoScriptHelp->isAncestorOf(now)) << i;
    }
}

TEST_F(EditorWindow, KeysOfTheWindow)
{
    QTemporaryDir dir;
    editor->saveAnswer = dir.filePath(QStringLiteral("keys.vls"));
    PressKey(*editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(editor->FCurrentFilePath, editor->saveAnswer) << "Ctrl+S saves";
    editor->MemoScript->clear();
    PressKey(*editor, Qt::Key_F5);
    EXPECT_EQ(editor->StatusText(), QStringLiteral("Script is empty")) << "F5 runs";
    editor->FRunning = true;
    PressKey(*editor, Qt::Key_Escape);
    EXPECT_TRUE(editor->isVisible()) << "Esc leaves a running editor open";
    editor->FRunning = false;
    PressKey(*editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible()) << "Esc closes an idle editor";
}

TEST_F(EditorWindow, OneEscWithTheScriptListOpenOnlyClosesTheList)
{
    editor->CboScripts->setFocus();
    editor->CboScripts->showPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup);
    QWidget* target = popup->focusWidget() ? popup->focusWidget() : popup;
    QTest::keyClick(target, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(editor->CboScripts->view()->isVisible());
    EXPECT_TRUE(editor->isVisible());
    PressKey(*editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->isVisible()) << "the next Esc closes the editor";
}

TEST_F(EditorWindow, TheBlendListInsertsTheLineOfItsItemAndHidesHoweverItCloses)
{
    TButton* blend = editor->InsertButtons[1];
    QComboBox* list = editor->CboBlendMode;
    QAbstractItemView* view = list->view();
    const auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
    };
    const struct {
        const char* name;
        std::function<void()> close;
        const char* line;
    } closes[] = {
        {"closed without a choice", [&] { list->hidePopup(); }, "BLEND myslot 50"},
        {"multiply picked with the keys",
         [&] {
             view->setCurrentIndex(list->model()->index(1, 0));
             key(Qt::Key_Return);
         },
         "BLEND myslot 50 multiply"},
        {"Esc after the last pick", [&] { key(Qt::Key_Escape); }, "BLEND myslot 50 multiply"},
    };
    for (const auto& c : closes) {
        editor->MemoScript->setPlainText(QStringLiteral("RESET"));
        Q_EMIT blend->clicked();
        ASSERT_TRUE(view->isVisible()) << c.name;
        c.close();
        WaitUntil([&] { return list->isHidden(); });
        EXPECT_TRUE(list->isHidden()) << c.name << ": not left over the buttons below";
        EXPECT_EQ(editor->MemoScript->toPlainText(), QStringLiteral("RESET\n") + QLatin1String(c.line)) << c.name;
    }
}

TEST_F(EditorWindow, AFailedSaveNamesTheFile)
{
    QTemporaryDir dir;
    editor->saveAnswer = dir.filePath(QStringLiteral("no-such-folder/mine.vls"));
    editor->BtnSaveClick();
    ASSERT_EQ(editor->messages.size(), 1u);
    EXPECT_TRUE(editor->messages[0].startsWith(QStringLiteral("Error saving script \"mine.vls\": ")))
        << editor->messages[0].toStdString();
    EXPECT_TRUE(editor->FCurrentFilePath.isEmpty());
}

TEST_F(EditorWindow, TheHelpIconAndTheBlendListFollowTheTheme)
{
    EXPECT_EQ(editor->SkSvg1->toolTip(), QStringLiteral("Show Script Help"));
    EXPECT_EQ(editor->SkSvg1->overrideColour(), 0xFFFFFFFFu);
    form.SetLightMode(true);
    EXPECT_EQ(editor->SkSvg1->overrideColour(), 0xFF2A3744u) << "visible on the light body";
    form.SetLightMode(false);
    EXPECT_EQ(editor->SkSvg1->overrideColour(), 0xFFFFFFFFu);

    // The blend-mode list is dark in the dark theme and light in the light
    // one: the background of an item that is not the chosen one.
    QComboBox* list = editor->CboBlendMode;
    for (const bool light : {false, true, false}) {
        SCOPED_TRACE(light ? "light" : "dark");
        form.SetLightMode(light);
        Q_EMIT editor->InsertButtons[1]->clicked();
        QAbstractItemView* view = list->view();
        ASSERT_TRUE(view->isVisible());
        QApplication::processEvents();
        const QRect row = view->visualRect(list->model()->index(1, 0));
        const QImage shot = view->viewport()->grab().toImage();
        const QColor background = shot.pixelColor(std::min(row.right(), shot.width() - 1) - 3, row.center().y());
        EXPECT_EQ(background.lightness() > 128, light) << background.name().toStdString();
        list->hidePopup();
        WaitUntil([&] { return list->isHidden(); });
    }
}

// Before the first save the scripts' folder does not exist: Open starts in
// the Documents folder with no file name typed in (the missing folder's name
// was), and in the scripts' folder once there is one. Without a Documents
// folder it starts in the nearest folder there is, again with no name typed in.
TEST_F(EditorWindow, OpenStartsInAFolderWithNoFileNameTypedIn)
{
    QTemporaryDir home;
    const QString documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
    const QString scripts = QDir(documents).filePath(QStringLiteral("Pelandrovium"));
    editor->FDocumentsFolder = documents;
    const struct {
        const char* when;
        const char* make; // the folder made before, or null
        QString expected;
    } cases[] = {
        {"no Documents folder", nullptr, home.path()},
        {"before the first save", "Documents", documents},
        {"after a save", "Documents/Pelandrovium", scripts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        if (c.make) {
            ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(c.make)));
        }
        QString folder, typed = QStringLiteral("unseen");
        QTimer::singleShot(0, [&] {
            WaitUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; });
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            folder = dialog->directory().absolutePath();
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                typed = name->text();
            dialog->reject();
        });
        EXPECT_TRUE(editor->AskOpenScriptFilesShown().isEmpty());
        EXPECT_EQ(folder, c.expected);
        EXPECT_EQ(typed, QString());
    }
}

// Tab reaches every name of the reference's quick index, in reading order
// after the text, and Enter jumps to its entry like a click.
TEST_F(EditorWindow, TabReachesTheQuickIndexAndEnterJumps)
{
    editor->SkSvg1Click();
    TScriptHelpPanel* help = editor->MemoScriptHelp;
    ASSERT_TRUE(help->isVisible());
    QApplication::processEvents();
    QStringList reached;
    for (int i = 0; i < 40; ++i) {
        PressKey(*editor, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now && help->isAncestorOf(now));
        if (now->objectName().startsWith(QLatin1String("HelpIndex")) && !reached.contains(now->objectName()))
            reached << now->objectName();
        if (now->objectName() == QLatin1String("HelpIndexWATERMARK"))
            break;
    }
    EXPECT_EQ(reached.size(), 18) << reached.join(u' ').toStdString();
    EXPECT_EQ(reached.value(0), QStringLiteral("HelpIndexBLEND"));
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("HelpIndexWATERMARK"));
    EXPECT_TRUE(FocusRingShown(editor->FFocusRing));
    PressKey(*editor, Qt::Key_Return);
    EXPECT_TRUE(help->MemoHelp->document()
                    ->findBlockByNumber(help->FirstVisibleLine())
                    .text()
                    .startsWith(QLatin1String("WATERMARK <x>")));
}

// The windows the main window opens (the main menu and its language list,
// the coffee prompt, the print window, the interface-size window) open in
// front: the editor, a window of its own above the main window, steps aside
// while one is open and comes back once it closes, also when one opens from
// another (the print window from the menu).
TEST_F(EditorWindow, EveryWindowOfTheMainWindowOpensInFrontOfTheEditor)
{
    const struct {
        const char* window;
        std::function<void()> open, close;
        std::function<bool()> isOpen;
    } cases[] = {
        {"interface size by OK", [&] { form.ShowUIZoomWindow(); }, [&] { form.UIZoomOKClick(); },
         [&] { return form.IsUIZoomWindowOpen(); }},
        {"interface size by its cross", [&] { form.ShowUIZoomWindow(); }, [&] { form.UIZoomCloseClick(); },
         [&] { return form.IsUIZoomWindowOpen(); }},
        {"main menu", [&] { form.bnMainMenuClick(); }, [&] { form.CloseMainMenu(); },
         [&] { return form.MenuContainer->isVisible(); }},
        {"language list", [&] { form.OpenLanguageSubmenu(); }, [&] { form.CloseMainMenu(); },
         [&] { return form.FLanguagePopup && form.FLanguagePopup->isVisible(); }},
        {"coffee", [&] { form.CoffeeMIClick(); }, [&] { form.CancelCoffeeButtonClick(); },
         [&] { return form.IsCoffeeOpen(); }},
        {"print", [&] { form.SpeedButton7Click(); }, [&] { form.SpeedButton7Click(); },
         [&] { return form.PrintWindow->isVisible(); }},
        {"print from the menu",
         [&] {
             form.bnMainMenuClick();
             QApplication::processEvents();
             form.PrintMIClick();
         },
         [&] { form.SpeedButton7Click(); }, [&] { return form.PrintWindow->isVisible(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        c.open();
        QApplication::processEvents();
        ASSERT_TRUE(c.isOpen());
        EXPECT_FALSE(editor->isVisible()) << "not over the window";
        c.close();
        QApplication::processEvents();
        ASSERT_FALSE(c.isOpen());
        EXPECT_TRUE(editor->isVisible()) << "back after it";
    }
    // Without the editor open, closing such a window opens no editor.
    editor->hide();
    form.ShowUIZoomWindow();
    form.UIZoomOKClick();
    QApplication::processEvents();
    EXPECT_FALSE(editor->isVisible());
}

// At every interface size the editor stands on the work area, whether the
// main window is maximised or at its smallest and whether it was shown at
// the size or the size changed while it was open: its title row and its
// Open/Save/Close/Run row stay within reach. It is drawn at the interface
// size where the room allows, smaller only where it does not.
TEST(ScriptEditorWindow, StaysOnTheWorkAreaAtEveryInterfaceSize)
{
    EditorForm form;
    ShowRestored(form);
    const QRect work = form.screen()->availableGeometry();
    const QSize design = TFormScriptEditor::DesignSize();
    for (const double zoom : {1.0, 1.25, 1.5}) {
        for (const bool maximised : {true, false}) {
            for (const bool changedWhileOpen : {false, true}) {
                SCOPED_TRACE(testing::Message() << zoom << (maximised ? " maximised" : " smallest")
                                                << (changedWhileOpen ? " changed while open" : ""));
                form.CloseScriptEditorForDialog();
                form.ApplyUIZoom(changedWhileOpen ? 1.0 : zoom, false);
                if (maximised != form.IsCustomMaximized())
                    form.MaxButtonClick();
                if (!maximised)
                    form.resize(form.minimumSize());
                form.ShowScriptEditor();
                if (changedWhileOpen)
                    form.ApplyUIZoom(zoom, false);
                QCoreApplication::processEvents();
                TFormScriptEditor* editor = form.editor;
                EXPECT_TRUE(work.contains(editor->geometry()))
                    << editor->x() << "," << editor->y() << " " << editor->width() << "x" << editor->height();
                for (QWidget* row : std::initializer_list<QWidget*>{editor->SkSvg1, editor->BtnOpen, editor->BtnRun})
                    EXPECT_TRUE(work.contains(QRect(row->mapToGlobal(QPoint(0, 0)), row->size())))
                        << row->objectName().toStdString();
                EXPECT_LE(editor->Scale(), zoom + 1e-9);
                const bool fits =
                    design.width() * zoom <= work.width() - 16 && design.height() * zoom <= work.height() - 16;
                if (fits) {
                    EXPECT_DOUBLE_EQ(editor->Scale(), zoom);
                }
                EXPECT_EQ(editor->size(), QSize(int(design.width() * editor->Scale() + 0.5),
                                                int(design.height() * editor->Scale() + 0.5)));
            }
        }
    }
    form.ApplyUIZoom(1.0, false);
}

// The script list and the blend-mode list show their text at the editor's
// size, shown at 150 % or changed to it while open, and the blend list
// opens below its button.
TEST(ScriptEditorWindow, TheListsFollowTheInterfaceSize)
{
    EditorForm form;
    ShowRestored(form);
    for (const bool changedWhileOpen : {false, true}) {
        SCOPED_TRACE(changedWhileOpen ? "changed while open" : "shown at the size");
        form.CloseScriptEditorForDialog();
        form.ApplyUIZoom(changedWhileOpen ? 1.0 : 1.5, false);
        form.ShowScriptEditor();
        if (changedWhileOpen)
            form.ApplyUIZoom(1.5, false);
        QCoreApplication::processEvents();
        TFormScriptEditor* editor = form.editor;
        const int text = int(13 * editor->Scale() + 0.5);
        EXPECT_EQ(editor->CboScripts->font().pixelSize(), text);
        EXPECT_EQ(editor->CboBlendMode->font().pixelSize(), text);
        const auto blend = std::find_if(editor->InsertButtons.begin(), editor->InsertButtons.end(),
                                        [](TButton* b) { return b->text() == QStringLiteral("Blend"); });
        ASSERT_NE(blend, editor->InsertButtons.end());
        Q_EMIT(*blend)->clicked();
        QCoreApplication::processEvents();
        const QWidget* list = editor->CboBlendMode->view()->window();
        EXPECT_TRUE(list->isVisible());
        EXPECT_GE(list->mapToGlobal(QPoint(0, 0)).y(), (*blend)->mapToGlobal(QPoint(0, (*blend)->height())).y());
        editor->CboBlendMode->hidePopup();
        QCoreApplication::processEvents();
    }
    form.ApplyUIZoom(1.0, false);
}

// While a script runs its text is read-only: the insert buttons add nothing,
// and Ctrl+E leaves the small running panel where it is, so the editor comes
// back where it was when the run ends.
TEST(ScriptEditorWindow, ARunningScriptKeepsItsTextAndItsPlace)
{
    const test::EffectSwap swap(402, &EffectUntilCancelled);
    {
        EditorForm form;
        ShowRestored(form);
        form.ShowScriptEditor();
        QCoreApplication::processEvents();
        const QString script = QStringLiteral("EFFECT 402 50 50 50 50 50");
        form.editor->MemoScript->setPlainText(script);
        const QRect before = form.editor->geometry();
        HeldEffectStarted() = false;
        form.editor->BtnRunClick();
        WaitUntil([] { return HeldEffectStarted().load(); });
        ASSERT_TRUE(form.editor->FMiniMode);
        const QRect mini = form.editor->geometry();
        for (TButton* b : form.editor->InsertButtons)
            if (!b->toolTip().startsWith(QStringLiteral("WATERMARK")) &&
                !b->toolTip().startsWith(QStringLiteral("BLEND")))
                Q_EMIT b->clicked(); // the two left out ask for a file or a mode first
        EXPECT_EQ(form.editor->MemoScript->toPlainText(), script);
        form.ShowScriptEditor(); // Ctrl+E
        EXPECT_EQ(form.editor->geometry(), mini);
        form.editor->btnCancelClick();
        WaitUntil([&] { return !form.editor->FRunning; });
        EXPECT_EQ(form.editor->geometry(), before);
    }
}

} // namespace
} // namespace pv
