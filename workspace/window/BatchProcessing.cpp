#include "workspace/window/BatchProcessing.h"

#include "engine/DebugLog.h"
#include "engine/EffectWorker.h"
#include "engine/ImageHistory.h"
#include "platform/system/Errors.h"
#include "platform/system/Files.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/CaptionedSlider.h"
#include "platform/widgets/DesignColours.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"
#include "scripts/ScriptParser.h"
#include "shell/Theme.h"
#include "shell/Dictionary.h"
#include "workspace/window/ImageFiles.h"
#include "workspace/scripting/ScriptEditor.h"
#include "scripts/ScriptLibrary.h"
#include "workspace/window/ScriptRuns.h"
#include "workspace/window/MainWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace pv {
namespace {

// Messages and dialog titles in the interface language; the controls' own
// captions are English and the widget kit shows them translated.
QString T(const QString& text) { return TranslateText(text); }

QString ProcessingText(int index, int count)
{
    return TranslateFormat(QStringLiteral("Processing image %d of %d..."),
                           {QString::number(index), QString::number(count)});
}

TButton* PanelButton(const QString& text, QWidget* parent, QRect r, TButton::Look look = TButton::Look::Standard)
{
    auto* b = new TButton(text, look, parent);
    b->setGeometry(DpI(r.x()), DpI(r.y()), DpI(r.width()), DpI(r.height()));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

TLabel* PanelLabel(const QString& text, QWidget* parent, QRect r, double size, TAlphaColor colour)
{
    auto* l = new TLabel(text, parent);
    l->setGeometry(DpI(r.x()), DpI(r.y()), DpI(r.width()), DpI(r.height()));
    l->setFontSize(size);
    l->setFontColour(colour);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    return l;
}

} // namespace

QString BatchOutputFileName(const QString& InputFileName)
{
    const QFileInfo info(InputFileName);
    const QString name = info.fileName();
    QString ext = LowerExtension(name);
    const QString base = name.left(name.size() - ext.size());
    if (ext == QLatin1String(".bmp"))
        ext = QStringLiteral(".png");
    return QDir(info.path()).filePath(base + QStringLiteral("_PV") + ext);
}

TBatchMode::TBatchMode(TForm1& form) : form_(form)
{
    // Each step is its own event: one that shows a message never has the
    // next one begin inside that message's loop.
    FBatchTimer.setSingleShot(true);
    FBatchTimer.setInterval(0);
    connect(&FBatchTimer, &QTimer::timeout, this, &TBatchMode::OnBatchTimer);
}

TBatchMode::~TBatchMode() = default;

void TBatchMode::Stop()
{
    FBatchTimer.stop();
    FBatchRunning = false;
}

QStringList TBatchMode::AskBatchFiles()
{
    return QFileDialog::getOpenFileNames(&form_, T(QStringLiteral("Select images for batch processing")), QString(),
                                         QStringLiteral("Image files (*.jpg *.jpeg *.png *.bmp);;All files (*)"));
}

QString TBatchMode::AskBatchScriptFile()
{
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                               .filePath(QStringLiteral("Pelandrovium"));
    return QFileDialog::getOpenFileName(&form_, T(QStringLiteral("Select script for batch processing")),
                                        NearestExistingFolder(folder),
                                        QStringLiteral("Pelandrovium Script (*.vls);;All files (*)"));
}

void TBatchMode::StartBatchMode()
{
    if (FBatchRunning)
        return;
    const QStringList files = AskBatchFiles();
    if (!files.isEmpty())
        PrepareBatch(files);
}

void TBatchMode::PrepareBatch(const QStringList& files)
{
    if (FBatchRunning || files.isEmpty())
        return;
    FBatchFiles = files;
    HideScriptEditorForBatch();
    // Damage is reported when the file's turn comes.
    bool damaged = false;
    FFirstFileUnreadable = !LoadLargeImage(form_.FilesView(), FBatchFiles.constFirst(), &damaged);
    if (!FFirstFileUnreadable)
        FitBatchPicture();
    CreateBatchOverlayControls();
    FBatchScriptMode = false;
    FBatchScript.clear();
    {
        const QSignalBlocker block(FBatchScriptCombo);
        FBatchScriptCombo->setCurrentIndex(-1);
    }
    FBatchMsgLabel->setText(QStringLiteral("To start batch processing, choose the desired effect and parameters "
                                           "and when ready press the 'Start batch' button"));
    FBatchCancelPreBtn->setText(QStringLiteral("Cancel batch"));
    FBatchStartBtn->setText(QStringLiteral("Start batch"));
    // A long translation ("Load script..." in Japanese) takes a smaller font
    // rather than losing its end.
    FitTranslatedTexts(FBatchMsgPanel);
    CenterInClient(FBatchMsgPanel);
    FBatchMsgPanel->show();
    FBatchMsgPanel->raise();
}

void TBatchMode::FitBatchPicture()
{
    // Opened at 100 %, a picture smaller than the batch's panel would lie
    // wholly behind it, and a large one would show only its middle.
    form_.CalculateBestFitAndCenter();
    form_.RedrawCanvas();
}

void TBatchMode::CenterInClient(QWidget* w)
{
    w->move((form_.width() - w->width()) / 2, (form_.height() - w->height()) / 2);
}

void TBatchMode::CreateBatchOverlayControls()
{
    if (!FBatchMsgPanel) {
        FBatchMsgPanel = new TRoundedPanel(&form_);
        FBatchMsgPanel->resize(DpI(600), DpI(285));
        FBatchMsgPanel->setRadius(15);
        FBatchMsgPanel->setFillColour(kPanelRaised);
        FBatchMsgPanel->setShadow({4, 2, 2, kShadow});
        FBatchMsgPanel->hide();

        FBatchCloseX = PanelLabel(QStringLiteral("x"), FBatchMsgPanel, {564, 10, 26, 26}, 18, kTextBright);
        FBatchCloseX->setClickable(true);
        connect(FBatchCloseX, &TLabel::clicked, this, &TBatchMode::BatchCancelPreClick);
        connect(FBatchCloseX, &TLabel::hoverChanged, this,
                [this](bool on) { FBatchCloseX->setFontColour(on ? kStateCloseText : kTextBright); });
        FBatchMsgLabel = PanelLabel(QString(), FBatchMsgPanel, {45, 26, 510, 50}, 14, kTextBright);
        FBatchCancelPreBtn =
            PanelButton(QStringLiteral("Cancel"), FBatchMsgPanel, {90, 80, 200, 33}, TButton::Look::Ghost);
        FBatchStartBtn =
            PanelButton(QStringLiteral("Start batch"), FBatchMsgPanel, {310, 80, 200, 33}, TButton::Look::Primary);
        connect(FBatchCancelPreBtn, &TButton::clicked, this, &TBatchMode::BatchCancelPreClick);
        connect(FBatchStartBtn, &TButton::clicked, this, &TBatchMode::BatchStartClick);
        FBatchSeparator = new QWidget(FBatchMsgPanel);
        FBatchSeparator->setGeometry(DpI(40), DpI(135), DpI(520), 1);
        PanelLabel(QStringLiteral("Advanced: run a script instead of the current effect"), FBatchMsgPanel,
                   {20, 148, 560, 18}, 11, kTextHint);
        auto* load =
            PanelButton(QStringLiteral("Load script..."), FBatchMsgPanel, {220, 173, 160, 28}, TButton::Look::Ghost);
        connect(load, &TButton::clicked, this, &TBatchMode::BatchLoadScriptClick);
        PanelLabel(QStringLiteral("...or pick an embedded script:"), FBatchMsgPanel, {20, 209, 560, 16}, 11, kTextHint);
        FBatchScriptCombo = new QComboBox(FBatchMsgPanel);
        FBatchScriptCombo->setGeometry(DpI(150), DpI(230), DpI(300), DpI(26));
        FBatchScriptCombo->setCursor(Qt::PointingHandCursor);
        ApplyTheme();
        LoadBatchEmbeddedScripts();
    }
    if (!FBatchOverlay) {
        FBatchOverlay = new QWidget(&form_);
        FBatchOverlay->setStyleSheet(QStringLiteral("background: rgba(0,0,0,128);"));
        FBatchOverlay->setAttribute(Qt::WA_StyledBackground);
        FBatchOverlay->hide();
        FBatchOverlayPanel = new TRoundedPanel(FBatchOverlay);
        FBatchOverlayPanel->resize(DpI(500), DpI(130));
        FBatchOverlayPanel->setRadius(15);
        FBatchOverlayPanel->setFillColour(kPanelRaised);
        FBatchOverlayPanel->setShadow({4, 2, 2, kShadow});
        FBatchLabel = PanelLabel(ProcessingText(1, 1), FBatchOverlayPanel, {10, 25, 480, 30}, 16, kTextBright);
        FBatchCancelBtn =
            PanelButton(QStringLiteral("Cancel batch"), FBatchOverlayPanel, {150, 75, 200, 33}, TButton::Look::Ghost);
        connect(FBatchCancelBtn, &TButton::clicked, this, &TBatchMode::BatchCancelClick);
    }
    form_.StepScriptEditorAsideFor(FBatchMsgPanel);
    form_.StepScriptEditorAsideFor(FBatchOverlay);
}

void TBatchMode::ApplyTheme()
{
    if (FBatchSeparator)
        FBatchSeparator->setStyleSheet(
            QStringLiteral("background: %1;")
                .arg(QColor::fromRgba(ThemeMapColor(kOverlayScrollbar)).name(QColor::HexArgb)));
    if (FBatchScriptCombo)
        FBatchScriptCombo->setStyleSheet(
            QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; "
                           "padding-left: 6px; } QComboBox QAbstractItemView { background: %1; color: %2; }")
                .arg(QColor::fromRgba(ThemeMapColor(kPanelSide)).name(),
                     QColor::fromRgba(ThemeMapTextColor(kTextField)).name(),
                     QColor::fromRgba(ThemeMapColor(kBorder)).name()));
}

void TBatchMode::LoadBatchEmbeddedScripts()
{
    FBatchEmbScriptText.clear();
    const QSignalBlocker block(FBatchScriptCombo);
    FBatchScriptCombo->clear();
    for (const TScriptEntry& e : LoadEmbeddedScripts()) {
        FBatchEmbScriptText << e.Text;
        FBatchScriptCombo->addItem(e.Name);
    }
    FBatchScriptCombo->setCurrentIndex(-1);
    connect(FBatchScriptCombo, &QComboBox::currentIndexChanged, this, &TBatchMode::BatchScriptComboChange,
            Qt::UniqueConnection);
}

bool TBatchMode::UseBatchScript(const QString& text, const QString& label)
{
    FBatchScript.clear();
    QStringList errors;
    if (!ParseScript(SplitScriptLines(text), FBatchScript, errors)) {
        FBatchScript.clear();
        FBatchScriptMode = false;
        form_.ShowMessage(T(QStringLiteral("Script has errors:")) + QStringLiteral("\r\n") + errors.value(0));
        return false;
    }
    FBatchScriptMode = true;
    if (FBatchMsgLabel)
        FBatchMsgLabel->setText(TranslateFormat(QStringLiteral("Batch will run script: %s"), {label}));
    return true;
}

void TBatchMode::BatchLoadScriptClick()
{
    const QString path = AskBatchScriptFile();
    if (!path.isEmpty())
        BatchLoadScriptFile(path);
}

void TBatchMode::BatchLoadScriptFile(const QString& path)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    // Read to one byte past the cap: a file of gigabytes is refused, not read.
    const QByteArray bytes = opened ? file.read(kMaxScriptBytes + 1) : QByteArray();
    if (!opened || bytes.size() > kMaxScriptBytes) {
        FBatchScript.clear();
        FBatchScriptMode = false;
        form_.ShowMessage(
            opened ? TranslateFormat(QStringLiteral("Not imported (larger than %d MB, which no script needs): "),
                                     {QString::number(kMaxScriptBytes >> 20)}) +
                         QFileInfo(path).fileName()
                   : file.errorString());
        return;
    }
    UseBatchScript(DecodeScriptBytes(bytes), QFileInfo(path).fileName());
}

void TBatchMode::BatchScriptComboChange(int index)
{
    if (index >= 0 && index < FBatchEmbScriptText.size())
        UseBatchScript(FBatchEmbScriptText[index], FBatchScriptCombo->itemText(index));
}

void TBatchMode::BatchCancelPreClick()
{
    if (FBatchMsgPanel)
        FBatchMsgPanel->hide();
    FBatchFiles.clear();
    ShowScriptEditorAfterBatch();
}

void TBatchMode::HideScriptEditorForBatch()
{
    if (form_.FormScriptEditor && form_.FormScriptEditor->isVisible()) {
        form_.CloseScriptEditorForDialog();
        FEditorHiddenForBatch = true;
    }
    form_.raise();
    form_.activateWindow();
}

void TBatchMode::ShowScriptEditorAfterBatch()
{
    if (!FEditorHiddenForBatch)
        return;
    FEditorHiddenForBatch = false;
    form_.ShowScriptEditor();
}

void TBatchMode::BatchStartClick()
{
    // The first file's run would be refused while other work holds the pictures.
    if (FBatchRunning || form_.RefusePictureChange())
        return;
    if (FBatchMsgPanel)
        FBatchMsgPanel->hide();
    if (FBatchFiles.isEmpty())
        return;
    FBatchIndex = 0;
    FBatchCancel = false;
    FBatchRunning = true;
    FProcessed = 0;
    FWrittenOutputs.clear();
    FInputKeys.clear();
    for (const QString& input : FBatchFiles)
        FInputKeys.insert(BatchFileKey(input));
    if (form_.FormScriptEditor)
        form_.FormScriptEditor->StopCubeAnimation();
    CreateBatchOverlayControls();
    FBatchCancelBtn->setText(QStringLiteral("Cancel batch"));
    FBatchLabel->setText(ProcessingText(1, int(FBatchFiles.size())));
    FBatchOverlay->setGeometry(form_.rect());
    CenterInClient(FBatchOverlayPanel);
    FBatchOverlayPanel->move((FBatchOverlay->width() - FBatchOverlayPanel->width()) / 2,
                             (FBatchOverlay->height() - FBatchOverlayPanel->height()) / 2);
    FBatchOverlay->show();
    FBatchOverlay->raise();
    StartCurrentFile();
}

QString TBatchMode::CurrentInputName() const { return QFileInfo(FBatchFiles.value(FBatchIndex)).fileName(); }

QString TBatchMode::BatchFileKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

void TBatchMode::StartCurrentFile()
{
    FRun = TFileRun::None;
    FRunId = 0;
    FRunError.clear();
    FLoadedPicture.reset();
    FRunRecorded.reset();
    FFileLoaded = false;
    // An unreadable file is reported by the load and skipped: the pictures of
    // the previous file must never be saved under this file's name.
    // The first file was read (and an unreadable one reported) when the batch was prepared.
    if (!(FBatchIndex == 0 && FFirstFileUnreadable)) {
        bool damaged = false;
        FFileLoaded = LoadHeldImage(form_.FilesView(), FBatchFiles.value(FBatchIndex), &damaged);
        if (FFileLoaded)
            FitBatchPicture();
        if (FFileLoaded && damaged)
            form_.ShowMessage(
                TranslateFormat(QStringLiteral("The image file \"%s\" is damaged; part of the picture may be missing"),
                                {CurrentInputName()}));
    }
    if (!FFileLoaded) {
        FBatchTimer.start();
        return;
    }
    FLoadedPicture = form_.FSkImage;
    FRun = TFileRun::Running;
    if (UsesScript()) {
        RunScriptForBatch();
        return;
    }
    // The run's id tells its end from any other's; a run that did not start
    // leaves the id as it was (another run's, or none).
    const int before = form_.FCurrentRunId.load();
    try {
        const std::array<int, 5> P = form_.EffectSliderValues();
        ProcessEffect(form_.SelectedEffectNumber, P[0], P[1], P[2], P[3], P[4], false);
    } catch (const std::exception& e) {
        DebugLogException("TBatchMode.StartCurrentFile", e);
    }
    const int after = form_.FCurrentRunId.load();
    if (after != 0 && after != before) {
        FRunId = after;
        return;
    }
    FRun = TFileRun::NotStarted;
    FRunError = T(QStringLiteral("the effect could not start"));
    FBatchTimer.start();
}

void TBatchMode::RunScriptForBatch()
{
    TScriptContext context = form_.BuildScriptContext();
    form_.FScriptRunning = true;
    form_.Cancel = false;
    try {
        StartScriptWorker(form_, FBatchScript, std::move(context), {}, [this](TScriptRunResult& result) {
            if (!FBatchRunning || FRun != TFileRun::Running)
                return;
            if (result.ResultImage) {
                form_.FSkImage = result.ResultImage;
                if (result.ResultSourceImage)
                    form_.FSkSourceImage = result.ResultSourceImage;
                RunEnded(TFullRenderEnd::TEnding::Finished, nullptr, {});
            } else if (form_.Cancel.load()) {
                RunEnded(TFullRenderEnd::TEnding::Cancelled, nullptr, result.Error);
            } else {
                RunEnded(TFullRenderEnd::TEnding::Failed, nullptr,
                         result.Error.isEmpty() ? QStringLiteral("Script run failed") : result.Error);
            }
        });
    } catch (const std::exception& e) {
        FRun = TFileRun::NotStarted;
        FRunError = QString::fromStdString(e.what());
        FBatchTimer.start();
    }
}

bool TBatchMode::FullRenderEnded(const TFullRenderEnd& end)
{
    if (!FBatchRunning || FRun != TFileRun::Running || FRunId == 0 || end.RunId != FRunId)
        return false;
    RunEnded(end.Ending, end.Result,
             end.Failure.isEmpty() ? T(QStringLiteral("the effect produced no result")) : end.Failure);
    return true;
}

void TBatchMode::RunEnded(TFullRenderEnd::TEnding ending, const ISkImage& recorded, const QString& error)
{
    switch (ending) {
    case TFullRenderEnd::TEnding::Finished: FRun = TFileRun::Finished; break;
    case TFullRenderEnd::TEnding::Cancelled: FRun = TFileRun::Cancelled; break;
    case TFullRenderEnd::TEnding::Failed: FRun = TFileRun::Failed; break;
    }
    FRunRecorded = recorded;
    FRunError = FRun == TFileRun::Finished ? QString() : error;
    FBatchTimer.start();
}

void TBatchMode::OnBatchTimer()
{
    if (!FBatchRunning || form_.IsDestroying()) {
        FBatchTimer.stop();
        return;
    }
    if (FRun == TFileRun::Running)
        return; // its end starts the step

    BatchSaveCurrentImage();
    if (FBatchCancel) {
        BatchFinished();
        return;
    }
    if (++FBatchIndex >= FBatchFiles.size()) {
        BatchFinished();
        return;
    }
    FBatchLabel->setText(ProcessingText(FBatchIndex + 1, int(FBatchFiles.size())));
    StartCurrentFile();
}

void TBatchMode::KeepShownPictureAsStep()
{
    const ISkImage shown = form_.FSkImage;
    if (!shown || shown == FLoadedPicture || shown == FRunRecorded)
        return;
    if (form_.FHistory)
        form_.FHistory->Save(shown, form_.FSkSourceImage);
    form_.RedrawCanvas();
}

void TBatchMode::BatchSaveCurrentImage()
{
    if (!FFileLoaded || !form_.FSkImage)
        return;
    const QString input = CurrentInputName();
    switch (FRun) {
    case TFileRun::NotStarted:
    case TFileRun::Failed:
        form_.ShowMessage(TranslateFormat(QStringLiteral("Error processing image \"%s\": %s"), {input, FRunError}));
        KeepShownPictureAsStep();
        return;
    case TFileRun::Cancelled:
        // The user stopped this file (Esc): its half-painted picture is not
        // written.
        KeepShownPictureAsStep();
        return;
    case TFileRun::Finished: break;
    case TFileRun::None:
    case TFileRun::Running: return;
    }
    const QString output = BatchOutputFileName(FBatchFiles.value(FBatchIndex));
    // "y.jpg" gives "y_PV.jpg": when that is a photo of the same batch, it
    // is the user's, not a result to replace.
    if (IsBatchInput(output)) {
        form_.ShowMessage(TranslateFormat(
            QStringLiteral(
                "The result of \"%s\" was not saved: it would replace \"%s\", a picture chosen for this batch."),
            {input, QFileInfo(output).fileName()}));
        return;
    }
    // "a.bmp" and "a.png" both give "a_PV.png": the second result must not
    // take the place of the first.
    if (FWrittenOutputs.contains(BatchFileKey(output))) {
        form_.ShowMessage(TranslateFormat(QStringLiteral("The result of \"%s\" was not saved: it would replace \"%s\", "
                                                         "the result of another picture of this batch."),
                                          {input, QFileInfo(output).fileName()}));
        return;
    }
    try {
        WriteImageFile(form_.FSkImage, output);
        FWrittenOutputs.insert(BatchFileKey(output));
        ++FProcessed;
    } catch (...) {
        form_.ShowMessage(TranslateFormat(QStringLiteral("Error saving image \"%s\": %s"),
                                          {input, TranslateError(std::current_exception())}));
    }
    if (form_.FHistory)
        form_.FHistory->Save(form_.FSkImage, form_.FSkSourceImage);
    form_.RedrawCanvas();
}

void TBatchMode::BatchFinished()
{
    FBatchTimer.stop();
    FBatchRunning = false;
    if (FBatchOverlay)
        FBatchOverlay->hide();
    ShowScriptEditorAfterBatch();
    if (form_.FormScriptEditor && form_.FormScriptEditor->isVisible())
        form_.FormScriptEditor->StartCubeAnimation();
    form_.ShowNote(TranslateFormat(QStringLiteral("Batch complete: %d of %d images processed."),
                                   {QString::number(FProcessed), QString::number(FBatchFiles.size())}));
    FBatchFiles.clear();
}

void TBatchMode::BatchCancelClick() { FBatchCancel = true; }

// ---------------------------------------------------------------- TForm1

TBatchMode& TForm1::Batch()
{
    if (!FBatch)
        FBatch = std::make_unique<TBatchMode>(*this);
    return *FBatch;
}

void TForm1::StartBatchMode() { Batch().StartBatchMode(); }

} // namespace pv
