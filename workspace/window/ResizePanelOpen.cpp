// The window's side of the resize panel: opening it in the overlay layer with
// the picture's size, and resizing both pictures to what it hands back with
// one history step.

#include "workspace/window/MainWindow.h"

#include "engine/ImageHistory.h"
#include "overlays/OverlayHost.h"
#include "overlays/Resize.h"
#include "workspace/canvas/CanvasView.h"
#include "workspace/window/ImageFiles.h"

#include <new>

namespace pv {

void TForm1::ShowResizeFrame()
{
    if (!FSkSourceImage)
        return;
    CloseScriptEditorForDialog();
    auto* panel = new TFrame2(this);
    panel->SetInitialSize(FSkSourceImage->width(), FSkSourceImage->height());
    panel->FOnConfirm = [this, panel](int w, int h) {
        // Boxes set for a picture that has since taken another size (a
        // rotation) follow the picture the user sees first.
        const TResizeBoxes& boxes = panel->Boxes();
        if (FSkSourceImage &&
            (FSkSourceImage->width() != boxes.OriginalWidth() || FSkSourceImage->height() != boxes.OriginalHeight())) {
            panel->TakePictures(FSkImage, FSkSourceImage);
            w = boxes.NewWidth();
            h = boxes.NewHeight();
        }
        DoResizeImage(w, h);
    };
    panel->FOnCancel = [this] { CloseResizeFrame(); };
    layOverlayContainer->ShowOverlayFrame(panel);
    panel->FocusPercentBox();
}

void TForm1::DoResizeImage(int NewWidth, int NewHeight)
{
    // The finishing render of an effect would overwrite the resized pictures.
    if (!RefusePictureChange()) {
        ISkImage source, result;
        bool resized = false;
        try {
            resized = ResizeBoth(FSkSourceImage, FSkImage, NewWidth, NewHeight, source, result);
        } catch (const std::bad_alloc&) {
            ShowMessage(ImageTooLargeMessage(FilesView(), NewWidth, NewHeight));
        }
        if (resized) {
            FSkSourceImage = source;
            FSkImage = result;
            RedrawCanvas();
            SkPaintBox1->CenterImageInPaintBox();
            SkPaintBox1->UpdatePaintBoxSize();
            History->Save(FSkImage, FSkSourceImage);
        }
    }
    layOverlayContainer->PostCloseOverlay();
}

void TForm1::CloseResizeFrame() { layOverlayContainer->PostCloseOverlay(); }

} // namespace pv
