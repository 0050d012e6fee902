#pragma once
// Bringing pictures into the main window and writing the result out: opening
// image files, the built-in default picture, dropped files and gallery
// pictures, and saving with 300-dpi metadata.
//
// The rules (names, filters, formats, which dropped file opens) are plain
// functions. The commands take the window through TImageFilesView, whose
// hooks reach what this module does not own: the pictures and their history,
// dialogs, the drop zone, the split view, the canvas and the preview box.

#include "platform/graphics/SkTypes.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

namespace pv {

// ---- rules

// What the save dialog proposes for a picture opened from SourceFileName.
struct TSaveProposal {
    QString Folder;      // the opened file's folder; empty without a file
    QString FileName;    // bare name, e.g. "Beach_PV.jpg"
    int FilterIndex = 2; // 1-based into SaveDialogFilters(): 1 JPEG, 2 PNG
};
TSaveProposal ProposeSaveName(const QString& SourceFileName);

// Dialog filters in Qt's form, in the order the filter indices count.
QStringList OpenDialogFilters();
QStringList SaveDialogFilters();
inline constexpr char kSaveDialogDefaultSuffix[] = "jpg";

// A dropped file is considered when its lower-cased extension is one of
// ".jpg", ".jpeg", ".png", ".bmp", ".gif", ".tiff".
bool IsAcceptedDropFile(const QString& FileName);
// Whether a drag may end in a copy: a gallery picture, or any accepted file.
bool DragOverAccepts(const QStringList& Files, bool DraggingThumbnail);
// The first accepted file that exists; empty when there is none.
QString FirstDroppableFile(const QStringList& Files);

// The file's bytes as the save command writes them: JPEG (".jpg", ".jpeg"),
// PNG or WebP by the extension in any letter case, quality 80, JPEG and PNG
// marked 300 dpi. Raises an Exception "Invalid extension" for any other
// extension or a message when encoding fails; std::bad_alloc when memory runs out.
QByteArray EncodeImageForSave(const ISkImage& Image, const QString& FileName);
// Encodes and writes the file atomically (an old file stays intact on
// failure). Raises an Exception with the reason.
void WriteImageFile(const ISkImage& Image, const QString& FileName);

// ---- the window side

// What the file commands use of the main window. The main window implements
// it (TMainWindowFiles); the hooks after the pictures' have a harmless default.
class TImageFilesView {
public:
    virtual ~TImageFilesView() = default;

    // Full path of the file the current picture was opened from; empty after
    // the default picture, a paste, a gallery drop, or when nothing was opened.
    QString FSourceFileName;

    // ---- the pictures, the canvas and the preview box
    // The result shown on the canvas; null when nothing is loaded.
    virtual ISkImage Result() const = 0;
    // The picture effects start from and the result shown.
    virtual void SetPictures(const ISkImage& Source, const ISkImage& Result) = 0;
    // One history snapshot of both pictures.
    virtual void SaveHistorySnapshot() = 0;
    // Marks the picture as having changes not yet saved, or not.
    virtual void SetImageDirty(bool Dirty) = 0;
    // While work holds the pictures (an effect, a script, a batch, ...):
    // tells the user why the change must wait and returns true.
    virtual bool RefusePictureChange() = 0;
    virtual void ShowMessage(const QString& Text) = 0;
    // The canvas at 100 % with no pan offset.
    virtual void ResetCanvasZoom() = 0;
    virtual void RedrawCanvas() = 0;
    // The preview box: its zoom back to 100 %, the picture point its view
    // starts at, its size and picture, and the countdown to the effect's
    // live preview.
    virtual void ResetPreviewZoom() = 0;
    virtual void SetPreviewStart(int X, int Y) = 0;
    virtual QSize PreviewBoxSize() const = 0;
    virtual void SetPreviewBoxPicture(const ISkImage& Picture) = 0;
    virtual void StartPreviewUpdate() = 0;

    // Interface texts pass through here before they are shown.
    virtual QString TranslateUiText(const QString& text) const { return text; }
    // The open dialog: the chosen file, empty when cancelled.
    virtual QString AskOpenFileName(const QString& /*Title*/, const QStringList& /*Filters*/) { return {}; }
    // The save dialog started at the proposal: the chosen file, empty when cancelled.
    virtual QString AskSaveFileName(const QString& /*Title*/, const TSaveProposal& /*Proposal*/) { return {}; }
    // A question with Yes and No buttons; true for Yes.
    virtual bool AskYesNo(const QString& /*Question*/) { return false; }
    // Closes the script editor around the open dialog; true when it was visible.
    virtual bool HideScriptEditorForDialog() { return false; }
    virtual void ShowScriptEditor() {}

    virtual void HideDropZone() {}
    // Unchecks "Show original image" and hides the divider.
    virtual void TurnOffSplitView() {}
    // Canvas geometry after the zoom and pan offset were reset.
    virtual void FullSizeAndCenter() {}
    virtual void UpdatePaintBoxSize() {}
    virtual void CalculateBestFitAndCenter() {}
    virtual void CenterDivider() {}
    // Redraws the magnified preview box from the start SetPreviewStart gave.
    virtual void DrawZoomedPreview() {}
    // Counts a successful save (donation prompt).
    virtual void NoteImageSaved() {}
};

// What is shown when a picture does not fit in memory: "Image too large for
// available memory: " and what did not fit, a file's name or a size "W x H".
QString ImageTooLargeMessage(const TImageFilesView& View, const QString& What);
QString ImageTooLargeMessage(const TImageFilesView& View, int Width, int Height);

// Opens an image file as source and result, resets the view, records one
// history snapshot and leaves the picture unmodified-since-saved. Refused
// (false, nothing changes) while work holds the pictures. A file that cannot
// be read is reported and changes nothing, its name included. A damaged file
// whose picture is partly missing opens with a warning, or, when Damaged is
// given, tells the caller there instead.
inline constexpr char kDamagedFileWarning[] = "The image file is damaged; part of the picture may be missing";
bool LoadLargeImage(TImageFilesView& View, const QString& FileName, bool* Damaged = nullptr);
// LoadLargeImage for the work that holds the pictures itself (the batch,
// between its files): it does not ask whether they are held.
bool LoadHeldImage(TImageFilesView& View, const QString& FileName, bool* Damaged);
// The open dialog, then LoadLargeImage. True when a file was chosen. The
// window's open command (TForm1::RunCommand) asks first whether the pictures
// are held, before the dialog shows.
bool LoadImageFile(TImageFilesView& View);
// The built-in default picture as source and result. True when it loaded.
bool LoadLargeImageFromTImage(TImageFilesView& View);
// "Default Image" (asked through the window's command): loads the default
// picture, forgets the file name and fits the picture to the view.
bool DefaultImageButtonClick(TImageFilesView& View);

// True when the file does not exist or the user agrees to replace it.
bool ConfirmOverwrite(TImageFilesView& View, const QString& FileName);
// The save command: proposal, dialog, overwrite question, SaveImageAs.
bool SaveImageFile(TImageFilesView& View);
// Writes the result to FileName. On success the picture counts as saved; a
// failure is reported as "Error saving image: " + reason and leaves the
// unsaved-changes flag as it was.
bool SaveImageAs(TImageFilesView& View, const QString& FileName);

// Opens the first droppable file of a drop with LoadLargeImage, so refused
// while work holds the pictures.
bool DropFiles(TImageFilesView& View, const QStringList& Files);
// A gallery picture dropped on the canvas while no picture is loaded becomes
// source and result. False (nothing changes) when a result exists (the caller
// opens the combine panel instead) or the picture is missing.
bool DropGalleryPicture(TImageFilesView& View, const ISkImage& Picture);

} // namespace pv
