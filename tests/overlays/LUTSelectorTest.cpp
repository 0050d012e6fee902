#include "overlays/LUTPreview.h"
#include "overlays/CombineImages.h"
#include "overlays/LUTSelector.h"

#include "TestZip.h"

#include "engine/Workers.h"
#include "effects/colour-and-shapes/lut/EmbeddedLUTs.h"
#include "platform/widgets/ItemList.h"
#include "platform/widgets/Label.h"
#include "platform/widgets/WidgetEvents.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace pv {
namespace {

// A 2-point cube that swaps red and blue.
QByteArray SwapCube()
{
    QByteArray t = "LUT_3D_SIZE 2\n";
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                t += QByteArray::number(b) + " " + QByteArray::number(g) + " " + QByteArray::number(r) + "\n";
    return t;
}

ISkImage Picture(int w, int h, uint32_t px)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(px);
    return SkImage::MakeFromRaster(std::move(img));
}

bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Clicks the load button and waits until the chosen archives are read.
void LoadChosenFiles(TFrameLUTSelector& panel)
{
    panel.BtnLoadDiskClick();
    ASSERT_TRUE(WaitFor([&] { return !panel.IsImporting(); }));
}

class LUTPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImportedLUTs().clear();
        panel.OnLUTApplied = [this](const QString& n, const QByteArray& d, const QString& p) {
            appliedName = n;
            appliedData = d;
            appliedPath = p;
        };
        panel.OnClose = [this] { ++closes; };
    }
    void TearDown() override { ImportedLUTs().clear(); }
    TFrameLUTSelector panel;
    QString appliedName, appliedPath;
    QByteArray appliedData;
    int closes = 0;
    QTemporaryDir dir;
};

TEST_F(LUTPanel, FirstOpeningChoosesTheFirstBuiltInTableAndPreviewsIt)
{
    const QStringList names = EmbeddedLUTNames();
    ASSERT_EQ(names.size(), 18);
    panel.Initialize({}, {}, {}, Picture(1080, 540, 0xFF3366CCu));
    EXPECT_EQ(panel.LstLUTs->count(), 18);
    EXPECT_EQ(panel.LstLUTs->itemIndex(), 0);
    EXPECT_EQ(panel.SelectedName(), names[0]);
    EXPECT_FALSE(panel.SelectedData().isEmpty());
    EXPECT_EQ(panel.SourceThumb()->width(), 540);
    EXPECT_EQ(panel.SourceThumb()->height(), 270);
    panel.OnPreviewTimer();
    ASSERT_TRUE(WaitFor([&] { return panel.PreviewImage() != nullptr; }));
    EXPECT_EQ(panel.PreviewImage()->width(), 540);
    panel.BtnApplyClick();
    EXPECT_EQ(appliedName, names[0]);
    EXPECT_EQ(appliedData, panel.SelectedData());
    EXPECT_TRUE(appliedPath.isEmpty());
    EXPECT_EQ(closes, 1);
}

TEST_F(LUTPanel, ACurrentTableNotInTheListHighlightsNothingSoTheFirstCanBePicked)
{
    const QString path = dir.filePath(QStringLiteral("Mine.cube"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(SwapCube());
    f.close();
    const ISkImage small = Picture(200, 100, 0xFF102030u);
    panel.Initialize(QStringLiteral("Mine"), {}, path, small);
    EXPECT_EQ(panel.LstLUTs->itemIndex(), -1);
    EXPECT_EQ(panel.SelectedData(), SwapCube());
    EXPECT_EQ(panel.LblCurrentLUT->text(), QStringLiteral("Mine"));
    EXPECT_EQ(panel.SourceThumb(), small); // used as it is
    panel.SelectLUTItem(0);
    EXPECT_EQ(panel.SelectedName(), EmbeddedLUTNames()[0]);
    EXPECT_TRUE(panel.SelectedFilePath().isEmpty());
}

TEST_F(LUTPanel, ChoosingTheChosenEntryAgainDoesNothing)
{
    panel.Initialize({}, {}, {}, Picture(64, 64, 0xFF808080u));
    panel.OnPreviewTimer();
    const int parses = panel.ParseCount();
    panel.SelectLUTItem(0);
    EXPECT_FALSE(panel.FPreviewTimer.isActive());
    panel.SelectLUTItem(1);
    EXPECT_TRUE(panel.FPreviewTimer.isActive());
    panel.OnPreviewTimer();
    panel.SelectLUTItem(0);
    panel.OnPreviewTimer();
    EXPECT_EQ(panel.ParseCount(), parses + 2);
}

TEST_F(LUTPanel, CacheIsKeyedByContentNotByName)
{
    // An imported table named like a built-in one.
    const QString name = EmbeddedLUTNames()[1];
    const QString zip = dir.filePath(QStringLiteral("looks.zip"));
    ASSERT_TRUE(test::WriteZip(zip, {{QStringLiteral("folder/") + name + QStringLiteral(".cube"), SwapCube()},
                                     {QStringLiteral("readme.txt"), "x"}}));
    panel.AskLUTFiles = [zip] { return QStringList{zip}; };
    panel.Initialize(name, {}, {}, Picture(8, 8, 0xFFFF0000u));
    panel.OnPreviewTimer();
    const QString builtInKey = panel.ParsedKey();
    // The archive is read off the UI thread: the list grows once it is done.
    panel.BtnLoadDiskClick();
    EXPECT_TRUE(panel.IsImporting());
    EXPECT_EQ(panel.LstLUTs->count(), 18);
    ASSERT_TRUE(WaitFor([&] { return !panel.IsImporting(); }));
    ASSERT_EQ(panel.LstLUTs->count(), 19);
    EXPECT_EQ(panel.LstLUTs->items().last(), name);
    EXPECT_EQ(panel.SelectedData(), SwapCube());
    panel.OnPreviewTimer();
    EXPECT_NE(panel.ParsedKey(), builtInKey);
    ASSERT_TRUE(
        WaitFor([&] { return panel.PreviewImage() && panel.PreviewImage()->qimage().pixel(0, 0) == 0xFF0000FFu; }));
    // The same archive again adds nothing; the next panel lists it.
    LoadChosenFiles(panel);
    EXPECT_EQ(panel.LstLUTs->count(), 19);
    EXPECT_EQ(ImportedLUTs().size(), 1u);
    TFrameLUTSelector next;
    next.Initialize({}, {}, {}, nullptr);
    EXPECT_EQ(next.LstLUTs->count(), 19);
}

// The panel closed while its archive is read: the tables read still join
// the imported ones, and the next panel lists them.
TEST_F(LUTPanel, TablesReadAfterThePanelClosedStayImported)
{
    const QString zip = dir.filePath(QStringLiteral("late.zip"));
    ASSERT_TRUE(test::WriteZip(zip, {{QStringLiteral("Late.cube"), SwapCube()}}));
    auto* closing = new TFrameLUTSelector;
    closing->AskLUTFiles = [zip] { return QStringList{zip}; };
    closing->Initialize({}, {}, {}, Picture(8, 8, 0xFF808080u));
    closing->BtnLoadDiskClick();
    delete closing;
    ASSERT_TRUE(WaitFor([] { return RunningWorkers() == 0 && !ImportedLUTs().empty(); }));
    EXPECT_EQ(ImportedLUTs()[0].Name, QStringLiteral("Late"));
    TFrameLUTSelector next;
    next.Initialize({}, {}, {}, Picture(8, 8, 0xFF808080u));
    EXPECT_EQ(next.LstLUTs->items().last(), QStringLiteral("Late"));
}

// A chosen file that holds no table (text named .cube) is refused when it is
// chosen, with the message a script's LUT_FILE line gives for it; a table too
// large to load says so, as a zip's entry does: neither is listed and the
// table chosen before stays chosen. A table beside them is listed.
TEST_F(LUTPanel, AChosenFileThatHoldsNoTableIsRefusedWhenChosen)
{
    const QString text = dir.filePath(QStringLiteral("Notes.cube"));
    const QString big = dir.filePath(QStringLiteral("Huge.cube"));
    const QString good = dir.filePath(QStringLiteral("Swap.cube"));
    QFile notes(text), huge(big), swap(good);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && huge.open(QIODevice::WriteOnly) && swap.open(QIODevice::WriteOnly));
    notes.write("Shopping list\nmilk\n");
    // A valid table whose last line, a comment, runs past the limit (a
    // sparse file: nothing is written).
    huge.write(SwapCube() + "\n# ");
    ASSERT_TRUE(huge.resize(kMaxLUTFileBytes + 1));
    swap.write(SwapCube());
    notes.close();
    huge.close();
    swap.close();
    std::vector<QString> messages;
    panel.OnMessage = [&](const QString& message) { messages.push_back(message); };
    panel.Initialize({}, {}, {}, Picture(8, 8, 0xFF808080u));
    const int listed = panel.LstLUTs->count();
    const QString chosen = panel.SelectedName();
    const std::pair<QString, QString> refusals[] = {
        {text, QStringLiteral("LUT file could not be read as a lookup table: ")},
        {big, QStringLiteral("LUT file larger than 64 MB: ")},
    };
    for (const auto& [file, why] : refusals) {
        SCOPED_TRACE(file.toStdString());
        messages.clear();
        panel.AskLUTFiles = [file = file] { return QStringList{file}; };
        panel.BtnLoadDiskClick();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], why + QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
        EXPECT_EQ(panel.LstLUTs->count(), listed);
        EXPECT_EQ(panel.SelectedName(), chosen);
    }
    messages.clear();
    panel.AskLUTFiles = [&] { return QStringList{text, good}; };
    panel.BtnLoadDiskClick();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(panel.LstLUTs->count(), listed + 1);
    EXPECT_EQ(panel.SelectedName(), QStringLiteral("Swap"));
    EXPECT_EQ(panel.SelectedData(), SwapCube());
    panel.BtnApplyClick();
    EXPECT_EQ(appliedPath, QFileInfo(good).absoluteFilePath());
}

// A zip of a few kilobytes whose entries claim far more than a cube file may
// hold, or hold no table at all: none of them is kept or listed, and the
// panel says which.
TEST_F(LUTPanel, ZipEntriesTooLargeOrNoTablesAreNamedAndNotKept)
{
    QByteArray bytes = test::ZipBytes({{QStringLiteral("huge.cube"), QByteArray(2000, ' '), true},
                                       {QStringLiteral("junk.cube"), QByteArray("not a table at all")},
                                       {QStringLiteral("swap.cube"), SwapCube()}});
    const uint32_t claimed = 65u << 20;
    for (const char* signature : {"PK\x03\x04", "PK\x01\x02"}) {
        const qsizetype at = bytes.indexOf(QByteArray(signature, 4)); // the first entry's headers
        std::memcpy(bytes.data() + at + (signature[2] == 3 ? 22 : 24), &claimed, 4);
    }
    const QString zip = dir.filePath(QStringLiteral("tables.zip"));
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    std::vector<QString> messages;
    panel.OnMessage = [&](const QString& text) { messages.push_back(text); };
    panel.AskLUTFiles = [&] { return QStringList{zip}; };
    panel.Initialize({}, {}, {}, Picture(40, 30, 0xFF336699u));
    LoadChosenFiles(panel);
    ASSERT_EQ(ImportedLUTs().size(), 1u);
    EXPECT_EQ(ImportedLUTs()[0].Name, QStringLiteral("swap"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("huge.cube"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("junk.cube")));
    EXPECT_FALSE(messages[0].contains(QStringLiteral("swap.cube")));
}

// An imported table is kept parsed: a table padded with megabytes of comments
// holds a few hundred bytes for the rest of the run, and Select hands over
// its own short text, which reads as the same table.
TEST_F(LUTPanel, ImportedTablesKeepTheirTableNotTheirText)
{
    const QByteArray padded = "# " + QByteArray(4 << 20, 'x') + "\n" + SwapCube();
    const QString zip = dir.filePath(QStringLiteral("padded.zip"));
    ASSERT_TRUE(test::WriteZip(zip, {{QStringLiteral("Padded.cube"), padded, true}}));
    panel.AskLUTFiles = [zip] { return QStringList{zip}; };
    panel.Initialize({}, {}, {}, Picture(8, 8, 0xFFFF0000u));
    LoadChosenFiles(panel);
    ASSERT_EQ(ImportedLUTs().size(), 1u);
    EXPECT_LT(ImportedLUTBytes(), 1024);
    EXPECT_EQ(panel.SelectedName(), QStringLiteral("Padded"));
    EXPECT_EQ(panel.SelectedData(), SwapCube());
    panel.OnPreviewTimer();
    ASSERT_TRUE(
        WaitFor([&] { return panel.PreviewImage() && panel.PreviewImage()->qimage().pixel(0, 0) == 0xFF0000FFu; }));
}

// The tables imported in a run share one budget of parsed tables: an import
// takes what fits, in archive order, and names the rest, which are not read
// once the budget is spent.
TEST_F(LUTPanel, ImportsStopAtTheRunsBudgetAndNameWhatWasLeftOut)
{
    QByteArray big = "LUT_3D_SIZE 3\n";
    for (int k = 0; k < 27; ++k)
        big += "0.5 0.5 0.5\n";
    const QString zip = dir.filePath(QStringLiteral("set.zip"));
    ASSERT_TRUE(test::WriteZip(zip, {{QStringLiteral("a.cube"), SwapCube()},
                                     {QStringLiteral("big.cube"), big},
                                     {QStringLiteral("b.cube"), SwapCube()},
                                     {QStringLiteral("c.cube"), SwapCube()}}));
    const qint64 small =
        ImportedLUTCost({QStringLiteral("a"), std::make_shared<const TCubeLUT>(LoadCubeFromBytes(SwapCube()))});
    qint64 room = 2 * small;
    QStringList refused, leftOut;
    const std::vector<TImportedLUT> read = ReadLUTZip(zip, {}, &room, &refused, &leftOut);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Name, QStringLiteral("a"));
    EXPECT_EQ(read[1].Name, QStringLiteral("b"));
    EXPECT_EQ(room, 0);
    EXPECT_EQ(leftOut, (QStringList{QStringLiteral("big.cube"), QStringLiteral("c.cube")}));
    EXPECT_TRUE(refused.isEmpty());

    // A run whose imports hold the whole budget: the panel keeps nothing more
    // and says so, naming the tables.
    TCubeLUT held;
    held.Size = 2;
    held.Table.reserve(size_t(kImportedLUTBudget / qint64(sizeof(TLUTRGBf)))); // reserved, never touched
    ImportedLUTs().push_back({QStringLiteral("held"), std::make_shared<const TCubeLUT>(std::move(held))});
    std::vector<QString> messages;
    panel.OnMessage = [&](const QString& text) { messages.push_back(text); };
    panel.AskLUTFiles = [zip] { return QStringList{zip}; };
    panel.Initialize({}, {}, {}, Picture(8, 8, 0xFF808080u));
    LoadChosenFiles(panel);
    EXPECT_EQ(ImportedLUTs().size(), 1u);
    EXPECT_EQ(panel.LstLUTs->count(), 19);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("Not loaded (tables imported in one session are limited to 128 MB): "
                                          "a.cube, big.cube, b.cube, c.cube"));
}

// The list is taller than its box: the wheel scrolls it until the row is in
// view, and a click there picks it, the last built-in table and a table from
// a zip alike.
TEST_F(LUTPanel, EveryEntryCanBeScrolledToAndPickedWithTheMouse)
{
    const QString zip = dir.filePath(QStringLiteral("mine.zip"));
    ASSERT_TRUE(test::WriteZip(zip, {{QStringLiteral("Mine.cube"), SwapCube()}}));
    panel.AskLUTFiles = [zip] { return QStringList{zip}; };
    panel.Initialize({}, {}, {}, Picture(8, 8, 0xFF808080u));
    panel.show();
    QApplication::processEvents();
    auto* scroll = panel.findChild<QScrollArea*>(QStringLiteral("ListScroll"));
    ASSERT_NE(scroll, nullptr);
    QWidget* view = scroll->viewport();
    const int h = panel.LstLUTs->itemTop(1);
    const auto rowShown = [&](int row) {
        const QRect r(panel.LstLUTs->mapTo(view, QPoint(0, panel.LstLUTs->itemTop(row))), QSize(view->width(), h));
        return view->rect().contains(r);
    };
    // The table just loaded is chosen and shown.
    LoadChosenFiles(panel);
    ASSERT_EQ(panel.LstLUTs->count(), 19);
    EXPECT_EQ(panel.LstLUTs->itemIndex(), 18);
    EXPECT_TRUE(rowShown(18));
    panel.SelectLUTItem(0);
    QApplication::processEvents();
    ASSERT_EQ(panel.LstLUTs->items()[17], QStringLiteral("Vibrant light"));
    for (int row : {17, 18}) {
        SCOPED_TRACE(row);
        scroll->verticalScrollBar()->setValue(0);
        for (int turns = 0; turns < 40 && !rowShown(row); ++turns)
            test::Wheel(view, -1, QPointF(view->width() / 2, view->height() / 2));
        ASSERT_TRUE(rowShown(row));
        const QPoint at = panel.LstLUTs->mapTo(view, QPoint(h, panel.LstLUTs->itemTop(row) + h / 2));
        ASSERT_EQ(view->childAt(at), panel.LstLUTs);
        test::Click(panel.LstLUTs, panel.LstLUTs->mapFrom(view, at));
        EXPECT_EQ(panel.LstLUTs->itemIndex(), row);
        EXPECT_EQ(panel.SelectedName(), panel.LstLUTs->items()[row]);
    }
    EXPECT_EQ(panel.SelectedData(), SwapCube());
    // The keys bring the row they select into view.
    scroll->verticalScrollBar()->setValue(0);
    panel.SelectLUTItem(0);
    for (int i = 0; i < 18; ++i)
        panel.DialogKey(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(panel.LstLUTs->itemIndex(), 18);
    EXPECT_TRUE(rowShown(18));
    // The next panel opens with the current table in view.
    TFrameLUTSelector next;
    next.Initialize(QStringLiteral("Mine"), SwapCube(), {}, Picture(8, 8, 0xFF808080u));
    next.show();
    QApplication::processEvents();
    QWidget* nextView = next.findChild<QScrollArea*>(QStringLiteral("ListScroll"))->viewport();
    EXPECT_EQ(next.LstLUTs->itemIndex(), 18);
    EXPECT_TRUE(nextView->rect().contains(
        QRect(next.LstLUTs->mapTo(nextView, QPoint(0, next.LstLUTs->itemTop(18))), QSize(nextView->width(), h))));
}

TEST_F(LUTPanel, RightButtonShowsTheUnprocessedThumbnail)
{
    panel.Initialize({}, {}, {}, Picture(8, 8, 0xFF808080u));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(panel.PbPreview, &press);
    EXPECT_TRUE(panel.ShowingSource());
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(panel.PbPreview, &release);
    EXPECT_FALSE(panel.ShowingSource());
}

TEST(LUTPanelLife, APreviewFinishingAfterThePanelClosedGoesNowhere)
{
    auto* panel = new TFrameLUTSelector();
    panel->Initialize({}, {}, {}, Picture(540, 540, 0xFF808080u));
    panel->OnPreviewTimer();
    delete panel;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    SUCCEED();
}

TEST(LUTPreview, MappingMatchesTheEffectsTableStep)
{
    const TCubeLUT lut = LoadCubeFromBytes(SwapCube());
    ASSERT_TRUE(lut.valid());
    QImage img(2, 1, QImage::Format_ARGB32_Premultiplied);
    img.setPixel(0, 0, 0xFFFF8000u);
    img.setPixel(1, 0, 0x00000000u);
    const ISkImage out = MapLUTToImage(SkImage::MakeFromRaster(std::move(img)), lut, 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->qimage().pixel(0, 0), 0xFF0080FFu);
    EXPECT_EQ(out->qimage().pixel(1, 0), 0u);
    EXPECT_EQ(MapLUTToImage(nullptr, lut, 1), nullptr);
    EXPECT_EQ(LUTPreviewKey("abc", {}), LUTPreviewKey(QByteArray("abc"), QStringLiteral("other")));
    EXPECT_NE(LUTPreviewKey("abc", {}), LUTPreviewKey("abd", {}));
}

} // namespace
} // namespace pv
