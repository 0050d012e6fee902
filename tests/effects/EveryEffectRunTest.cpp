// What every effect of the catalogue promises about a run, row by row: the
// same picture on one worker and on eight, and on a machine of two, four or
// all of this one's processors, a preview that ends with 101 (the
// value that hides the preview box's percentage) and never shows a value of
// 0..100 on the progress bar, and a full render that the
// user cancels while it runs leaves the window's picture as it was when the
// cancel came, the engine idle and the progress bar hidden.

#include "EffectSwap.h"
#include "engine/FakeHost.h"
#include "effects/colour-and-shapes/lut/EmbeddedLUTs.h"
#include "effects/painting/OilPastel.h"
#include "effects/painting/watercolor/Watercolor.h"
#include "engine/EffectWorker.h"
#include "engine/Effect.h"
#include "engine/ImageHistory.h"
#include "engine/Repository.h"
#include "engine/Workers.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace pv {
namespace {

using namespace test;

// Small enough to keep every row fast, large enough that every effect splits
// its work between workers.
constexpr int kWidth = 160, kHeight = 120;

// Watercolor and Oil pastel seed their generator from the clock; these runs
// give them a fixed seed, as every other effect takes SetRandSeed's.
void SeededWatercolor(const ISkImage& S, const ISkSurface& D, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    CentralSpokeEffectSeeded(S, D, P1, P2, P3, P4, P5, Preview, 5);
}
void SeededOilPastel(const ISkImage& S, const ISkSurface& D, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    NewRandomStrokes_BestOfNSeeded(S, D, P1, P2, P3, P4, P5, Preview, 5);
}

class EveryEffectRun : public ::testing::Test {
protected:
    void SetUp() override { Form3(); }
    static std::array<int, 5> Defaults(const EffectInfo& e)
    {
        return {e.slots[0].value, e.slots[1].value, e.slots[2].value, e.slots[3].value, e.slots[4].value};
    }
    test::EffectSwap watercolor{300, SeededWatercolor}, oilPastel{302, SeededOilPastel};
};

TEST_F(EveryEffectRun, PaintsTheSamePictureOnOneAndEightWorkers)
{
    const ISkImage picture = DrawingFixture(kWidth, kHeight);
    for (const EffectInfo& e : EffectCatalogue()) {
        const std::array<int, 5> P = Defaults(e);
        const auto [one, eight] = OnOneAndEightWorkers([&] {
            SetRandSeed(17);
            return EffectPixels(e.number, picture, P[0], P[1], P[2], P[3], P[4]);
        });
        EXPECT_TRUE(one == eight) << e.number << " " << e.listName;
    }
}

// Each row's picture at the default worker setting, as a hash of its pixels.
std::map<int, uint64_t> EveryPicture(const ISkImage& picture)
{
    std::map<int, uint64_t> hashes;
    for (const EffectInfo& e : EffectCatalogue()) {
        const std::array<int, 5> P = {e.slots[0].value, e.slots[1].value, e.slots[2].value, e.slots[3].value,
                                      e.slots[4].value};
        SetRandSeed(17);
        uint64_t h = 1469598103934665603ull;
        for (const uint32_t p : EffectPixels(e.number, picture, P[0], P[1], P[2], P[3], P[4]))
            h = (h ^ p) * 1099511628211ull;
        hashes[e.number] = h;
    }
    return hashes;
}

// Set in the child that paints the pictures held to fewer processors.
constexpr char kPrintPictures[] = "PV_PRINT_EVERY_PICTURE";

TEST_F(EveryEffectRun, PaintsTheSamePictureHeldToTwoOrFourProcessors)
{
    // The processor count is read once a process, and the pools and whatever
    // else follows the machine take it from there: the smaller machines are
    // this test again in a child held to fewer processors, which prints its
    // pictures for this one to compare.
    const ISkImage picture = DrawingFixture(kWidth, kHeight);
    if (qEnvironmentVariableIsSet(kPrintPictures)) {
        for (const auto& [number, hash] : EveryPicture(picture))
            std::printf("picture %d %016llx\n", number, static_cast<unsigned long long>(hash));
        std::fflush(stdout);
        return;
    }
    const std::map<int, uint64_t> here = EveryPicture(picture);
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2").arg(self->test_suite_name(), self->name());
    for (const int processors : {2, 4}) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kPrintPictures), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setChildProcessModifier([processors] {
            if (!HoldToProcessors(processors))
                _exit(125);
        });
        child.start(QCoreApplication::applicationFilePath(), {filter});
        ASSERT_TRUE(child.waitForFinished(300000)) << processors << " processors";
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        std::map<int, uint64_t> there;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            int number = 0;
            unsigned long long hash = 0;
            if (std::sscanf(line.constData(), "picture %d %llx", &number, &hash) == 2)
                there[number] = hash;
        }
        for (const EffectInfo& e : EffectCatalogue())
            EXPECT_TRUE(there.count(e.number) && there[e.number] == here.at(e.number))
                << e.number << " " << e.listName << ": another picture held to " << processors << " processors";
    }
}

// A window that records what a run tells it; calls arrive from any thread.
class RecordingHost : public TEngineHost {
public:
    explicit RecordingHost(const ISkImage& picture)
    {
        FSkSourceImage = FSkImage = picture;
        FHistory = &history;
        SetEngineHost(this);
    }
    ~RecordingHost() override { SetEngineHost(nullptr); }
    void UpdateProgressBar(int percent) override
    {
        std::lock_guard guard(mutex);
        Record(percent);
    }
    void HideProgressBar() override
    {
        std::lock_guard guard(mutex);
        Record(101);
    }
    void Record(int percent)
    {
        progress.push_back(percent);
        // Only a value the run reports while it paints: the engine's own end
        // of the run comes after the window has its picture.
        if (cancelOnReport && !Cancel.load() && FCurrentEffectNumber.load() != -1) {
            pictureAtCancel = FSkImage;
            Cancel = true; // Esc
        }
    }
    void ShowPreviewBox(const ISkImage&, int percent) override
    {
        std::lock_guard guard(mutex);
        previewPercents.push_back(percent);
    }
    QSize PreviewBoxSize() const override { return {kWidth, kHeight}; }
    // The lookup-table effect paints nothing of its own without a table.
    TLUTSource ChosenLUT() const override
    {
        const std::optional<TNamedLUT> lut = FirstEmbeddedLUT();
        return lut ? TLUTSource{{}, lut->Data, lut->Name} : TLUTSource{};
    }

    std::recursive_mutex mutex;
    bool cancelOnReport = false;
    ISkImage pictureAtCancel;
    std::vector<int> progress, previewPercents;
    TImageHistory history;
};

// Window calls land on the calling thread at once, so the test sees them in
// the order the run makes them, however fast it is.
class InlineWindowCalls {
public:
    InlineWindowCalls() { SetUICallsInline(true); }
    ~InlineWindowCalls() { SetUICallsInline(false); }
    InlineWindowCalls(const InlineWindowCalls&) = delete;
    InlineWindowCalls& operator=(const InlineWindowCalls&) = delete;
};

TEST_F(EveryEffectRun, APreviewEndsWithTheValueThatHidesThePercentageAndLeavesTheBar)
{
    const ISkImage picture = DrawingFixture(kWidth, kHeight);
    InlineWindowCalls calls;
    for (const EffectInfo& e : EffectCatalogue()) {
        RecordingHost host(picture);
        LastProgressTick = 0;
        const std::array<int, 5> P = Defaults(e);
        ProcessEffectOnSurface(picture, SkSurface::MakeRaster(kWidth, kHeight), e.number, P[0], P[1], P[2], P[3], P[4],
                               true);
        ThreadIsPreview = false;
        EXPECT_EQ(host.previewPercents.empty() ? -1 : host.previewPercents.back(), 101)
            << e.number << " " << e.listName;
        EXPECT_TRUE(std::none_of(host.progress.begin(), host.progress.end(), [](int v) { return v >= 0 && v <= 100; }))
            << e.number << " " << e.listName << ": a preview showed progress on the bar";
    }
}

TEST_F(EveryEffectRun, ACancelledRenderLeavesThePictureAsItWasWhenTheCancelCame)
{
    const ISkImage picture = DrawingFixture(kWidth, kHeight);
    InlineWindowCalls calls;
    for (const EffectInfo& e : EffectCatalogue()) {
        SCOPED_TRACE(testing::Message() << e.number << " " << e.listName);
        RecordingHost host(picture);
        host.cancelOnReport = true;
        LastProgressTick = 0;
        const std::array<int, 5> P = Defaults(e);
        ProcessEffect(e.number, P[0], P[1], P[2], P[3], P[4], false);
        QElapsedTimer t;
        t.start();
        while (RunningWorkers() > 0 && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(RunningWorkers(), 0);
        std::lock_guard guard(host.mutex);
        EXPECT_TRUE(host.Cancel.load()) << "the run told the window nothing";
        EXPECT_EQ(host.FSkImage, host.pictureAtCancel);
        EXPECT_EQ(host.FCurrentEffectNumber.load(), -1);
        ASSERT_FALSE(host.progress.empty());
        EXPECT_EQ(host.progress.back(), 101);
    }
}

} // namespace
} // namespace pv
