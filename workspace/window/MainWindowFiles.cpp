/*
 * Serves the file commands' view of the main window by passing each call to the TForm1 it holds by
 * reference. Picture, history and flag setters write the form's fields; dialogs and questions open
 * Qt boxes parented to the form; canvas calls go to its SkPaintBox1. The setters only assign, and
 * nothing is redrawn until RedrawCanvas, DrawZoomedPreview or StartPreviewUpdate is called. Canvas
 * calls need CreateDesign to have built SkPaintBox1 first.
 */
#include "workspace/window/MainWindowFiles.h"

#include "engine/ImageHistory.h"
#include "shell/Dictionary.h"
#include "workspace/canvas/CanvasView.h"
#include "workspace/scripting/ScriptEditor.h"
#include "workspace/window/MainWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace pv {

ISkImage TMainWindowFiles::Result() const { return form_.FSkImage; }

// Source goes to FSkSourceImage and Result to FSkImage, the picture that the window's resize
// handler refits.
void TMainWindowFiles::SetPictures(const ISkImage& Source, const ISkImage& Result)
{
    form_.FSkSourceImage = Source;
    form_.FSkImage = Result;
}

// Does nothing when the form has no history.
void TMainWindowFiles::SaveHistorySnapshot()
{
    if (form_.FHistory)
        form_.FHistory->Save(form_.FSkImage, form_.FSkSourceImage);
}

void TMainWindowFiles::SetImageDirty(bool Dirty) { form_.FImageDirty = Dirty; }

bool TMainWindowFiles::RefusePictureChange() { return form_.RefusePictureChange(); }

void TMainWindowFiles::ShowMessage(const QString& Text) { form_.ShowMessage(Text); }

// Writes only the form's copies of zoom and pan; the canvas itself is not called here.
void TMainWindowFiles::ResetCanvasZoom()
{
    form_.FZoomFactor = 1.0f;
    form_.FPanOffset = QPointF();
}

void TMainWindowFiles::RedrawCanvas() { form_.RedrawCanvas(); }

void TMainWindowFiles::ResetPreviewZoom() { form_.FPreviewZoomFactor = 1.0f; }

void TMainWindowFiles::SetPreviewStart(int X, int Y)
{
    form_.PreviewStartX = X;
    form_.PreviewStartY = Y;
}

QSize TMainWindowFiles::PreviewBoxSize() const { return form_.PreviewBoxSize(); }

void TMainWindowFiles::SetPreviewBoxPicture(const ISkImage& Picture) { form_.SetPreviewBoxPicture(Picture); }

void TMainWindowFiles::StartPreviewUpdate() { form_.UpdatePreviewTimer.start(); }

QString TMainWindowFiles::TranslateUiText(const QString& text) const { return TranslateText(text); }

QString TMainWindowFiles::AskOpenFileName(const QString& Title, const QStringList& Filters)
{
    // Filters are joined with ";;", which QFileDialog uses to separate name filters, and an empty
    // start directory is passed.
    return QFileDialog::getOpenFileName(&form_, Title, QString(), Filters.join(QStringLiteral(";;")));
}

QString TMainWindowFiles::AskSaveFileName(const QString& Title, const TSaveProposal& Proposal)
{
    QFileDialog dialog(&form_, Title, Proposal.Folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = SaveDialogFilters();
    dialog.setNameFilters(filters);
    // FilterIndex is one-based: 2 with three filters selects filters[1], while 0 or anything past
    // the list leaves the dialog's own choice.
    if (Proposal.FilterIndex >= 1 && Proposal.FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[Proposal.FilterIndex - 1]);
    dialog.setDefaultSuffix(QString::fromLatin1(kSaveDialogDefaultSuffix));
    dialog.selectFile(Proposal.Folder.isEmpty() ? Proposal.FileName
                                                : QDir(Proposal.Folder).filePath(Proposal.FileName));
    // The overwrite question is the file command's own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Cancelling, or accepting with nothing selected, returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool TMainWindowFiles::AskYesNo(const QString& Question)
{
    // Any answer but Yes, including closing the box, counts as no.
    return QMessageBox::question(&form_, form_.windowTitle(), Question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool TMainWindowFiles::HideScriptEditorForDialog()
{
    // Visibility is read before the editor is closed, so the result tells whether it was showing;
    // a null editor counts as hidden.
    const bool visible = form_.FormScriptEditor && form_.FormScriptEditor->isVisible();
    form_.CloseScriptEditorForDialog();
    return visible;
}

void TMainWindowFiles::ShowScriptEditor() { form_.ShowScriptEditor(); }

void TMainWindowFiles::DrawZoomedPreview() { form_.DrawZoomedPreview(); }

void TMainWindowFiles::TurnOffSplitView() { form_.SkPaintBox1->SetSplitView(false); }

void TMainWindowFiles::FullSizeAndCenter() { form_.SkPaintBox1->FullSizeAndCenter(); }

void TMainWindowFiles::UpdatePaintBoxSize() { form_.SkPaintBox1->UpdatePaintBoxSize(); }

void TMainWindowFiles::CalculateBestFitAndCenter() { form_.SkPaintBox1->CalculateBestFitAndCenter(); }

void TMainWindowFiles::CenterDivider() { form_.SkPaintBox1->CenterDivider(); }

void TMainWindowFiles::HideDropZone() { form_.HideDropZone(); }

void TMainWindowFiles::NoteImageSaved() { form_.NoteImageSaved(); }

} // namespace pv
