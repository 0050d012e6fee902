#pragma once
// Re-lays out built widgets for a new interface zoom: every widget under a
// root gets its geometry and font size at the new zoom. Each widget's size at
// zoom 1 is remembered the first time, so going back and forth never drifts.
// Widgets whose place a layout computes are simply placed again by it later.

class QFont;
class QWidget;

namespace pv {

void RezoomWidgetTree(QWidget* Root, double OldZoom, double NewZoom);

// The windows the widget kit does not draw itself (message boxes, file and
// other standard dialogs, context menus, tooltips) show their text at the
// interface zoom from their first paint, like every window around them.
// Installed once on the application; later calls do nothing.
void InstallPopupZoom();
// The font such a window shows at the current zoom.
QFont PopupFont(const QWidget* popup);

} // namespace pv
