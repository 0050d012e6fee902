// The main window's floating tool windows: printing, and the text and
// watermark tool.

#include "workspace/window/MainWindow.h"

#include "engine/ImageHistory.h"
#include "platform/graphics/PictureBudget.h"
#include "platform/system/Files.h"
#include "scripts/ScriptImageOps.h"
#include "shell/WindowKeyFilter.h"
#include "workspace/canvas/CanvasView.h"
#include "workspace/window/ImageFiles.h"
#include "workspace/text-and-print/PrintWindow.h"
#include "workspace/text-and-print/TextTool.h"
#include "workspace/text-and-print/TextWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <new>

namespace pv {

namespace {

// A floating window shown over the middle of the main window.
void ShowCentred(QWidget* window, QWidget* over)
{
    // The centring offset comes only from the two sizes: over 1000 wide and a window 400 wide give
    // x 300, while a window wider than the main window gives a negative offset that is clamped to
    // 0.
    const QPoint at((over->width() - window->width()) / 2, (over->height() - window->height()) / 2);
    // The pvPlaced flag limits placement to the first show, so a window the user has since moved
    // keeps its spot on later shows.
    if (!window->property("pvPlaced").toBool()) {
        window->move(std::max(at.x(), 0), std::max(at.y(), 0));
        window->setProperty("pvPlaced", true);
    }
    window->show();
    window->raise();
}

} // namespace

void TForm1::InstallTextAndPrint()
{
    // The text window is handed the tool by reference, so the tool is made before the window.
    FTextTool = std::make_unique<TTextTool>(SkPaintBox1);
    TextWindow = new TTextWindow(this, *FTextTool);
    TextWindow->move(DpI(270), DpI(120));
    // Marked as placed so ShowCentred never recentres it; it keeps this fixed spot.
    TextWindow->setProperty("pvPlaced", true);
    TextWindow->OnApply = [this] { ApplyTextButtonClick(); };
    TextWindow->OnCancel = [this] { CancelTextButtonClick(); };
    TextWindow->OnLoadWatermark = [this] { LoadWatermarkBtnClick(); };
    // A size change made on the canvas is echoed back into the window's size reading.
    FTextTool->OnTextSizeChanged = [this](float size) { TextWindow->ShowTextSize(size); };

    PrintWindow = new TPrintWindow(this);
    StepScriptEditorAsideFor(PrintWindow);
    // The picture is read when the print window asks for it, so it gets the result current at that
    // moment.
    PrintWindow->Picture = [this] { return FSkImage; };
    PrintWindow->OnMessage = [this](const QString& text) { ShowMessage(text); };
    PrintWindow->AskPdfFileName = [this]() -> QString {
        // Start in the documents folder; where there is none, the dialog would
        // offer its name as the file's.
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!QFileInfo(folder).isDir())
            folder = QDir::homePath();
        QFileDialog dialog(this, TranslateForDisplay(QStringLiteral("Print")), folder);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({QStringLiteral("PDF (*.pdf)")});
        dialog.setDefaultSuffix(QStringLiteral("pdf"));
        // Overwriting is confirmed below with the program's own translated question instead of the
        // dialog's.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        QString file = dialog.selectedFiles().constFirst();
        // An empty string means no file, both for a cancelled dialog and for a declined overwrite.
        if (QFileInfo::exists(file) && !ConfirmYesNo(FormatOverwriteQuestion(
                                           FilesView().TranslateUiText(QString::fromUtf8(kOverwriteQuestion)), file)))
            return {};
        return file;
    };
}

// ------------------------------------------------------------------ text and watermark

bool TForm1::IsTextToolActive() const { return FTextTool && FTextTool->AnyActive(); }

bool TForm1::IsTextWindowVisible() const { return TextWindow && TextWindow->isVisible(); }

void TForm1::Label9Click()
{
    if (!FSkImage || !TextWindow)
        return;
    // A second click while the window is open acts as cancel, which ends any placement.
    if (TextWindow->isVisible()) {
        CancelTextButtonClick();
        return;
    }
    CloseScriptEditorForDialog();
    TextWindow->ShowWindow();
}

void TForm1::CommitText()
{
    // Without a picture or an active text or watermark, or while another change runs, nothing is
    // burnt and the tool stays as it is.
    if (!FSkImage || !IsTextToolActive() || RefusePictureChange())
        return;
    ISkImage burnt;
    // FSkImage is replaced only after Burn returns, so an out-of-memory failure leaves the picture
    // and the placement as they were.
    try {
        burnt = FTextTool->Burn(FSkImage);
    } catch (const std::bad_alloc&) {
        ShowMessage(ImageTooLargeMessage(FilesView(), FSkImage->width(), FSkImage->height()));
        return;
    }
    if (!burnt)
        return;
    FSkImage = burnt;
    // The new result is saved with the unchanged source, and only then do the tools end, so the
    // placement is no longer drawn over the burnt-in copy.
    History->Save(FSkImage, FSkSourceImage);
    FTextTool->EndTools();
    RedrawCanvas();
}

void TForm1::ApplyTextButtonClick()
{
    // While an effect, a script or a brush stroke runs the text cannot be
    // burnt in: the placement and its window stay for when the work ends.
    if (IsTextToolActive() && RefusePictureChange())
        return;
    // The window hides even when CommitText returns without burning, for example with no active
    // text.
    CommitText();
    TextWindow->hide();
}

void TForm1::CancelTextButtonClick()
{
    // Both members are checked, so cancel can run before InstallTextAndPrint has made them.
    if (FTextTool)
        FTextTool->EndTools();
    if (TextWindow)
        TextWindow->hide();
    RedrawCanvas();
}

void TForm1::LoadWatermarkBtnClick()
{
    if (!FSkImage)
        return;
    const QString file = FilesView().AskOpenFileName(
        FilesView().TranslateUiText(QStringLiteral("Select image file")),
        {QStringLiteral("Image Files (*.png *.jpg *.jpeg *.bmp *.webp)"), QStringLiteral("All Files (*)")});
    if (!file.isEmpty())
        LoadWatermarkFile(file);
}

// Returns whether a watermark was placed; false covers no picture, no tool, an image too large and
// an unreadable file.
bool TForm1::LoadWatermarkFile(const QString& path)
{
    if (!FSkImage || !FTextTool)
        return false;
    const QString name = QFileInfo(path).fileName();
    ISkImage watermark;
    // Decoding and trimming share the try, so running out of memory in either reports the file as
    // too large by its name.
    try {
        watermark = DecodePictureFile(path);
        if (watermark)
            watermark = TrimTransparentBorder(watermark);
    } catch (const std::bad_alloc&) {
        ShowMessage(ImageTooLargeMessage(FilesView(), name));
        return false;
    }
    if (!watermark) {
        ShowMessage(FilesView().TranslateUiText(QStringLiteral("Failed to load image: ")) + name);
        return false;
    }
    FTextTool->PlaceWatermark(watermark);
    return true;
}

// ------------------------------------------------------------------ printing

void TForm1::SpeedButton7Click()
{
    if (!FSkImage || !PrintWindow)
        return;
    // As with the text window, a second click while the print window is open cancels it.
    if (PrintWindow->isVisible()) {
        PrintWindow->bnCancelClick();
        return;
    }
    ShowCentred(PrintWindow, this);
    // InitPrintUI runs after the window is shown and placed.
    PrintWindow->InitPrintUI();
}

void TForm1::PrintMIClick()
{
    CloseMainMenu();
    SpeedButton7Click();
}

} // namespace pv
