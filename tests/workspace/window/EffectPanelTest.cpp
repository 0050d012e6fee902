/*
 * Tests the effect panel: selecting effects, the sliders and their labels, resetting values, the
 * expanders, the LUT effect's default table and the hover colour of list items. StartedForm
 * repeats the deferred start-up's part: it fills the parameter table, then loads list 3, row 0,
 * which is effect 300, into the sliders. Sliders and labels are addressed by 1-based k from 1 to
 * 5, while ListBoxes and Expanders are 0-based, so list n is ListBoxes[n - 1]. Parameter slots are
 * read through ParamsSlot, which keeps the table apart from what the sliders show.
 */
#include "FormFixture.h"

#include "engine/ParameterFiles.h"
#include "platform/widgets/CaptionedSlider.h"
#include "platform/widgets/Expander.h"
#include "platform/widgets/ItemList.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>

namespace pv {
namespace {

using test::RecordingForm;

// A window after the deferred start-up's part of the effect panel.
struct StartedForm : RecordingForm {
    StartedForm()
    {
        // The order matters: UpdateListboxes copies slot 300 into the sliders, so it needs the
        // table filled first, or the captions stay empty as the first test shows.
        InitializeParameters();
        UpdateListboxes(ListBoxes[2], 0);
    }
};

TEST(EffectPanel, NewWindowShowsWatercolourWithEmptyCaptionsUntilTheTableIsFilled)
{
    RecordingForm form;
    // A new window selects 300 before any table exists, so every slider is disabled and its
    // caption empty.
    EXPECT_EQ(form.SelectedEffectNumber, 300);
    EXPECT_EQ(form.ListBoxes[2]->itemIndex(), 0);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_TRUE(form.ParamLabel(k)->text().isEmpty());
        EXPECT_FALSE(form.TrackBar(k)->isEnabled());
    }
    form.InitializeParameters();
    form.UpdateListboxes(form.ListBoxes[2], 0);
    EXPECT_EQ(form.ParamLabel(1)->text(), QStringLiteral("iterations"));
    EXPECT_EQ(form.TrackBar(4)->value(), 100);
    EXPECT_EQ(form.ParamLabelPc(4)->text(), QStringLiteral("100"));
    EXPECT_TRUE(form.TrackBar(5)->isEnabled());
}

TEST(EffectPanel, ChoosingAnEffectShowsItsSlotAndMovesTheSelection)
{
    StartedForm form;
    // Click (2, 0) means list 2, row 0, so effect 200, selected in ListBoxes[1].
    form.ListBoxItemClick(2, 0); // Black & white
    EXPECT_EQ(form.SelectedEffectNumber, 200);
    EXPECT_EQ(form.ListBoxes[1]->itemIndex(), 0);
    EXPECT_EQ(form.ListBoxes[2]->itemIndex(), -1) << "the other lists lose their selection";
    // Effect 200 uses the first three sliders; every unused slider is disabled and has an empty
    // caption.
    const bool enabled[5] = {true, true, true, false, false};
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(form.TrackBar(k)->isEnabled(), enabled[k - 1]) << k;
        EXPECT_EQ(form.ParamLabel(k)->text().isEmpty(), !enabled[k - 1]) << k;
    }
    EXPECT_EQ(form.ParamLabel(2)->text(), QStringLiteral("lighten/darken"));

    form.ListBoxItemClick(3, 6); // Smooth painting
    EXPECT_EQ(form.SelectedEffectNumber, 306);
    EXPECT_TRUE(form.TrackBar(2)->isEnabled());
    EXPECT_FALSE(form.TrackBar(3)->isEnabled());
    // Effect 306's second slider shows its slot's 0, so the value is the stored one and not one
    // left over from 300.
    EXPECT_EQ(form.TrackBar(2)->value(), 0);
    // The accent bar is moved under the expander that holds the selected list, here the third one
    // for list 3.
    EXPECT_TRUE(form.FEffectAccentBar && form.FEffectAccentBar->parentWidget() == form.Expanders[2]);
}

TEST(EffectPanel, SlidersArmThePreviewTimerAndShowRoundedValues)
{
    StartedForm form;
    form.UpdatePreviewTimer.stop();
    // The label shows 63.6 rounded to 64, and every slider change arms the preview timer.
    form.TrackBar(2)->setValue(63.6);
    EXPECT_EQ(form.ParamLabelPc(2)->text(), QStringLiteral("64"));
    EXPECT_TRUE(form.UpdatePreviewTimer.isActive());
}

// A slider between two whole numbers is one number to everything that reads
// it: the value label, the run and the parameter file.
TEST(EffectPanel, ASliderHalfwayIsTheSameNumberForTheRunTheLabelAndTheFile)
{
    StartedForm form;
    // Values at exactly .5 are chosen because a rounding rule that differs between readers shows
    // up only at halves; the test does not fix which way they round, only that all readers agree.
    form.TrackBar(2)->setValue(62.5);
    form.TrackBar(3)->setValue(63.5);
    const std::array<int, 5> P = form.EffectSliderValues();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("halves.vlp"));
    form.SaveParameters(file);
    TParameterTable saved;
    // A fresh table is first filled with defaults, so a value missing from the file cannot pass as
    // a match.
    InitializeParameters(saved);
    ASSERT_TRUE(LoadParameterFile(file, saved));
    for (const int k : {2, 3}) {
        EXPECT_EQ(form.ParamLabelPc(k)->text(), QString::number(P[size_t(k - 1)])) << k;
        EXPECT_EQ(ParamsSlot(saved, 300)->Value(k), P[size_t(k - 1)]) << k;
    }
}

TEST(EffectPanel, ResetAllTouchesOnlyTheSelectedEffect)
{
    StartedForm form;
    // Slot 300 differs from its default and slot 301 from whatever it was, so the reset's reach
    // can be told apart.
    ParamsSlot(form.Params, 300)->Value1 = 5;
    ParamsSlot(form.Params, 301)->Value2 = 99;
    form.TrackBar(1)->setValue(7);
    form.ParamsLabelDblClick();
    // 30 is effect 300's default for value 1; both slot and slider return to it.
    EXPECT_EQ(ParamsSlot(form.Params, 300)->Value1, 30);
    EXPECT_EQ(ParamsSlot(form.Params, 301)->Value2, 99) << "other effects keep their values";
    EXPECT_EQ(form.TrackBar(1)->value(), 30);
}

TEST(EffectPanel, ResetOneSliderLeavesTheTableUntilTheNextPreview)
{
    StartedForm form;
    for (int k = 1; k <= 5; ++k)
        form.TrackBar(k)->setValue(1);
    ParamsSlot(form.Params, 300)->Value3 = 1;
    // Resetting slider 3 sets it to its default of 40 but writes nothing to the table; the next
    // preview stores the sliders.
    form.ParamLabelDblClick(3);
    EXPECT_EQ(form.TrackBar(3)->value(), 40);
    EXPECT_EQ(form.TrackBar(2)->value(), 1);
    EXPECT_EQ(ParamsSlot(form.Params, 300)->Value3, 1);
}

TEST(EffectPanel, ExpandersOpenOneAtATime)
{
    StartedForm form;
    form.ExpanderClick(3);
    EXPECT_TRUE(form.Expanders[2]->isExpanded());
    // The expanded design height is 30 * 9 + 25 = 295.
    EXPECT_EQ(form.Expanders[2]->expandedDesignHeight(), 30 * 9 + 25);
    form.ExpanderClick(5);
    EXPECT_TRUE(form.Expanders[4]->isExpanded());
    // Opening expander 5 closes expander 3.
    EXPECT_FALSE(form.Expanders[2]->isExpanded());
    form.ExpanderClick(5);
    EXPECT_FALSE(form.Expanders[4]->isExpanded()) << "clicking the open one closes it";
}

} // namespace
} // namespace pv

namespace pv {
namespace {

TEST(EffectPanel, ChoosingLUTsWithoutATableTakesTheFirstBuiltInOne)
{
    test::RecordingForm form;
    form.InitializeParameters();
    // List 4, row 4 is effect 404, the LUT effect; with no table chosen yet, selecting it fills
    // FLUTData and FLUTName.
    form.ListBoxItemClick(4, 4); // LUTs
    EXPECT_EQ(form.SelectedEffectNumber, 404);
    EXPECT_FALSE(form.FLUTData.isEmpty());
    EXPECT_FALSE(form.FLUTName.isEmpty());
    // ChosenLUT must hand the run the same data and name the form holds.
    const TLUTSource chosen = form.ChosenLUT();
    EXPECT_EQ(chosen.Data, form.FLUTData);
    EXPECT_EQ(chosen.Name, form.FLUTName);

    // A table the user chose is kept when the effect is chosen again.
    form.FLUTData = QByteArray("LUT_3D_SIZE 2\n");
    form.FLUTName = QStringLiteral("mine");
    form.ListBoxItemClick(4, 4);
    EXPECT_EQ(form.FLUTName, QStringLiteral("mine"));
}

// The pixels of one row of a list that show exactly this colour.
int RowPixelsOf(TItemList* list, int row, QRgb colour)
{
    const QImage shot = list->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const int top = list->itemTop(row), bottom = list->itemTop(row + 1);
    int n = 0;
    for (int y = top; y < bottom && y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            n += (shot.pixel(x, y) | 0xFF000000u) == colour && qAlpha(shot.pixel(x, y)) == 255;
    return n;
}

TEST(EffectPanel, AHoveredEffectTakesTheThemesHoverColour)
{
    struct Case {
        bool light;
        QRgb hover;
    };
    // The light theme hovers in 0xFF61B9D2 and the dark theme in white.
    for (const Case c : {Case{true, 0xFF61B9D2u}, Case{false, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(c.light ? "light" : "dark");
        StartedForm form;
        form.resize(1400, 900);
        form.show();
        form.ApplyTheme(c.light);
        // List 1 is expanded so that its rows are on screen to be hovered and grabbed.
        form.Expanders[0]->setExpanded(true, false);
        TItemList* list = form.ListBoxes[0];
        QCoreApplication::processEvents();
        // The pointer sits 15 device pixels below row 1's top, inside row 1, and its hover index
        // must be 1.
        test::SendMouse(list, QEvent::MouseMove, QPointF(DpI(40), list->itemTop(1) + DpI(15)), Qt::NoButton,
                        Qt::NoButton);
        ASSERT_EQ(list->hoveredIndex(), 1);
        EXPECT_GT(RowPixelsOf(list, 1, c.hover), 0) << "the hovered item's text";
        // Row 2 is not hovered, so none of its pixels may take the hover colour, which shows the
        // colour is the hover's and not the rows' text.
        EXPECT_EQ(RowPixelsOf(list, 2, c.hover), 0) << "an item at rest";
        form.ApplyTheme(false);
    }
}

} // namespace
} // namespace pv
