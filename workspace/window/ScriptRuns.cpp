// The main window's side of script runs: the context every run is given,
// the run of the editor's script on the current picture, and hosting the
// script editor above the main window.

#include "workspace/window/ScriptRuns.h"

#include "engine/ImageHistory.h"
#include "engine/DebugLog.h"
#include "engine/Repository.h"
#include "engine/Workers.h"
#include "platform/system/Errors.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"
#include "platform/widgets/CaptionedSlider.h"
#include "platform/widgets/Control.h"
#include "shell/InterfaceSize.h"
#include "scripts/ScriptEngine.h"
#include "scripts/ScriptParser.h"
#include "workspace/canvas/CanvasView.h"
#include "workspace/scripting/ScriptEditor.h"
#include "scripts/ScriptLibrary.h"
#include "workspace/window/MainWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include <system_error>

namespace pv {
namespace {

// The window, while it is still the one the engine works for.
TForm1* LiveForm()
{
    TForm1* form = Form1();
    return form && EngineHost() == form && !form->IsDestroying() ? form : nullptr;
}

struct TScriptRun {
    std::vector<TScriptCommand> Commands;
    TScriptContext Context;
    ISkImage SourceSnap, WorkingSnap;
    std::function<void(int, int, const QString&)> Progress;
    std::function<void(TScriptRunResult&)> HandBack;
};

void ScriptWorker(std::shared_ptr<TScriptRun> run)
{
    // The run's result belongs to the source it started from.
    const uint64_t startSource = run->SourceSnap ? run->SourceSnap->uniqueID() : 0;
    TScriptRunResult result;
    try {
        TMainWindowScriptHost host;
        TScriptEngine engine(&host);
        if (run->Progress)
            engine.OnProgress = [run](int step, int total, const QString& name) {
                RunOnUISync([&] {
                    if (LiveForm())
                        run->Progress(step, total, name);
                });
            };
        engine.OnCancel = [] {
            TEngineHost* h = EngineHost();
            return !h || h->Cancel.load();
        };
        result.ResultImage = engine.Run(run->Commands, run->SourceSnap, run->WorkingSnap, run->Context, result.Error);
        result.ResultSourceImage = engine.ResultSourceImage();
    } catch (...) {
        result = {};
        result.Error = QString::fromStdString(DescribeError(std::current_exception()).message);
        if (result.Error.isEmpty())
            result.Error = QStringLiteral("Script run failed");
    }
    run->SourceSnap.reset();
    run->WorkingSnap.reset();
    try {
        RunOnUISync([&] {
            TForm1* form = LiveForm();
            if (!form)
                return;
            form->FScriptRunning = false;
            // Another source replaced the one the run started from: its
            // result is not stored over it.
            if (result.ResultImage && (!form->FSkSourceImage || form->FSkSourceImage->uniqueID() != startSource)) {
                result = {};
                result.Error = QStringLiteral("Script run failed");
            }
            try {
                run->HandBack(result);
            } catch (const std::exception& e) {
                DebugLogException("ScriptWorker hand-back", e);
            }
            run->Context = TScriptContext();
            form->HonorDeferredClose();
        });
    } catch (...) {
        // The window went away while the run ended: nothing is left to tell.
    }
}

} // namespace

// ---------------------------------------------------------------- host

void TMainWindowScriptHost::FitCanvas()
{
    if (TForm1* form = LiveForm(); form && form->SkPaintBox1) {
        form->SkPaintBox1->UpdatePaintBoxSize();
        form->SkPaintBox1->CenterImageInPaintBox();
    }
}

void StartScriptWorker(TForm1& form, std::vector<TScriptCommand> Commands, TScriptContext Context,
                       std::function<void(int, int, const QString&)> Progress,
                       std::function<void(TScriptRunResult&)> HandBack)
{
    auto run = std::make_shared<TScriptRun>();
    run->Commands = std::move(Commands);
    run->Context = std::move(Context);
    run->SourceSnap = form.FSkSourceImage;
    run->WorkingSnap = form.FSkImage;
    run->Progress = std::move(Progress);
    run->HandBack = std::move(HandBack);
    if (!StartWorker([run] { ScriptWorker(run); })) {
        form.FScriptRunning = false;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
}

void AttachScriptEditor(TForm1& form, TFormScriptEditor* editor)
{
    form.FormScriptEditor = editor;
    editor->FOnRunScript = [&form](QObject* sender, const QString& text) { form.OnScriptEditorRun(sender, text); };
    editor->FReadCurrentState = [&form] {
        TScriptInsertState s;
        s.EffectNumber = form.SelectedEffectNumber;
        const std::array<int, 5> P = form.EffectSliderValues();
        std::copy(P.begin(), P.end(), std::begin(s.P));
        s.LutFilePath = form.FLUTFilePath;
        s.TextureStrength = Round(form.StoredTextureStrength);
        s.TextureScale = form.StoredTextureScale;
        s.TextureNumber = form.StoredTextureNumber;
        s.FrameSize = Round(form.StoredFrameSize);
        s.FrameColor = form.StoredFrameColor;
        s.FrameNumber = form.StoredFrameNumber;
        s.ContourColor = form.FContourColor.load();
        return s;
    };
    editor->FCancelRun = [&form] { form.Cancel = true; };
    editor->FUnlink = [&form] { form.UnlinkScriptEditorWindow(); };
    editor->FCenterCanvas = [&form] {
        if (form.SkPaintBox1)
            form.SkPaintBox1->CenterImageInPaintBox();
    };
}

// ---------------------------------------------------------------- TForm1

TScriptContext TForm1::BuildScriptContext()
{
    TScriptContext context = ScriptContextFromRepository(Form3());
    context.FrameMarginSize = Round(StoredFrameSize);
    context.FrameMarginColor = StoredFrameColor;
    if (!StoredTextureBitmap.isNull() && StoredTextureBitmap.width() > 0 && StoredTextureBitmap.height() > 0)
        context.CurrentTextureBitmap = StoredTextureBitmap.copy();
    context.TextureStrength = Round(StoredTextureStrength);
    context.TextureScale = StoredTextureScale;
    return context;
}

void TForm1::RunScriptOnCurrentImage(const QString& AScriptText)
{
    auto answer = [this](const QString& error) {
        if (FormScriptEditor)
            FormScriptEditor->FinishRun(error);
    };
    if (!FSkImage || !FSkSourceImage) {
        answer(QStringLiteral("No image loaded"));
        return;
    }
    if (FScriptRunning.load()) {
        answer(QStringLiteral("Another script is running"));
        return;
    }
    // The work that holds the pictures would replace the script's result
    // with its own (a run between two files of a batch would be saved as the
    // next file's result).
    if (const QString held = PictureHeldMessage(); !held.isEmpty()) {
        answer(held);
        return;
    }
    std::vector<TScriptCommand> commands;
    QStringList errors;
    if (!ParseScript(SplitScriptLines(AScriptText), commands, errors)) {
        answer(errors.value(0));
        return;
    }
    TScriptContext context = BuildScriptContext();
    if (SkPaintBox1) {
        SkPaintBox1->UpdatePaintBoxSize();
        SkPaintBox1->CenterImageInPaintBox();
    }
    FScriptRunning = true;
    Cancel = false;
    auto progress = [this](int step, int total, const QString& name) {
        if (FormScriptEditor && FormScriptEditor->isVisible())
            FormScriptEditor->UpdateProgress(step, total, name);
    };
    // The pictures the run starts from, by id: holding them would keep a
    // full-size copy alive for the whole run.
    const uint64_t resultBefore = FSkImage->uniqueID();
    const uint64_t sourceBefore = FSkSourceImage->uniqueID();
    auto handBack = [this, resultBefore, sourceBefore](TScriptRunResult& result) {
        if (result.ResultImage) {
            FSkImage = result.ResultImage;
            if (result.ResultSourceImage)
                FSkSourceImage = result.ResultSourceImage;
            if (FHistory)
                FHistory->Save(FSkImage, FSkSourceImage);
            FImageDirty = true;
            if (SkPaintBox1) {
                SkPaintBox1->UpdatePaintBoxSize();
                SkPaintBox1->CenterImageInPaintBox();
            }
        } else if (FSkImage && FSkImage->uniqueID() != resultBefore && FSkSourceImage &&
                   FSkSourceImage->uniqueID() == sourceBefore) {
            // A run that failed or was cancelled ends as a cancelled effect
            // run does: what it last showed stays, recorded as one step, so
            // the screen is a step of the history (saved as seen) and undo
            // returns to the picture from before the run.
            if (FHistory)
                FHistory->Save(FSkImage, FSkSourceImage);
            FImageDirty = true;
        }
        RedrawCanvas();
        if (FormScriptEditor)
            FormScriptEditor->FinishRun(result.Error);
    };
    try {
        StartScriptWorker(*this, std::move(commands), std::move(context), progress, handBack);
    } catch (const std::exception& e) {
        answer(QString::fromStdString(e.what()));
    }
}

void TForm1::OnScriptEditorRun(QObject*, const QString& AScriptText) { RunScriptOnCurrentImage(AScriptText); }

void TForm1::ShowScriptEditor()
{
    if (!FSkImage)
        return;
    if (!FormScriptEditor)
        AttachScriptEditor(*this, new TFormScriptEditor(this));
    FormScriptEditor->SetCurrentState();
    // Asked for while a window it steps aside for is open, it comes, with
    // the keyboard, once that window has closed.
    if (ScriptEditorAsideWindowOpen()) {
        FScriptEditorAside = true;
        FScriptEditorAsideActive = true;
        return;
    }
    // Placed before it shows: shown first, it would flash where it was and
    // the control under the pointer there would stay lit after the move.
    FitScriptEditorToScreen();
    LinkScriptEditorWindow();
}

void TForm1::FitScriptEditorToScreen()
{
    if (!FormScriptEditor)
        return;
    // At the interface size, or smaller where the screen's work area has no
    // room for all of it: its title row and its command row stay within
    // reach.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect work = s ? s->availableGeometry() : QRect();
    // The room is the work area as far round the main window's centre as
    // it reaches on every side: the editor stays centred over the main
    // window and on the screen.
    const QRect room = work.isEmpty() ? geometry() : work.adjusted(8, 8, -8, -8);
    const QPointF centre = QRectF(geometry()).center();
    double roomW = room.width(), roomH = room.height();
    if (room.contains(centre.toPoint())) {
        roomW = 2 * std::min(centre.x() - room.left(), room.left() + room.width() - centre.x());
        roomH = 2 * std::min(centre.y() - room.top(), room.top() + room.height() - centre.y());
    }
    const QSize design = TFormScriptEditor::DesignSize();
    const double fit = std::min(roomW / design.width(), roomH / design.height());
    FormScriptEditor->ApplyScale(std::clamp(fit, std::min(kMinUIZoom, UiZoom()), UiZoom()));
    // The small panel of a run stays where it is, kept on the work area: the
    // editor grows back from its place when the run ends, and centred it
    // would grow below the screen.
    if (FormScriptEditor->FMiniMode) {
        const QRect panel = FormScriptEditor->geometry();
        if (!work.isEmpty())
            FormScriptEditor->move(std::max(work.left(), std::min(panel.left(), work.right() + 1 - panel.width())),
                                   std::max(work.top(), std::min(panel.top(), work.bottom() + 1 - panel.height())));
        return;
    }
    // Centred over the main window. Neither window has a frame, so their
    // geometries are all there is; the frame geometry Qt works out from the
    // window manager's frame can be caught mid-change under X11 (a 1 x 1
    // main window) and throw the editor off the screen.
    const QRect main = geometry();
    const QSize editor = FormScriptEditor->size();
    QPoint at(main.left() + (main.width() - editor.width()) / 2, main.top() + (main.height() - editor.height()) / 2);
    if (!work.isEmpty()) {
        at.setX(std::max(work.left(), std::min(at.x(), work.right() + 1 - editor.width())));
        at.setY(std::max(work.top(), std::min(at.y(), work.bottom() + 1 - editor.height())));
    }
    FormScriptEditor->move(at);
}

void TForm1::CloseScriptEditorForDialog()
{
    // Closed for a dialog, an editor that stood aside does not come back.
    FScriptEditorAside = false;
    if (FormScriptEditor && FormScriptEditor->isVisible()) {
        UnlinkScriptEditorWindow();
        FormScriptEditor->hide();
    }
}

void TForm1::LinkScriptEditorWindow(bool AActivate)
{
    if (!FormScriptEditor)
        return;
    // A tool window with the main window as its transient parent stays above
    // it and is minimised with it. The window manager reads that link when
    // the window is mapped (on X11 a later change never reaches it), so it is
    // set before the window shows. The first show creates the window with the
    // link already in place; forcing it native earlier would make every
    // control of the main window a native window too, and the main window
    // would stop drawing.
    if (QWindow* editor = FormScriptEditor->windowHandle())
        editor->setTransientParent(windowHandle());
    // During a run the editor is its small panel, whose Cancel would take
    // the next Enter meant for the window: it comes forward and leaves the
    // keyboard where it was.
    const bool activate = AActivate && !FormScriptEditor->FRunning;
    const bool withoutActivating = FormScriptEditor->testAttribute(Qt::WA_ShowWithoutActivating);
    FormScriptEditor->setAttribute(Qt::WA_ShowWithoutActivating, withoutActivating || !activate);
    FormScriptEditor->show();
    FormScriptEditor->setAttribute(Qt::WA_ShowWithoutActivating, withoutActivating);
    FormScriptEditor->raise();
    if (activate)
        FormScriptEditor->activateWindow();
}

void TForm1::UnlinkScriptEditorWindow()
{
    if (!FormScriptEditor)
        return;
    if (QWindow* editor = FormScriptEditor->windowHandle())
        editor->setTransientParent(nullptr);
}

} // namespace pv
