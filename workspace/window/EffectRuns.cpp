// The main window's side of effect runs: the Apply button, the rule that
// turns slider movements and other changes into a live preview after a
// pause. The progress bar is the window's UpdateProgressBar.

#include "workspace/window/MainWindow.h"

#include "engine/EffectWorker.h"
#include "platform/graphics/SkImage.h"
#include "platform/widgets/CaptionedSlider.h"
#include "platform/widgets/FloatingPanel.h"
#include "workspace/window/BatchProcessing.h"

#include <system_error>

namespace pv {

namespace {

// An Esc pressed while nothing ran (closing a panel, say) has nothing to
// stop; left raised it would keep every later preview from showing until
// the next Apply. An Esc during a run still reaches that run.
void DropStaleCancel(TForm1& form)
{
    if (!form.IsBackgroundWorkRunning())
        form.Cancel = false;
}

// A preview that finds no thread left shows nothing: the next change tries
// again.
void StartPreview(int number, const std::array<int, 5>& P)
{
    try {
        ProcessEffect(number, P[0], P[1], P[2], P[3], P[4], true);
    } catch (const std::system_error&) {}
}

} // namespace

void TForm1::Button1Click()
{
    if (ContourColorWindow && ContourColorWindow->isVisible())
        HideContourColorWindow();
    const std::array<int, 5> P = EffectSliderValues();
    try {
        ProcessEffect(SelectedEffectNumber, P[0], P[1], P[2], P[3], P[4], false);
    } catch (const std::system_error&) {
        // No thread was left for the run: told as a run that ran out of
        // memory is, the picture as it was.
        const ISkImage& source = FSkSourceImage ? FSkSourceImage : FSkImage;
        ShowMessage(EffectFailureMessage(*this, SelectedEffectNumber, std::current_exception(),
                                         source ? QSize(source->width(), source->height()) : QSize()));
    }
}

void TForm1::UpdatePreviewTimerTimer()
{
    // A brush stroke being applied owns the pictures; a preview would only
    // compete with it.
    if (!FSkSourceImage || IsManualBrushApplying()) {
        UpdatePreviewTimer.stop();
        return;
    }
    for (int k = 1; k <= 5; ++k)
        if (TrackBar(k)->isDragging())
            return; // try again once the user lets go
    UpdatePreviewTimer.stop();
    const std::array<int, 5> P = EffectSliderValues();
    if (TParameters* slot = ParamsSlot(Params, SelectedEffectNumber))
        for (int k = 1; k <= 5; ++k)
            slot->SetValue(k, P[size_t(k - 1)]);
    DropStaleCancel(*this);
    StartPreview(SelectedEffectNumber, P);
}

void TForm1::UpdatePreviewButtonClick()
{
    DropStaleCancel(*this);
    StartPreview(SelectedEffectNumber, EffectSliderValues());
}

void TForm1::FullRenderEnded(const TFullRenderEnd& end)
{
    if (FPreviewCutShort) {
        FPreviewCutShort = false;
        UpdatePreviewTimer.start();
    }
    // A file of the batch says why in the batch's report of it.
    if (FBatch && FBatch->FullRenderEnded(end))
        return;
    TEngineHost::FullRenderEnded(end);
}

void TForm1::RequestEffectPreview()
{
    if (!FSkImage)
        return;
    ++FPreviewGeneration;
    UpdatePreviewTimer.start();
}

} // namespace pv
