// The window's side of the combine panel: opening it in the overlay layer
// with the result and the picture to blend in, and taking the blended
// picture as the result with one history step.

#include "workspace/window/MainWindow.h"

#include "engine/ImageHistory.h"
#include "overlays/CombineImages.h"
#include "overlays/OverlayHost.h"
#include "workspace/window/ImageFiles.h"

#include <QPointer>

#include <new>

namespace pv {

void TForm1::ShowCombineImagesFrame(const ISkImage& ABlendImage)
{
    if (!FSkImage) {
        ShowMessage(FilesView().TranslateUiText(QStringLiteral("No base image loaded.")));
        return;
    }
    if (!ABlendImage) {
        ShowMessage(FilesView().TranslateUiText(QStringLiteral("No blend image selected.")));
        return;
    }
    CloseScriptEditorForDialog();
    if (layOverlayContainer->IsOpen())
        return;
    auto* panel = new TFrame4(this);
    panel->FollowSource = ABlendImage == FSkSourceImage;
    panel->OnApply = [this, panel = QPointer<TFrame4>(panel)](const ISkImage& blended) {
        // After the click's handling: the panel goes with the close.
        QMetaObject::invokeMethod(
            this,
            [this, panel, blended] {
                // The panel stays for when the work ends.
                if (RefusePictureChange())
                    return;
                // A blend of pictures that have been replaced since (an undo,
                // a rotation) is made again from the ones the user sees.
                ISkImage combined = blended;
                if (panel && (panel->BaseImage() != FSkImage ||
                              (panel->FollowSource && panel->BlendImage() != FSkSourceImage))) {
                    panel->TakePictures(FSkImage, FSkSourceImage);
                    try {
                        combined = panel->RenderCombined();
                    } catch (const std::bad_alloc&) {
                        panel->OnOutOfMemory();
                        return;
                    }
                    if (!combined)
                        return;
                }
                FSkImage = combined;
                History->Save(FSkImage, FSkSourceImage);
                RedrawCanvas();
                CloseOverlay();
            },
            Qt::QueuedConnection);
    };
    panel->OnCancel = [this] { layOverlayContainer->PostCloseOverlay(); };
    panel->OnOutOfMemory = [this] {
        ShowMessage(ImageTooLargeMessage(FilesView(), FSkImage->width(), FSkImage->height()));
    };
    layOverlayContainer->ShowOverlayFrame(panel);
    // Centred in the preview as the layer shows it (smaller where the panel
    // had to shrink to fit the window).
    panel->SetImages(FSkImage, ABlendImage);
    panel->setFocus(Qt::OtherFocusReason);
}

void TForm1::CombineMIClick()
{
    CloseMainMenu();
    ShowCombineImagesFrame(FSkSourceImage);
}

} // namespace pv
