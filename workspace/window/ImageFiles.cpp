/*
 * Opens, saves and drops pictures for the window through the TImageFilesView it is given. A load
 * decodes a file, or takes the default picture, and makes it both source and result. It then
 * resets zoom and split view, aims the preview box near the picture's centre and records one
 * history snapshot. Saving proposes a name from the source file, asks before overwriting, encodes
 * by extension and writes the whole file. Drops load the first accepted file, or take a gallery
 * picture while the window has no result yet.
 */
#include "workspace/window/ImageFiles.h"

#include "engine/ImageHelpers.h"
#include "engine/Repository.h"
#include "platform/graphics/Codecs.h"
#include "platform/graphics/PictureBudget.h"
#include "platform/graphics/PngEncoder.h"
#include "platform/graphics/SkImage.h"
#include "platform/system/Errors.h"
#include "platform/system/Files.h"
#include "shell/Dictionary.h"
#include "platform/graphics/Dpi300.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <new>
#include <utility>

namespace pv {
namespace {

// Quality handed to EncodeImage for every format except PNG, which goes through its own writer
// below.
constexpr int kSaveQuality = 80;

// The hourglass for the length of a load.
class TWaitCursor {
public:
    // The cursor is pushed here and popped in the destructor, so every return or exception out of
    // LoadHeldImage restores it; copying is deleted so no two objects pop for one push.
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// The bare name without its last extension ("my.photo.jpg" -> "my.photo").
QString NameWithoutExtension(const QString& FileName)
{
    const QString name = QFileInfo(FileName).fileName();
    // LowerExtension's result includes the dot, so its length is cut from the end: "my.photo.jpg"
    // has 12 characters, less 4 for ".jpg", leaving 8.
    return name.left(name.size() - LowerExtension(name).size());
}

QString ErrorMessageOf(const std::exception_ptr& error) { return TranslateError(error); }

// Both pictures become `picture` and the view starts over at 100 %.
void ShowNewPicture(TImageFilesView& View, const ISkImage& picture)
{
    View.HideDropZone();
    // Source and result start as the same picture, so the new work begins with no effect applied.
    View.SetPictures(picture, picture);
    View.ResetCanvasZoom();
    View.FullSizeAndCenter();
    View.UpdatePaintBoxSize();
    View.RedrawCanvas();
}

// Records the new picture; opening counts as a saved state although the
// snapshot marks the picture changed.
void RecordOpenedPicture(TImageFilesView& View)
{
    View.SaveHistorySnapshot();
    // Must come after the snapshot, which sets the unsaved mark; in the other order a freshly
    // opened file would ask before closing.
    View.SetImageDirty(false);
    View.StartPreviewUpdate();
}

} // namespace

TSaveProposal ProposeSaveName(const QString& SourceFileName)
{
    TSaveProposal proposal;
    if (SourceFileName.isEmpty()) {
        proposal.FileName = QStringLiteral("Pelandrovium_image.png");
        // FilterIndex counts SaveDialogFilters from one: 1 picks the JPEG filter, 2 the PNG one.
        proposal.FilterIndex = 2;
        return proposal;
    }
    // Pictures opened from formats that cannot be written (BMP, GIF, TIFF, no
    // extension) are proposed as PNG, so the proposed name always saves.
    QString ext = LowerExtension(SourceFileName);
    if (ext != QLatin1String(".jpg") && ext != QLatin1String(".jpeg") && ext != QLatin1String(".png") &&
        ext != QLatin1String(".webp"))
        ext = QStringLiteral(".png");
    proposal.Folder = QFileInfo(SourceFileName).path();
    // "/pics/cat.bmp" becomes "cat_PV.png" in "/pics"; "/pics/cat.JPG" keeps ".jpg" with filter 1.
    proposal.FileName = NameWithoutExtension(SourceFileName) + QStringLiteral("_PV") + ext;
    proposal.FilterIndex = ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg") ? 1 : 2;
    return proposal;
}

QStringList OpenDialogFilters()
{
    return {QStringLiteral("Image Files (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff)"),
            QStringLiteral("All Files (*)")};
}

QStringList SaveDialogFilters()
{
    return {QStringLiteral("JPEG Image (*.jpg *.jpeg)"), QStringLiteral("PNG Image (*.png)"),
            QStringLiteral("WebP Image (*.webp)"), QStringLiteral("All Files (*)")};
}

bool IsAcceptedDropFile(const QString& FileName)
{
    static const QStringList accepted = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                         QStringLiteral(".bmp"), QStringLiteral(".gif"),  QStringLiteral(".tiff")};
    // Matched on LowerExtension's result against lower-case, dot-led names.
    return accepted.contains(LowerExtension(FileName));
}

bool DragOverAccepts(const QStringList& Files, bool DraggingThumbnail)
{
    // A thumbnail drag is accepted whatever the list holds; otherwise one accepted extension is
    // enough, and whether the file exists is checked only on the drop.
    return DraggingThumbnail || std::any_of(Files.begin(), Files.end(), IsAcceptedDropFile);
}

QString FirstDroppableFile(const QStringList& Files)
{
    // isFile skips folders named like pictures; an empty result means nothing to load.
    for (const QString& file : Files)
        if (IsAcceptedDropFile(file) && QFileInfo(file).isFile())
            return file;
    return {};
}

QByteArray EncodeImageForSave(const ISkImage& Image, const QString& FileName)
{
    // Chosen from the name's extension alone, not from the filter picked in the dialog.
    const ImageFileFormat format = FormatFromExtension(FileName);
    if (format == ImageFileFormat::Unknown)
        throw Exception("Invalid extension");
    QByteArray bytes;
    bool encoded = false;
    if (format == ImageFileFormat::Png) {
        // The PNG writer places the resolution chunk itself.
        SkPixmap pixels;
        // peekPixels fails when the pixels cannot be read directly; encoded then stays false and
        // the throw below reports it.
        encoded = Image && Image->peekPixels(pixels) &&
                  EncodePng(pixels, bytes, PngOptions{.pixelsPerMetre = kPngPixelsPerMetre300Dpi});
    } else {
        encoded = EncodeImage(Image, format, kSaveQuality, bytes);
    }
    if (!encoded || bytes.isEmpty())
        throw Exception("The picture could not be encoded");
    // JPEG bytes get their 300 dpi mark after encoding; other formats return unchanged.
    return format == ImageFileFormat::Jpeg ? JpegWithDpi300(bytes) : bytes;
}

void WriteImageFile(const ISkImage& Image, const QString& FileName)
{
    const QByteArray bytes = EncodeImageForSave(Image, FileName);
    QString why;
    // The writer's own reason becomes the exception text, which SaveImageAs shows after the file
    // name.
    if (!WriteFileAtomically(FileName, bytes, &why))
        throw Exception(why.toStdString());
}

QString ImageTooLargeMessage(const TImageFilesView& View, const QString& What)
{
    return View.TranslateUiText(QStringLiteral("Image too large for available memory: ")) + What;
}

QString ImageTooLargeMessage(const TImageFilesView& View, int Width, int Height)
{
    // A 12000 by 9000 picture reads "...memory: 12000 x 9000".
    return ImageTooLargeMessage(View, QStringLiteral("%1 x %2").arg(Width).arg(Height));
}

bool LoadLargeImage(TImageFilesView& View, const QString& FileName, bool* Damaged)
{
    // The work that holds the pictures would replace the new picture with
    // its own result.
    if (View.RefusePictureChange())
        return false;
    return LoadHeldImage(View, FileName, Damaged);
}

bool LoadHeldImage(TImageFilesView& View, const QString& FileName, bool* Damaged)
{
    // Held for the whole load, including the decode and the first redraw.
    TWaitCursor busy;
    View.ResetPreviewZoom();
    View.TurnOffSplitView();

    ISkImage picture;
    TDecodeNotes notes;
    try {
        // The window holds the picture, its result, previews and snapshots,
        // and an effect's working rasters: a picture that cannot be worked on
        // is refused from its header, before its pixels take any memory.
        picture = DecodePictureFile(FileName, &notes);
    } catch (const std::bad_alloc&) {
        // Only running out of memory is caught here; other exceptions reach the caller, which
        // LoadImageFile catches as std::exception.
        View.ShowMessage(ImageTooLargeMessage(View, FileName));
        return false;
    }
    // A null picture without an exception means the decoder could not read the file.
    if (!picture) {
        View.ShowMessage(View.TranslateUiText(QStringLiteral("Failed to load image: ")) + FileName);
        return false;
    }
    View.FSourceFileName = FileName;
    ShowNewPicture(View, picture);

    // The preview region starts 100 px up and left of the centre: a 1000 by 800 picture gives
    // (400, 300).
    View.SetPreviewStart(picture->width() / 2 - 100, picture->height() / 2 - 100);
    View.ResetPreviewZoom();
    View.DrawZoomedPreview();
    RecordOpenedPicture(View);
    // A caller that passes Damaged gets the note and decides itself; otherwise the warning shows
    // here, after the picture is already shown and recorded.
    if (Damaged)
        *Damaged = notes.Damaged;
    else if (notes.Damaged)
        View.ShowMessage(View.TranslateUiText(QString::fromUtf8(kDamagedFileWarning)));
    return true;
}

bool LoadImageFile(TImageFilesView& View)
{
    const bool editorWasVisible = View.HideScriptEditorForDialog();
    const QString fileName =
        View.AskOpenFileName(View.TranslateUiText(QStringLiteral("Select image file")), OpenDialogFilters());
    if (fileName.isEmpty())
        return false;
    try {
        // Its false result, a refused change, is dropped here; the return below still reports that
        // a file was chosen.
        LoadLargeImage(View, fileName);
    } catch (const std::exception&) {
        View.ShowMessage(View.TranslateUiText(QStringLiteral("Error loading image: ")) +
                         ErrorMessageOf(std::current_exception()));
    }
    if (editorWasVisible)
        View.ShowScriptEditor();
    return true;
}

bool LoadLargeImageFromTImage(TImageFilesView& View)
{
    View.TurnOffSplitView();
    View.ResetPreviewZoom();
    ISkImage picture;
    try {
        // The picture comes from Form3's DefaultImage, not from a file.
        picture = Form3().DefaultImage.image();
    } catch (const std::bad_alloc&) {
        View.ShowMessage(ErrorMessageOf(std::current_exception()));
        return false;
    }
    if (!picture) {
        View.ShowMessage(View.TranslateUiText(QStringLiteral("Failed to load image: ")) +
                         View.TranslateUiText(QStringLiteral("Default Image")));
        return false;
    }
    ShowNewPicture(View, picture);

    // A 1600 by 1200 picture gives a start of (690, 490).
    const int startX = picture->width() / 2 - 110;
    const int startY = picture->height() / 2 - 110;
    View.SetPreviewStart(startX, startY);
    // The box shows the pixels unscaled at once; the live preview follows.
    const QSize box = View.PreviewBoxSize();
    // No instant copy while the box has no size; the transparent fill leaves clear any part of the
    // box beyond the picture's edges.
    if (!box.isEmpty()) {
        QImage bitmap(box, QImage::Format_ARGB32_Premultiplied);
        if (!bitmap.isNull()) {
            bitmap.fill(Qt::transparent);
            CopySkImageRegionToBitmap(picture, &bitmap, startX, startY);
            View.SetPreviewBoxPicture(SkImage::MakeFromRaster(std::move(bitmap)));
        }
    }
    RecordOpenedPicture(View);
    return true;
}

bool DefaultImageButtonClick(TImageFilesView& View)
{
    if (!LoadLargeImageFromTImage(View))
        return false;
    // The default picture has no file, so a later save proposes the default PNG name.
    View.FSourceFileName.clear();
    View.CalculateBestFitAndCenter();
    View.CenterDivider();
    return true;
}

bool ConfirmOverwrite(TImageFilesView& View, const QString& FileName)
{
    // A name not on disk yet is written without asking.
    if (!QFileInfo::exists(FileName))
        return true;
    return View.AskYesNo(
        FormatOverwriteQuestion(View.TranslateUiText(QString::fromUtf8(kOverwriteQuestion)), FileName));
}

bool SaveImageFile(TImageFilesView& View)
{
    if (!View.Result())
        return false;
    const QString fileName = View.AskSaveFileName(View.TranslateUiText(QStringLiteral("Save image file")),
                                                  ProposeSaveName(View.FSourceFileName));
    if (fileName.isEmpty() || !ConfirmOverwrite(View, fileName))
        return false;
    return SaveImageAs(View, fileName);
}

bool SaveImageAs(TImageFilesView& View, const QString& FileName)
{
    const ISkImage result = View.Result();
    if (!result)
        return false;
    try {
        WriteImageFile(result, FileName);
    } catch (const std::exception&) {
        // Named, since the reason alone ("Permission denied") may not say
        // which file or folder it is about.
        View.ShowMessage(TranslateFormat(QStringLiteral("Error saving image \"%s\": %s"),
                                         {FileName, ErrorMessageOf(std::current_exception())}));
        return false;
    }
    // The unsaved mark clears only after the write succeeded; a failed save leaves the work marked
    // unsaved.
    View.SetImageDirty(false);
    View.NoteImageSaved();
    return true;
}

bool DropFiles(TImageFilesView& View, const QStringList& Files)
{
    const QString fileName = FirstDroppableFile(Files);
    // Only the first accepted, existing file loads; the rest of the drop is ignored.
    return !fileName.isEmpty() && LoadLargeImage(View, fileName);
}

bool DropGalleryPicture(TImageFilesView& View, const ISkImage& Picture)
{
    // Only an empty window takes the picture; with a result present this returns false and changes
    // nothing.
    if (View.Result() || !Picture)
        return false;
    View.SetPictures(Picture, Picture);
    View.FSourceFileName.clear();
    View.CalculateBestFitAndCenter();
    View.RedrawCanvas();
    // No SetImageDirty(false) follows, so unlike an opened file the dropped picture counts as
    // unsaved work.
    View.SaveHistorySnapshot();
    View.HideDropZone();
    // The preview box shows the picture at once, as after opening a file.
    View.SetPreviewStart(Picture->width() / 2 - 100, Picture->height() / 2 - 100);
    View.ResetPreviewZoom();
    View.DrawZoomedPreview();
    View.StartPreviewUpdate();
    return true;
}

} // namespace pv
