// The window's commands: one row each, with the handler that carries it out
// and what it does to the pictures. The keys, the main menu, the toolbar,
// the left panel and the gallery's menu run commands by their rows, so the
// one owner of the pictures is asked in one place, and a command added here
// is refused while work holds the pictures by being declared.

#include "workspace/window/MainWindow.h"

#include <algorithm>

namespace pv {

const std::vector<TForm1::TCommandRow>& TForm1::Commands()
{
    using U = TPictureUse;
    using H = TPictureHolder;
    static const std::vector<TCommandRow> rows = {
        {TCommand::Open, "open", &TForm1::OpenMIClick, U::Changes},
        {TCommand::DefaultImage, "default image", &TForm1::DefaultImageButtonClick, U::Changes},
        {TCommand::Save, "save", &TForm1::SaveMIClick, U::None},
        {TCommand::Print, "print", &TForm1::PrintMIClick, U::Reads},
        {TCommand::Quit, "quit", &TForm1::QuitMIClick, U::None},
        {TCommand::Undo, "undo", &TForm1::SpeedButton5Click, U::Changes},
        {TCommand::Redo, "redo", &TForm1::SpeedButton6Click, U::Changes},
        {TCommand::Copy, "copy", &TForm1::CopyMIClick, U::None},
        {TCommand::Paste, "paste", &TForm1::PasteMIClick, U::Changes},
        {TCommand::SplitView, "split view", &TForm1::SplitViewMIClick, U::None},
        {TCommand::Swap, "swap", &TForm1::SwapMIClick, U::Changes},
        {TCommand::Combine, "combine", &TForm1::CombineMIClick, U::Changes},
        // A second start while a batch runs does nothing.
        {TCommand::Batch, "batch mode", &TForm1::BatchMIClick, U::Changes, H::Batch},
        {TCommand::ScriptEditor, "script editor", &TForm1::ScriptMIClick, U::None},
        // A running effect is "effect running" to the enhancement.
        {TCommand::AutoEnhance, "auto-enhance", &TForm1::LabelEnhanceClick, U::Changes, H::Effect},
        {TCommand::FullReset, "full reset", &TForm1::FullReset, U::Changes},
        {TCommand::Crop, "crop", &TForm1::Label5Click, U::Changes},
        {TCommand::ApplyCrop, "apply the crop", &TForm1::Check1Click, U::Changes},
        {TCommand::Resize, "resize", &TForm1::Label6Click, U::Changes},
        {TCommand::RotateLeft, "rotate left", &TForm1::Label7Click, U::Changes},
        {TCommand::RotateRight, "rotate right", &TForm1::Label8Click, U::Changes},
        {TCommand::Text, "add text", &TForm1::Label9Click, U::Changes},
        {TCommand::Texture, "add texture", &TForm1::Label10Click, U::Changes},
        {TCommand::Frame, "add a frame", &TForm1::Label21Click, U::Changes},
        {TCommand::LookupTable, "lookup table", &TForm1::SelectLUTButtonClick, U::Reads},
        // A second Apply names the effect that runs.
        {TCommand::ApplyEffect, "apply effect", &TForm1::Button1Click, U::Changes, H::Effect},
        {TCommand::GallerySetAsResult, "gallery: set as result", &TForm1::GallerySetAsResult, U::Changes},
        {TCommand::GallerySetAsSource, "gallery: set as source", &TForm1::GallerySetAsSource, U::Changes},
    };
    return rows;
}

const TForm1::TCommandRow& TForm1::CommandRow(TCommand Id)
{
    const std::vector<TCommandRow>& rows = Commands();
    return *std::find_if(rows.begin(), rows.end(), [Id](const TCommandRow& r) { return r.Id == Id; });
}

void TForm1::RunCommand(TCommand Id)
{
    const TCommandRow& row = CommandRow(Id);
    if (RefusePictureUse(row.Use, row.OwnWords))
        return;
    (this->*row.Run)();
}

} // namespace pv
