#pragma once
// Batch mode: one treatment (the selected effect with its slider values, or
// a script) applied to many image files, one after another, each result
// written beside its input as "<name>_PV.<ext>" with 300-dpi metadata. Each
// file's step on the UI thread (saving its result, starting the next file)
// follows its run's own end, which carries how the run ended and its
// picture; a run that could not start is reported as such.
//
// A file that cannot be read, a run that fails and a result that cannot be
// written are each reported for that file; the batch goes on, and only files
// whose result was written count as processed. A result is never written
// over a file chosen for the same batch, and a file whose run the user
// stopped (Esc) gets no result.

#include "engine/EngineHost.h"
#include "scripts/Scripts.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

class QComboBox;

namespace pv {

class TButton;
class TForm1;
class TLabel;
class TRoundedPanel;

// The output beside an input: its folder and name, "_PV", and its extension
// in lower case (".bmp" becomes ".png"; no extension gives no extension).
QString BatchOutputFileName(const QString& InputFileName);

class TBatchMode : public QObject {
    Q_OBJECT
public:
    explicit TBatchMode(TForm1& form);
    ~TBatchMode() override;

    // The batch entry: waits for a running effect, asks for the files and
    // shows the confirmation panel.
    void StartBatchMode();
    // The files chosen; loads the first and shows the confirmation panel.
    void PrepareBatch(const QStringList& files);
    void BatchStartClick();
    void BatchCancelPreClick();
    void BatchCancelClick();
    void BatchLoadScriptClick();
    // The chosen script file as the batch's treatment; a file that cannot be
    // read or is larger than any script is named in a message instead.
    void BatchLoadScriptFile(const QString& path);
    void BatchScriptComboChange(int index);
    // Re-colours what the theme walk does not reach (style sheets).
    void ApplyTheme();
    // Chooses a script text as the batch's treatment; Label names it.
    bool UseBatchScript(const QString& text, const QString& label);
    // The step after the current file's run: saves its result and starts
    // the next file.
    void OnBatchTimer();
    // A full render ended; the current file's run goes on to its step, and
    // why it failed is told in the step's report of the file. False when the
    // run was not this batch's.
    bool FullRenderEnded(const TFullRenderEnd& end);
    // Stops the timer for good (the window is going away).
    void Stop();

    // ---- state
    QStringList FBatchFiles;
    int FBatchIndex = 0;
    bool FBatchCancel = false;
    bool FBatchRunning = false;
    std::vector<TScriptCommand> FBatchScript;
    bool FBatchScriptMode = false;
    QStringList FBatchEmbScriptText;
    int FProcessed = 0; // results written in this batch
    QSet<QString> FWrittenOutputs; // their files, as BatchFileKey names them
    QTimer FBatchTimer;            // the step after a run's end, run from the event loop

    // ---- controls (built on first use)
    TRoundedPanel* FBatchMsgPanel = nullptr;
    TLabel* FBatchMsgLabel = nullptr;
    TButton* FBatchStartBtn = nullptr;
    TButton* FBatchCancelPreBtn = nullptr;
    TLabel* FBatchCloseX = nullptr;
    QComboBox* FBatchScriptCombo = nullptr;
    QWidget* FBatchSeparator = nullptr;
    QWidget* FBatchOverlay = nullptr;
    TRoundedPanel* FBatchOverlayPanel = nullptr;
    TLabel* FBatchLabel = nullptr;
    TButton* FBatchCancelBtn = nullptr;

protected:
    // Dialog hooks the tests replace.
    virtual QStringList AskBatchFiles();
    virtual QString AskBatchScriptFile();

private:
    void CreateBatchOverlayControls();
    void LoadBatchEmbeddedScripts();
    bool UsesScript() const { return FBatchScriptMode && !FBatchScript.empty(); }
    // Loads the current file and starts its run; its step follows the run's
    // end (at once when there is no run).
    void StartCurrentFile();
    void RunScriptForBatch();
    // The current file's run has ended: its step follows.
    void RunEnded(TFullRenderEnd::TEnding ending, const ISkImage& recorded, const QString& error);
    // What a file whose result is not written leaves on screen is a step of
    // the history: a picture the run showed but did not record is recorded.
    void KeepShownPictureAsStep();
    void BatchSaveCurrentImage();
    void BatchFinished();
    void CenterInClient(QWidget* w);
    // The file just loaded, fitted to the canvas around the batch's panels.
    void FitBatchPicture();
    QString CurrentInputName() const;
    // Whether the path names one of the files chosen for this batch.
    bool IsBatchInput(const QString& path) const { return FInputKeys.contains(BatchFileKey(path)); }
    // One name per file: links and "." or ".." resolved.
    static QString BatchFileKey(const QString& path);

    TForm1& form_;
    // The files chosen for the running batch, as BatchFileKey names them,
    // named once at its start rather than for every result it saves.
    QSet<QString> FInputKeys;
    // What the current file's step knows about its run.
    bool FFileLoaded = false;
    bool FFirstFileUnreadable = false;
    // The script editor, a window above the main one, steps aside while the
    // batch panels are on screen and comes back when they go.
    bool FEditorHiddenForBatch = false;
    void HideScriptEditorForBatch();
    void ShowScriptEditorAfterBatch();
    // The current file's run, as its end told it.
    enum class TFileRun { None, Running, NotStarted, Finished, Cancelled, Failed };
    TFileRun FRun = TFileRun::None;
    int FRunId = 0;          // the effect run's id, to know its end among others
    ISkImage FLoadedPicture; // the picture as loaded, a step of the history
    ISkImage FRunRecorded;   // the picture the run recorded in the history itself
    QString FRunError;       // the run's message when it failed or did not start
};

} // namespace pv
