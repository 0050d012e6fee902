/*
 * Tests the about box that a click on the window's logo opens: a splash-sized card centred in the
 * overlay container. The tests check what closes it again (a click on it, a click beside it, Esc,
 * or the window losing activation) and what does not (any other key). They also check that a logo
 * click leaves an open tool panel in place. Input is synthesized through SendMouse and PressKey,
 * and WaitUntil polls until the box has closed.
 */
#include "FormFixture.h"
#include "KeyboardFixture.h"

#include "overlays/AboutPanel.h"
#include "overlays/OverlayHost.h"
#include "platform/widgets/SvgIcon.h"
#include "shell/SplashArt.h"

#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace pv {
namespace {

using test::RecordingForm;
using test::SendMouse;

// Presses and releases the left button at the widget's centre, so the click lands on the widget
// itself; the release reports NoButton as still held.
void Click(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

TEST(AboutBox, TheLogoShowsTheSplashPictureInsideTheWindowUntilClickOrEsc)
{
    RecordingForm form;
    form.show();
    form.activateWindow();
    QApplication::processEvents();
    // The first pass closes the box by clicking it, the second by Esc; both reopen it from the
    // logo, so the box must open again after a close.
    for (const bool byKey : {false, true}) {
        Click(form.PVLogo);
        ASSERT_TRUE(form.IsAboutBoxOpen()) << byKey;
        QWidget* about = form.ActiveOverlayFrame();
        EXPECT_EQ(about->size(), QSize(DpI(kSplashSize), DpI(kSplashSize)));
        EXPECT_EQ(about->geometry().center(), form.layOverlayContainer->rect().center());
        // The picture at rest: the card is drawn fully opaque.
        const QImage shown = about->grab().toImage();
        EXPECT_EQ(qAlpha(shown.pixel(shown.width() / 2, shown.height() / 8)), 255);
        if (byKey) {
            // Esc goes to the widget holding keyboard focus, as a real key press would, and falls
            // back to the form when no widget has focus.
            QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(to, &esc);
        } else {
            Click(about);
        }
        // Closing can take event-loop turns, so the test polls first; the overlay container must
        // end hidden, not only emptied.
        test::WaitUntil([&] { return !form.IsAboutBoxOpen(); });
        EXPECT_FALSE(form.IsAboutBoxOpen()) << byKey;
        EXPECT_FALSE(form.layOverlayContainer->isVisible());
    }
}

TEST(AboutBox, TheWindowLosingTheFocusClosesIt)
{
    RecordingForm form;
    form.show();
    form.activateWindow();
    // Activation arrives asynchronously; without this wait, activating the other window later
    // would not be a loss of activation for the form.
    test::WaitUntil([&] { return form.isActiveWindow(); });
    form.PVLogoClick();
    ASSERT_TRUE(form.IsAboutBoxOpen());
    QWidget other;
    other.show();
    other.activateWindow();
    test::WaitUntil([&] { return !form.IsAboutBoxOpen(); });
    EXPECT_FALSE(form.IsAboutBoxOpen());
}

TEST(AboutBox, AnOpenToolPanelKeepsTheLayer)
{
    RecordingForm form;
    form.show();
    ASSERT_TRUE(test::OpenFlatPicture(form, 40, 30));
    form.ShowResizeFrame();
    QWidget* panel = form.ActiveOverlayFrame();
    ASSERT_TRUE(panel);
    form.PVLogoClick();
    // The logo click must keep the tool panel as the active overlay and must not open the box over
    // it.
    EXPECT_EQ(form.ActiveOverlayFrame(), panel);
    EXPECT_FALSE(form.IsAboutBoxOpen());
}

// While the about box is shown no key reaches the window behind it: no
// shortcut acts, the main menu stays shut and the theme stays, and only Esc
// closes the box. A click beside it closes it too.
TEST(AboutBox, ItTakesEveryKeyOnlyEscClosesItAndAClickBesideItDoes)
{
    test::KeyboardForm form;
    form.PVLogoClick();
    ASSERT_TRUE(form.IsAboutBoxOpen());
    std::vector<std::string> acted;
    form.FShortcutProbe = [&acted](const char* name) { acted.emplace_back(name); };
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
    } keys[] = {{Qt::Key_F10, Qt::NoModifier}, {Qt::Key_M, Qt::NoModifier},      {Qt::Key_O, Qt::ControlModifier},
                {Qt::Key_F2, Qt::NoModifier},  {Qt::Key_F11, Qt::NoModifier},    {Qt::Key_V, Qt::ControlModifier},
                {Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier},
                {Qt::Key_Left, Qt::NoModifier}};
    for (const auto& k : keys) {
        test::PressKey(form, k.key, k.mods);
        EXPECT_TRUE(form.IsAboutBoxOpen()) << k.key;
    }
    // gtest evaluates the streamed message only on failure, so front() is read only when the
    // vector is not empty.
    EXPECT_TRUE(acted.empty()) << acted.front();
    // The probe is cleared before these presses, which are checked by their visible results
    // instead: F10 against the menu, M against the theme.
    form.FShortcutProbe = {};
    const bool light = form.IsLightThemeOn();
    test::PressKey(form, Qt::Key_F10);
    EXPECT_FALSE(form.MenuContainer->isVisible());
    test::PressKey(form, Qt::Key_M);
    EXPECT_EQ(form.IsLightThemeOn(), light);
    ASSERT_TRUE(form.IsAboutBoxOpen());
    test::PressKey(form, Qt::Key_Escape);
    test::WaitUntil([&] { return !form.IsAboutBoxOpen(); });
    EXPECT_FALSE(form.IsAboutBoxOpen());

    form.PVLogoClick();
    ASSERT_TRUE(form.IsAboutBoxOpen());
    // The point (5, 5) lies in the container's corner, outside the centred box.
    SendMouse(form.layOverlayContainer, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
    SendMouse(form.layOverlayContainer, QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton);
    test::WaitUntil([&] { return !form.IsAboutBoxOpen(); });
    EXPECT_FALSE(form.IsAboutBoxOpen());
    EXPECT_FALSE(form.layOverlayContainer->isVisible());
}

} // namespace
} // namespace pv
