// The window's side of the texture panel: opening it with the stored choice,
// laying the chosen texture over the result with one history step, and the
// texture switch that lays the stored texture over every later effect result.

#include "workspace/window/MainWindow.h"

#include "engine/ApplyCustomTexture.h"
#include "engine/ImageHistory.h"
#include "engine/Repository.h"
#include "overlays/OverlayHost.h"
#include "overlays/TextureSelector.h"
#include "platform/widgets/Switch.h"
#include "workspace/window/ImageFiles.h"

#include <new>

namespace pv {

void TForm1::Label10Click()
{
    if (!FSkImage)
        return;
    CloseScriptEditorForDialog();
    ShowTextureSelectorFrame();
}

void TForm1::ShowTextureSelectorFrame()
{
    // The panel needs a source picture and a free overlay container, so a second open while a
    // panel shows does nothing.
    if (!FSkSourceImage || layOverlayContainer->IsOpen())
        return;
    auto* panel = new TFrameTextureSelector(this);
    panel->SetPicture(FSkImage);
    // The stored choice is copied into the panel so it opens with the last settings; OnStore
    // copies any change back.
    TStoredTexture stored;
    stored.Valid = StoredTextureSettingsValid;
    stored.Name = StoredTextureName;
    stored.Number = StoredTextureNumber;
    stored.Strength = StoredTextureStrength;
    stored.Scale = StoredTextureScale;
    stored.Bitmap = StoredTextureBitmap;
    panel->SetStored(stored);
    panel->TextureList = &Form3().TextureList;
    panel->OnStore = [this](const TStoredTexture& s) {
        StoredTextureSettingsValid = s.Valid;
        StoredTextureName = s.Name;
        StoredTextureNumber = s.Number;
        StoredTextureStrength = s.Strength;
        StoredTextureScale = s.Scale;
        StoredTextureBitmap = s.Bitmap;
        // A choice stored from this panel is always marked as not custom.
        StoredTextureIsCustom = false;
    };
    panel->OnTextureSelected = [this](const QImage& texture, int strength, float scale) {
        OnTextureSelectorFrameSelected(texture, strength, scale);
    };
    panel->LoadTextures(Form3().TextureList);
    ShowGalleryPanel(panel, panel->AskTextureFile, "Load custom texture", panel->Button1);
}

void TForm1::OnTextureSelectorFrameSelected(const QImage& ATextureBitmap, int AStrength, float AScale)
{
    if (!FSkSourceImage || !FSkImage || RefusePictureChange())
        return;
    // ApplyCustomTexture works on the local handle and FSkImage takes its result only once it
    // returns, so an out-of-memory failure leaves the picture unchanged.
    ISkImage textured = FSkImage;
    try {
        ApplyCustomTexture(textured, &ATextureBitmap, AStrength, AScale);
    } catch (const std::bad_alloc&) {
        ShowMessage(ImageTooLargeMessage(FilesView(), FSkImage->width(), FSkImage->height()));
        return;
    }
    FSkImage = textured;
    // One history step holds the textured result with the unchanged source.
    History->Save(FSkImage, FSkSourceImage);
    RedrawCanvas();
}

void TForm1::AddTextureSwitchClick()
{
    // The flag flips even when the switch widget is absent; restarting the preview timer redoes
    // the preview with the new setting.
    FTextureSwitchOn = !FTextureSwitchOn;
    if (AddTextureSwitch)
        AddTextureSwitch->setChecked(FTextureSwitchOn);
    UpdatePreviewTimer.start();
}

} // namespace pv
