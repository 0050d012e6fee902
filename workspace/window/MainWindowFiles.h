/*
 * Declares the TImageFilesView that the file commands use, backed by the main window. Every
 * override reaches into the TForm1 given to the constructor, and the class keeps no state besides
 * that reference.
 */
#pragma once
// The main window as the file commands see it: its dialogs and questions,
// and the views that follow a newly opened picture.

#include "workspace/window/ImageFiles.h"

namespace pv {

class TForm1;

class TMainWindowFiles : public TImageFilesView {
public:
    // Because the constructor is explicit, a TForm1 never converts to this view implicitly.
    explicit TMainWindowFiles(TForm1& form) : form_(form) {}

    ISkImage Result() const override;
    void SetPictures(const ISkImage& Source, const ISkImage& Result) override;
    void SaveHistorySnapshot() override;
    void SetImageDirty(bool Dirty) override;
    bool RefusePictureChange() override;
    void ShowMessage(const QString& Text) override;
    void ResetCanvasZoom() override;
    void RedrawCanvas() override;
    void ResetPreviewZoom() override;
    void SetPreviewStart(int X, int Y) override;
    QSize PreviewBoxSize() const override;
    void SetPreviewBoxPicture(const ISkImage& Picture) override;
    void StartPreviewUpdate() override;

    QString TranslateUiText(const QString& text) const override;
    QString AskOpenFileName(const QString& Title, const QStringList& Filters) override;
    QString AskSaveFileName(const QString& Title, const TSaveProposal& Proposal) override;
    bool AskYesNo(const QString& Question) override;
    bool HideScriptEditorForDialog() override;
    void ShowScriptEditor() override;
    void DrawZoomedPreview() override;
    void TurnOffSplitView() override;
    void FullSizeAndCenter() override;
    void UpdatePaintBoxSize() override;
    void CalculateBestFitAndCenter() override;
    void CenterDivider() override;
    void HideDropZone() override;
    void NoteImageSaved() override;

private:
    // Held by reference, so the form must outlive this object, and the class cannot be
    // copy-assigned.
    TForm1& form_;
};

} // namespace pv
