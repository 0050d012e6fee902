#pragma once
// The walk through the real window: the main window shown on an X server
// with a window manager (tools/window-walk.sh), driven by keys as the user
// drives it, at 100 % or after a live change to 150 % (the test's parameter).
// A case opens what it walks, changes the size or minimises and restores the
// window through the window manager, and checks that every window it opened
// lies wholly on the screen's work area.

#include "KeyboardFixture.h"

#include "platform/widgets/CaptionedSlider.h"
#include "shell/InterfaceSize.h"
#include "shell/Settings.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace pv::test {

class WindowWalk : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "the walk needs an X server with a window manager: run it through tools/window-walk.sh";
        SetSetting(QStringLiteral("uizoom"), QStringLiteral("100"));
        form = std::make_unique<RecordingForm>();
        form->show();
        WaitFor([&] { return !form->InitializationTimer.isActive() && !form->Params[3][0].Name1.isEmpty(); });
        Activate(form.get());
        ASSERT_TRUE(OpenFlatPicture(*form, 451, 300));
        if (GetParam() != 100)
            SetInterfaceSize(GetParam());
        ASSERT_EQ(UIZoomPercent(UiZoom()), GetParam());
    }

    void TearDown() override
    {
        if (!form)
            return;
        form->ApplyUIZoom(1.0, true);
        form->FCloseConfirmed = true;
        form.reset();
        Settle();
    }

    // Lets the window and the window manager answer, for at most limitMs.
    static void WaitFor(const std::function<bool()>& done, int limitMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    static void Wait(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // The window manager makes the window the active one. A request racing
    // another window's activation may be turned down: it is asked again, as
    // a user clicks again.
    static void Activate(QWidget* window)
    {
        for (int i = 0; i < 10 && QApplication::activeWindow() != window; ++i) {
            window->raise();
            window->activateWindow();
            WaitFor([&] { return QApplication::activeWindow() == window; }, 500);
        }
    }

    // A key as the user presses it, on the active window. A window that has
    // just hidden (the script editor stepping aside) may still be the active
    // one until the window manager answers; the key goes to the main window.
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* active = QApplication::activeWindow();
        if (!active || !active->isVisible())
            active = form.get();
        PressKey(*active, key, mods);
    }

    // Z, the arrows to the size, Enter: as the user changes the size.
    void SetInterfaceSize(int percent)
    {
        ActivateMain();
        Press(Qt::Key_Z);
        ASSERT_TRUE(form->IsUIZoomWindowOpen());
        for (int i = 0; i < 40 && UIZoomPercent(UiZoom()) != percent; ++i)
            Press(UIZoomPercent(UiZoom()) < percent ? Qt::Key_Right : Qt::Key_Left);
        Press(Qt::Key_Return);
        Wait(50);
        EXPECT_EQ(UIZoomPercent(UiZoom()), percent);
    }

    void ActivateMain() { Activate(form.get()); }

    // Minimised through the window manager, then restored and active again.
    void MinimiseAndRestore()
    {
        form->MinButtonClick();
        WaitFor([&] { return form->isMinimized(); });
        EXPECT_TRUE(form->isMinimized()) << "the window manager minimised the window";
        form->showNormal();
        WaitFor([&] { return !form->isMinimized() && form->windowHandle()->isExposed(); });
        Wait(100);
        ActivateMain();
    }

    // The widget (a window, or a control in one) lies wholly on the work area
    // of the main window's screen, and inside its own window.
    void ExpectOnWorkArea(QWidget* w, const char* what)
    {
        ASSERT_TRUE(w);
        const QRect work = form->screen()->availableGeometry();
        const QRect global = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint()), w->size());
        EXPECT_TRUE(work.contains(global))
            << what << " at " << global.x() << "," << global.y() << " " << global.width() << "x" << global.height()
            << ", work area " << work.width() << "x" << work.height();
        if (!w->isWindow()) {
            QWidget* window = w->window();
            EXPECT_TRUE(QRect(window->mapToGlobal(QPoint()), window->size()).contains(global))
                << what << " inside its window";
        }
    }

    std::unique_ptr<RecordingForm> form;
};

} // namespace pv::test
