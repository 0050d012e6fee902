// The effect panel: the five lists on the left and choosing an effect in
// them, the category expanders, the parameter panel on the right with the
// sliders of the effect's five parameters, their captions and values and the
// Apply button, and the resets by double-click.

#include "workspace/window/MainWindow.h"

#include "engine/EffectCatalogue.h"
#include "platform/system/Numbers.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/CaptionedSlider.h"
#include "platform/widgets/DesignColours.h"
#include "platform/widgets/Expander.h"
#include "platform/widgets/ItemList.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"
#include "platform/widgets/SvgIcon.h"
#include "shell/Marquee.h"
#include "shell/Theme.h"
#include "workspace/window/MainWindowDesign.h"

#include "workspace/window/LUTSources.h"

#include <QGraphicsDropShadowEffect>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pv {

void TForm1::CreateEffectPanel()
{
    using namespace design;
    LeftPanelRect = new TRoundedPanel(Body);
    LeftPanelRect->setObjectName(QStringLiteral("LeftPanelRect"));
    LeftPanelRect->setFillColour(ThemeMapColor(kPanelSide));
    LeftPanelRect->setShadow(PanelShadow());

    EffectsLabel = Heading(QStringLiteral("ARTISTIC FILTERS"), LeftPanelRect);
    EffectsLabel->setObjectName(QStringLiteral("EffectsLabel"));
    MarkScrollingCaption(EffectsLabel);

    PresentedScrollBox2 = new QScrollArea(LeftPanelRect);
    PresentedScrollBox2->setObjectName(QStringLiteral("PresentedScrollBox2"));
    // The panel only scrolls: Tab visits the controls inside it.
    PresentedScrollBox2->setFocusPolicy(Qt::NoFocus);
    PresentedScrollBox2->setFrameShape(QFrame::NoFrame);
    PresentedScrollBox2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PresentedScrollBox2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // There are no scroll bars in either direction; setWidgetResizable makes the column follow the
    // viewport's size.
    PresentedScrollBox2->setWidgetResizable(true);
    PresentedScrollBox2->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    PresentedScrollBox2->viewport()->setAutoFillBackground(false);

    // The list column paints the panel colour itself: the scroll box's
    // viewport does not show what lies behind it.
    auto* effectsLayout = new TRoundedPanel();
    // Square corners, since the column fills the scroll box edge to edge.
    effectsLayout->setRadius(0);
    effectsLayout->setFillColour(ThemeMapColor(kPanelSide));
    EffectsLayout = effectsLayout;
    EffectsLayout->setObjectName(QStringLiteral("EffectsLayout"));
    auto* column = new QVBoxLayout(EffectsLayout);
    column->setContentsMargins(DpI(10), DpI(4), DpI(10), DpI(10));
    column->setSpacing(DpI(8));

    // Indexed by category 0 to 4, in the order of EffectCategories. The loop below reads the first
    // five categories, so the catalogue must supply at least five.
    static const char* const kIcons[5] = {":/icons/sketch.svg", ":/icons/ink.svg", ":/icons/painting.svg",
                                          ":/icons/photolab.svg", ":/icons/stylize.svg"};
    static const char* const kBackdropNames[5] = {"Rectangle13", "Rectangle12", "Rectangle11", "Rectangle10",
                                                  "Rectangle16"};
    const auto& categories = EffectCategories();
    for (int c = 0; c < 5; ++c) {
        auto* backdrop = new TRoundedPanel(EffectsLayout);
        backdrop->setObjectName(QString::fromLatin1(kBackdropNames[c]));
        backdrop->setFillColour(ThemeMapColor(kPanelCard));
        backdrop->setRadius(12);
        auto* inside = new QVBoxLayout(backdrop);
        inside->setContentsMargins(DpI(4), DpI(7), DpI(4), DpI(7));

        auto* expander = new TExpander(backdrop);
        expander->setObjectName(QStringLiteral("Expander%1").arg(c + 1));
        expander->setText(categories[c].caption);
        expander->icon()->setSource(QString::fromLatin1(kIcons[c]));
        expander->setColour("font", ThemeMapTextColor(kText));
        expander->setColour("fontHover", ThemeMapTextColor(kTextBright));
        TItemList* list = expander->list();
        list->setObjectName(QStringLiteral("ListBox%1").arg(c + 1));
        list->setItems(categories[c].items);
        list->setItemHeight(30);
        // A hovered effect takes the accent colour in the light theme.
        list->setStyledColour("fontHover", kTextBright, kAccent);
        expander->setListIndent(25);
        expander->setExpanded(false, false);
        inside->addWidget(expander);
        column->addWidget(backdrop);

        // Kept by index so that ExpanderClick and UpdateListboxes can reach every category.
        CategoryBackdrops[c] = backdrop;
        Expanders[c] = expander;
        ListBoxes[c] = list;
        // The category is one-based and captured by value for the slots; ListBoxItemClick turns it
        // into an effect number.
        const int category = c + 1;
        connect(expander, &TExpander::headerClicked, this, [this, category] { ExpanderClick(category); });
        connect(expander, &TExpander::expandedChanged, this, [this, category] { ExpanderExpandedChanged(category); });
        connect(list, &TItemList::itemClicked, this,
                [this, category](int index) { ListBoxItemClick(category, index); });
    }
    // After the five categories come the image tools, then a stretch that pushes the remaining
    // buttons to the bottom when the column is shorter than the viewport, then the manual-brush
    // button and the Default Image button.
    CreateImageTools(column);
    column->addStretch(1);
    CreateManualBrushButton(column);
    DefaultImageButton = new TButton(QStringLiteral("Default Image"), TButton::Look::Ghost, EffectsLayout);
    DefaultImageButton->setObjectName(QStringLiteral("DefaultImageButton"));
    DefaultImageButton->setFontSize(14);
    DefaultImageButton->setFixedHeight(DpI(36));
    column->addSpacing(DpI(10));
    column->addWidget(DefaultImageButton);
    // Handed to the scroll box last, once the column is filled.
    PresentedScrollBox2->setWidget(EffectsLayout);
}

void TForm1::CreateParameterPanel(QWidget* content)
{
    using namespace design;
    ParamsRect = new TRoundedPanel(content);
    ParamsRect->setObjectName(QStringLiteral("ParamsRect"));
    ParamsRect->setFillColour(ThemeMapColor(kPanelCard));
    ParamsRect->setRadius(14);
    // A height of 435 fits the five slider rows and Apply; UpdateListboxes changes it to 469 for
    // effects with the contour option.
    ParamsRect->setPanelGeometry(QRect(QPoint(DpI(12), DpI(kParamsTop)), QSize(DpI(kRightPanelWidth - 24), DpI(435))));

    ParamsLabel = Heading(QStringLiteral("PARAMETERS"), ParamsRect);
    ParamsLabel->setObjectName(QStringLiteral("ParamsLabel"));
    ParamsLabel->setClickable(true);
    ParamsLabel->setToolTip(QStringLiteral("Double-click to reset this effect's parameters"));
    ParamsLabel->setGeometry(DpI(16), DpI(14), DpI(180), DpI(20));
    // Double-clicking the heading resets all five sliders of the current effect.
    connect(ParamsLabel, &TLabel::doubleClicked, this, &TForm1::ParamsLabelDblClick);

    for (int k = 1; k <= 5; ++k) {
        auto* row = new TCaptionedSlider(ParamsRect);
        row->setObjectName(QStringLiteral("ParamRow%1").arg(k));
        row->caption()->setObjectName(QStringLiteral("Param%1Label").arg(k));
        row->caption()->setToolTip(QStringLiteral("Double-click to reset this slider"));
        row->caption()->setFontColour(ThemeMapTextColor(kText));
        row->valueLabel()->setObjectName(QStringLiteral("P%1labelpc").arg(k));
        row->valueLabel()->setFontColour(ThemeMapTextColor(kTextBright));
        row->slider()->setObjectName(QStringLiteral("TrackBar%1").arg(k));
        // Rows are 62 apart starting at y 48, so row 5 spans 296 to 346, above Apply at 364. The
        // width leaves a 16 margin on each side of the panel.
        row->setGeometry(DpI(16), DpI(48 + (k - 1) * 62), DpI(kRightPanelWidth - 24 - 32), DpI(50));
        ParamRows[k - 1] = row;
        // k is one-based; it selects the row in TrackBar, ParamLabel and ParamLabelPc.
        connect(row, &TCaptionedSlider::tracking, this, [this, k] { TrackBarTracking(k); });
        connect(row, &TCaptionedSlider::captionDoubleClicked, this, [this, k] { ParamLabelDblClick(k); });
    }

    Button1 = new TButton(QStringLiteral("Apply effect"), TButton::Look::Primary, ParamsRect);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFontSize(16, QFont::DemiBold);
    Button1->setGeometry(DpI(16), DpI(364), DpI(kRightPanelWidth - 24 - 32), DpI(44));
    connect(Button1, &TButton::clicked, this, [this] { RunCommand(TCommand::ApplyEffect); });
    auto* applyShadow = new QGraphicsDropShadowEffect(Button1);
    applyShadow->setBlurRadius(Dp(12));
    applyShadow->setOffset(0, Dp(4));
    applyShadow->setColor(QColor(0, 0, 0, 140));
    Button1->setGraphicsEffect(applyShadow);
    connect(Button1, &TButton::pressed, this, [this] { ButtonPressEffect(Button1); });
    connect(Button1, &TButton::released, this, [this] { ButtonReleaseEffect(Button1); });

    // Hidden buttons kept for diagnosis: an immediate preview and the
    // history's memory report.
    UpdatePreviewButton = new TButton(QStringLiteral("Update preview"), TButton::Look::Standard, ParamsRect);
    UpdatePreviewButton->setObjectName(QStringLiteral("UpdatePreviewButton"));
    UpdatePreviewButton->hide();
    connect(UpdatePreviewButton, &TButton::clicked, this, &TForm1::UpdatePreviewButtonClick);
    Button2 = new TButton(QStringLiteral("Memory usage"), TButton::Look::Standard, ParamsRect);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->hide();
    connect(Button2, &TButton::clicked, this, &TForm1::Button2Click);
    // Must come last, because the options are placed in ParamsRect and hook onto ParamsLabel, both
    // made above.
    CreateEffectOptions();
}

// k runs from 1 to 5; there is no range check.
TSlider* TForm1::TrackBar(int k) const { return ParamRows[k - 1]->slider(); }

// Slider values rounded to whole numbers and indexed from 0; a missing slider leaves its entry at
// 0.
std::array<int, 5> TForm1::EffectSliderValues() const
{
    std::array<int, 5> P{};
    for (int k = 1; k <= 5; ++k)
        if (const TSlider* slider = TrackBar(k))
            P[size_t(k - 1)] = Round(slider->value());
    return P;
}
TLabel* TForm1::ParamLabel(int k) const { return ParamRows[k - 1]->caption(); }
TLabel* TForm1::ParamLabelPc(int k) const { return ParamRows[k - 1]->valueLabel(); }

void TForm1::InitializeParameters() { pv::InitializeParameters(Params); }

void TForm1::ListBoxItemClick(int category, int index)
{
    // Effect numbers are category × 100 + index; for example, category 3 and index 2 give 302, one
    // of the numbers BrushSwitchOf and BrushSheetOf test.
    SelectedEffectNumber = category * 100 + index;
    // The LUT effect starts with the first built-in table until one is chosen.
    if (HasEffectOption(SelectedEffectNumber, kLUTOption) && FLUTFilePath.isEmpty() && FLUTData.isEmpty())
        InitEmbeddedLUTs(*this);
    // ListBoxes is zero-based, hence category − 1.
    UpdateListboxes(ListBoxes[category - 1], index);
}

void TForm1::UpdateListboxes(TItemList* LBox, int ItemIndex)
{
    // An effect without a slot uses empty parameters. Every name is then empty, so all five
    // sliders and value labels are disabled.
    const TParameters empty;
    const TParameters* slot = ParamsSlot(Params, SelectedEffectNumber);
    if (!slot)
        slot = &empty;
    for (int k = 1; k <= 5; ++k)
        ParamLabel(k)->setText(slot->Name(k));
    for (int k = 1; k <= 5; ++k)
        TrackBar(k)->setValue(slot->Value(k));
    for (int k = 1; k <= 5; ++k) {
        const bool enabled = !slot->Name(k).isEmpty();
        TrackBar(k)->setEnabled(enabled);
        ParamLabelPc(k)->setEnabled(enabled);
    }
    // Only one list keeps a selection: every other list's index is cleared.
    for (TItemList* list : ListBoxes)
        if (list != LBox)
            list->setItemIndex(-1);
    // With a null LBox, all lists are cleared and the accent bar is left as it is.
    if (LBox) {
        LBox->setItemIndex(ItemIndex);
        UpdateEffectAccent(LBox, ItemIndex);
    }
    // An effect with the contour option keeps room for it under the sliders.
    const bool contourOption = HasEffectOption(SelectedEffectNumber, kContourOption);
    const QRect box = ParamsRect->panelRect();
    // Keeps the panel's position and width and changes only its height. Apply moves by the same 34
    // (364 to 398), which uncovers the contour row at 366.
    ParamsRect->setPanelGeometry(
        QRect(ParamsRect->geometry().topLeft() + box.topLeft(), QSize(box.width(), DpI(contourOption ? 469 : 435))));
    Button1->move(Button1->x(), DpI(contourOption ? 398 : 364));
    // Runs after the resize, so the options panel is placed under the new bottom edge.
    UpdateEffectOptions();
    FitRightPanelContent();
    SetupUILabelMarquee();
    // QTimer::start restarts a running timer, so the timer is started only when idle; this way
    // repeated changes do not keep postponing the preview.
    if (!UpdatePreviewTimer.isActive())
        UpdatePreviewTimer.start();
}

void TForm1::UpdateEffectAccent(TItemList* LBox, int AItemIndex)
{
    // Created once, without a parent, and reused for every selection.
    if (!FEffectAccentBar) {
        FEffectAccentBar = new TRoundedPanel();
        FEffectAccentBar->setObjectName(QStringLiteral("FEffectAccentBar"));
        FEffectAccentBar->setFillColour(pv::ThemeMapColor(kAccent));
        FEffectAccentBar->setRadius(2);
        FEffectAccentBar->setHitTest(false);
    }
    // Detached on each call, so when there is no valid item it stays hidden and unparented.
    FEffectAccentBar->hide();
    FEffectAccentBar->setParent(nullptr);
    // A null list, a negative index (as after clearing) or an index past the end leaves no bar.
    if (!LBox || AItemIndex < 0 || AItemIndex >= LBox->count())
        return;
    const int itemHeight = DpI(LBox->itemHeight());
    // The bar goes into the list's parent so it can sit to the left of the list, outside the
    // list's bounds.
    QWidget* parent = LBox->parentWidget() ? LBox->parentWidget() : LBox;
    const QPoint itemTopLeft = LBox->mapTo(parent, QPoint(0, LBox->itemTop(AItemIndex)));
    FEffectAccentBar->setParent(parent);
    // The bar is 4 wide and 18 high, placed 18 left of the item and centred on it. With an item
    // height of 30 at scale 1, its top is (30 − 18) / 2 = 6 below the item's top.
    FEffectAccentBar->setPanelGeometry(
        QRect(itemTopLeft.x() - DpI(18), itemTopLeft.y() + (itemHeight - DpI(18)) / 2, DpI(4), DpI(18)));
    FEffectAccentBar->raise();
    FEffectAccentBar->show();
}

void TForm1::TrackBarTracking(int k)
{
    // Shows the rounded value at once; the preview waits for the timer, which is started only when
    // idle, as in UpdateListboxes.
    ParamLabelPc(k)->setText(QString::number(Round(TrackBar(k)->value())));
    if (!UpdatePreviewTimer.isActive())
        UpdatePreviewTimer.start();
}

void TForm1::ParamsLabelDblClick()
{
    const TParameterTable saved = Params;
    // Defaults are computed on a copy, and only the current effect's slot is taken from them.
    TParameterTable defaults = saved;
    pv::InitializeParameters(defaults);
    const TParameters* taken = ParamsSlot(defaults, SelectedEffectNumber);
    if (!taken)
        return;
    Params = saved;
    *ParamsSlot(Params, SelectedEffectNumber) = *taken;
    for (int k = 1; k <= 5; ++k)
        TrackBar(k)->setValue(taken->Value(k));
}

void TForm1::ParamLabelDblClick(int k)
{
    TParameterTable defaults = Params;
    pv::InitializeParameters(defaults);
    const TParameters* taken = ParamsSlot(defaults, SelectedEffectNumber);
    if (!taken)
        return;
    // When the value did not move, TrackBarTracking is called directly so that the value text and
    // the preview timer are still refreshed.
    const double before = TrackBar(k)->value();
    TrackBar(k)->setValue(taken->Value(k));
    if (TrackBar(k)->value() == before)
        TrackBarTracking(k);
}

void TForm1::ExpanderClick(int category)
{
    // Works as an accordion: the clicked category toggles and all others collapse.
    for (int c = 1; c <= 5; ++c) {
        TExpander* e = Expanders[c - 1];
        e->setExpanded(c == category ? !e->isExpanded() : false);
    }
}

void TForm1::ExpanderExpandedChanged(int) { RepositionPictos(); }

void TForm1::RepositionPictos()
{
    // FRepositioning guards against re-entry in case activating the layout leads back here;
    // without a layout there is nothing to do.
    if (FRepositioning || !EffectsLayout)
        return;
    FRepositioning = true;
    // Activating the column's layout applies the new expander heights right away.
    if (QLayout* column = EffectsLayout->layout())
        column->activate();
    FRepositioning = false;
}

} // namespace pv
