#pragma once
// Keys pressed on the main window as the user would: to the focused control,
// or to the window when nothing has the focus.

#include "FormFixture.h"

#include "overlays/FrameSelector.h"
#include "overlays/TextureSelector.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace pv::test {

// The selection of the texture or frame gallery panel.
inline int GalleryPanelSelection(QWidget* panel)
{
    if (auto* texture = qobject_cast<TFrameTextureSelector*>(panel))
        return texture->SelectedIndex();
    return qobject_cast<TFrame3*>(panel)->SelectedIndex();
}

// The window shown and active, with an edit of the test's own for typing focus.
class KeyboardForm : public RecordingForm {
public:
    KeyboardForm()
    {
        resize(1300, 900);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("TestEdit"));
        edit->setGeometry(600, 500, 120, 24);
        show();
        activateWindow();
        QApplication::processEvents();
        // The deferred start-up has run; restored, the window keeps its size.
        WaitUntil([this] { return !Params[3][0].Name1.isEmpty() && !InitializationTimer.isActive(); });
        if (IsCustomMaximized())
            MaxButtonClick();
        resize(1300, 900);
        QApplication::processEvents();
    }
    QLineEdit* edit = nullptr;
};

// Where a key goes: the focused control, or the window when the focus is
// nowhere in it.
inline QWidget* KeyTarget(QWidget& window)
{
    QWidget* target = QApplication::focusWidget();
    return target && target->window() == &window ? target : &window;
}

inline bool SendKey(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text)
{
    QKeyEvent e(type, key, mods, text);
    e.ignore();
    QApplication::sendEvent(target, &e);
    return e.isAccepted();
}

// Sends only a key's press where the focus is and lets nothing else run, for
// a test that looks at what the key changed at once; true when something used it.
inline bool SendKeyPress(QWidget& window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                         const QString& text = {})
{
    return SendKey(KeyTarget(window), QEvent::KeyPress, key, mods, text);
}

// Sends a key where the focus is, press and release, and lets the window
// respond; true when something used the press.
inline bool PressKey(QWidget& window, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
{
    QWidget* target = KeyTarget(window);
    const bool used = SendKey(target, QEvent::KeyPress, key, mods, text);
    SendKey(target, QEvent::KeyRelease, key, mods, text);
    QApplication::processEvents();
    return used;
}

inline void ClearFocus(QWidget& window)
{
    if (QWidget* f = QApplication::focusWidget())
        f->clearFocus();
    window.setFocus();
    window.clearFocus();
    QApplication::processEvents();
}

} // namespace pv::test
