// The image tools of the left panel (crop, resize, rotate left and right),
// the overlay layer the tool panels are shown in, and the window's key rows
// that hand Enter, Esc, Tab and the arrows to the open panel or the crop
// first.

#include "workspace/window/MainWindow.h"

#include "engine/ImageHelpers.h"
#include "engine/ImageHistory.h"
#include "overlays/ManualBrush.h"
#include "overlays/OverlayHost.h"
#include "overlays/OverlayPanel.h"
#include "platform/widgets/ComboBox.h"
#include "platform/widgets/DesignColours.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"
#include "platform/widgets/SvgIcon.h"
#include "platform/widgets/TabNav.h"
#include "shell/Marquee.h"
#include "shell/Theme.h"
#include "shell/Dictionary.h"
#include "shell/WindowKeyFilter.h"
#include "workspace/canvas/CanvasView.h"
#include "workspace/canvas/CropTool.h"
#include "workspace/gallery/GalleryMagnifier.h"
#include "workspace/gallery/GalleryStrip.h"
#include "workspace/window/ImageFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QVBoxLayout>

#include <new>

namespace pv {

namespace {

// The focus is in a control that keeps the arrows for itself.
bool FocusKeepsArrows(const QWidget* focus)
{
    for (const QWidget* w = focus; w; w = w->parentWidget())
        if (IsTypingControl(w) || qobject_cast<const QComboBox*>(w) || qobject_cast<const TComboBox*>(w))
            return true;
    return false;
}

// The open panel, and the manual brush's mask, take the pictures the canvas
// shows now: what a panel applies is made from the picture the user sees,
// and a stroke after a rotation is laid on the rotated picture.
void HandPicturesToPanels(TForm1& form)
{
    if (auto* panel = qobject_cast<TOverlayPanel*>(form.ActiveOverlayFrame()))
        panel->TakePictures(form.FSkImage, form.FSkSourceImage);
    TFrameManualBrush* brush = form.FManualBrushFrame;
    if (brush && form.FSkImage && !brush->IsApplying() &&
        brush->MaskSize() != QSize(form.FSkImage->width(), form.FSkImage->height()))
        form.RestartManualBrushMask();
}

} // namespace

bool TForm1::IsCropActive() const { return FCropTool && FCropTool->Active(); }

QWidget* TForm1::ActiveOverlayFrame() const
{
    return layOverlayContainer ? layOverlayContainer->ActiveOverlayFrame() : nullptr;
}

void TForm1::CloseOverlay()
{
    if (layOverlayContainer)
        layOverlayContainer->CloseOverlay();
}

// ------------------------------------------------------------------ left panel

void TForm1::CreateImageTools(QVBoxLayout* column)
{
    auto* heading = new TLabel(QStringLiteral("TOOLS"), EffectsLayout);
    heading->setObjectName(QStringLiteral("Label3"));
    heading->setFontSize(12, QFont::DemiBold);
    heading->setLetterSpacing(118);
    heading->setFontColour(kTextMuted);
    heading->setFixedHeight(DpI(26));
    ToolsLabel = heading; // placed by the column's layout, so not one of the scrolling captions
    column->addSpacing(DpI(8));
    column->addWidget(heading);

    struct Entry {
        TRoundedPanel** backdrop;
        const char* backdropName;
        TLabel** label;
        const char* labelName;
        const char* icon;
        const char* iconName;
        const char* text;
        TCommand click;
    };
    const Entry entries[] = {
        {&Rectangle2, "Rectangle2", &Label5, "Label5", ":/icons/crop.svg", "SkSvg13", "Crop", TCommand::Crop},
        {&Rectangle5, "Rectangle5", &Label6, "Label6", ":/icons/resize.svg", "SkSvg14", "Resize", TCommand::Resize},
        {&Rectangle7, "Rectangle7", &Label7, "Label7", ":/icons/rotateleft.svg", "SkSvg15", "Rotate left",
         TCommand::RotateLeft},
        {&Rectangle6, "Rectangle6", &Label8, "Label8", ":/icons/rotateright.svg", "SkSvg16", "Rotate right",
         TCommand::RotateRight},
        {&TextToolRect, "TextToolRect", &Label9, "Label9", ":/icons/textwatermark.svg", "SkSvg17", "Add text/watermark",
         TCommand::Text},
        {&Rectangle9, "Rectangle9", &Label10, "Label10", ":/icons/texture.svg", "SkSvg18", "Add texture",
         TCommand::Texture},
        {&Rectangle14, "Rectangle14", &Label21, "Label21", ":/icons/frame.svg", "SkSvg42", "Add a frame",
         TCommand::Frame},
        {&RectangleEnhance, "RectangleEnhance", &LabelEnhance, "LabelEnhance", ":/icons/enhance.svg", "SkSvgEnhance",
         "Auto-enhance", TCommand::AutoEnhance},
    };
    for (const Entry& e : entries) {
        auto* row = new TRoundedPanel(EffectsLayout);
        row->setObjectName(QString::fromLatin1(e.backdropName));
        row->setFillColour(kPanelCard);
        row->setRadius(12);
        row->setFixedHeight(DpI(36));
        row->setCursor(Qt::PointingHandCursor);
        auto* icon = new TSvgIcon(row);
        icon->setObjectName(QString::fromLatin1(e.iconName));
        icon->setSource(QString::fromLatin1(e.icon));
        icon->setOverrideColour(kText);
        icon->setGeometry(DpI(14), DpI(8), DpI(20), DpI(20));
        auto* label = new TLabel(QString::fromLatin1(e.text), row);
        label->setObjectName(QString::fromLatin1(e.labelName));
        label->setFontSize(14);
        label->setFontColour(kText);
        label->setClickable(true);
        label->setGeometry(DpI(46), 0, DpI(170), DpI(36));
        MarkScrollingCaption(label);
        column->addWidget(row);
        *e.backdrop = row;
        *e.label = label;
        const auto click = e.click;
        connect(row, &TRoundedPanel::clicked, this, [this, click] { RunCommand(click); });
        connect(label, &TLabel::clicked, this, [this, click] { RunCommand(click); });
        // Hover lights the caption and its icon.
        const auto hover = [label, icon](bool over) {
            const TAlphaColor c = over ? (IsLightTheme() ? kAccent : kTextBright) : kText;
            label->setFontColour(c);
            icon->setOverrideColour(c);
        };
        connect(row, &TRoundedPanel::hoverChanged, this, hover);
        connect(label, &TLabel::hoverChanged, this, hover);
    }
}

// ------------------------------------------------------------------ crop

void TForm1::Label5Click()
{
    if (!FSkImage)
        return;
    if (IsCropActive()) {
        Cancel1Click();
        return;
    }
    CloseScriptEditorForDialog();
    SkPaintBox1->SetSplitView(false);
    // The whole picture in view, as drawn. The viewport, not the canvas: the
    // canvas grows with a large picture that a rotate or an undo laid out
    // from its corner, and the lower corners of the selection would lie out
    // of reach beyond what the viewport shows.
    const CanvasGeometry& g = SkPaintBox1->Geometry();
    if (!g.ViewportRect().contains(g.ImageScreenRect()))
        SkPaintBox1->CalculateBestFitAndCenter();
    else
        SkPaintBox1->CenterImageInPaintBox();
    FCropTool->Start(InitialCropSelection(SkPaintBox1->ImageScreenRect()));
    // The strip lies over the canvas's bottom, where the selection's lower
    // corners and handles are: it steps aside while the crop runs.
    if (HistoryRect) {
        FGalleryPopup->Hide();
        HistoryRect->hide();
    }
}

void TForm1::Check1Click()
{
    if (!FSkImage || !IsCropActive())
        return;
    const ISkImage source = FSkSourceImage ? FSkSourceImage : FSkImage;
    const SkIRect keep = CropRectFor(FCropTool->PictureSelection(), QSize(source->width(), source->height()),
                                     QSize(FSkImage->width(), FSkImage->height()));
    EndCrop();
    ISkImage newSource, newResult;
    if (!keep.isEmpty()) {
        try {
            newSource = source->makeSubset(keep);
            newResult = FSkImage->makeSubset(keep);
        } catch (const std::bad_alloc&) {
            ShowMessage(ImageTooLargeMessage(FilesView(), keep.width(), keep.height()));
            newSource = newResult = nullptr;
        }
    }
    // A selection that misses the picture keeps both pictures and records nothing.
    if (newSource && newResult) {
        FSkSourceImage = newSource;
        FSkImage = newResult;
        SkPaintBox1->CenterImageInPaintBox();
        SkPaintBox1->UpdatePaintBoxSize();
        History->Save(FSkImage, FSkSourceImage);
    }
    RedrawCanvas();
}

void TForm1::EndCrop()
{
    if (!FCropTool)
        return;
    FCropTool->Stop();
    if (HistoryRect)
        HistoryRect->show();
}

void TForm1::Cancel1Click()
{
    if (!FCropTool)
        return;
    EndCrop();
    SkPaintBox1->UpdatePaintBoxSize();
    RedrawCanvas();
}

// ------------------------------------------------------------------ rotate

namespace {

// Both pictures turned, or neither.
bool RotateBoth(TForm1& form, bool clockwise)
{
    if (!form.FSkImage || !form.FSkSourceImage)
        return false;
    ISkImage source, result;
    try {
        source = RotateImage90(form.FSkSourceImage, clockwise);
        result = source ? RotateImage90(form.FSkImage, clockwise) : nullptr;
    } catch (const std::bad_alloc&) {
        form.ShowMessage(ImageTooLargeMessage(form.FilesView(), form.FSkImage->height(), form.FSkImage->width()));
        return false;
    }
    if (!source || !result)
        return false;
    form.FSkSourceImage = source;
    form.FSkImage = result;
    form.RedrawCanvas();
    form.SkPaintBox1->CenterImageInPaintBox();
    form.SkPaintBox1->UpdatePaintBoxSize();
    form.History->Save(form.FSkImage, form.FSkSourceImage);
    return true;
}

} // namespace

void TForm1::Label7Click() { RotateBoth(*this, false); }

void TForm1::Label8Click() { RotateBoth(*this, true); }

void TForm1::Label6Click() { ShowResizeFrame(); }

// ------------------------------------------------------------------ layer and keys

void TForm1::InstallImageTools()
{
    FCropTool = std::make_unique<TCropTool>(SkPaintBox1);
    FCropTool->OnApply = [this] { RunCommand(TCommand::ApplyCrop); };
    FCropTool->OnCancel = [this] { Cancel1Click(); };
    layOverlayContainer = new TOverlayHost(this);
    // Panels are built in the current theme and language; shown, their texts
    // shrink where a translation does not fit.
    layOverlayContainer->OnPanelShown = [](QWidget* panel) {
        if (GetCurrentLanguage() != QStringLiteral("en"))
            QMetaObject::invokeMethod(
                panel, [panel] { FitTranslatedTexts(panel); }, Qt::QueuedConnection);
    };
    layOverlayContainer->OnPanelClosing = [](QWidget* panel) { ForgetTranslatedComponent(panel); };
    // The preview box shows a region of the source: once a command has put
    // another source in place (a rotation, a crop, a resize, a swap, an undo,
    // a gallery picture, a script's or a frame's result), the box shows that
    // region of the new source at once and the selected effect's preview of
    // it follows, as after opening a picture. A new result alone leaves the
    // box as it is: its preview was made from the same source.
    connect(this, &TForm1::canvasChanged, this, [this, shownSource = ISkImage()]() mutable {
        HandPicturesToPanels(*this);
        if (FSkSourceImage == shownSource)
            return;
        shownSource = FSkSourceImage;
        DrawZoomedPreview();
        RequestEffectPreview();
    });

    FKeyFilter = new TWindowKeyFilter(this);
    // The about box takes every key while it is shown: Esc closes it and the
    // others do nothing, so nothing opens or changes behind it.
    FKeyFilter->AddRow({0, TKeyMods::Any, TKeyStage::Navigation, false,
                        [this](const TKeyPress&) { return IsAboutBoxOpen(); },
                        [this](const TKeyPress& k) {
                            if (k.key == Qt::Key_Escape)
                                if (auto* about = qobject_cast<TOverlayPanel*>(ActiveOverlayFrame()))
                                    about->CancelClick();
                            return true;
                        },
                        "about box"});
    const auto overlayPanel = [this]() { return qobject_cast<TOverlayPanel*>(ActiveOverlayFrame()); };
    const auto panelOpen = [overlayPanel](const TKeyPress&) { return overlayPanel() != nullptr; };
    const auto toPanel = [overlayPanel](const TKeyPress& k) {
        TOverlayPanel* panel = overlayPanel();
        return panel && panel->DialogKey(k.key, k.modifiers);
    };

    // The arrows walk a gallery panel's pictures; the gallery takes the focus
    // and marks the choice itself, so the ring goes. A window open over the
    // panel (the main menu or its language list, the interface size) has the
    // arrows first.
    const auto windowOverPanel = [this] {
        return (MenuContainer && MenuContainer->isVisible()) || IsUIZoomWindowOpen();
    };
    for (int arrow : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down})
        FKeyFilter->AddRow({arrow, TKeyMods::Any, TKeyStage::Navigation, false,
                            [panelOpen, windowOverPanel](const TKeyPress& k) {
                                return panelOpen(k) && !windowOverPanel() && !FocusKeepsArrows(k.focus);
                            },
                            [this, toPanel](const TKeyPress& k) {
                                if (!toPanel(k))
                                    return false;
                                HideFocusRing(FFocusRing, this);
                                EndKeyboardFocus();
                                return true;
                            }});

    // The window's shortcuts come between these rows (InstallShortcuts).

    // Enter and Esc still pending go to the open panel.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Escape)})
        FKeyFilter->AddRow({key, TKeyMods::Any, TKeyStage::Panel, false, panelOpen, toPanel});
}

} // namespace pv
