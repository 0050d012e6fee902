// Long sessions in the real main window, with the process's resident memory
// printed as they go: many steps of one effect with undo and redo, a batch
// over many copies of one photograph, and the imports of user files (a zip
// of lookup tables, a script file) with the peak they cost. The window runs
// on the offscreen platform with a settings folder of its own.
//
//   pv_session_soak steps N PHOTO [EFFECT]   apply, undo, redo N times
//   pv_session_soak batch N PHOTO [EFFECT]   one batch over N copies of PHOTO
//   pv_session_soak mixed N PHOTO            N applies of changing effects with
//                                            undo, redo, gallery picks and a full
//                                            reset every 100 steps
//   pv_session_soak lutzip ZIP PHOTO         the lookup-table panel loads ZIP
//   pv_session_soak script FILE              the script editor's Open... of FILE

#include "engine/Effect.h"
#include "engine/EngineHost.h"
#include "engine/Workers.h"
#include "overlays/LUTSelector.h"
#include "platform/system/Memory.h"
#include "workspace/window/BatchProcessing.h"
#include "workspace/window/ImageFiles.h"
#include "workspace/window/MainWindow.h"
#include "scripts/ScriptLibrary.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <string>

namespace pv {
namespace {

long StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    return -1;
}

double RssMiB() { return StatusKiB("VmRSS") / 1024.0; }
double PeakMiB() { return StatusKiB("VmHWM") / 1024.0; }

// Starts the peak over from the present resident size.
void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

class SoakForm : public TForm1 {
public:
    void ShowMessage(const QString& text) override
    {
        std::printf("  message: %s\n", qPrintable(text));
        messages.push_back(text);
    }
    bool ConfirmYesNo(const QString&) override { return true; }
    std::vector<QString> messages;
};

void SpinUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

void WaitIdle(SoakForm& form)
{
    SpinUntil([&] { return form.FCurrentEffectNumber == -1 && RunningWorkers() == 0; });
}

bool Open(SoakForm& form, const QString& photo)
{
    if (!LoadLargeImage(form.FilesView(), photo)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(photo));
        return false;
    }
    WaitIdle(form);
    return true;
}

void SelectEffect(SoakForm& form, int effect)
{
    form.InitializeParameters();
    form.ListBoxItemClick(effect / 100, effect % 100);
}

int Steps(int count, const QString& photo, int effect)
{
    SoakForm form;
    SelectEffect(form, effect);
    std::printf("step  rss_MiB  (effect %d, apply + undo + redo per step)\n", effect);
    std::printf("%4d  %7.0f  (before opening)\n", 0, RssMiB());
    if (!Open(form, photo))
        return 1;
    std::printf("%4d  %7.0f  (opened)\n", 0, RssMiB());
    QElapsedTimer clock;
    clock.start();
    for (int step = 1; step <= count; ++step) {
        form.Button1Click();
        WaitIdle(form);
        form.SpeedButton5Click();
        WaitIdle(form);
        form.SpeedButton6Click();
        WaitIdle(form);
        if (step % 50 == 0 || step == count || step <= 5)
            std::printf("%4d  %7.0f\n", step, RssMiB());
        std::fflush(stdout);
    }
    std::printf("peak %.0f MiB, %.1f s\n", PeakMiB(), clock.elapsed() / 1000.0);
    return 0;
}

// A session as a user has it: effects in turn, some undone and redone, gallery
// pictures taken back as the result, and a full reset now and then. The
// resident size is printed after each reset, when the window holds nothing.
int Mixed(int count, const QString& photo)
{
    const int effects[] = {401, 402, 403, 400, 200, 201, 103, 501, 202};
    SoakForm form;
    std::printf("step  rss_MiB  (mixed session: effects in turn, undo, redo, gallery, full reset every 100)\n");
    if (!Open(form, photo))
        return 1;
    std::printf("%4d  %7.0f  (opened)\n", 0, RssMiB());
    QElapsedTimer clock;
    clock.start();
    double afterReset = 0;
    for (int step = 1; step <= count; ++step) {
        SelectEffect(form, effects[step % std::size(effects)]);
        form.Button1Click();
        WaitIdle(form);
        if (step % 4 == 0) {
            form.SpeedButton5Click();
            WaitIdle(form);
            if (step % 8 == 0) {
                form.SpeedButton6Click();
                WaitIdle(form);
            }
        }
        if (step % 10 == 0) {
            form.FContextMenuImageIndex = 3;
            form.GallerySetAsResult();
            WaitIdle(form);
        }
        if (step % 100 == 0 || step == count) {
            std::printf("%4d  %7.0f  (peak so far %.0f)\n", step, RssMiB(), PeakMiB());
            QElapsedTimer release;
            release.start();
            ReleaseFreeMemory();
            std::printf("%4d  %7.0f  (free pages handed back in %lld ms)\n", step, RssMiB(), release.elapsed());
            form.FullReset();
            WaitIdle(form);
            afterReset = RssMiB();
            std::printf("%4d  %7.0f  (after a full reset)\n", step, afterReset);
            if (step < count && !Open(form, photo))
                return 1;
        } else if (step % 25 == 0 || step <= 3) {
            std::printf("%4d  %7.0f\n", step, RssMiB());
        }
        std::fflush(stdout);
    }
    std::printf("peak %.0f MiB, after the last full reset %.0f MiB, %.1f s\n", PeakMiB(), afterReset,
                clock.elapsed() / 1000.0);
    return 0;
}

int Batch(int count, const QString& photo, int effect)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString file =
            dir.filePath(QStringLiteral("photo%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(QFileInfo(photo).suffix()));
        if (!QFile::link(photo, file) && !QFile::copy(photo, file)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(file));
            return 1;
        }
        files << file;
    }
    SoakForm form;
    SelectEffect(form, effect);
    std::printf("file  rss_MiB  (batch of %d, effect %d)\n", count, effect);
    std::printf("%4d  %7.0f\n", 0, RssMiB());
    QElapsedTimer clock;
    clock.start();
    form.Batch().PrepareBatch(files);
    form.Batch().BatchStartClick();
    int shown = 0;
    SpinUntil([&] {
        const int done = form.Batch().FBatchIndex;
        if (done >= shown + 20 || (done > shown && done <= 5)) {
            shown = done;
            std::printf("%4d  %7.0f\n", done, RssMiB());
            std::fflush(stdout);
        }
        return !form.Batch().FBatchRunning;
    });
    WaitIdle(form);
    std::printf("%4d  %7.0f  (batch over)\n", count, RssMiB());
    std::printf("peak %.0f MiB, %.1f s\n", PeakMiB(), clock.elapsed() / 1000.0);
    return 0;
}

int LutZip(const QString& zip, const QString& photo)
{
    SoakForm form;
    if (!Open(form, photo))
        return 1;
    form.SelectLUTButtonClick();
    QCoreApplication::processEvents();
    TFrameLUTSelector* panel = form.findChild<TFrameLUTSelector*>();
    if (!panel) {
        std::fprintf(stderr, "the lookup-table panel did not open\n");
        return 1;
    }
    panel->AskLUTFiles = [&] { return QStringList{zip}; };
    const double before = RssMiB();
    ResetPeak();
    QElapsedTimer clock;
    clock.start();
    panel->BtnLoadDiskClick();
    const qint64 uiMs = clock.elapsed();
    SpinUntil([&] { return !panel->IsImporting(); });
    std::printf("lutzip %s: rss before %.0f MiB, peak %.0f MiB (+%.0f), after %.0f MiB; UI thread held %lld ms, "
                "import done in %lld ms\n",
                qPrintable(QFileInfo(zip).fileName()), before, PeakMiB(), PeakMiB() - before, RssMiB(), uiMs,
                clock.elapsed());
    return 0;
}

int Script(const QString& file)
{
    const double before = RssMiB();
    ResetPeak();
    QElapsedTimer clock;
    clock.start();
    QStringList refused;
    const auto found = ImportScriptFiles({file}, &refused);
    std::printf("script %s: %zu scripts, refused [%s]; rss before %.0f MiB, peak %.0f MiB (+%.0f), %lld ms\n",
                qPrintable(QFileInfo(file).fileName()), found.size(), qPrintable(refused.join(QStringLiteral(", "))),
                before, PeakMiB(), PeakMiB() - before, clock.elapsed());
    return 0;
}

} // namespace
} // namespace pv

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("PELANDROVIUM_NO_UPDATE_CHECK", "1");
    QTemporaryDir settingsFolder;
    qputenv("PELANDROVIUM_SETTINGS_DIR", settingsFolder.path().toUtf8());
    QFile settings(settingsFolder.path() + QStringLiteral("/settings.txt"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("language=en\r\nuizoom=100\r\n");
    settings.close();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(
            stderr,
            "usage: pv_session_soak steps|batch N PHOTO [EFFECT] | mixed N PHOTO | lutzip ZIP PHOTO | script FILE\n");
        return 2;
    }
    pv::EngineStart();
    int status = 2;
    const QString mode = args[1];
    if ((mode == QLatin1String("steps") || mode == QLatin1String("batch")) && args.size() >= 4) {
        const int count = args[2].toInt();
        const int effect = args.size() > 4 ? args[4].toInt() : 401;
        status = mode == QLatin1String("steps") ? pv::Steps(count, args[3], effect) : pv::Batch(count, args[3], effect);
    } else if (mode == QLatin1String("mixed") && args.size() >= 4) {
        status = pv::Mixed(args[2].toInt(), args[3]);
    } else if (mode == QLatin1String("lutzip") && args.size() >= 4) {
        status = pv::LutZip(args[2], args[3]);
    } else if (mode == QLatin1String("script")) {
        status = pv::Script(args[2]);
    }
    pv::EngineEnd();
    return status;
}
