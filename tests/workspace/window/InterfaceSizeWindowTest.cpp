#include "KeyboardFixture.h"

#include "overlays/CombineImages.h"
#include "overlays/FrameSelector.h"
#include "overlays/LUTSelector.h"
#include "overlays/ManualBrush.h"
#include "overlays/OverlayHost.h"
#include "overlays/TextureSelector.h"

#include "platform/widgets/CaptionedSlider.h"
#include "platform/widgets/Control.h"
#include "platform/widgets/FloatingPanel.h"
#include "platform/widgets/ItemList.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/RoundedPanel.h"
#include "platform/widgets/ThumbnailGrid.h"
#include "shell/InterfaceSize.h"
#include "workspace/canvas/CanvasView.h"
#include "shell/Marquee.h"
#include "shell/Settings.h"
#include "workspace/text-and-print/PrintWindow.h"
#include "workspace/text-and-print/TextWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <functional>
#include <map>
#include <vector>
#include <gtest/gtest.h>

namespace pv {
namespace {

using namespace pv::test;

void Key(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

TEST(InterfaceSizeWindow, TheSliderAppliesAndStoresEscPutsBothBack)
{
    SetSetting(QStringLiteral("uizoom"), QStringLiteral("100"));
    RecordingForm form;
    form.resize(1400, 1000);
    form.show();
    const int panelWidth = form.Layout2->x();
    Key(&form, Qt::Key_Z);
    ASSERT_TRUE(form.IsUIZoomWindowOpen());
    EXPECT_EQ(form.UIZoomWindow->size(), QSize(320, 132));

    form.UIZoomTrackBar->setValue(80); // 130 %
    EXPECT_DOUBLE_EQ(UiZoom(), 1.3);
    EXPECT_EQ(GetSetting(QStringLiteral("uizoom")), QStringLiteral("130"));
    EXPECT_EQ(form.UIZoomWindow->size(), QSize(416, 172)) << "open windows follow the size";
    EXPECT_GT(form.Layout2->x(), panelWidth);

    Key(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.IsUIZoomWindowOpen());
    EXPECT_DOUBLE_EQ(UiZoom(), 1.0);
    EXPECT_EQ(GetSetting(QStringLiteral("uizoom")), QStringLiteral("100"));
    EXPECT_EQ(form.Layout2->x(), panelWidth);
    EXPECT_EQ(form.UIZoomWindow->size(), QSize(320, 132));
}

// Opened over a texture or frame panel, the window is where the keys go:
// the arrows move its slider, not the choice in the gallery hidden under it;
// once it is closed they walk the gallery again.
TEST(InterfaceSizeWindow, OverAGalleryPanelTheArrowsMoveItsSlider)
{
    SetSetting(QStringLiteral("uizoom"), QStringLiteral("100"));
    KeyboardForm form;
    ASSERT_TRUE(OpenFlatPicture(form, 300, 200));
    for (const bool texture : {true, false}) {
        SCOPED_TRACE(texture ? "texture" : "frame");
        texture ? form.Label10Click() : form.Label21Click();
        auto* panel = qobject_cast<TGalleryPanel*>(form.ActiveOverlayFrame());
        ASSERT_TRUE(panel);
        const auto selected = [&] { return GalleryPanelSelection(panel); };
        const int gallery = selected();
        form.ShowUIZoomWindow();
        ASSERT_TRUE(form.IsUIZoomWindowOpen());
        PressKey(form, Qt::Key_Right);
        EXPECT_EQ(UIZoomPercent(UiZoom()), 105);
        EXPECT_EQ(selected(), gallery);
        PressKey(form, Qt::Key_Left);
        EXPECT_EQ(UIZoomPercent(UiZoom()), 100);
        EXPECT_EQ(selected(), gallery);
        PressKey(form, Qt::Key_Escape);
        ASSERT_FALSE(form.IsUIZoomWindowOpen());
        EXPECT_EQ(form.ActiveOverlayFrame(), panel);
        PressKey(form, Qt::Key_Right);
        EXPECT_NE(selected(), gallery) << "the gallery has the arrows again";
        panel->CancelClick();
        Settle();
    }
}

// A floating window left at the window's far corner grows with a larger
// interface size: it is placed inside the window again, its buttons and its
// close box in reach, and it stays there when it opens again.
TEST(InterfaceSizeWindow, FloatingWindowsStayInsideTheWindowAfterALargerSize)
{
    SetSetting(QStringLiteral("uizoom"), QStringLiteral("100"));
    RecordingForm form;
    ShowRestored(form);
    ASSERT_TRUE(OpenFlatPicture(form, 300, 200));
    form.ApplyUIZoom(0.7, false);
    const struct {
        const char* name;
        QWidget* window;
        std::function<void()> toggle;
        std::vector<QWidget*> controls;
    } cases[] = {
        {"print",
         form.PrintWindow,
         [&] { form.SpeedButton7Click(); },
         {form.PrintWindow->bnPrint, form.PrintWindow->bnCancel, form.PrintWindow->closeBox()}},
        {"text", form.TextWindow, [&] { form.Label9Click(); }, {form.TextWindow->closeBox()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.ApplyUIZoom(0.7, false);
        c.toggle();
        ASSERT_TRUE(c.window->isVisible());
        c.window->move(form.width() - c.window->width(), form.height() - c.window->height());
        form.ApplyUIZoom(1.5, false);
        QApplication::processEvents();
        const auto inside = [&] {
            EXPECT_TRUE(form.rect().contains(c.window->geometry()))
                << c.window->x() << "," << c.window->y() << " " << c.window->width() << "x" << c.window->height()
                << " in " << form.width() << "x" << form.height();
            for (QWidget* control : c.controls)
                EXPECT_TRUE(form.rect().contains(QRect(control->mapTo(&form, QPoint()), control->size())))
                    << control->objectName().toStdString();
        };
        inside();
        c.toggle();
        ASSERT_FALSE(c.window->isVisible());
        form.ApplyUIZoom(1.0, false);
        c.window->move(form.width(), form.height());
        form.ApplyUIZoom(1.5, false);
        c.toggle();
        ASSERT_TRUE(c.window->isVisible());
        inside();
        c.toggle();
    }
    form.ApplyUIZoom(1.0, false);
}

// The combine panel's preview shows the same part of the pictures at every
// interface size: opened centred, it is centred still after a smaller size,
// the picture scaled with the preview.
TEST(InterfaceSizeWindow, TheCombinePreviewFollowsAChangeOfSize)
{
    SetSetting(QStringLiteral("uizoom"), QStringLiteral("100"));
    RecordingForm form;
    ShowRestored(form);
    ASSERT_TRUE(OpenFlatPicture(form, 300, 200));
    form.CombineMIClick();
    auto* panel = qobject_cast<TFrame4*>(form.ActiveOverlayFrame());
    ASSERT_TRUE(panel);
    const auto centred = [&] {
        const QSizeF box(panel->SkPaintBox1->size());
        const TPreviewView v = panel->View();
        const QPointF picture = v.pan + QPointF(300 * v.zoom, 200 * v.zoom) / 2;
        EXPECT_NEAR(picture.x(), box.width() / 2, 1.5);
        EXPECT_NEAR(picture.y(), box.height() / 2, 1.5);
        return v.zoom;
    };
    const float opened = centred();
    const int boxWidth = panel->SkPaintBox1->width();
    form.ApplyUIZoom(0.5, false);
    QApplication::processEvents();
    ASSERT_LT(panel->SkPaintBox1->width(), boxWidth);
    const float smaller = centred();
    EXPECT_NEAR(smaller / opened, double(panel->SkPaintBox1->width()) / boxWidth, 0.01);
    panel->CancelClick();
    Settle();
    form.ApplyUIZoom(1.0, false);
}

// The texture panel's preview shows the same part of the picture after a
// change of size in either direction: opened centred, it is centred still,
// the picture scaled with the preview (not the old size's view in a box of
// the new size).
TEST(InterfaceSizeWindow, TheTexturePreviewFollowsAChangeOfSize)
{
    SetSetting(QStringLiteral("uizoom"), QStringLiteral("100"));
    const double start = UiZoom();
    RecordingForm form;
    ShowRestored(form);
    form.resize(1400, 900);
    ASSERT_TRUE(OpenFlatPicture(form, 300, 200));
    for (const auto& [from, to] : {std::pair{1.0, 1.5}, std::pair{1.5, 1.0}}) {
        SCOPED_TRACE(testing::Message() << from << " to " << to);
        form.ApplyUIZoom(from, false);
        QApplication::processEvents();
        form.Label10Click();
        auto* panel = qobject_cast<TFrameTextureSelector*>(form.ActiveOverlayFrame());
        ASSERT_TRUE(panel);
        QWidget* preview = panel->pbPreviewTexture;
        preview->grab(); // the first drawing centres the picture
        const auto centred = [&] {
            const QSizeF box(preview->size());
            const TTexturePreviewView& v = panel->View();
            EXPECT_NEAR(v.PanX + 300 * v.Zoom / 2, box.width() / 2, 1.5);
            EXPECT_NEAR(v.PanY + 200 * v.Zoom / 2, box.height() / 2, 1.5);
            return v.Zoom;
        };
        const float opened = centred();
        const int boxWidth = preview->width();
        form.ApplyUIZoom(to, false);
        QApplication::processEvents();
        preview->grab();
        ASSERT_NE(preview->width(), boxWidth);
        const float now = centred();
        EXPECT_NEAR(now / opened, double(preview->width()) / boxWidth, 0.01);
        panel->CancelClick();
        Settle();
    }
    form.ApplyUIZoom(start, false);
}

// The manual brush's controls, at their first place by the canvas's
// bottom-left corner, are placed there again after a change of size in
// either direction (not left over the tools column at 150 %); controls the
// user dragged keep the place they were given.
TEST(InterfaceSizeWindow, TheBrushControlsFollowTheCanvasUntilMoved)
{
    SetSetting(QStringLiteral("uizoom"), QStringLiteral("100"));
    const double start = UiZoom();
    RecordingForm form;
    ShowRestored(form);
    form.resize(1400, 900);
    ASSERT_TRUE(OpenFlatPicture(form, 300, 200));
    form.ShowManualBrushFrame();
    TFrameManualBrush* panel = form.FManualBrushFrame;
    ASSERT_TRUE(panel);
    TFloatingPanel* controls = panel->Controls();
    const auto byTheCanvas = [&] {
        const QPoint canvas = form.layOverlayContainer->mapFromGlobal(form.SkPaintBox1->mapToGlobal(QPoint(0, 0)));
        EXPECT_NEAR(controls->x(), canvas.x() + Dp(20), 1.0);
        EXPECT_NEAR(controls->y(), canvas.y() + form.SkPaintBox1->height() - Dp(220), 1.0);
    };
    byTheCanvas();
    for (const double zoom : {1.5, 1.0}) {
        SCOPED_TRACE(zoom);
        form.ApplyUIZoom(zoom, false);
        QApplication::processEvents();
        byTheCanvas();
    }
    controls->move(500, 300);
    Q_EMIT controls->moved();
    form.ApplyUIZoom(1.5, false);
    QApplication::processEvents();
    EXPECT_EQ(controls->pos(), QPoint(500, 300));
    form.CloseManualBrushFrame();
    Settle();
    form.ApplyUIZoom(start, false);
}

// What a tool panel sized once from the interface size shows: the texture
// and frame galleries' cells and the pictures in them, and the table list's
// rows and how far it scrolls.
struct TPanelSizes {
    std::vector<int> pitches;
    std::vector<QSize> cells, pictures;
    std::vector<int> contents;
    int lutRows = 0, lutScroll = 0, lutLastBottom = 0, lutView = 0;
};

// Each panel is opened at `from` and measured at `to`.
TPanelSizes PanelSizes(RecordingForm& form, double from, double to)
{
    TPanelSizes out;
    const auto changeSize = [&] {
        form.ApplyUIZoom(to, false);
        QApplication::processEvents();
    };
    for (const bool texture : {true, false}) {
        SCOPED_TRACE(texture ? "texture" : "frame");
        form.ApplyUIZoom(from, false);
        texture ? form.Label10Click() : form.Label21Click();
        auto* panel = qobject_cast<TGalleryPanel*>(form.ActiveOverlayFrame());
        EXPECT_TRUE(panel);
        if (!panel)
            return out;
        changeSize();
        const TThumbnailGrid* grid = panel->Gallery;
        out.pitches.push_back(grid->geometry().pitch);
        out.cells.push_back(grid->pictureSize());
        for (int i = 0; i < grid->count(); ++i)
            out.pictures.push_back(grid->item(i).picture.size());
        out.contents.push_back(grid->contentHeight());
        panel->CancelClick();
        Settle();
    }
    form.ApplyUIZoom(from, false);
    form.SelectLUTButtonClick();
    auto* lut = qobject_cast<TFrameLUTSelector*>(form.ActiveOverlayFrame());
    EXPECT_TRUE(lut);
    if (!lut)
        return out;
    QApplication::processEvents();
    auto* scroll = lut->findChild<QScrollArea*>(QStringLiteral("ListScroll"));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    changeSize();
    TItemList* list = lut->LstLUTs;
    out.lutRows = list->height();
    out.lutScroll = scroll->verticalScrollBar()->maximum();
    out.lutView = scroll->viewport()->height();
    out.lutLastBottom = list->mapTo(scroll->viewport(), QPoint(0, list->itemTop(list->count()))).y();
    lut->BtnCancelClick();
    Settle();
    return out;
}

// The tool panels open when the size changes look as panels opened at the
// new size, in both directions: the texture and frame galleries' cells and
// thumbnails (not the old size's, with an empty band beside them), and the
// table list's rows, its last one whole at the bottom of its scrolling.
TEST(InterfaceSizeWindow, ToolPanelsOpenDuringAChangeOfSizeMatchPanelsOpenedAfterIt)
{
    SetSetting(QStringLiteral("uizoom"), QStringLiteral("100"));
    const double start = UiZoom();
    for (const auto& [from, to] : {std::pair{1.0, 1.5}, std::pair{1.5, 1.0}}) {
        SCOPED_TRACE(testing::Message() << from << " to " << to);
        TPanelSizes fresh, taken;
        {
            SetUiZoom(to);
            RecordingForm started;
            ShowRestored(started);
            started.resize(1700, 1150);
            ASSERT_TRUE(OpenFlatPicture(started, 300, 200));
            fresh = PanelSizes(started, to, to);
        }
        SetUiZoom(from);
        RecordingForm form;
        ShowRestored(form);
        form.resize(1700, 1150);
        ASSERT_TRUE(OpenFlatPicture(form, 300, 200));
        taken = PanelSizes(form, from, to);
        EXPECT_EQ(taken.pitches.size(), 2u);
        EXPECT_EQ(taken.pitches, fresh.pitches) << "the galleries' cells";
        EXPECT_EQ(taken.cells, fresh.cells);
        EXPECT_EQ(taken.pictures, fresh.pictures) << "the thumbnails";
        EXPECT_EQ(taken.contents, fresh.contents);
        EXPECT_EQ(taken.lutRows, fresh.lutRows) << "the table list's rows";
        EXPECT_EQ(taken.lutScroll, fresh.lutScroll);
        EXPECT_EQ(taken.lutLastBottom, taken.lutView) << "scrolled to the end, the last table shows whole";
        EXPECT_EQ(fresh.lutLastBottom, fresh.lutView);
        form.ApplyUIZoom(start, false);
    }
    SetUiZoom(start);
}

// Mean difference per channel of two pictures of one size, 0..255.
double MeanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const uchar*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const uchar*>(y.constScanLine(row));
        for (int i = 0; i < 4 * x.width(); ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (4.0 * x.width() * x.height());
}

// The blurred picture of the window behind an open panel shows the window as
// it is after a change of size in either direction, not the layout it had
// when the panel opened.
TEST(InterfaceSizeWindow, ThePanelsBackdropShowsTheWindowAtTheNewSize)
{
    SetSetting(QStringLiteral("uizoom"), QStringLiteral("100"));
    const double start = UiZoom();
    RecordingForm form;
    ShowRestored(form);
    form.resize(1400, 900);
    ASSERT_TRUE(OpenFlatPicture(form, 300, 200));
    const std::pair<const char*, std::function<void()>> openers[] = {
        {"texture", [&] { form.Label10Click(); }},       {"frame", [&] { form.Label21Click(); }},
        {"table", [&] { form.SelectLUTButtonClick(); }}, {"resize", [&] { form.ShowResizeFrame(); }},
        {"combine", [&] { form.CombineMIClick(); }},
    };
    TOverlayHost* host = form.layOverlayContainer;
    for (const auto& [name, open] : openers) {
        for (const auto& [from, to] : {std::pair{1.0, 1.5}, std::pair{1.5, 1.0}}) {
            SCOPED_TRACE(testing::Message() << name << " " << from << " to " << to);
            form.ApplyUIZoom(from, false);
            QApplication::processEvents();
            open();
            ASSERT_TRUE(form.ActiveOverlayFrame());
            const QImage opened = host->Backdrop();
            form.ApplyUIZoom(to, false);
            QApplication::processEvents();
            const double scale = form.devicePixelRatioF();
            const QImage now = MakeOverlayBackdrop(CaptureWindow(&form, host, scale), scale);
            ASSERT_EQ(host->Backdrop().size(), now.size());
            EXPECT_GT(MeanDifference(opened.scaled(now.size()), now), 2.0) << "the two sizes look alike";
            EXPECT_LT(MeanDifference(host->Backdrop(), now), 0.5);
            host->CloseOverlay();
            Settle();
        }
    }
    form.ApplyUIZoom(start, false);
}

TEST(InterfaceSizeWindow, OkWithoutAMoveWritesNothingAndOkAfterOneKeepsIt)
{
    SetSetting(QStringLiteral("uizoom"), {});
    RecordingForm form;
    form.show();
    form.ShowUIZoomWindow();
    form.UIZoomOKClick();
    EXPECT_FALSE(form.IsUIZoomWindowOpen());
    EXPECT_EQ(GetSetting(QStringLiteral("uizoom"), QStringLiteral("unset")), QStringLiteral("unset"));

    form.ShowUIZoomWindow();
    form.UIZoomTrackBar->setValue(25); // 75 %
    Key(&form, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(UiZoom(), 0.75);
    EXPECT_EQ(GetSetting(QStringLiteral("uizoom")), QStringLiteral("75"));
    form.ApplyUIZoom(1.0, true);
    EXPECT_DOUBLE_EQ(UiZoom(), 1.0);
    EXPECT_EQ(GetSetting(QStringLiteral("uizoom")), QStringLiteral("100"));
}

// The slider moves the size in steps of 5 %: a dragged thumb lands on the
// nearest step, the arrow keys go to the next step on their side.
TEST(InterfaceSizeWindow, TheSliderStepsFivePercent)
{
    SetSetting(QStringLiteral("uizoom"), QStringLiteral("100"));
    RecordingForm form;
    form.resize(1400, 1000);
    form.show();
    struct Case {
        int from;  // percent at the start
        double at; // a click on the track at this share of it, or
        int key;   // this key
        int want;  // percent after it
    };
    const Case cases[] = {
        {100, 0.33, 0, 85},         {100, 0.71, 0, 120},          {100, 0.02, 0, 50},
        {100, 0.99, 0, 150},        {100, 0, Qt::Key_Right, 105}, {100, 0, Qt::Key_Left, 95},
        {86, 0, Qt::Key_Right, 90}, {86, 0, Qt::Key_Left, 85},    {150, 0, Qt::Key_Up, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.at << " " << c.key);
        form.ApplyUIZoom(c.from / 100.0, false);
        form.ShowUIZoomWindow();
        TSlider* slider = form.UIZoomTrackBar;
        if (c.key) {
            Key(slider, c.key);
        } else {
            const double inset = Dp(8);
            const QPointF at(inset + c.at * (slider->width() - 2 * inset), slider->height() / 2.0);
            SendMouse(slider, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            SendMouse(slider, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        }
        EXPECT_EQ(std::lround(50 + slider->value()), c.want);
        EXPECT_EQ(UIZoomPercent(UiZoom()), c.want);
        form.UIZoomOKClick();
    }
    form.ApplyUIZoom(1.0, false);
}

// Under the mouse the close box fills red and its cross turns white.
TEST(InterfaceSizeWindow, TheCloseBoxFillsRedUnderTheMouse)
{
    RecordingForm form;
    form.resize(1400, 1000);
    form.show();
    form.ShowUIZoomWindow();
    QWidget* close = form.UIZoomWindow->childAt(DpI(300), DpI(18));
    ASSERT_TRUE(close);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(close, &enter);
    const QImage look = form.UIZoomWindow->grab(QRect(DpI(288), DpI(6), DpI(24), DpI(24))).toImage();
    EXPECT_EQ(look.pixel(DpI(4), DpI(12)), 0xFFFF0000u) << "a red fill";
    const QRgb cross = look.pixel(DpI(12), DpI(12));
    EXPECT_TRUE(qRed(cross) > 240 && qGreen(cross) > 240 && qBlue(cross) > 240)
        << "a white cross " << std::hex << cross;
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(close, &leave);
    const QImage rest = form.UIZoomWindow->grab(QRect(DpI(288), DpI(6), DpI(24), DpI(24))).toImage();
    const QRgb panel = form.UIZoomWindow->grab(QRect(DpI(280), DpI(8), 1, 1)).toImage().pixel(0, 0);
    EXPECT_EQ(rest.pixel(DpI(4), DpI(12)), panel) << "no fill at rest";
    form.UIZoomCloseClick();
}

// Every control's place and size in the window, by name and kind.
std::vector<std::pair<QString, QRect>> Geometries(QWidget& form)
{
    std::vector<std::pair<QString, QRect>> all;
    for (QWidget* w : form.findChildren<QWidget*>())
        if (!w->isWindow() && w->isVisibleTo(&form))
            all.emplace_back(w->objectName() + QLatin1Char('/') + QLatin1String(w->metaObject()->className()),
                             QRect(w->mapTo(&form, QPoint(0, 0)), w->size()));
    return all;
}

// A window shown at a size, settled (the start-up opens a category with an
// animation).
void ShowSettled(RecordingForm& form)
{
    ShowRestored(form);
    form.resize(1080, 768);
    QElapsedTimer settle;
    settle.start();
    WaitUntil([&] { return settle.elapsed() > 800; });
}

void ExpectSameGeometries(const std::vector<std::pair<QString, QRect>>& want,
                          const std::vector<std::pair<QString, QRect>>& got, int tolerance, double share = 0)
{
    // Lengths summed from rounded parts may differ by a share of their size.
    const auto near = [tolerance, share](int a, int b) { return std::abs(a - b) <= tolerance + share * std::abs(a); };
    ASSERT_EQ(got.size(), want.size());
    int moved = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        const QRect& a = want[i].second;
        const QRect& b = got[i].second;
        const bool same =
            near(a.x(), b.x()) && near(a.y(), b.y()) && near(a.width(), b.width()) && near(a.height(), b.height());
        if (!same && ++moved <= 20)
            ADD_FAILURE() << want[i].first.toStdString() << " should be at " << a.x() << "," << a.y() << " "
                          << a.width() << "x" << a.height() << ", is at " << b.x() << "," << b.y() << " " << b.width()
                          << "x" << b.height();
    }
    EXPECT_EQ(moved, 0);
}

// Going to another size and back puts every control of the window where it
// was, whatever the sizes in between (also a step at a time, as the slider
// goes): nothing drifts or grows on the way.
TEST(InterfaceSizeWindow, ASizeAndBackPutsEveryControlWhereItWas)
{
    RecordingForm form;
    ShowSettled(form);
    const double start = UiZoom();
    const auto before = Geometries(form);
    for (double zoom : {0.75, 1.3, 0.5, 0.86})
        form.ApplyUIZoom(zoom, false);
    for (int percent = 85; percent >= 75; --percent)
        form.ApplyUIZoom(percent / 100.0, false);
    for (int percent = 76; percent <= 90; ++percent)
        form.ApplyUIZoom(percent / 100.0, false);
    form.ApplyUIZoom(start, false);
    QCoreApplication::processEvents();
    ExpectSameGeometries(before, Geometries(form), 1);
}

// A window taken to a size looks as one started at that size.
TEST(InterfaceSizeWindow, AWindowTakenToASizeMatchesOneStartedAtIt)
{
    for (double zoom : {0.75, 1.25}) {
        SCOPED_TRACE(zoom);
        std::vector<std::pair<QString, QRect>> fresh;
        {
            const double start = UiZoom();
            SetUiZoom(zoom);
            RecordingForm started;
            ShowSettled(started);
            fresh = Geometries(started);
            SetUiZoom(start);
        }
        RecordingForm form;
        ShowSettled(form);
        form.ApplyUIZoom(zoom, false);
        QCoreApplication::processEvents();
        ExpectSameGeometries(fresh, Geometries(form), 2, 0.01);
        form.ApplyUIZoom(1.0, false);
    }
}

// Scrolling captions measured at the size they show at: every caption that
// scrolls is as wide as its text (nothing cut short with an ellipsis) and
// scrolls to its end, after a change of size exactly as in a window started
// at that size.
TEST(InterfaceSizeWindow, ScrollingCaptionsAreMeasuredAgainAfterAChangeOfSize)
{
    struct Scrolling {
        std::map<QString, std::pair<int, int>> labels; // name: label width, clip width
        std::vector<std::pair<float, float>> headers;  // room, text width
    };
    const auto scrolling = [](RecordingForm& form) {
        Scrolling out;
        for (TLabel* label : form.findChildren<TLabel*>())
            if (label->parentWidget() && label->parentWidget()->objectName().endsWith(QLatin1String("Clip")) &&
                label->isVisibleTo(&form)) {
                EXPECT_EQ(label->shownText(), label->text()) << label->objectName().toStdString();
                out.labels[label->objectName()] = {label->width(), label->parentWidget()->width()};
            }
        for (int i = 0; i < form.FExpanderMarquee->Count(); ++i)
            out.headers.emplace_back(form.FExpanderMarquee->State(i).LabelWidth,
                                     form.FExpanderMarquee->State(i).TextWidth);
        return out;
    };
    const double start = UiZoom();
    for (const char* code : {"ru"}) {
        SCOPED_TRACE(code);
        Scrolling fresh, taken;
        {
            SetUiZoom(1.5);
            RecordingForm started;
            ShowSettled(started);
            started.SwitchLanguage(QString::fromLatin1(code));
            fresh = scrolling(started);
            started.SwitchLanguage(QStringLiteral("en"));
        }
        SetUiZoom(1.25);
        RecordingForm form;
        ShowSettled(form);
        form.SwitchLanguage(QString::fromLatin1(code));
        form.ApplyUIZoom(1.5, false);
        QCoreApplication::processEvents();
        taken = scrolling(form);
        EXPECT_FALSE(fresh.labels.empty()) << "some caption scrolls";
        EXPECT_EQ(taken.labels.size(), fresh.labels.size());
        for (const auto& [name, widths] : fresh.labels) {
            ASSERT_TRUE(taken.labels.count(name)) << name.toStdString();
            EXPECT_NEAR(taken.labels[name].first, widths.first, 1) << name.toStdString();
            EXPECT_NEAR(taken.labels[name].second, widths.second, 1) << name.toStdString();
        }
        ASSERT_EQ(taken.headers.size(), fresh.headers.size());
        for (size_t i = 0; i < fresh.headers.size(); ++i) {
            EXPECT_NEAR(taken.headers[i].first, fresh.headers[i].first, 1) << "header " << i;
            EXPECT_NEAR(taken.headers[i].second, fresh.headers[i].second, 1) << "header " << i;
        }
        // A window resized afterwards keeps its captions whole and scrolling.
        form.resize(form.width() + 40, form.height() + 20);
        QCoreApplication::processEvents();
        EXPECT_EQ(scrolling(form).labels, taken.labels);
        form.SwitchLanguage(QStringLiteral("en"));
        form.ApplyUIZoom(start, false);
    }
    SetUiZoom(start);
}

// The window's captions that scroll when cut: the effects' heading, every
// tool's and every option's caption, with a text far too wide for them.
TEST(InterfaceSizeWindow, EveryCutCaptionOfTheWindowScrolls)
{
    RecordingForm form;
    ShowSettled(form);
    const std::vector<TLabel*> captions = {form.EffectsLabel, form.Label5,  form.Label6,  form.Label7,
                                           form.Label8,       form.Label9,  form.Label10, form.Label21,
                                           form.LabelEnhance, form.Label23, form.Label38};
    for (TLabel* label : captions)
        label->setText(QString(80, u'W'));
    form.SetupUILabelMarquee();
    for (TLabel* label : captions) {
        if (!label->isVisibleTo(&form))
            continue;
        ASSERT_TRUE(label->parentWidget());
        EXPECT_TRUE(label->parentWidget()->objectName().endsWith(QLatin1String("Clip")))
            << label->objectName().toStdString() << " does not scroll";
    }
    EXPECT_TRUE(form.Label5->isVisibleTo(&form));
    EXPECT_TRUE(form.Label23->isVisibleTo(&form)) << "the options are shown";
    form.TeardownUILabelMarquee();
}

// Message boxes, file dialogs and context menus show their text at the
// interface size from their first paint, like everything around them.
TEST(InterfaceSizeWindow, StandardDialogsAndMenusShowTheirTextAtTheInterfaceSize)
{
    RecordingForm form;
    form.show();
    QSize filesAt100;
    for (const double zoom : {1.0, 1.25, 1.5}) {
        SCOPED_TRACE(zoom);
        form.ApplyUIZoom(zoom, false);
        QMessageBox box(QMessageBox::Information, QStringLiteral("Pelandrovium"), QStringLiteral("A message"),
                        QMessageBox::Ok, &form);
        QFileDialog files(&form, QStringLiteral("Open"));
        files.setOption(QFileDialog::DontUseNativeDialog);
        QMenu menu(&form);
        menu.addAction(QStringLiteral("Copy"));
        for (QWidget* popup : std::initializer_list<QWidget*>{&box, &files, &menu}) {
            const double designed = QApplication::font(popup).pointSizeF();
            popup->show();
            QCoreApplication::processEvents();
            EXPECT_NEAR(popup->font().pointSizeF(), designed * zoom, 0.01) << popup->metaObject()->className();
            // Their controls take the window's text size.
            for (QWidget* inside : popup->findChildren<QLabel*>())
                if (inside->isVisibleTo(popup)) {
                    EXPECT_NEAR(inside->font().pointSizeF(), designed * zoom, 0.01)
                        << popup->metaObject()->className() << " " << inside->objectName().toStdString();
                }
            popup->hide();
        }
        // The file dialog's first size grows with its text, as far as the
        // screen has room.
        if (zoom == 1.0)
            filesAt100 = files.size();
        const QSize room = form.screen()->availableGeometry().size() * 0.9;
        EXPECT_GE(files.width(), std::min(int(filesAt100.width() * zoom), room.width()) - 2);
        EXPECT_GE(files.height(), std::min(int(filesAt100.height() * zoom), room.height()) - 2);
        EXPECT_GT(files.width() * files.height(), zoom > 1 ? filesAt100.width() * filesAt100.height() : 0);
    }
    form.ApplyUIZoom(1.0, false);
}

} // namespace
} // namespace pv
