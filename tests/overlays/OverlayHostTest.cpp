#include "overlays/OverlayHost.h"

#include "overlays/CombineImages.h"
#include "overlays/LUTSelector.h"
#include "overlays/OverlayPanel.h"
#include "platform/graphics/SkImage.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/FloatingPanel.h"
#include "platform/widgets/ItemList.h"
#include "platform/widgets/Rezoom.h"
#include "platform/widgets/Control.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <gtest/gtest.h>

namespace pv {
namespace {

// A panel whose Cancel asks the layer to close, as every hosted panel does.
class TestPanel : public TOverlayPanel {
public:
    explicit TestPanel(TOverlayHost& host) : TOverlayPanel(QSize(120, 80), QPoint(90, 4)), host_(host) {}
    void CancelClick() override
    {
        ++cancels;
        host_.PostCloseOverlay();
    }
    int cancels = 0;

private:
    TOverlayHost& host_;
};

class White : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

class OverlayHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        content = new White(&window);
        content->setGeometry(window.rect());
        host = new TOverlayHost(&window);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
    White* content = nullptr;
    TOverlayHost* host = nullptr;
};

TEST(OverlayBackdrop, ScaledCaptureWithRoundedDarkenedCorners)
{
    QWidget window;
    window.resize(100, 60);
    auto* white = new White(&window);
    white->setGeometry(window.rect());
    const QImage capture = CaptureWindow(&window, nullptr, 1.5);
    ASSERT_EQ(capture.size(), QSize(150, 90));
    const QImage backdrop = MakeOverlayBackdrop(capture, 1.5);
    ASSERT_EQ(backdrop.size(), QSize(150, 90));
    // Corner radius 22.5: (3, 3) lies outside the rounded corner, (10, 10) inside.
    EXPECT_EQ(qAlpha(backdrop.pixel(3, 3)), 0);
    EXPECT_EQ(qAlpha(backdrop.pixel(10, 10)), 255);
    // White under black at alpha 100: 255 * 155 / 255.
    const QRgb middle = backdrop.pixel(75, 45);
    EXPECT_NEAR(qRed(middle), 155, 1);
    EXPECT_EQ(qRed(middle), qBlue(middle));
}

TEST_F(OverlayHostTest, ShowsOnePanelCentredOverAFullWindowLayer)
{
    auto* panel = new TestPanel(*host);
    host->ShowOverlayFrame(panel);
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->geometry(), window.rect());
    EXPECT_EQ(host->ActiveOverlayFrame(), panel);
    EXPECT_EQ(panel->geometry().center(), window.rect().center());
    EXPECT_FALSE(host->Backdrop().isNull());
}

TEST_F(OverlayHostTest, ClicksOutsideThePanelGoNowhere)
{
    host->ShowOverlayFrame(new TestPanel(*host));
    const QPoint outside(10, 10);
    ASSERT_EQ(window.childAt(outside), host);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(outside), window.mapToGlobal(QPointF(outside)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    press.ignore();
    QApplication::sendEvent(host, &press);
    EXPECT_TRUE(press.isAccepted());
}

TEST_F(OverlayHostTest, FollowsWindowResizesWithoutANewCapture)
{
    auto* panel = new TestPanel(*host);
    host->ShowOverlayFrame(panel);
    const qint64 backdrop = host->Backdrop().cacheKey();
    window.resize(600, 500);
    QApplication::processEvents();
    EXPECT_EQ(host->geometry(), window.rect());
    EXPECT_EQ(panel->geometry().center(), window.rect().center());
    EXPECT_EQ(host->Backdrop().cacheKey(), backdrop);
}

TEST_F(OverlayHostTest, ClosePostedFromThePanelsHandlerDeletesItAfterwards)
{
    QPointer<TestPanel> panel = new TestPanel(*host);
    host->ShowOverlayFrame(panel);
    panel->DialogKey(Qt::Key_Escape, Qt::NoModifier);
    // Still there while its own handler runs.
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->cancels, 1);
    EXPECT_TRUE(host->isVisible());
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel);
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(host->ActiveOverlayFrame(), nullptr);
}

TEST_F(OverlayHostTest, ReplacingAFillingPanelClosesItProperlyFirst)
{
    // The manual brush fills the layer; whoever replaces it must let it close
    // itself (its owner's pointer included) before it goes.
    QPointer<QWidget> brush = new QWidget;
    QWidget* ownerPointer = brush;
    int evictions = 0;
    host->ShowFilling(brush, [&] {
        ++evictions;
        ownerPointer = nullptr;
    });
    EXPECT_EQ(host->ActiveOverlayFrame(), nullptr);
    auto* panel = new TestPanel(*host);
    host->ShowOverlayFrame(panel);
    EXPECT_EQ(evictions, 1);
    EXPECT_EQ(ownerPointer, nullptr);
    EXPECT_EQ(host->ActiveOverlayFrame(), panel);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(brush);
    host->CloseOverlay();
    EXPECT_EQ(evictions, 1);
}

TEST_F(OverlayHostTest, TabCyclesInsideThePanelBothWays)
{
    auto* panel = new TestPanel(*host);
    auto* a = new QLineEdit(panel);
    auto* b = new QLineEdit(panel);
    host->ShowOverlayFrame(panel);
    window.activateWindow();
    a->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(a->hasFocus());
    EXPECT_TRUE(panel->DialogKey(Qt::Key_Tab, Qt::NoModifier));
    EXPECT_TRUE(b->hasFocus());
    EXPECT_TRUE(panel->DialogKey(Qt::Key_Tab, Qt::NoModifier));
    EXPECT_TRUE(a->hasFocus());
    EXPECT_TRUE(panel->DialogKey(Qt::Key_Tab, Qt::ShiftModifier));
    EXPECT_TRUE(b->hasFocus());
}

TEST(OverlayHostFit, ThePanelZoomIsTheInterfaceZoomOrLessWhereItWouldNotFit)
{
    const struct {
        QSizeF design;
        QSize room;
        double zoom, expected;
    } cases[] = {
        {{1200, 816}, {1600, 1000}, 1.5, (1000 - 16) / 816.0},  // too high
        {{1200, 500}, {1600, 1000}, 1.5, (1600 - 16) / 1200.0}, // too wide
        {{1200, 816}, {2000, 1400}, 1.5, 1.5},                  // fits
        {{990, 690}, {1600, 1000}, 1.0, 1.0},
        {{990, 690}, {0, 0}, 1.5, 1.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(PanelFitZoom(c.design, c.room, c.zoom), c.expected)
            << c.room.width() << "x" << c.room.height();
}

// At 150 % the combine panel (1200 x 816 design units) is larger than a
// 1600 x 1000 window: it is shown whole at the largest zoom that fits, its
// buttons and close box inside the window, and at its designed size again
// once the window has room.
TEST(OverlayHostFit, APanelLargerThanTheWindowIsShownWholeAtTheZoomThatFits)
{
    const double zoom = UiZoom();
    SetUiZoom(1.5);
    {
        QWidget window;
        window.resize(1600, 1000);
        auto* host = new TOverlayHost(&window);
        window.show();
        QApplication::processEvents();
        auto* panel = new TFrame4();
        const QSize designed = panel->size();
        ASSERT_EQ(designed, QSize(1800, 1224));
        host->ShowOverlayFrame(panel);
        QApplication::processEvents();
        const QRect room = host->rect();
        EXPECT_TRUE(room.contains(panel->geometry())) << panel->width() << "x" << panel->height();
        EXPECT_NEAR(panel->width() / double(panel->height()), 1200.0 / 816, 0.01);
        for (QWidget* w : {static_cast<QWidget*>(panel->Button1), static_cast<QWidget*>(panel->Button2),
                           static_cast<QWidget*>(panel->CloseBtn())}) {
            const QRect at(w->mapTo(host, QPoint(0, 0)), w->size());
            EXPECT_TRUE(panel->geometry().contains(at)) << w->objectName().toStdString();
        }
        window.resize(2000, 1400);
        QApplication::processEvents();
        EXPECT_EQ(panel->size(), designed);
        EXPECT_TRUE(host->rect().contains(panel->geometry()));
    }
    SetUiZoom(zoom);
}

// A change of interface size while a shrunken panel is open lays the panel out
// as if it had been built at the new size: 150 % shrunk into 1600 x 1000, then
// 100 %, gives the panel and every control of a panel built at 100 %.
TEST(OverlayHostFit, AChangeOfInterfaceSizeLaysAShrunkenPanelOutAfresh)
{
    const double zoom = UiZoom();
    std::vector<QRect> expected;
    QSize expectedSize;
    {
        SetUiZoom(1.0);
        TFrame4 reference;
        reference.show();
        QApplication::processEvents();
        expectedSize = reference.size();
        for (QWidget* w : reference.findChildren<QWidget*>())
            expected.push_back(w->geometry());
    }
    SetUiZoom(1.5);
    {
        QWidget window;
        window.resize(1600, 1000);
        auto* host = new TOverlayHost(&window);
        window.show();
        auto* panel = new TFrame4();
        host->ShowOverlayFrame(panel);
        QApplication::processEvents();
        ASSERT_LT(panel->width(), 1800);
        // What the window does on a change of interface size.
        host->UnfitPanel();
        SetUiZoom(1.0);
        RezoomWidgetTree(&window, 1.5, 1.0);
        host->PlacePanel();
        QApplication::processEvents();
        EXPECT_EQ(host->geometry(), window.rect());
        EXPECT_EQ(panel->size(), expectedSize);
        std::vector<QRect> got;
        for (QWidget* w : panel->findChildren<QWidget*>())
            got.push_back(w->geometry());
        ASSERT_EQ(got.size(), expected.size());
        int off = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if ((got[i].topLeft() - expected[i].topLeft()).manhattanLength() > 2 ||
                std::abs(got[i].width() - expected[i].width()) > 2 ||
                std::abs(got[i].height() - expected[i].height()) > 2)
                ++off;
        EXPECT_EQ(off, 0);
    }
    SetUiZoom(zoom);
}

// The table panel shown smaller than the interface size in a small window
// draws and hits its list's rows at the zoom it is shown at, like the rest of
// the panel, and at the interface size again once the window has room.
TEST(OverlayHostFit, AShrunkenTablePanelsListRowsShrinkWithIt)
{
    const double zoom = UiZoom();
    SetUiZoom(1.5);
    {
        QWidget window;
        window.resize(900, 700);
        auto* host = new TOverlayHost(&window);
        window.show();
        auto* panel = new TFrameLUTSelector();
        const QSize designed = panel->size();
        QImage picture(64, 32, QImage::Format_ARGB32_Premultiplied);
        picture.fill(0xFF808080u);
        panel->Initialize({}, {}, {}, SkImage::MakeFromRaster(std::move(picture)));
        host->ShowOverlayFrame(panel);
        QApplication::processEvents();
        TItemList* list = panel->LstLUTs;
        ASSERT_GT(list->count(), 3);
        const auto rowsAt = [&](double shown) {
            const double row = list->itemHeight() * shown;
            EXPECT_NEAR(list->itemTop(1), row, 1.0);
            EXPECT_NEAR(list->itemTop(list->count()), row * list->count(), 1.0);
            EXPECT_NEAR(list->minimumSizeHint().height(), row * list->count(), 1.0);
            EXPECT_EQ(list->itemAt(QPoint(5, int(row * 2.5))), 2);
        };
        const double shown = 1.5 * panel->width() / designed.width();
        ASSERT_LT(shown, 1.3);
        {
            SCOPED_TRACE("shrunk");
            rowsAt(shown);
        }
        window.resize(2000, 1400);
        QApplication::processEvents();
        ASSERT_EQ(panel->size(), designed);
        SCOPED_TRACE("at the interface size");
        rowsAt(1.5);
    }
    SetUiZoom(zoom);
}

} // namespace
} // namespace pv
