// Test entry: a GUI application object on the offscreen platform, so queued
// calls have an event loop to run on and painting has fonts (the walk through
// the real window keeps the platform it is given: an X server with a window
// manager). Every test binary keeps its settings in a folder of its own,
// English at the designed size, so a developer's own settings never change a
// test, and run as root outside a session it has a runtime folder of its own.

#include "engine/Effect.h"
#include "tools/common/RuntimeFolder.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if defined(PV_TEST_SHELL_APPLICATION)
#include "shell/Application.h"
using TestApplication = pv::TApplication;
#elif defined(PV_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#else
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv)
{
#if !defined(PV_TEST_REAL_WINDOWS)
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    qputenv("PELANDROVIUM_NO_UPDATE_CHECK", "1");
    QTemporaryDir settingsFolder;
    qputenv("PELANDROVIUM_SETTINGS_DIR", settingsFolder.path().toUtf8());
    QFile settings(settingsFolder.path() + QStringLiteral("/settings.txt"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("language=en\r\nuizoom=100\r\n");
    settings.close();
    const pv::TPrivateRuntimeFolder runtimeFolder;
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    pv::EngineStart();
    const int result = RUN_ALL_TESTS();
    pv::EngineEnd();
    return result;
}
