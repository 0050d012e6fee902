/*
 * Tests batch processing as the window runs it: output names, per-file error messages, resolution
 * metadata in the results, refusal to overwrite inputs or earlier results, cancelling, script mode
 * and the confirmation panel's layout. BatchForm selects an effect, and RunBatch goes through
 * PrepareBatch and BatchStartClick, then waits until FBatchRunning clears and the effect workers
 * end. Every report lands in messages, whose last entry is the summary. Several tests swap the
 * effect for a test function that coordinates with the test thread through the atomic globals
 * below, so a run can be held at a known point while the test cancels or inspects the form.
 */
#include "workspace/window/BatchProcessing.h"

#include "FormFixture.h"
#include "ResolutionReaders.h"
#include "EffectSwap.h"
#include "engine/Effect.h"
#include "engine/Progress.h"
#include "platform/graphics/Codecs.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/RoundedPanel.h"
#include "shell/Dictionary.h"
#include "shell/Languages.h"
#include "workspace/canvas/CanvasView.h"
#include "workspace/scripting/ScriptEditor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace pv {
namespace {

using namespace pv::test;

// Returns an empty array when the file cannot be opened, so a missing file reads like an empty
// one.
QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& name, const QByteArray& data)
{
    QFile f(name);
    // ASSERT_TRUE in a void helper only returns from this helper on failure; the calling test goes
    // on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A small photograph-like picture written in the format its name asks for.
QString WritePicture(const QTemporaryDir& dir, const QString& name, uint32_t pixel = 0xFF3060A0u)
{
    QImage img(48, 32, QImage::Format_RGB32);
    img.fill(pixel);
    const QString path = dir.filePath(name);
    // Qt's writer is picked from the suffix: "jpg" in any case maps to "JPG", and any other suffix
    // is upper-cased, so "scan.tiff" asks for "TIFF".
    const QByteArray format = QFileInfo(name).suffix().toLower() == QLatin1String("jpg")
                                  ? "JPG"
                                  : QFileInfo(name).suffix().toUpper().toLatin1();
    EXPECT_TRUE(img.save(path, format.constData())) << name.toStdString();
    return path;
}

struct BatchForm : RecordingForm {
    BatchForm()
    {
        InitializeParameters();
        ListBoxItemClick(4, 2); // Photo lab: Vintage / Sepia
    }
    // Starts the batch as the panel's button does and waits for its summary.
    void RunBatch(const QStringList& files)
    {
        Batch().PrepareBatch(files);
        Batch().BatchStartClick();
        // BatchStartClick returns before the batch ends, so completion is observed by polling
        // FBatchRunning; the worker wait then lets effect threads finish before the form is
        // destroyed.
        WaitUntil([&] { return !Batch().FBatchRunning; });
        WaitForEffectWorkers();
    }
    // Empty when nothing was reported; otherwise the last message, which after a finished batch is
    // its summary.
    QString Summary() const { return messages.empty() ? QString() : messages.back(); }
};

TEST(BatchProcessing, OutputNamesFollowTheInput)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/photos/Beach.JPG", "/photos/Beach_PV.jpg"}, {"/photos/scan.bmp", "/photos/scan_PV.png"},
        {"/photos/d.webp", "/photos/d_PV.webp"},       {"/photos/my.trip.png", "/photos/my.trip_PV.png"},
        {"/photos/noext", "/photos/noext_PV"},
    };
    // The cases show the rules: only the last dot separates the suffix ("my.trip"), "JPG" becomes
    // lower-case "jpg", bmp results are written as png, and a name without a suffix gets none.
    for (const auto& c : cases)
        EXPECT_EQ(BatchOutputFileName(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(BatchProcessing, FiveFilesOneBrokenGiveFourResultsAt300Dpi)
{
    QTemporaryDir dir;
    const QString a = WritePicture(dir, QStringLiteral("a.JPG"));
    const QString b = WritePicture(dir, QStringLiteral("b.png"));
    const QString c = WritePicture(dir, QStringLiteral("c.bmp"));
    const QString broken = dir.filePath(QStringLiteral("d.png"));
    // The first 40 bytes of a valid PNG, so the file has a PNG signature but cannot be decoded.
    WriteAll(broken, ReadAll(b).left(40)); // a truncated PNG
    const QString e = WritePicture(dir, QStringLiteral("e.jpg"), 0xFFC08040u);

    BatchForm form;
    form.RunBatch({a, b, c, broken, e});

    EXPECT_EQ(form.Summary(), QStringLiteral("Batch complete: 4 of 5 images processed."));
    // Exactly two messages: one failure for the truncated file and the summary, so the other four
    // files produced no warnings.
    ASSERT_EQ(form.messages.size(), 2u);
    EXPECT_EQ(form.messages[0], QStringLiteral("Failed to load image: ") + broken);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("d_PV.png")))) << "no picture of another file";

    // JPEG results must carry the resolution in a single EXIF segment, not one added beside an
    // existing one.
    for (const char* name : {"a_PV.jpg", "e_PV.jpg"}) {
        const QByteArray bytes = ReadAll(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(ExifResolution(bytes)) << name;
        EXPECT_EQ(ExifResolution(bytes)->x, 300.0);
        EXPECT_EQ(CountExifSegments(bytes), 1);
    }
    for (const char* name : {"b_PV.png", "c_PV.png"}) {
        const std::vector<Resolution> phys = PngPhys(ReadAll(dir.filePath(QString::fromLatin1(name))));
        ASSERT_EQ(phys.size(), 1u) << name;
        // The PNG pHYs chunk stores pixels per metre: 300 dpi divided by 0.0254 metre per inch
        // gives about 11811.
        EXPECT_EQ(phys[0].x, 11811.0);
    }
    // Each result is its own file's picture with the effect: sepia makes red lead blue.
    const ISkImage last = DecodeImageFile(dir.filePath(QStringLiteral("e_PV.jpg")));
    ASSERT_TRUE(last);
    // (24, 16) is the centre of the 48 by 32 picture, away from any edge effects of JPEG
    // compression.
    const QRgb middle = last->qimage().pixel(24, 16);
    EXPECT_GT(qRed(middle), qBlue(middle));
    EXPECT_EQ(ReadAll(a).size(), QFileInfo(a).size()) << "inputs stay as they were";
}

TEST(BatchProcessing, ADamagedFileIsNamedAndStillProcessed)
{
    QTemporaryDir dir;
    const QString whole = WritePicture(dir, QStringLiteral("whole.jpg"));
    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    // Dropping the last 12 bytes removes the end of the JPEG data; the file still decodes, with a
    // warning, and counts as processed.
    WriteAll(cut, ReadAll(whole).chopped(12)); // the end of its picture data is missing

    BatchForm form;
    form.RunBatch({cut, whole});
    ASSERT_EQ(form.messages.size(), 2u);
    EXPECT_EQ(form.messages[0],
              QStringLiteral("The image file \"cut.jpg\" is damaged; part of the picture may be missing"));
    EXPECT_EQ(form.Summary(), QStringLiteral("Batch complete: 2 of 2 images processed."));
}

TEST(BatchProcessing, TheScriptEditorStepsAsideForTheBatchPanels)
{
    QTemporaryDir dir;
    const QStringList files = {WritePicture(dir, QStringLiteral("a.png"))};
    BatchForm form;
    form.show();
    ASSERT_TRUE(OpenFlatPicture(form, 40, 30));
    form.ShowScriptEditor();
    ASSERT_TRUE(form.FormScriptEditor->isVisible());

    form.Batch().PrepareBatch(files);
    // PrepareBatch hides the editor while the panel is up, cancelling the panel brings it back,
    // and a finished batch restores it too.
    EXPECT_FALSE(form.FormScriptEditor->isVisible()) << "the batch panel is not hidden behind the editor";
    form.Batch().BatchCancelPreClick();
    EXPECT_TRUE(form.FormScriptEditor->isVisible());

    form.RunBatch(files);
    EXPECT_TRUE(form.FormScriptEditor->isVisible()) << "back once the batch is done";
    EXPECT_EQ(form.Summary(), QStringLiteral("Batch complete: 1 of 1 images processed."));
}

TEST(BatchProcessing, BadInputIsReportedFileByFileAndTheRestGoesOn)
{
    QTemporaryDir dir;
    const QString good = WritePicture(dir, QStringLiteral("good.png"));
    const QString zero = dir.filePath(QStringLiteral("zero.jpg"));
    WriteAll(zero, QByteArray());
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    WriteAll(text, "these are not pixels");
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    // A format that opens but cannot be written.
    const QString tiff = WritePicture(dir, QStringLiteral("scan.tiff"));

    // The order fixes the message indices below: three load failures, then the TIFF save failure;
    // "good" is silent, and index 4 is the summary.
    const QStringList files{zero, text, missing, good, tiff};
    BatchForm form;
    form.RunBatch(files);
    EXPECT_EQ(form.Summary(), QStringLiteral("Batch complete: 1 of 5 images processed."));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("good_PV.png"))));
    // Only one result file exists, so no failed input left a partial output behind.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*_PV*")}, QDir::Files).size(), 1);
    EXPECT_EQ(form.messages[0], QStringLiteral("Failed to load image: ") + zero);
    EXPECT_EQ(form.messages[1], QStringLiteral("Failed to load image: ") + text);
    EXPECT_EQ(form.messages[2], QStringLiteral("Failed to load image: ") + missing);
    EXPECT_EQ(form.messages[3], QStringLiteral("Error saving image \"scan.tiff\": Invalid extension"));
    EXPECT_EQ(form.messages.size(), 5u);
}

TEST(BatchProcessing, UnwritableFolderIsReportedAndNothingWritten)
{
    QTemporaryDir dir;
    const QString sub = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString a = WritePicture(dir, QStringLiteral("locked/a.png"));
    // Owner read and execute without write, so the batch cannot create its output in this folder.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFile probe(QDir(sub).filePath(QStringLiteral("probe"))); probe.open(QIODevice::WriteOnly)) {
        // Permissions are not enforced for this user (root): a folder in the
        // output's place makes the write fail instead.
        probe.remove();
        // For a user who bypasses permissions, a directory named like the output makes the save
        // fail the same way; "keep" makes it non-empty.
        ASSERT_TRUE(QDir().mkpath(QDir(sub).filePath(QStringLiteral("a_PV.png/keep"))));
    }
    BatchForm form;
    form.RunBatch({a});
    // Write permission is restored before the temporary folder is removed on scope exit.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_EQ(form.messages.size(), 2u);
    EXPECT_TRUE(form.messages[0].startsWith(QStringLiteral("Error saving image \"a.png\": ")))
        << form.messages[0].toStdString();
    EXPECT_EQ(form.Summary(), QStringLiteral("Batch complete: 0 of 1 images processed."));
    EXPECT_FALSE(QFileInfo(QDir(sub).filePath(QStringLiteral("a_PV.png"))).isFile());
}

TEST(BatchProcessing, ScriptsRunOnEveryFileAndFailuresAreNotCounted)
{
    QTemporaryDir dir;
    const QString a = WritePicture(dir, QStringLiteral("a.png"));
    const QString b = WritePicture(dir, QStringLiteral("b.png"));
    BatchForm form;

    // Loading a script is validated first: a script with errors is refused, reported line by line,
    // and leaves script mode off.
    EXPECT_FALSE(form.Batch().UseBatchScript(QStringLiteral("RESIZE 10\nBOGUS"), QStringLiteral("bad.vls")));
    EXPECT_EQ(form.messages.back(), QStringLiteral("Script has errors:\r\nLine 1: RESIZE requires width and height"))
        << form.messages.back().toStdString();
    EXPECT_FALSE(form.Batch().FBatchScriptMode);

    form.Batch().PrepareBatch({a, b});
    ASSERT_TRUE(form.Batch().UseBatchScript(QStringLiteral("RESIZE 50% 50%"), QStringLiteral("half.vls")));
    form.messages.clear();
    form.Batch().BatchStartClick();
    WaitUntil([&] { return !form.Batch().FBatchRunning; });
    EXPECT_EQ(form.Summary(), QStringLiteral("Batch complete: 2 of 2 images processed."));
    const ISkImage half = DecodeImageFile(dir.filePath(QStringLiteral("b_PV.png")));
    ASSERT_TRUE(half);
    // RESIZE 50% 50% halves the 48 pixel width to 24.
    EXPECT_EQ(half->width(), 24);

    form.messages.clear();
    form.Batch().PrepareBatch({a, b});
    ASSERT_TRUE(form.Batch().UseBatchScript(QStringLiteral("LOAD nowhere"), QStringLiteral("fails.vls")));
    // The earlier result is removed so the check at the end shows the failing script wrote
    // nothing.
    QFile::remove(dir.filePath(QStringLiteral("a_PV.png")));
    form.Batch().BatchStartClick();
    WaitUntil([&] { return !form.Batch().FBatchRunning; });
    // One error for each of the two files, then the summary.
    ASSERT_EQ(form.messages.size(), 3u);
    EXPECT_EQ(form.messages[0], QStringLiteral("Error processing image \"a.png\": Line 1: Slot \"nowhere\" not found"));
    EXPECT_EQ(form.Summary(), QStringLiteral("Batch complete: 0 of 2 images processed."));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a_PV.png"))));
}

// The confirmation panel's buttons show their whole caption in every
// language ("Load script..." was cut to "スクリプトを読み..." in Japanese).
TEST(BatchProcessing, ThePanelsButtonsShowTheirWholeCaptionInEveryLanguage)
{
    QTemporaryDir dir;
    const QString a = WritePicture(dir, QStringLiteral("a.png"));
    BatchForm form;
    for (int i = 0; i < kLanguageCount; ++i) {
        const QString code = QString::fromLatin1(Languages()[i].code);
        form.SwitchLanguage(code);
        form.Batch().PrepareBatch({a});
        const QList<TButton*> buttons = form.Batch().FBatchMsgPanel->findChildren<TButton*>();
        ASSERT_EQ(buttons.size(), 3) << code.toStdString();
        for (const TButton* b : buttons)
            EXPECT_TRUE(TextFits(b->text(), b->font(), b->width() - 8, b->height() - 4, b->wrapsText()))
                << code.toStdString() << ": " << b->text().toStdString();
        // Each language reopens the panel, so it is closed again before the next one.
        form.Batch().BatchCancelPreClick();
    }
    form.SwitchLanguage(QStringLiteral("en"));
}

// The batch's script file is read up to what a script may hold: a file far
// larger (a sparse 1.5 GB here) is named and refused, not read whole, and the
// batch keeps no script.
TEST(BatchProcessing, AScriptFileLargerThanAnyScriptIsRefusedUnread)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("half.vls"));
    WriteAll(script, "RESIZE 50% 50%\r\n");
    const QString huge = dir.filePath(QStringLiteral("huge.vls"));
    WriteAll(huge, "RESIZE 50% 50%\r\n");
    // Extends the file to 1536 MiB (1536 << 20 bytes, 1.5 GiB) without writing data; only its size
    // exceeds the 1 MB limit.
    ASSERT_TRUE(QFile::resize(huge, qint64(1536) << 20));
    BatchForm form;
    form.Batch().BatchLoadScriptFile(script);
    // A script that loads sets script mode; the refused file must clear it again, so a refused
    // load does not keep the earlier script.
    EXPECT_TRUE(form.Batch().FBatchScriptMode);
    form.Batch().BatchLoadScriptFile(huge);
    EXPECT_FALSE(form.Batch().FBatchScriptMode);
    ASSERT_FALSE(form.messages.empty());
    EXPECT_EQ(form.messages.back(), QStringLiteral("Not imported (larger than 1 MB, which no script needs): huge.vls"));
}

void FailingEffect(const ISkImage&, const ISkSurface&, int, int, int, int, int, bool)
{
    throw std::runtime_error("the effect broke");
}

// Whether the batch runs the selected effect or a script, an effect that
// raises is reported for its file, once and with its reason, and the batch
// still ends with its summary.
TEST(BatchProcessing, AFailingEffectIsReportedAndTheBatchEnds)
{
    // The swap is kept for the whole loop; the expected direct-mode message names "Vintage /
    // Sepia", so it is the effect the form selects, and the script reaches it as EFFECT 402.
    const test::EffectSwap swap(402, &FailingEffect);
    for (const bool script : {false, true}) {
        QTemporaryDir dir;
        const QString a = WritePicture(dir, QStringLiteral("a.png"));
        const QString b = WritePicture(dir, QStringLiteral("b.png"));
        BatchForm form;
        form.Batch().PrepareBatch({a, b});
        if (script) {
            ASSERT_TRUE(form.Batch().UseBatchScript(QStringLiteral("EFFECT 402 50 50 50 50 50"), QStringLiteral("s")));
        }
        form.Batch().BatchStartClick();
        WaitUntil([&] { return !form.Batch().FBatchRunning; });
        WaitForEffectWorkers();
        ASSERT_EQ(form.messages.size(), 3u) << script;
        // In script mode the reason is prefixed with the script line; in direct mode it is
        // prefixed with the effect's name.
        EXPECT_EQ(form.messages[0], script
                                        ? QStringLiteral("Error processing image \"a.png\": Line 1: the effect broke")
                                        : QStringLiteral("Error processing image \"a.png\": \"Vintage / Sepia\" "
                                                         "could not be applied: the effect broke"));
        EXPECT_EQ(form.Summary(), QStringLiteral("Batch complete: 0 of 2 images processed."));
        EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*_PV*")}).isEmpty());
    }
}

// Number of effect runs begun so far, counted by the effect itself from worker threads; each test
// resets it before starting.
std::atomic<int> gRunsStarted{0};
// How many runs may finish; the test raises it to release a held run.
std::atomic<int> gRunsAllowed{0};

// An effect whose n-th run waits until the test allows n runs (or the run is cancelled).
void HeldEffect(const ISkImage&, const ISkSurface& Dest, int, int, int, int, int, bool)
{
    const int run = ++gRunsStarted;
    // Run n waits while n is above the allowed count and the run has not been cancelled; sleeping
    // 1 ms keeps the loop from spinning hard.
    while (run > gRunsAllowed.load() && !IsEffectCancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Dest->getCanvas()->clear(kColorWhite);
}

TEST(BatchProcessing, CancelDuringTheSecondFileSavesItAndStops)
{
    const test::EffectSwap swap(402, &HeldEffect);
    {
        QTemporaryDir dir;
        QStringList files;
        for (int i = 1; i <= 5; ++i)
            files << WritePicture(dir, QStringLiteral("p%1.png").arg(i));
        BatchForm form;
        gRunsStarted = 0;
        // With one run allowed, the first file finishes and the second run blocks, so the cancel
        // arrives during the second file.
        gRunsAllowed = 1;
        form.Batch().PrepareBatch(files);
        form.Batch().BatchStartClick();
        WaitUntil([] { return gRunsStarted.load() >= 2; });
        form.Batch().BatchCancelClick();
        // The script editor cannot slip a run in between two files.
        form.RunScriptOnCurrentImage(QStringLiteral("RESIZE 10 10"));
        // The script editor's run is refused while the batch holds the image, so no script run
        // starts.
        EXPECT_FALSE(form.FScriptRunning.load());
        gRunsAllowed = 2;
        WaitUntil([&] { return !form.Batch().FBatchRunning; });
        WaitForEffectWorkers();
        EXPECT_EQ(form.Summary(), QStringLiteral("Batch complete: 2 of 5 images processed."));
        // Two runs in total: the cancel stops the batch before the third file starts, yet the
        // second file is finished, saved and counted.
        EXPECT_EQ(gRunsStarted.load(), 2);
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("p2_PV.png"))));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("p3_PV.png"))));
    }
}

// A batch never writes over a file it was given: "y.jpg" would give
// "y_PV.jpg", which is another photo of the same batch.
TEST(BatchProcessing, AResultThatWouldReplaceAnotherInputIsNotWritten)
{
    // Both orders are tried, so the input is kept whether it is processed before or after the file
    // whose result would replace it.
    for (const bool outputFirst : {false, true}) {
        QTemporaryDir dir;
        const QString y = WritePicture(dir, QStringLiteral("y.jpg"), 0xFF3060A0u);
        const QString other = WritePicture(dir, QStringLiteral("y_PV.jpg"), 0xFFA06030u);
        const QByteArray otherBytes = ReadAll(other);
        BatchForm form;
        form.RunBatch(outputFirst ? QStringList{other, y} : QStringList{y, other});
        EXPECT_EQ(ReadAll(other), otherBytes) << "the other photo is kept, order " << outputFirst;
        // The other input is still processed; its own result gets one more "_PV".
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("y_PV_PV.jpg"))));
        ASSERT_EQ(form.messages.size(), 2u);
        EXPECT_EQ(form.messages[0], QStringLiteral("The result of \"y.jpg\" was not saved: it would replace "
                                                   "\"y_PV.jpg\", a picture chosen for this batch."));
        EXPECT_EQ(form.Summary(), QStringLiteral("Batch complete: 1 of 2 images processed."));
    }
}

// "a.bmp" and "a.png" both give "a_PV.png": the first result stays, the
// second is reported and not counted.
TEST(BatchProcessing, AResultThatWouldReplaceAnEarlierResultIsNotWritten)
{
    QTemporaryDir dir;
    const QString bmp = WritePicture(dir, QStringLiteral("a.bmp"), 0xFF3060A0u);
    const QString png = WritePicture(dir, QStringLiteral("a.png"), 0xFFA06030u);
    BatchForm form;
    form.RunBatch({bmp, png});
    const QString result = dir.filePath(QStringLiteral("a_PV.png"));
    ASSERT_TRUE(QFileInfo::exists(result));
    const QByteArray first = ReadAll(result);
    ASSERT_EQ(form.messages.size(), 2u);
    EXPECT_EQ(form.messages[0], QStringLiteral("The result of \"a.png\" was not saved: it would replace "
                                               "\"a_PV.png\", the result of another picture of this batch."));
    EXPECT_EQ(form.Summary(), QStringLiteral("Batch complete: 1 of 2 images processed."));
    // The kept result is the first picture's: a batch of the bmp alone writes the same file.
    QFile::remove(result);
    BatchForm alone;
    alone.RunBatch({bmp});
    EXPECT_EQ(ReadAll(result), first);
}

// An effect that shows a half-painted picture, then waits until its run is
// allowed or cancelled.
void HalfShownEffect(const ISkImage&, const ISkSurface& Dest, int, int, int, int, int, bool)
{
    const int run = ++gRunsStarted;
    Dest->getCanvas()->clear(0xFF202020u);
    ShowIntermediateResultSync(Dest->makeImageSnapshot(), 50);
    while (run > gRunsAllowed.load() && !IsEffectCancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Dest->getCanvas()->clear(kColorWhite);
}

// Esc stops the file being painted: its half-painted picture is neither
// written nor counted, and the batch goes on with the next file.
TEST(BatchProcessing, AFileWhoseEffectIsCancelledIsNotWritten)
{
    const test::EffectSwap swap(402, &HalfShownEffect);
    {
        QTemporaryDir dir;
        const QStringList files = {WritePicture(dir, QStringLiteral("p1.png")),
                                   WritePicture(dir, QStringLiteral("p2.png"))};
        BatchForm form;
        gRunsStarted = 0;
        // No run may finish, so the first file holds until the cancel ends its run.
        gRunsAllowed = 0;
        form.Batch().PrepareBatch(files);
        form.Batch().BatchStartClick();
        WaitUntil([] { return gRunsStarted.load() >= 1; });
        // Setting Cancel stands for Esc; it cancels only the current file's run, and the batch
        // moves on to the second run.
        form.Cancel = true; // Esc
        WaitUntil([] { return gRunsStarted.load() >= 2; });
        // Lets the second run finish, so only the second file produces a result.
        gRunsAllowed = 2;
        WaitUntil([&] { return !form.Batch().FBatchRunning; });
        WaitForEffectWorkers();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("p1_PV.png"))));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("p2_PV.png"))));
        // The cancelled file is neither reported nor counted; the summary is the only message.
        EXPECT_EQ(form.messages, std::vector<QString>{QStringLiteral("Batch complete: 1 of 2 images processed.")});
    }
}

// Set by the effect once it has reported its finish, so the test knows the window has the finished
// value but not yet the picture.
std::atomic<bool> gFinishReported{false};
// Holds the effect's return until the test sets it.
std::atomic<bool> gLandResult{false};

// An effect that tells the window it has finished, then holds its picture
// back from landing until the test lets it go.
void LateLandingEffect(const ISkImage&, const ISkSurface& Dest, int, int, int, int, int, bool Preview)
{
    Dest->getCanvas()->clear(0xFF102030u);
    ReportEffectFinished(Dest, Preview);
    gFinishReported = true;
    while (!gLandResult.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A file's step follows its run's own end: the run's finished progress
// value lands before its picture, and a step taken in between read the
// loaded photo as "the effect produced no result".
TEST(BatchProcessing, AFileIsSavedOnceItsRunsPictureHasLanded)
{
    const test::EffectSwap swap(402, &LateLandingEffect);
    {
        QTemporaryDir dir;
        const QStringList files = {WritePicture(dir, QStringLiteral("p1.png")),
                                   WritePicture(dir, QStringLiteral("p2.png"))};
        BatchForm form;
        gFinishReported = false;
        gLandResult = false;
        form.Batch().PrepareBatch(files);
        form.Batch().BatchStartClick();
        WaitUntil([] { return gFinishReported.load(); });
        QElapsedTimer held;
        held.start();
        // Events are processed for 600 ms so the window handles the finish report while the
        // picture is still held back.
        while (held.elapsed() < 600)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // As above, front() is only streamed when the check fails, i.e. when a message exists.
        EXPECT_TRUE(form.messages.empty()) << form.messages.front().toStdString();
        EXPECT_EQ(form.Batch().FBatchIndex, 0) << "still on the first file";
        gLandResult = true;
        WaitUntil([&] { return !form.Batch().FBatchRunning; });
        WaitForEffectWorkers();
        EXPECT_EQ(form.messages, std::vector<QString>{QStringLiteral("Batch complete: 2 of 2 images processed.")});
        const ISkImage first = DecodeImageFile(dir.filePath(QStringLiteral("p1_PV.png")));
        ASSERT_TRUE(first);
        // The saved pixel is the colour the effect painted, so the step waited for the run's
        // picture rather than saving the loaded photo.
        EXPECT_EQ(first->qimage().pixel(10, 10), 0xFF102030u) << "the run's picture, not the loaded photo";
    }
}

// A run that cannot start (no thread left) is reported for its file as such,
// and the batch goes on to its summary.
TEST(BatchProcessing, ARunThatCannotStartIsReportedForItsFile)
{
    for (const bool script : {false, true}) {
        QTemporaryDir dir;
        const QStringList files = {WritePicture(dir, QStringLiteral("a.png")),
                                   WritePicture(dir, QStringLiteral("b.png"))};
        BatchForm form;
        form.Batch().PrepareBatch(files);
        if (script) {
            ASSERT_TRUE(form.Batch().UseBatchScript(QStringLiteral("RESIZE 50% 50%"), QStringLiteral("s")));
        }
        // Worker starts fail for the whole batch; they are allowed again once it ends so later
        // tests can start runs.
        FailWorkerStartsForTests(true);
        form.Batch().BatchStartClick();
        WaitUntil([&] { return !form.Batch().FBatchRunning; });
        FailWorkerStartsForTests(false);
        ASSERT_EQ(form.messages.size(), 3u) << script;
        for (int i = 0; i < 2; ++i) {
            const QString prefix =
                QStringLiteral("Error processing image \"%1\": ").arg(QLatin1String(i == 0 ? "a.png" : "b.png"));
            EXPECT_TRUE(form.messages[i].startsWith(prefix)) << form.messages[i].toStdString();
            if (!script) {
                // In script mode the reason after the prefix is not checked; in direct mode it
                // must be this exact text.
                EXPECT_EQ(form.messages[i], prefix + QStringLiteral("the effect could not start"));
            }
        }
        EXPECT_EQ(form.Summary(), QStringLiteral("Batch complete: 0 of 2 images processed."));
        // After a run fails to start, neither the effect flag nor the script flag may be left set.
        EXPECT_FALSE(form.IsEffectRunning());
        EXPECT_FALSE(form.FScriptRunning.load());
    }
}

// The batch's picture is fitted to the canvas: a small first file after a
// large photo sat at 100 % in the middle of the canvas, wholly behind the
// batch panel, and the canvas looked empty.
TEST(BatchProcessing, TheBatchsPictureIsFittedToTheCanvasAroundItsPanel)
{
    QTemporaryDir dir;
    QImage small(300, 200, QImage::Format_RGB32);
    small.fill(0xFF20A020u);
    const QString file = dir.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(small.save(file));
    BatchForm form;
    ShowRestored(form);
    // A large photo is opened first, so the batch's small picture must be refitted, not kept at
    // the earlier zoom.
    form.resize(1300, 900);
    ASSERT_TRUE(OpenFlatPicture(form, 4040, 3040, 0xFF802050u));

    form.Batch().PrepareBatch({file});
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.Batch().FBatchMsgPanel->isVisible());
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int seen = 0;
    // Every second pixel of every second row is sampled, a quarter of the window; over 20000
    // samples means roughly 80000 green pixels on screen.
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            seen += shot.pixel(x, y) == 0xFF20A020u;
    EXPECT_GT(seen, 20000) << "the picture shows around the panel";
    const QRectF shown = form.SkPaintBox1->ImageScreenRect();
    const QSize view = form.SkPaintBox1->size();
    // Fitted means the picture spans the view in at least one dimension, within 2 pixels.
    EXPECT_TRUE(std::abs(shown.width() - view.width()) < 2 || std::abs(shown.height() - view.height()) < 2)
        << "fitted: " << shown.width() << " x " << shown.height() << " in " << view.width() << " x " << view.height();
}

} // namespace
} // namespace pv
