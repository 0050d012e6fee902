// The one owner of the pictures: what holds the result and the source while
// work that started from them runs, and the refusal every command that
// would change them (or read the picture an effect is painting) meets
// meanwhile. A command let through would be overwritten by that work's
// result, or hand it a picture it was not made from.

#include "workspace/window/MainWindow.h"

#include "shell/Dictionary.h"
#include "workspace/window/BatchProcessing.h"

namespace pv {

TForm1::TPictureHolder TForm1::PictureHolder() const
{
    // A batch holds the pictures from its first file to its summary, also
    // between two files and while its own effect or script runs.
    if (FBatch && FBatch->FBatchRunning)
        return TPictureHolder::Batch;
    if (IsEffectRunning())
        return TPictureHolder::Effect;
    if (FScriptRunning.load())
        return TPictureHolder::Script;
    if (FComposingFrame)
        return TPictureHolder::Composition;
    if (IsManualBrushApplying())
        return TPictureHolder::BrushStroke;
    if (FPanelHoldingPicture)
        return TPictureHolder::Panel;
    return TPictureHolder::None;
}

QString TForm1::PictureHeldMessage() const
{
    switch (PictureHolder()) {
    case TPictureHolder::None: return {};
    case TPictureHolder::Batch: return QStringLiteral("Please wait for the batch to finish.");
    default: return QStringLiteral("Please wait for the current effect to finish.");
    }
}

bool TForm1::RefusePictureUse(TPictureUse Use, TPictureHolder OwnWords)
{
    QString message;
    if (Use == TPictureUse::Changes) {
        if (PictureHolder() != OwnWords)
            message = PictureHeldMessage();
    } else if (Use == TPictureUse::Reads && IsEffectRunning() && OwnWords != TPictureHolder::Effect) {
        // Only an effect paints the picture being read in steps; the other
        // holders store their result at their end.
        message = QStringLiteral("Please wait for the current effect to finish.");
    }
    if (message.isEmpty())
        return false;
    ShowMessage(TranslateText(message));
    return true;
}

} // namespace pv
