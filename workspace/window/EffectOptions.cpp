// The options under the sliders that change how effects draw: the erase
// switch, the texture switch, the contour switch with its floating colour
// window, the custom brush sheets of the stamped-brush effects and the
// lookup-table button; each is shown only for the effects that use it.

#include "workspace/window/EffectOptions.h"

#include "engine/EffectCatalogue.h"
#include "engine/Repository.h"
#include "platform/system/Errors.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/ColourPicker.h"
#include "platform/widgets/DesignColours.h"
#include "platform/widgets/FloatingPanel.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"
#include "platform/widgets/SvgIcon.h"
#include "platform/widgets/Switch.h"
#include "shell/Marquee.h"
#include "shell/Dictionary.h"
#include "shell/Theme.h"
#include "workspace/window/ImageFiles.h"
#include "workspace/window/MainWindow.h"

#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

namespace pv {

// Erase is the only option tested as "enabled": UpdateEffectOptions greys its switch and caption
// out, while the other three options are hidden instead.
bool EraseOptionEnabled(int effect) { return HasEffectOption(effect, kEraseOption); }

bool ContourOptionShown(int effect) { return HasEffectOption(effect, kContourOption); }

bool BrushOptionShown(int effect) { return HasEffectOption(effect, kCustomBrushOption); }

bool LUTOptionShown(int effect) { return HasEffectOption(effect, kLUTOption); }

namespace {

// Sizes in design units, turned into pixels by DpI. A switch row is 30 high. The brush box is 64
// high with only the load button (12 + 40 + 12) and 120 high when the reset button at 66 is shown
// (66 + 40 + 14).
constexpr int kOptionRowHeight = 30;
constexpr int kBrushBoxOn = 120, kBrushBoxOff = 64;
// Matches the colour picker's top at 40, so the band covers the strip above the picker where the
// close box sits.
constexpr int kContourTitleBand = 40;

// Captions are clickable so that clicking the text toggles the option just as clicking the switch
// does. Position and width are design units converted by DpI; the height is fixed at 22.
TLabel* OptionCaption(QWidget* parent, const char* name, const char* text, int x, int y, int w)
{
    auto* l = new TLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFontSize(13);
    l->setFontColour(ThemeMapTextColor(kText));
    l->setClickable(true);
    l->setGeometry(DpI(x), DpI(y), DpI(w), DpI(22));
    MarkScrollingCaption(l);
    return l;
}

// Sized to its own size hint; its position is in design units.
TSwitch* OptionSwitch(QWidget* parent, const char* name, bool on, int x, int y)
{
    auto* s = new TSwitch(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->move(DpI(x), DpI(y));
    s->resize(s->sizeHint());
    s->setChecked(on, false);
    return s;
}

// Only effects 302, 303 and 304 have their own custom-brush flag; any other number gives nullptr,
// which callers treat as having no brush option. BrushSheetOf covers the same three numbers, so a
// non-null result here means BrushSheetOf is non-null too, and the two switches must be kept in
// step.
bool* BrushSwitchOf(TForm1& form, int effect)
{
    switch (effect) {
    case 302: return &form.CustomBrushesOn302;
    case 303: return &form.CustomBrushesOn303;
    case 304: return &form.CustomBrushesOn304;
    default: return nullptr;
    }
}

QImage* BrushSheetOf(TForm1& form, int effect)
{
    switch (effect) {
    case 302: return &form.CustomBrushBitmap302;
    case 303: return &form.CustomBrushBitmap303;
    case 304: return &form.CustomBrushBitmap304;
    default: return nullptr;
    }
}

// The parameter-file icons rest faint and light up while the pointer is
// over the heading. When the housekeeping tick says so they stay lit 3 s
// more, then fade back over 3 s.
void MakeIconFade(TForm1& form, TSvgIcon* icon)
{
    // Starts at the resting opacity of 0.3; the effect is owned by the icon.
    auto* effect = new QGraphicsOpacityEffect(icon);
    effect->setOpacity(0.3);
    icon->setGraphicsEffect(effect);
    auto* fade = new QVariantAnimation(icon);
    // Six seconds in all. The key value of 1.0 at the midpoint holds full opacity for the first 3
    // s, then the opacity falls linearly to 0.3. At 4.5 s it is 1.0 − 0.7 × 0.5 = 0.65.
    fade->setDuration(3000 + 3000);
    fade->setStartValue(1.0);
    fade->setKeyValueAt(0.5, 1.0);
    fade->setEndValue(0.3);
    QObject::connect(fade, &QVariantAnimation::valueChanged, icon,
                     [effect](const QVariant& v) { effect->setOpacity(v.toDouble()); });
    // Each fade signal restarts the animation from the beginning, so the icon first jumps back to
    // full opacity.
    QObject::connect(&form, &TForm1::paramIconsFade, fade, [fade] { fade->start(); });
    // Any fade in progress is stopped first, so the animation cannot overwrite the opacity set
    // here.
    QObject::connect(&form, &TForm1::paramIconsLit, icon, [effect, fade](bool lit) {
        fade->stop();
        effect->setOpacity(lit ? 1.0 : 0.3);
    });
}

} // namespace

void TForm1::CreateEffectOptions()
{
    // Set before the texture switch below is built, because that switch takes its starting state
    // from this field.
    FTextureSwitchOn = true; // designed on
    // The contour option sits above Apply inside the parameter box.
    ContourSwitch = OptionSwitch(ParamsRect, "ContourSwitch", FDrawContourChecked, 16, 366);
    LabelContour = OptionCaption(ParamsRect, "LabelContour", "Draw shape contours", 62, 364, 180);
    connect(ContourSwitch, &TSwitch::toggled, this, [this](bool) { ContourSwitchClick(); });
    connect(LabelContour, &TLabel::clicked, this, &TForm1::ContourSwitchClick);
    ContourSwitch->hide();
    LabelContour->hide();

    // Created as a sibling of the parameter box, not a child, so it can sit below the box;
    // UpdateEffectOptions sets its geometry.
    OptionsRect = new TRoundedPanel(ParamsRect->parentWidget());
    OptionsRect->setObjectName(QStringLiteral("OptionsRect"));
    OptionsRect->setFillColour(ThemeMapColor(kPanelCard));
    OptionsRect->setRadius(14);
    // The parameter box's width in design units, rounded to the nearest whole number. For example,
    // 421 pixels at zoom 1.5 gives 280.67 + 0.5, truncated to 281. The layouts below use w, so
    // they scale through DpI.
    const int w = ParamsRect->width() / UiZoom() + 0.5;
    EraseBdSwitch = OptionSwitch(OptionsRect, "EraseBdSwitch", FEraseBdChecked, 16, 14);
    // The caption starts at 62 and is w − 78 wide, which leaves a 16 margin at the right.
    Label23 = OptionCaption(OptionsRect, "Label23", "Erase background", 62, 12, w - 78);
    AddTextureSwitch = OptionSwitch(OptionsRect, "AddTextureSwitch", FTextureSwitchOn, 16, 14 + kOptionRowHeight);
    Label38 = OptionCaption(OptionsRect, "Label38", "Add texture", 62, 12 + kOptionRowHeight, w - 78);
    connect(EraseBdSwitch, &TSwitch::toggled, this, [this](bool) { EraseBdSwitchClick(); });
    connect(Label23, &TLabel::clicked, this, &TForm1::EraseBdSwitchClick);
    connect(AddTextureSwitch, &TSwitch::toggled, this, [this](bool) { AddTextureSwitchClick(); });
    connect(Label38, &TLabel::clicked, this, &TForm1::AddTextureSwitchClick);

    // Placed below the two switch rows: 16 + 2 × 30 = 76.
    const int boxTop = 16 + 2 * kOptionRowHeight;
    LoadBrushesWindow = new TRoundedPanel(OptionsRect);
    LoadBrushesWindow->setObjectName(QStringLiteral("LoadBrushesWindow"));
    LoadBrushesWindow->setFillColour(ThemeMapColor(kPanelSide));
    LoadBrushesWindow->setRadius(15);
    // Starts at the short height; UpdateBrushButtons switches it between 64 and 120.
    LoadBrushesWindow->setGeometry(DpI(8), DpI(boxTop), DpI(w - 16), DpI(kBrushBoxOff));
    TestBrushButton = new TButton(QStringLiteral("Load custom brushes"), TButton::Look::Standard, LoadBrushesWindow);
    TestBrushButton->setObjectName(QStringLiteral("TestBrushButton"));
    // Buttons are w − 40 wide: the box is w − 16 wide and each button keeps a 12 margin on both
    // sides.
    TestBrushButton->setGeometry(DpI(12), DpI(12), DpI(w - 40), DpI(40));
    ResetBrushesButton = new TButton(QStringLiteral("Reset brushes"), TButton::Look::Ghost, LoadBrushesWindow);
    ResetBrushesButton->setObjectName(QStringLiteral("ResetBrushesButton"));
    ResetBrushesButton->setGeometry(DpI(12), DpI(66), DpI(w - 40), DpI(40));
    connect(TestBrushButton, &TButton::clicked, this, &TForm1::TestBrushButtonClick);
    connect(ResetBrushesButton, &TButton::clicked, this, &TForm1::ResetBrushesButtonClick);

    // Takes the same spot as the brush box; the selected effect's options decide which box is
    // shown.
    LoadLUTsWindow = new TRoundedPanel(OptionsRect);
    LoadLUTsWindow->setObjectName(QStringLiteral("LoadLUTsWindow"));
    LoadLUTsWindow->setFillColour(ThemeMapColor(kPanelSide));
    LoadLUTsWindow->setRadius(15);
    LoadLUTsWindow->setGeometry(DpI(8), DpI(boxTop), DpI(w - 16), DpI(kBrushBoxOff));
    SelectLUTButton = new TButton(QStringLiteral("Select LUT..."), TButton::Look::Standard, LoadLUTsWindow);
    SelectLUTButton->setObjectName(QStringLiteral("SelectLUTButton"));
    SelectLUTButton->setGeometry(DpI(12), DpI(12), DpI(w - 40), DpI(40));
    connect(SelectLUTButton, &TButton::clicked, this, [this] { RunCommand(TCommand::LookupTable); });

    // The contour colour window floats over the window.
    ContourColorWindow = new TFloatingPanel(this);
    ContourColorWindow->setObjectName(QStringLiteral("ContourColorWindow"));
    ContourColorWindow->setFillColour(ThemeMapColor(kPanelPopup));
    ContourColorWindow->setRadius(15);
    ContourColorWindow->resize(DpI(170), DpI(200));
    ContourColorWindow->setCursor(Qt::SizeAllCursor);
    // The band above the picker that the close box sits on.
    ContourColorWindow->setTitleBand(kContourTitleBand, kOverlayTitleBand, kOverlayDarkHover);
    ContourColorPanel = new TColourPicker(ContourColorWindow);
    ContourColorPanel->setObjectName(QStringLiteral("ContourColorPanel"));
    ContourColorPanel->setGeometry(DpI(10), DpI(40), DpI(150), DpI(150));
    ContourColorPanel->setCursor(Qt::ArrowCursor);
    ContourColorWindow->hide();
    // A picker change runs the tick at once, and the 120 ms timer also polls the picker while the
    // window is shown. The tick acts only when the colour differs from FContourColor, so the two
    // paths do not request the same preview twice.
    connect(ContourColorPanel, &TColourPicker::colourChanged, this, [this](TAlphaColor) { ContourColorTimerTick(); });
    connect(ContourColorWindow, &TFloatingPanel::closeClicked, this, &TForm1::HideContourColorWindow);
    FContourColorTimer.setInterval(120);
    connect(&FContourColorTimer, &QTimer::timeout, this, &TForm1::ContourColorTimerTick);

    // The parameter-file icons beside the heading.
    SkSvg45 = new TSvgIcon(ParamsRect);
    SkSvg45->setObjectName(QStringLiteral("SkSvg45"));
    SkSvg45->setSource(QStringLiteral(":/icons/paramsave.svg"));
    SkSvg45->setToolTip(QStringLiteral("Save parameter file"));
    SkSvg44 = new TSvgIcon(ParamsRect);
    SkSvg44->setObjectName(QStringLiteral("SkSvg44"));
    SkSvg44->setSource(QStringLiteral(":/icons/paramload.svg"));
    SkSvg44->setToolTip(QStringLiteral("Load parameter file"));
    // Hovering either icon lights both, just as hovering the heading does.
    for (TSvgIcon* icon : {SkSvg44, SkSvg45}) {
        icon->setOverrideColour(ThemeMapTextColor(kText));
        icon->setClickable(true);
        connect(icon, &TSvgIcon::hoverChanged, this, [this](bool over) {
            if (over)
                ParamsLabelMouseMove();
        });
    }
    // The save icon sits at w − 32, near the box's right edge, and the load icon 26 further left,
    // at w − 58.
    SkSvg45->setGeometry(DpI(w - 16 - 16), DpI(16), DpI(16), DpI(16));
    SkSvg44->setGeometry(DpI(w - 16 - 16 - 26), DpI(16), DpI(16), DpI(16));
    connect(SkSvg44, &TSvgIcon::clicked, this, &TForm1::SkSvg44Click);
    connect(SkSvg45, &TSvgIcon::clicked, this, &TForm1::SkSvg45Click);
    MakeIconFade(*this, SkSvg44);
    MakeIconFade(*this, SkSvg45);
    connect(ParamsLabel, &TLabel::hoverChanged, this, [this](bool over) {
        if (over)
            ParamsLabelMouseMove();
    });

    // A chooser installed before this runs is kept; otherwise a multi-select open-file dialog is
    // used.
    if (!ChooseFiles)
        ChooseFiles = [this](const QString& title, const QString& filter) {
            return QFileDialog::getOpenFileNames(this, title, QString(), filter);
        };
    // Applies the option visibility for the effect selected at this moment.
    UpdateEffectOptions();
}

void TForm1::ParamsLabelMouseMove()
{
    // The housekeeping tick counts this down (CleanUpTimerTimer).
    FParamIconsTag = 2;
    // Lights both parameter-file icons at once, stopping any fade in progress.
    Q_EMIT paramIconsLit(true);
}

void TForm1::UpdateEffectOptions()
{
    // This can run before CreateEffectOptions has built the panel.
    if (!OptionsRect)
        return;
    const int effect = SelectedEffectNumber;
    EraseBdSwitch->setEnabled(EraseOptionEnabled(effect));
    Label23->setEnabled(EraseOptionEnabled(effect));
    const bool contour = ContourOptionShown(effect);
    ContourSwitch->setVisible(contour);
    LabelContour->setVisible(contour);
    // Closes the colour window so it does not stay over an effect that cannot draw contours; the
    // contour flag itself is left as it is.
    if (!contour)
        HideContourColorWindow();
    LoadBrushesWindow->setVisible(BrushOptionShown(effect));
    LoadLUTsWindow->setVisible(LUTOptionShown(effect));
    // Must run before the height sum below, which reads the brush box height that this call sets.
    UpdateBrushButtons();

    // Height in design units: 76 for the two switch rows, plus the brush box and an 8 gap, or the
    // short 64 box for a LUT effect. With custom brushes on, that gives 76 + 120 + 8 = 204; with
    // them off, or for a LUT effect, 148.
    int height = 16 + 2 * kOptionRowHeight;
    if (BrushOptionShown(effect))
        height += LoadBrushesWindow->height() / UiZoom() + 0.5 + 8;
    else if (LUTOptionShown(effect))
        height += kBrushBoxOff + 8;
    // geometry().bottom() + 1 is the parameter box's lower edge, so the panel sits 10 design units
    // below it, at the same x and width.
    OptionsRect->setGeometry(ParamsRect->x(), ParamsRect->geometry().bottom() + 1 + DpI(10), ParamsRect->width(),
                             DpI(height));
    FitRightPanelContent();
}

void TForm1::EraseBdSwitchClick()
{
    // The field holds the state and the switch is set to mirror it, whether the switch or the
    // caption was clicked.
    FEraseBdChecked = !FEraseBdChecked;
    EraseBdSwitch->setChecked(FEraseBdChecked);
}

void TForm1::ContourSwitchClick()
{
    FDrawContourChecked = !FDrawContourChecked;
    ContourSwitch->setChecked(FDrawContourChecked);
    // The colour window follows the switch, and the preview is redrawn in both cases.
    if (FDrawContourChecked)
        ShowContourColorWindow();
    else
        HideContourColorWindow();
    RequestEffectPreview();
}

void TForm1::PositionContourColorWindowNearSwitch()
{
    // Both points are in form coordinates.
    const QPoint switchAt = ContourSwitch->mapTo(this, QPoint(0, 0));
    const QPoint panelAt = RightPanelRect->mapTo(this, QPoint(0, 0));
    // Placed left of the right panel with a 12 gap, but at least 8 from the form's left edge.
    const int x = std::max(DpI(8), panelAt.x() - DpI(12) - ContourColorWindow->width());
    // Placed 20 above the switch and kept at least 8 from the form's top and bottom. For example,
    // a form 600 high and a window 200 high give an upper limit of 392, so a switch at 500 yields
    // 480, which is clamped to 392. The inner max keeps that limit from falling below 8 when the
    // window is taller than the form.
    const int y =
        std::clamp(switchAt.y() - DpI(20), DpI(8), std::max(DpI(8), height() - DpI(8) - ContourColorWindow->height()));
    ContourColorWindow->move(x, y);
}

void TForm1::ShowContourColorWindow()
{
    // The stored colour goes into the picker before the timer starts, so the first tick finds no
    // change and requests no preview.
    ContourColorPanel->setColour(FContourColor.load());
    PositionContourColorWindowNearSwitch();
    ContourColorWindow->show();
    ContourColorWindow->raise();
    FContourColorTimer.start();
}

void TForm1::HideContourColorWindow()
{
    // Stopping the timer needs no window; the hide is guarded because this can run before the
    // window exists.
    FContourColorTimer.stop();
    if (ContourColorWindow)
        ContourColorWindow->hide();
}

TAlphaColor TForm1::ReadContourPanelColor() const { return ContourColorPanel->colour(); }

void TForm1::ContourColorTimerTick()
{
    const TAlphaColor c = ReadContourPanelColor();
    // An unchanged colour leads to no preview, which keeps the 120 ms polling cheap.
    if (c == FContourColor.load())
        return;
    FContourColor = c;
    RequestEffectPreview();
}

void TForm1::UpdateBrushButtons()
{
    // Effects without a brush flag count as off.
    const bool* on = BrushSwitchOf(*this, SelectedEffectNumber);
    const bool isOn = on && *on;
    ResetBrushesButton->setVisible(isOn);
    // The box is tall, with the reset button, only while custom brushes are on.
    LoadBrushesWindow->resize(LoadBrushesWindow->width(), DpI(isOn ? kBrushBoxOn : kBrushBoxOff));
}

void TForm1::TestBrushButtonClick()
{
    // Only the three effects with their own brush flag load brushes.
    bool* on = BrushSwitchOf(*this, SelectedEffectNumber);
    if (!on)
        return;
    const QStringList files = ChooseFiles(FilesView().TranslateUiText(QStringLiteral("Select brush files")),
                                          QStringLiteral("PNG and ZIP Files (*.png *.zip);;PNG Images (*.png);;"
                                                         "ZIP Archives (*.zip);;All Files (*)"));
    // If the dialog is cancelled or returns no files, nothing changes.
    if (files.isEmpty())
        return;
    // Translated once here, for both failure messages below.
    const QString failure = FilesView().TranslateUiText(QStringLiteral("Error loading custom brushes"));
    int count = 0;
    try {
        count = Form3().LoadBrushesToRepository(files);
    } catch (const std::exception&) {
        // Nothing changes: neither the sheets nor the brush count.
        ShowMessage(failure + QStringLiteral(": ") + TranslateError(std::current_exception()));
        return;
    }
    // Loading zero brushes also counts as a failure and likewise leaves the flag and sheet
    // unchanged.
    if (count <= 0) {
        ShowMessage(failure);
        return;
    }
    // On success, the global count, this effect's flag and its sheet (copied from Form3's brushes)
    // are all updated. BrushSheetOf cannot be null here, because BrushSwitchOf was non-null.
    GlobalBrushCount = count;
    *on = true;
    *BrushSheetOf(*this, SelectedEffectNumber) = Form3().Brushes.bitmap();
    // Effect 304 also keeps its own brush count.
    if (SelectedEffectNumber == 304)
        CustomBrushCount304 = count;
    // Grows the brush box and shows the reset button, then schedules a preview.
    UpdateEffectOptions();
    UpdatePreviewTimer.start();
}

void TForm1::ResetBrushesButtonClick()
{
    // Only the flag goes off; the loaded sheet stays in its field.
    if (bool* on = BrushSwitchOf(*this, SelectedEffectNumber))
        *on = false;
    UpdateEffectOptions();
    UpdatePreviewTimer.start();
}

} // namespace pv
