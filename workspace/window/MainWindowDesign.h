#pragma once
// The main window's design measures and the pieces its panels share: the
// frame (MainWindowDesign.cpp) places the panels, each panel's own file
// builds what is inside it.

#include "platform/widgets/DesignColours.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"
#include "shell/Theme.h"

namespace pv::design {

// Design measures of the window (design units).
inline constexpr int kMargin = 12;
inline constexpr int kTopBarHeight = 56;
inline constexpr int kLeftPanelWidth = 250;
inline constexpr int kRightPanelWidth = 270;
inline constexpr int kPreviewBoxSize = 225;
inline constexpr int kPreviewBoxTop = 20;
inline constexpr int kParamsTop = kPreviewBoxTop + kPreviewBoxSize + 18;

// The shadow beside the side panels.
inline TShadow PanelShadow() { return {10, 0, 4, kShadowSidePanel}; }

// A panel's heading: small capitals, spaced, muted.
inline TLabel* Heading(const QString& english, QWidget* parent)
{
    auto* label = new TLabel(english, parent);
    label->setFontSize(12, QFont::DemiBold);
    label->setLetterSpacing(118);
    label->setFontColour(ThemeMapTextColor(kTextMuted));
    return label;
}

} // namespace pv::design
