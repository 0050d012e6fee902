/*
 * Tests the effect panel's option controls by driving a RecordingForm through its click handlers
 * and reading its fields, timers and recorded messages. The first test checks every catalogue
 * effect against hand-written sets for the four option predicates. The fixture tests pick an
 * effect with Select, then click switches, buttons and icons, and check which windows show, which
 * flags change and what is said. File dialogs are replaced by lambdas in ChooseFiles and
 * ChooseSaveFile that return paths in a temporary directory. A timer is often stopped by hand
 * before an action, so that finding it active afterwards proves the action restarted it.
 */
#include "FormFixture.h"

#include "TestZip.h"
#include "engine/Repository.h"
#include "overlays/OverlayHost.h"
#include "overlays/LUTSelector.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/CaptionedSlider.h"
#include "platform/widgets/ColourPicker.h"
#include "platform/widgets/FloatingPanel.h"
#include "platform/widgets/RoundedPanel.h"
#include "platform/widgets/SvgIcon.h"
#include "platform/widgets/Switch.h"
#include "workspace/window/EffectOptions.h"
#include "engine/EffectCatalogue.h"
#include "engine/ParameterFiles.h"
#include "workspace/scripting/ScriptEditor.h"

#include <QApplication>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace pv {
namespace {

using test::RecordingForm;

// The loop runs over the whole catalogue, so an effect that is in none of the sets must report
// every option off.
TEST(EffectOptions, WhichEffectsUseWhichOption)
{
    // effect-list: the effects that use each option.
    const std::set<int> erase = {103, 202, 300, 301, 302, 303, 304, 305, 307, 308, 500, 501, 502, 503};
    const std::set<int> contour = {500, 502, 503}, brushes = {302, 303, 304}, lut = {404};
    for (const EffectInfo& info : EffectCatalogue()) {
        const int e = info.number;
        SCOPED_TRACE(e);
        // Each predicate is compared with set membership, so a predicate that is true for an
        // effect missing from its set fails, just as one that is false for a listed effect does.
        EXPECT_EQ(EraseOptionEnabled(e), erase.count(e) == 1);
        EXPECT_EQ(ContourOptionShown(e), contour.count(e) == 1);
        EXPECT_EQ(BrushOptionShown(e), brushes.count(e) == 1);
        EXPECT_EQ(LUTOptionShown(e), lut.count(e) == 1);
    }
}

// Each test gets a fresh shown window and an empty temporary directory, and no test sees another's
// selection or files.
class Options : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.resize(1500, 950);
        // The events are processed after show so that layout has settled before the tests measure
        // panels and windows.
        form.show();
        QApplication::processEvents();
    }
    // The effect number encodes both clicks: 303 is list 3, row 3, the same split the catalogue
    // test uses with number / 100 and number % 100.
    void Select(int effect) { form.ListBoxItemClick(effect / 100, effect % 100); }
    RecordingForm form;
    QTemporaryDir dir;
};

TEST_F(Options, SwitchesFollowTheSelectedEffect)
{
    Select(100);
    // Effect 100 is not in the erase set, so its switch is disabled and the brush window stays
    // hidden.
    EXPECT_FALSE(form.EraseBdSwitch->isEnabled());
    EXPECT_FALSE(form.LoadBrushesWindow->isVisibleTo(&form));
    Select(300);
    EXPECT_TRUE(form.EraseBdSwitch->isEnabled());
    // Because the first click after selecting 300 turns FEraseBdChecked off, the erase option must
    // start on.
    form.EraseBdSwitchClick();
    EXPECT_FALSE(form.FEraseBdChecked.load());
    form.EraseBdSwitchClick();
    EXPECT_TRUE(form.FEraseBdChecked.load());
    Select(404);
    EXPECT_TRUE(form.LoadLUTsWindow->isVisibleTo(&form));
    // The texture switch starts on; two clicks bring it back, each restarting the preview timer.
    EXPECT_TRUE(form.FTextureSwitchOn);
    // The timer is stopped first, so finding it active after the click shows that the click
    // started it again.
    form.UpdatePreviewTimer.stop();
    form.AddTextureSwitchClick();
    EXPECT_FALSE(form.FTextureSwitchOn);
    EXPECT_TRUE(form.UpdatePreviewTimer.isActive());
    form.UpdatePreviewTimer.stop();
    form.AddTextureSwitchClick();
    EXPECT_TRUE(form.FTextureSwitchOn && form.AddTextureSwitch->isChecked());
    EXPECT_TRUE(form.UpdatePreviewTimer.isActive());
}

TEST_F(Options, ContourColourWindowFollowsTheSwitchAndAnAlphaChangeAlone)
{
    Select(500);
    ASSERT_TRUE(form.ContourSwitch->isVisibleTo(&form));
    form.ContourSwitchClick();
    EXPECT_TRUE(form.FDrawContourChecked.load());
    EXPECT_TRUE(form.ContourColorWindow->isVisible());
    EXPECT_EQ(form.ContourColorWindow->size(), QSize(DpI(170), DpI(200)));
    // Only the alpha moves, without a change notice: the timer carries it.
    form.ContourColorPanel->setColour(0x80000000u);
    test::WaitUntil([&] { return form.FContourColor.load() == 0x80000000u; });
    EXPECT_EQ(form.FContourColor.load(), 0x80000000u);
    // The window follows the selected effect, while FDrawContourChecked keeps the user's choice
    // across effects.
    Select(300); // an effect without contours hides the window; the switch stays on
    EXPECT_FALSE(form.ContourColorWindow->isVisible());
    EXPECT_TRUE(form.FDrawContourChecked.load());
    Select(502);
    // On 502 the switch is still on from 500, so this click turns the contours off, and the window
    // stays hidden.
    form.ContourSwitchClick();
    EXPECT_FALSE(form.ContourColorWindow->isVisible());
}

TEST_F(Options, ApplyHidesTheContourColourWindow)
{
    Select(503);
    form.ContourSwitchClick();
    ASSERT_TRUE(form.ContourColorWindow->isVisible());
    // Button1Click is the Apply click; besides hiding the window it stops the colour timer, but it
    // leaves the contour choice itself alone.
    form.Button1Click();
    EXPECT_FALSE(form.ContourColorWindow->isVisible());
    EXPECT_FALSE(form.FContourColorTimer.isActive());
    EXPECT_TRUE(form.FDrawContourChecked.load()) << "the contours stay on";
}

TEST_F(Options, ContourColourWindowHasATranslucentTitleBand)
{
    Select(500);
    form.ContourSwitchClick();
    TFloatingPanel* window = form.ContourColorWindow;
    // A zero band height would make the band sample at y = 20 land in the body, so the comparison
    // below would be meaningless.
    ASSERT_GT(window->titleBandHeight(), 0);
    const QImage shot = window->grab().toImage();
    // The body sample at y = 120 lies below the title band and must show the fill colour exactly.
    const QColor body = shot.pixelColor(DpI(5), DpI(120));
    const QColor band = shot.pixelColor(DpI(60), DpI(20));
    const QColor fill = QColor::fromRgba(window->fillColour());
    EXPECT_EQ(body, fill);
    // Lighter than the panel, yet the panel's colour shows through.
    EXPECT_GT(band.lightness(), fill.lightness());
    // The upper bound of 40 lightness steps keeps the band from being opaque white over the panel.
    EXPECT_LT(band.lightness(), fill.lightness() + 40);
}

TEST_F(Options, BrushSheetsLoadForTheSelectedEffectOnlyAndResetShrinksTheBox)
{
    // This is a 40 x 80 half-transparent white brush sheet; ChooseFiles captures chosen by
    // reference, so reassigning chosen later redirects the next pick.
    QImage brush(40, 80, QImage::Format_ARGB32);
    brush.fill(0x80FFFFFFu);
    const QString png = dir.filePath(QStringLiteral("b.png"));
    ASSERT_TRUE(brush.save(png));
    QString chosen = png;
    form.ChooseFiles = [&](const QString&, const QString&) { return QStringList{chosen}; };
    Select(303);
    form.TestBrushButtonClick();
    EXPECT_TRUE(form.CustomBrushesOn303);
    // Loading applies only to the selected effect's brush flag; the other two brush effects are
    // untouched.
    EXPECT_FALSE(form.CustomBrushesOn302 || form.CustomBrushesOn304);
    EXPECT_FALSE(form.CustomBrushBitmap303.isNull());
    EXPECT_EQ(form.GlobalBrushCount.load(), 1);
    EXPECT_TRUE(form.ResetBrushesButton->isVisibleTo(&form));
    // The box is 120 tall while the reset button shows and 64 once a reset removes it.
    EXPECT_EQ(form.LoadBrushesWindow->height(), DpI(120));
    form.ResetBrushesButtonClick();
    EXPECT_FALSE(form.CustomBrushesOn303);
    EXPECT_FALSE(form.ResetBrushesButton->isVisibleTo(&form));
    EXPECT_EQ(form.LoadBrushesWindow->height(), DpI(64));

    // A damaged archive: the reason is shown and nothing changes.
    const QString zip = dir.filePath(QStringLiteral("bad.zip"));
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes begin like a zip archive but hold no readable entry, so loading must fail while
    // the archive is being read.
    f.write("PK\x03\x04 this is no archive");
    f.close();
    chosen = zip;
    Select(304);
    form.TestBrushButtonClick();
    // The first half of the test produced no message, so the failure is the only one.
    ASSERT_EQ(form.messages.size(), 1u);
    EXPECT_TRUE(form.messages[0].startsWith(QStringLiteral("Error loading custom brushes: ")));
    // The text must go on past the prefix, so an empty reason fails.
    EXPECT_GT(form.messages[0].size(), QStringLiteral("Error loading custom brushes: ").size());
    EXPECT_FALSE(form.CustomBrushesOn304);
    // A failed load leaves the brush count at the 1 it had before.
    EXPECT_EQ(form.GlobalBrushCount.load(), 1);
}

TEST_F(Options, ParameterFilesSaveAndLoadThroughTheWindow)
{
    const QString file = dir.filePath(QStringLiteral("mine.vlp"));
    form.ChooseSaveFile = [&](const QString&, const QString&) { return file; };
    form.ChooseFiles = [&](const QString&, const QString&) { return QStringList{file}; };
    form.InitializeParameters();
    Select(300);
    // SkSvg45 is the save icon and SkSvg44 the load icon; the saved file holds 77 for slider 1 of
    // effect 300.
    form.TrackBar(1)->setValue(77);
    form.SkSvg45Click();
    ASSERT_EQ(form.messages.size(), 1u);
    EXPECT_EQ(form.messages[0], QStringLiteral("Parameters saved successfully!"));
    form.TrackBar(1)->setValue(5);
    // The slider and the table are both moved to 5, so a 77 seen after loading can only come from
    // the file.
    ParamsSlot(form.Params, 300)->SetValue(1, 5);
    // Loaded while another effect is selected: the table changes, the sliders do not.
    Select(100);
    // This value is captured while 100 is selected, to show that loading does not touch the
    // sliders of another effect.
    const double shown = form.TrackBar(1)->value();
    form.SkSvg44Click();
    EXPECT_EQ(ParamsSlot(form.Params, 300)->Value(1), 77);
    EXPECT_EQ(form.TrackBar(1)->value(), shown);
    Select(300);
    EXPECT_EQ(form.TrackBar(1)->value(), 77);

    QFile newer(file);
    ASSERT_TRUE(newer.open(QIODevice::WriteOnly));
    // A file claiming format version 3 is above the supported maximum of 2; it is refused whole,
    // and the table keeps the 77 it had.
    newer.write("FormatVersion=3\n[Effect_3_0]\nValue1=1\n");
    newer.close();
    form.SkSvg44Click();
    ASSERT_EQ(form.messages.size(), 2u);
    EXPECT_EQ(form.messages[1], QStringLiteral("Error loading parameters: Unsupported parameter file version 3 "
                                               "(maximum supported: 2)."));
    EXPECT_EQ(ParamsSlot(form.Params, 300)->Value(1), 77);
}

TEST_F(Options, TheParameterFileIconsFadeTwoHousekeepingTicksAfterTheHover)
{
    // With the housekeeping timer stopped, only the explicit CleanUpTimerTimer calls advance the
    // fade count.
    form.CleanUpTimer.stop(); // ticked by hand
    const auto state = [&] {
        std::vector<std::pair<double, bool>> out; // opacity, fading
        for (TSvgIcon* icon : {form.SkSvg44, form.SkSvg45}) {
            const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(icon->graphicsEffect());
            const auto* fade = icon->findChild<QVariantAnimation*>();
            // An opacity of -1 marks an icon that has no opacity effect; the bool is true while a
            // fade animation runs.
            out.emplace_back(effect ? effect->opacity() : -1, fade && fade->state() == QAbstractAnimation::Running);
        }
        return out;
    };
    using S = std::vector<std::pair<double, bool>>;
    // Rest is 0.3 opacity; a hover lights the icons to 1.0; on the second tick a fade starts from
    // 1.0.
    const S rest = {{0.3, false}, {0.3, false}}, lit = {{1.0, false}, {1.0, false}},
            fading = {{1.0, true}, {1.0, true}};
    EXPECT_EQ(state(), rest);
    form.ParamsLabelMouseMove();
    EXPECT_EQ(state(), lit);
    form.CleanUpTimerTimer();
    EXPECT_EQ(state(), lit);
    form.CleanUpTimerTimer();
    EXPECT_EQ(state(), fading);
    // Lit again while fading: the fade stops and the count starts over.
    form.ParamsLabelMouseMove();
    EXPECT_EQ(state(), lit);
    form.CleanUpTimerTimer();
    EXPECT_EQ(state(), lit);
    // A click dims them at once and leaves nothing to fade.
    form.ChooseFiles = [](const QString&, const QString&) { return QStringList(); };
    form.SkSvg44Click();
    form.CleanUpTimerTimer();
    form.CleanUpTimerTimer();
    EXPECT_EQ(state(), rest);
}

TEST_F(Options, TheTablePanelHandsItsChoiceToTheLUTEffect)
{
    // A 200 x 100 flat picture gives the LUT panel something to preview.
    ASSERT_TRUE(test::OpenFlatPicture(form, 200, 100));
    Select(404);
    EXPECT_FALSE(form.FLUTData.isEmpty()); // the first built-in table
    form.ShowScriptEditor();
    ASSERT_TRUE(form.FormScriptEditor && form.FormScriptEditor->isVisible());
    form.SelectLUTButtonClick();
    EXPECT_FALSE(form.FormScriptEditor->isVisible());
    // The cast yields null if the active overlay is not the LUT selector, and the ASSERT stops the
    // test there.
    auto* panel = qobject_cast<TFrameLUTSelector*>(form.ActiveOverlayFrame());
    ASSERT_TRUE(panel);
    // The panel opens on the table the effect already holds.
    EXPECT_EQ(panel->SelectedName(), form.FLUTName);
    panel->SelectLUTItem(2);
    const QString name = panel->SelectedName();
    const QByteArray data = panel->SelectedData();
    // The timer is stopped, so an active timer after Apply proves the new table armed a preview.
    form.UpdatePreviewTimer.stop();
    panel->BtnApplyClick();
    QApplication::processEvents();
    EXPECT_EQ(form.FLUTName, name);
    // A built-in table carries no file path, so choosing one clears any path left from an earlier
    // file.
    EXPECT_TRUE(form.FLUTFilePath.isEmpty());
    EXPECT_EQ(form.FLUTData, data);
    EXPECT_TRUE(form.UpdatePreviewTimer.isActive());
    // The editor the panel made way for is back, once.
    EXPECT_TRUE(form.FormScriptEditor->isVisible());
    // The reopen flag is cleared, so a later panel close will not bring the editor back a second
    // time.
    EXPECT_FALSE(form.FReopenScriptEditorAfterLUT);
}

} // namespace
} // namespace pv
