// The script editor steps aside for the windows the main window opens in
// front of it. The editor is a window of its own above the main window; the
// main menu, its language list, the coffee prompt, the print window, the
// interface-size window, the update notice and the batch's panels are drawn
// inside the main window and would open hidden under it. While any of them
// is open the editor is hidden; once the last one closes it comes back where
// it stood, holding the keyboard only if it held it when it stepped aside:
// the key after closing a window opened from the main window is the main
// window's.

#include "workspace/window/MainWindow.h"

#include "workspace/scripting/ScriptEditor.h"

#include <QEvent>

namespace pv {

namespace {

// Watches the windows the editor steps aside for. Only the program's own
// shows and hides count: a minimised main window hides its children without
// closing them.
class TEditorAsideWatch : public QObject {
public:
    explicit TEditorAsideWatch(TForm1& form) : QObject(&form), form_(form) {}

    void Watch(QWidget* window)
    {
        if (!window || windows_.contains(window))
            return;
        windows_.push_back(window);
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this, window] { windows_.removeAll(window); });
        if (window->isVisible())
            form_.StepScriptEditorAside();
    }

    bool AnyOpen() const
    {
        for (const QWidget* w : windows_)
            if (w->isVisible())
                return true;
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->spontaneous())
            return false;
        if (event->type() == QEvent::Show)
            form_.StepScriptEditorAside();
        else if (event->type() == QEvent::Hide)
            // After the handler that closed it: a window opened from another
            // one (the print window from the menu) takes over without the
            // editor showing in between.
            QMetaObject::invokeMethod(
                this, [this] { form_.BringScriptEditorBack(); }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    TForm1& form_;
    QList<QWidget*> windows_;
};

} // namespace

void TForm1::StepScriptEditorAsideFor(QWidget* AWindow)
{
    if (!FEditorAsideWatch)
        FEditorAsideWatch = new TEditorAsideWatch(*this);
    static_cast<TEditorAsideWatch*>(FEditorAsideWatch)->Watch(AWindow);
}

void TForm1::StepScriptEditorAside()
{
    if (!FormScriptEditor || !FormScriptEditor->isVisible())
        return;
    FScriptEditorAside = true;
    FScriptEditorAsideActive = FormScriptEditor->isActiveWindow();
    UnlinkScriptEditorWindow();
    FormScriptEditor->hide();
}

bool TForm1::ScriptEditorAsideWindowOpen() const
{
    return FEditorAsideWatch && static_cast<const TEditorAsideWatch*>(FEditorAsideWatch)->AnyOpen();
}

void TForm1::BringScriptEditorBack()
{
    if (!FScriptEditorAside || FDestroying || ScriptEditorAsideWindowOpen())
        return;
    FScriptEditorAside = false;
    if (!FormScriptEditor || FormScriptEditor->isVisible())
        return;
    // At the interface size chosen meanwhile, also the small panel of a run,
    // which grows back to the editor at the run's end.
    FitScriptEditorToScreen();
    LinkScriptEditorWindow(FScriptEditorAsideActive);
}

} // namespace pv
