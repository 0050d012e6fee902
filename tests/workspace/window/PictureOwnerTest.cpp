// Every command that changes the picture or the source asks the one owner
// of the pictures first: while any work holds them, each is refused with its
// holder's message and leaves the pictures, the history, the tools and the
// files as they were; commands that leave the pictures alone still act.

#include "EditorFixture.h"
#include "engine/ImageHistory.h"
#include "engine/Repository.h"
#include "overlays/ManualBrush.h"
#include "overlays/OverlayHost.h"
#include "workspace/canvas/CanvasView.h"
#include "workspace/text-and-print/PrintWindow.h"
#include "workspace/window/BatchProcessing.h"
#include "workspace/window/MainWindowFiles.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

namespace pv {
namespace {

using namespace pv::test;

const QString kWait = QStringLiteral("Please wait for the current effect to finish.");

// The window with its open dialog answered.
struct OwnerForm : EditorForm {
    class Files : public TMainWindowFiles {
    public:
        explicit Files(OwnerForm& form) : TMainWindowFiles(form), form_(form) {}
        QString AskOpenFileName(const QString&, const QStringList&) override { return form_.openAnswer; }

    private:
        OwnerForm& form_;
    };
    Files files{*this};
    QString openAnswer;
};

QString WritePicture(const QTemporaryDir& dir, const char* name, int w, int h, uint32_t pixel)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(pixel);
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(img.save(path));
    return path;
}

// A frame of 12 x 12 with a transparent opening.
QImage SmallFrame()
{
    QImage frame(12, 12, QImage::Format_ARGB32_Premultiplied);
    frame.fill(0xFF000000u);
    for (int y = 3; y < 9; ++y)
        for (int x = 3; x < 9; ++x)
            frame.setPixel(x, y, 0u);
    return frame;
}

struct THolder {
    const char* name;
    std::function<void(OwnerForm&)> hold, release;
    QString message;
};

struct TCommand {
    const char* name;
    std::function<void(OwnerForm&)> run;
};

TEST(PictureOwner, EveryCommandIsDeclaredOnce)
{
    const std::vector<TForm1::TCommandRow>& rows = TForm1::Commands();
    for (int id = 0; id <= int(TForm1::TCommand::GallerySetAsSource); ++id) {
        const auto declared = std::count_if(rows.begin(), rows.end(), [id](const auto& r) { return int(r.Id) == id; });
        EXPECT_EQ(declared, 1) << id;
    }
}

TEST(PictureOwner, EveryPictureCommandIsRefusedWhileWorkHoldsThePictures)
{
    QObject panelWork;
    const THolder holders[] = {
        {"effect run", [](OwnerForm& f) { f.FCurrentEffectNumber = 402; },
         [](OwnerForm& f) { f.FCurrentEffectNumber = -1; }, kWait},
        {"script run", [](OwnerForm& f) { f.FScriptRunning = true; }, [](OwnerForm& f) { f.FScriptRunning = false; },
         kWait},
        {"batch", [](OwnerForm& f) { f.Batch().FBatchRunning = true; },
         [](OwnerForm& f) { f.Batch().FBatchRunning = false; }, QStringLiteral("Please wait for the batch to finish.")},
        {"frame composition", [](OwnerForm& f) { f.FComposingFrame = true; },
         [](OwnerForm& f) { f.FComposingFrame = false; }, kWait},
        {"brush stroke",
         [](OwnerForm& f) {
             f.ShowManualBrushFrame();
             ASSERT_TRUE(f.FManualBrushFrame);
             f.FManualBrushFrame->SetApplying(true);
         },
         [](OwnerForm& f) {
             f.FManualBrushFrame->SetApplying(false);
             f.CloseManualBrushFrame();
         },
         kWait},
        {"tool panel", [&](OwnerForm& f) { f.SetPanelHoldingPicture(&panelWork); },
         [](OwnerForm& f) { f.SetPanelHoldingPicture(nullptr); }, kWait},
    };
    QString dropped, batchInput;
    QImage texture(8, 8, QImage::Format_ARGB32_Premultiplied);
    texture.fill(0xFF404040u);
    // Every declared command that changes the pictures, and the ways to
    // change them that are no command.
    std::vector<TCommand> commands;
    for (const TForm1::TCommandRow& row : TForm1::Commands())
        if (row.Use == TForm1::TPictureUse::Changes)
            commands.push_back({row.Name, [id = row.Id](OwnerForm& f) { f.RunCommand(id); }});
    const TCommand otherWays[] = {
        {"drop", [&](OwnerForm& f) { DropFiles(f.files, {dropped}); }},
        {"apply a frame", [](OwnerForm& f) { f.ApplySelectedFrame(4, 0xFFFFFFFFu); }},
        {"apply a texture", [&](OwnerForm& f) { f.OnTextureSelectorFrameSelected(texture, 50, 1.0f); }},
        {"script F5",
         [](OwnerForm& f) {
             f.editor->MemoScript->setPlainText(QStringLiteral("RESIZE 10 10"));
             f.editor->BtnRunClick();
         }},
        {"batch start", [](OwnerForm& f) { f.Batch().BatchStartClick(); }},
    };
    commands.insert(commands.end(), std::begin(otherWays), std::end(otherWays));
    // Where a holder names itself in its own words, or stays silent.
    const auto expected = [](const THolder& h, const TCommand& c) -> QString {
        const QString holder = QString::fromLatin1(h.name), command = QString::fromLatin1(c.name);
        if (holder == u"effect run" && command == u"apply effect")
            return QStringLiteral("Please wait for \"Vintage / Sepia\" to finish processing.");
        if (holder == u"effect run" && command == u"auto-enhance")
            return QStringLiteral("effect running");
        if (holder == u"script run" && command == u"script F5")
            return QStringLiteral("Another script is running");
        if (holder == u"batch" && (command == u"batch start" || command == u"batch mode"))
            return {}; // a second start while a batch runs does nothing
        return h.message;
    };

    for (const THolder& holder : holders) {
        SCOPED_TRACE(holder.name);
        QTemporaryDir dir;
        batchInput = WritePicture(dir, "a.png", 48, 32, 0xFF3060A0u);
        dropped = WritePicture(dir, "b.png", 20, 10, 0xFFA06030u);
        OwnerForm form;
        form.resize(1200, 800);
        form.show();
        form.InitializeParameters();
        form.ListBoxItemClick(4, 2); // Vintage / Sepia
        form.openAnswer = dropped;
        form.Batch().PrepareBatch({batchInput}); // prepared, not started
        form.Label8Click();
        form.Label8Click();
        form.SpeedButton5Click(); // both undo and redo have a step
        form.FContextMenuImageIndex = 0;
        form.CopyVLPImageToClipboard(FlatPicture(16, 16, 0xFFFF0000u));
        Form3().Frame.setBitmap(SmallFrame());
        ASSERT_TRUE(form.messages.empty());
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);

        holder.hold(form);
        QWidget* const panel = form.ActiveOverlayFrame();
        const bool scriptRunning = form.FScriptRunning.load(), effectRunning = form.IsEffectRunning();
        const ISkImage result = form.FSkImage, source = form.FSkSourceImage;
        const int steps = form.FHistory->Count();
        const QString fileName = form.FilesView().FSourceFileName;
        const float zoom = form.SkPaintBox1->Geometry().FZoomFactor;
        for (const TCommand& command : commands) {
            SCOPED_TRACE(command.name);
            form.messages.clear();
            command.run(form);
            // What a command let through does later lands before the checks.
            WaitUntil([&] { return RunningWorkers() == 0; });
            QCoreApplication::processEvents();

            const QString want = expected(holder, command);
            if (QString::fromLatin1(command.name) == u"script F5") {
                EXPECT_TRUE(form.messages.empty());
                EXPECT_EQ(form.editor->StatusText(), want);
                EXPECT_FALSE(form.editor->FRunning);
            } else {
                EXPECT_EQ(form.messages, want.isEmpty() ? std::vector<QString>{} : std::vector<QString>{want});
            }
            EXPECT_EQ(form.FSkImage, result);
            EXPECT_EQ(form.FSkSourceImage, source);
            EXPECT_EQ(form.FHistory->Count(), steps);
            EXPECT_EQ(form.FilesView().FSourceFileName, fileName);
            EXPECT_EQ(form.FScriptRunning.load(), scriptRunning);
            EXPECT_EQ(form.IsEffectRunning(), effectRunning);
            EXPECT_EQ(form.ActiveOverlayFrame(), panel);
            EXPECT_FALSE(form.IsCropActive());
            EXPECT_FALSE(form.IsTextWindowVisible());
            EXPECT_FALSE(form.FEnhanceRunning);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files);
        }

        // Commands that leave the pictures alone still act.
        form.messages.clear();
        form.SkPaintBox1->ZoomIn();
        EXPECT_GT(form.SkPaintBox1->Geometry().FZoomFactor, zoom);
        const bool light = form.IsLightThemeOn();
        form.ThemeSwitchClick();
        EXPECT_NE(form.IsLightThemeOn(), light);
        form.ThemeSwitchClick();
        EXPECT_TRUE(form.messages.empty());
        EXPECT_EQ(form.FSkImage, result);

        holder.release(form);
        EXPECT_FALSE(form.PictureChangeRefused());
        form.Label8Click();
        EXPECT_NE(form.FSkImage, result) << "free again, the pictures change";
    }
}

// Printing and the table choice read the picture an effect is still
// painting: they wait for a running effect only, and open while other work
// holds the pictures.
TEST(PictureOwner, ReadingCommandsWaitForARunningEffectOnly)
{
    RecordingForm form;
    form.resize(1200, 800);
    form.show();
    form.InitializeParameters();
    ASSERT_TRUE(OpenFlatPicture(form, 60, 40));
    int reading = 0;
    for (const TForm1::TCommandRow& row : TForm1::Commands()) {
        if (row.Use != TForm1::TPictureUse::Reads)
            continue;
        SCOPED_TRACE(row.Name);
        ++reading;
        const auto opened = [&form] { return form.PrintWindow->isVisible() || form.ActiveOverlayFrame(); };
        form.FCurrentEffectNumber = 402;
        form.RunCommand(row.Id);
        EXPECT_EQ(form.messages, std::vector<QString>{kWait});
        EXPECT_FALSE(opened());
        form.FCurrentEffectNumber = -1;
        form.messages.clear();

        form.FScriptRunning = true;
        form.RunCommand(row.Id);
        EXPECT_TRUE(form.messages.empty());
        EXPECT_TRUE(opened());
        form.FScriptRunning = false;
        if (form.PrintWindow->isVisible())
            form.PrintWindow->bnCancelClick();
        form.CloseOverlay();
        WaitUntil([&] { return !opened(); });
    }
    EXPECT_EQ(reading, 2);
}

// A frame being composed holds the pictures until it stores them: a rotate
// meanwhile waits instead of being framed over, and the framed picture is
// the one the user sees and the history keeps.
TEST(PictureOwner, AFrameBeingComposedHoldsThePicturesUntilItIsStored)
{
    RecordingForm form;
    form.InitializeParameters();
    ASSERT_TRUE(OpenFlatPicture(form, 200, 150));
    Form3().Frame.setBitmap(SmallFrame());
    form.ApplySelectedFrame(4, 0xFFFFFFFFu);
    form.RunCommand(TForm1::TCommand::RotateRight); // R while the worker composes
    EXPECT_EQ(form.messages, std::vector<QString>{kWait});
    WaitUntil([&] { return form.FBackgroundWorkers == 0; });
    // 200 x 150, a margin of 4 and the frame's borders of 3 on every side.
    EXPECT_EQ(form.FSkImage->width(), 214);
    EXPECT_EQ(form.FSkImage->height(), 164);
    EXPECT_EQ(form.FHistory->Count(), 2);
    form.RunCommand(TForm1::TCommand::RotateRight);
    EXPECT_EQ(form.FSkImage->width(), 164) << "the composition stored, the pictures are free";
}

} // namespace
} // namespace pv
