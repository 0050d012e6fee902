#include "KeyboardFixture.h"

#include "EffectSwap.h"
#include "engine/Effect.h"
#include "engine/ImageHistory.h"
#include "engine/Progress.h"
#include "overlays/OverlayHost.h"
#include "overlays/Resize.h"
#include "platform/system/Threads.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/NumberBox.h"
#include "workspace/canvas/CanvasView.h"
#include "workspace/canvas/CropTool.h"
#include "workspace/preview/PreviewImage.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace pv {
namespace {

using test::FlatPicture;
using test::RecordingForm;

uint32_t gNow = 0;
uint32_t FakeTick() { return gNow; }

struct TickScope {
    TickScope() { SetTickSource(&FakeTick); }
    ~TickScope() { SetTickSource(nullptr); }
};

TEST(PreviewBox, OpeningShowsTheRegionAroundTheMiddle)
{
    RecordingForm form;
    EXPECT_EQ(form.PreviewBoxSize(), QSize(225, 225));
    ASSERT_TRUE(test::OpenFlatPicture(form, 1000, 800, 0xFF204060u));
    EXPECT_EQ(form.PreviewStartX, 400);
    EXPECT_EQ(form.PreviewStartY, 300);
    const QImage& shown = form.Image1->bitmap();
    ASSERT_EQ(shown.size(), QSize(225, 225));
    EXPECT_EQ(shown.pixel(112, 112), 0xFF204060u);
    EXPECT_EQ(form.Label22->text(), QStringLiteral("100%"));
}

TEST(PreviewBox, ZoomButtonsStopAtTheLimitsAndTheBarResets)
{
    RecordingForm form;
    ASSERT_TRUE(test::OpenFlatPicture(form, 1000, 800));
    for (int i = 0; i < 12; ++i)
        form.zoominskvgClick();
    EXPECT_FLOAT_EQ(form.FPreviewZoomFactor, 5.0f);
    EXPECT_EQ(form.Label22->text(), QStringLiteral("500%"));
    EXPECT_TRUE(form.PreviewDebounceTimer.isActive());
    form.PreviewZoomRectClick();
    EXPECT_FLOAT_EQ(form.FPreviewZoomFactor, 1.0f);
    EXPECT_EQ(form.Label22->text(), QStringLiteral("100%"));
}

TEST(PreviewBox, DragMovesTheRegionAndAbandonsPreviewsAtMostEvery201Ms)
{
    TickScope clock;
    RecordingForm form;
    ASSERT_TRUE(test::OpenFlatPicture(form, 1000, 800));
    gNow = 10000;
    int generation = form.FPreviewGeneration;
    form.Image1MouseDown({100, 100});
    EXPECT_EQ(form.FPreviewGeneration, ++generation);
    EXPECT_FALSE(form.UpdatePreviewTimer.isActive());

    form.Image1MouseMove({90, 95}, true);
    EXPECT_EQ(form.PreviewStartX, 410);
    EXPECT_EQ(form.PreviewStartY, 305);
    EXPECT_EQ(form.FPreviewGeneration, ++generation);
    EXPECT_TRUE(form.PreviewDebounceTimer.isActive());
    gNow += 200;
    form.Image1MouseMove({80, 95}, true);
    EXPECT_EQ(form.FPreviewGeneration, generation) << "within 201 ms";
    gNow += 1;
    form.Image1MouseMove({70, 95}, true);
    EXPECT_EQ(form.FPreviewGeneration, ++generation);
    form.Image1MouseMove({0, 0}, false);
    EXPECT_EQ(form.PreviewStartX, 430) << "moves only with the left button held";

    form.Image1MouseUp();
    EXPECT_FALSE(form.UpdatePreviewTimer.isActive()) << "the debounce will ask";
    form.PreviewDebounceTimerTimer();
    EXPECT_FALSE(form.PreviewDebounceTimer.isActive());
    EXPECT_EQ(form.FPreviewGeneration, ++generation);
    EXPECT_TRUE(form.UpdatePreviewTimer.isActive());
}

// Four flat quarters split at the middle: the box's colours tell which part
// of which picture, in which turn, it shows.
QImage Quarters(int w, int h, QRgb topLeft, QRgb topRight, QRgb bottomLeft, QRgb bottomRight)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, y < h / 2 ? (x < w / 2 ? topLeft : topRight) : (x < w / 2 ? bottomLeft : bottomRight));
    return img;
}

// At 100 % the box holds the source's region pixel for pixel: each sampled
// box pixel whose source neighbourhood is flat has the source's colour.
::testing::AssertionResult BoxShowsTheSourceRegion(const TForm1& form)
{
    const QImage source = form.FSkSourceImage->qimage();
    const QImage& box = form.Image1->bitmap();
    const int x0 = form.PreviewStartX, y0 = form.PreviewStartY;
    if (box.size() != form.PreviewBoxSize())
        return ::testing::AssertionFailure()
               << "the box holds a " << box.width() << " x " << box.height() << " picture";
    if (x0 < 0 || y0 < 0 || x0 > std::max(0, source.width() - box.width()) ||
        y0 > std::max(0, source.height() - box.height()))
        return ::testing::AssertionFailure() << "the region at (" << x0 << ", " << y0 << ") leaves the "
                                             << source.width() << " x " << source.height() << " source";
    std::set<QRgb> seen;
    for (int by = 5; by < box.height(); by += 10)
        for (int bx = 5; bx < box.width(); bx += 10) {
            const int sx = x0 + bx, sy = y0 + by;
            if (sx < 3 || sy < 3 || sx + 3 >= source.width() || sy + 3 >= source.height())
                continue;
            const QRgb want = source.pixel(sx, sy);
            bool flat = true;
            for (int d = -3; d <= 3 && flat; ++d)
                flat = source.pixel(sx + d, sy - 3) == want && source.pixel(sx + d, sy + 3) == want &&
                       source.pixel(sx - 3, sy + d) == want && source.pixel(sx + 3, sy + d) == want;
            if (!flat)
                continue;
            if (box.pixel(bx, by) != want)
                return ::testing::AssertionFailure() << "box (" << bx << ", " << by << ") shows "
                                                     << QString::number(box.pixel(bx, by), 16).toStdString()
                                                     << ", the source " << QString::number(want, 16).toStdString();
            seen.insert(want);
        }
    if (seen.size() < 2)
        return ::testing::AssertionFailure() << "the region shows " << seen.size() << " colour(s): it proves nothing";
    return ::testing::AssertionSuccess();
}

class PreviewBoxFollowsTheSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.resize(1500, 950);
        form.show();
        form.activateWindow();
        QApplication::processEvents();
        form.InitializeParameters();
        ASSERT_TRUE(Quarters(480, 360, 0xFFC00000u, 0xFF00A000u, 0xFF0000C0u, 0xFFE0E0E0u).save(file));
    }
    void TearDown() override
    {
        test::WaitForEffectWorkers();
        form.FCurrentEffectNumber = -1;
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { test::SendKeyPress(form, key, mods); }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("quarters.png"));
    RecordingForm form;
};

// Every command that puts another source in place shows the new source's
// region in the box at once, in place of the effect preview of the old one,
// and the effect's preview of the new source follows. A command that
// replaces only the result keeps the preview, made from the same source.
TEST_F(PreviewBoxFollowsTheSource, AfterEveryCommandThatReplacesTheSource)
{
    // Another picture in other colours: the result, the gallery's and the clipboard's.
    const QImage other = Quarters(480, 360, 0xFF00C0C0u, 0xFFC000C0u, 0xFFC0C000u, 0xFF202020u);
    const struct {
        const char* name;
        std::function<void()> before;
        std::function<void()> command;
        bool newSource;
    } commands[] = {
        {"R", {}, [&] { Key(Qt::Key_R); }, true},
        {"L", {}, [&] { Key(Qt::Key_L); }, true},
        {"F12 (swap)", {}, [&] { Key(Qt::Key_F12); }, true},
        {"Ctrl+Z after R", [&] { Key(Qt::Key_R); }, [&] { Key(Qt::Key_Z, Qt::ControlModifier); }, true},
        {"Ctrl+Shift+Z after R, Ctrl+Z",
         [&] {
             Key(Qt::Key_R);
             Key(Qt::Key_Z, Qt::ControlModifier);
         },
         [&] { Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }, true},
        {"crop, Enter",
         [&] {
             form.Label5Click();
             // Picture pixels (100, 60) to (400, 300), as drawn now.
             const CanvasGeometry& g = form.SkPaintBox1->Geometry();
             const QPointF o = g.ImageOrigin();
             const double z = g.FZoomFactor;
             form.FCropTool->SetSelection(QRectF(o.x() + 100 * z, o.y() + 60 * z, 300 * z, 240 * z));
         },
         [&] { Key(Qt::Key_Return); }, true},
        {"Ctrl+R, 75 %, Enter",
         [&] {
             Key(Qt::Key_R, Qt::ControlModifier);
             auto* panel = qobject_cast<TFrame2*>(form.ActiveOverlayFrame());
             ASSERT_NE(panel, nullptr);
             panel->NumberBox3->setValue(75);
         },
         [&] {
             Key(Qt::Key_Return);
             test::Settle();
         },
         true},
        {"Set as Source",
         [&] {
             form.AddThumbnailToGallery(SkImage::MakeFromRaster(QImage(other)), false, {});
             form.FContextMenuImageIndex = 0;
         },
         [&] { form.GallerySetAsSource(); }, true},
        {"Ctrl+V", [&] { QApplication::clipboard()->setImage(other); }, [&] { Key(Qt::Key_V, Qt::ControlModifier); },
         true},
        {"Set as Result (the source stays)",
         [&] {
             form.AddThumbnailToGallery(SkImage::MakeFromRaster(QImage(other)), false, {});
             form.FContextMenuImageIndex = 0;
         },
         [&] { form.GallerySetAsResult(); }, false},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LoadLargeImage(form.FilesView(), file));
        // A result other than the source, for the swap.
        form.FSkImage = SkImage::MakeFromRaster(QImage(other));
        form.History->Save(form.FSkImage, form.FSkSourceImage);
        if (c.before)
            c.before();
        ASSERT_FALSE(HasFatalFailure());
        // The effect's preview of the source as it is now.
        test::WaitForEffectWorkers();
        form.UpdatePreviewTimer.stop();
        const QImage effectPreview = test::FlatPicture(225, 225, 0xFFFF00FFu)->qimage();
        form.ShowPreviewBox(SkImage::MakeFromRaster(QImage(effectPreview)), 101);
        const ISkImage source = form.FSkSourceImage;
        const int generation = form.FPreviewGeneration;

        c.command();
        EXPECT_EQ(form.FSkSourceImage != source, c.newSource);
        if (c.newSource) {
            EXPECT_TRUE(BoxShowsTheSourceRegion(form));
            EXPECT_GT(form.FPreviewGeneration, generation) << "the old source's preview is stale";
            EXPECT_TRUE(form.UpdatePreviewTimer.isActive() || RunningWorkers() > 0)
                << "the effect's preview of the new source follows";
        } else {
            EXPECT_TRUE(form.Image1->bitmap() == effectPreview) << "the effect preview is still good";
            EXPECT_EQ(form.FPreviewGeneration, generation);
        }
        test::WaitForEffectWorkers();
        form.UpdatePreviewTimer.stop();
    }
}

TEST(PreviewBox, ReleaseWithoutDragAsksForAPreview)
{
    RecordingForm form;
    ASSERT_TRUE(test::OpenFlatPicture(form, 300, 300));
    form.Image1MouseDown({10, 10});
    form.Image1MouseUp();
    EXPECT_TRUE(form.UpdatePreviewTimer.isActive());
}

TEST(PreviewBox, PreviewPicturesAndPercentage)
{
    RecordingForm form;
    ASSERT_TRUE(test::OpenFlatPicture(form, 300, 300));
    form.ShowPreviewBox(FlatPicture(100, 80, 0xFFFFFFFFu), 40);
    EXPECT_EQ(form.Image1->bitmap().size(), QSize(100, 80));
    EXPECT_TRUE(form.PreviewPC->isVisibleTo(form.Image1));
    EXPECT_EQ(form.PreviewPC->text(), QStringLiteral("40%"));
    EXPECT_EQ(form.Image1->ringPercent(), 40);
    form.ShowPreviewBox(FlatPicture(100, 80), 101);
    EXPECT_FALSE(form.PreviewPC->isVisibleTo(form.Image1));
}

std::atomic<int> gPreviewRuns{0};

// The first preview shows 5 % and paints on until a newer run makes it
// stale; later previews and full renders finish at once, in green.
void FirstPreviewPaintsOn(const ISkImage&, const ISkSurface& Dest, int, int, int, int, int, bool Preview)
{
    Dest->getCanvas()->clear(0xFFFFFFFFu);
    if (Preview && ++gPreviewRuns == 1) {
        LastProgressTick = 0;
        ReportEffectProgress(Dest, true, 5);
        while (!IsEffectCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    Dest->getCanvas()->clear(0xFF00FF00u);
    ReportEffectFinished(Dest, Preview);
}

// Apply cuts a running preview short: the box shows the picture rather than
// the preview's half-painted one under a frozen ring, and once the run has
// ended a current preview follows.
TEST(PreviewBox, APreviewCutShortByApplyLeavesNoRingAndIsDoneAgain)
{
    const test::EffectSwap swap(402, &FirstPreviewPaintsOn);
    {
        RecordingForm form;
        form.InitializeParameters();
        form.ListBoxItemClick(4, 2);
        ASSERT_TRUE(test::OpenFlatPicture(form, 400, 300, 0xFF204060u));
        form.UpdatePreviewTimer.stop();
        gPreviewRuns = 0;
        form.UpdatePreviewButtonClick();
        test::WaitUntil([&] { return form.Image1->ringPercent() == 5; });
        ASSERT_EQ(form.Image1->ringPercent(), 5);
        ASSERT_TRUE(form.PreviewPC->isVisibleTo(form.Image1));

        form.Button1Click(); // Apply
        test::WaitForEffectWorkers();
        EXPECT_EQ(form.Image1->ringPercent(), 0);
        EXPECT_FALSE(form.PreviewPC->isVisibleTo(form.Image1));
        EXPECT_EQ(form.Image1->bitmap().pixel(112, 112), 0xFF204060u) << "the picture, not the half-painted preview";
        EXPECT_TRUE(form.UpdatePreviewTimer.isActive()) << "a current preview follows";

        test::WaitUntil([&] { return form.Image1->bitmap().pixel(112, 112) == 0xFF00FF00u; });
        EXPECT_EQ(form.Image1->bitmap().pixel(112, 112), 0xFF00FF00u);
        EXPECT_FALSE(form.PreviewPC->isVisibleTo(form.Image1));
        test::WaitForEffectWorkers();
    }
}

} // namespace
} // namespace pv
