// Program entry: "--version" and "--help" (or "-v" and "-h") are answered at
// once, a switch the program does not know is refused with the usage ("--"
// ends the switches), the headless runner claims "--wctest" command lines,
// and every other start opens the desktop program.

#include "HeadlessRunner.h"
#include "engine/Effect.h"
#include "engine/Workers.h"
#include "platform/system/Errors.h"
#include "platform/system/Threads.h"
#include "platform/widgets/Control.h"
#include "shell/Application.h"
#include "shell/InterfaceSize.h"
#include "shell/Splash.h"
#include "shell/Settings.h"
#include "shell/UpdateCheck.h"
#include "workspace/window/MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>

namespace {

// Start-up failures end the program with a message box (or on stderr when no
// window can be shown).
void ShowStartupError(const QString& message)
{
    const QString text = QStringLiteral("Pelandrovium startup error: ") + message +
                         QStringLiteral("\r\n\r\nThe application will now exit.");
    if (QApplication::instance())
        QMessageBox::critical(nullptr, QStringLiteral("Pelandrovium"), text);
    else
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

int RunDesktop(int argc, char** argv)
{
    pv::TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelandrovium"));
    int code = 1;
    try {
        // The interface size is decided before any window is built: the
        // stored one, else what fits the screen's work area.
        const QScreen* screen = QGuiApplication::primaryScreen();
        pv::SetUiZoom(pv::StartupUIZoom(pv::GetSetting(QStringLiteral("uizoom")),
                                        screen ? QSizeF(screen->availableGeometry().size()) : QSizeF()));
        // The splash first, on screen while the main window is built; it
        // shows the window when it hands over.
        pv::TForm2 splash;
        splash.show();
        QCoreApplication::processEvents();
        pv::RegisterInterFont();
        pv::TForm1 form;
        form.FSplash = &splash;
        // Showing opens a picture named on the command line; without one the
        // canvas shows its drop zone. A font warning answered late has held
        // the start past the hand-over time: then the window shows at once.
        splash.BindHandOver([&form] {
            form.show();
            form.raise();
            form.activateWindow();
        });
        code = app.exec();
    } catch (const std::exception& e) {
        ShowStartupError(QString::fromUtf8(e.what()));
    }
    if (pv::QtPoolLostAThread()) {
        // The window is gone and the settings are written; the application
        // object would wait for ever for a pool thread that never ran.
        pv::ExitWhenWorkEnds(code);
    }
    return code;
}

// "--version" and "--help" answer, and an unknown switch or a "--wctest"
// without its input and output is refused (exit 2, the usage on standard
// error), before any window system is touched: they work where there is no
// display (a packager's check, a terminal), and a mistyped switch never opens
// the window.
std::optional<int> AnswerSwitch(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    const std::string_view argument = argv[1];
    QString text;
    if (argument == "--version" || argument == "-v") {
        text = QStringLiteral("Pelandrovium ") + pv::ProgramVersion() + QLatin1Char('\n');
    } else if (argument == "--help" || argument == "-h") {
        text = pv::CommandLineHelp();
    } else {
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        QString mistake;
        if (pv::WcTestArgumentsMissing(args))
            mistake = QStringLiteral("--wctest needs an input and an output");
        else if (const std::optional<QString> unknown = pv::UnknownSwitch(args))
            mistake = QStringLiteral("unknown switch: ") + *unknown;
        else
            return std::nullopt;
        const QString refusal =
            QStringLiteral("pelandrovium: ") + mistake + QStringLiteral("\n\n") + pv::CommandLineHelp();
        std::fputs(refusal.toLocal8Bit().constData(), stderr);
        return 2;
    }
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> answered = AnswerSwitch(argc, argv))
        return *answered;
    int exitCode = 0;
    try {
        pv::EngineStart();
        if (const std::optional<int> headlessExit = pv::RunWcTest(argc, argv)) {
            pv::EngineEnd();
            return *headlessExit;
        }
        exitCode = RunDesktop(argc, argv);
    } catch (const std::exception& e) {
        ShowStartupError(QString::fromUtf8(e.what()));
        exitCode = 1;
    }
    pv::EngineEnd();
    return exitCode;
}
