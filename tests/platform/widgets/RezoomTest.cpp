#include "platform/widgets/Control.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/Rezoom.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>

namespace pv {
namespace {

TEST(Rezoom, GeometryAndFontsFollowTheZoomAndComeBackExactly)
{
    QWidget root;
    root.setGeometry(0, 0, 800, 600);
    QWidget panel(&root);
    panel.setGeometry(21, 33, 369, 211);
    TLabel label(QStringLiteral("Interface size"), &panel);
    label.setGeometry(24, 16, 321, 129);
    label.setFontSize(14);
    ASSERT_EQ(label.font().pixelSize(), 14);

    RezoomWidgetTree(&root, 1.0, 0.75);
    EXPECT_EQ(root.geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(panel.geometry(), QRect(16, 25, 277, 158));
    EXPECT_EQ(label.geometry(), QRect(18, 12, 241, 97));
    EXPECT_EQ(label.font().pixelSize(), 11);

    // Rounded sizes never drift when the zoom goes back, over several steps.
    double from = 0.75;
    for (double z : {1.5, 0.5, 1.25, 1.0}) {
        RezoomWidgetTree(&root, from, z);
        from = z;
    }
    EXPECT_EQ(panel.geometry(), QRect(21, 33, 369, 211));
    EXPECT_EQ(label.geometry(), QRect(24, 16, 321, 129));
    EXPECT_EQ(label.font().pixelSize(), 14);

    // A widget a layout placed meanwhile is taken at its new place.
    RezoomWidgetTree(&root, 1.0, 0.5);
    panel.setGeometry(100, 100, 200, 100);
    RezoomWidgetTree(&root, 0.5, 1.0);
    EXPECT_EQ(panel.geometry(), QRect(200, 200, 400, 200));
}

// A window built at one size (100 % or more, where every whole design length
// gives pixels of its own) and changed live to another has the lengths and
// text sizes of a window built at the second size.
TEST(Rezoom, AWindowBuiltAtOneSizeMatchesOneBuiltAtTheNext)
{
    const int designs[] = {38, 14, 18, 5, 44, 270, 1419};
    const double zooms[][2] = {{1.25, 1.5}, {1.0, 1.25}, {1.5, 1.0}, {1.25, 0.86}, {1.5, 0.75}};
    for (const auto& z : zooms) {
        for (const int design : designs) {
            SCOPED_TRACE(testing::Message() << design << " from " << z[0] << " to " << z[1]);
            const auto built = [&](double zoom) { return int(std::lround(design * zoom)); };
            QWidget root;
            root.setGeometry(0, 0, 800, 600);
            TLabel label(QStringLiteral("Pelandrovium"), &root);
            label.setGeometry(built(z[0]), built(z[0]), built(z[0]), built(z[0]));
            QFont f = label.font();
            f.setPixelSize(built(z[0]));
            label.setFont(f);
            RezoomWidgetTree(&root, z[0], z[1]);
            EXPECT_EQ(label.geometry(), QRect(built(z[1]), built(z[1]), built(z[1]), built(z[1])));
            EXPECT_EQ(label.font().pixelSize(), built(z[1]));
        }
    }
}

} // namespace
} // namespace pv
