// Runs the paintings whose threads wait for each other many times over, to
// catch a wait that never ends: Watercolor splashes' full render (the run
// searches ahead while the pool scores its positions and draws its marks),
// Stochastic painting's (its crew scores the tries and lays the dabs) and the
// space-filling shapes' (Mosaic, Circles, Triangles: a crew draws and fits
// each size level's trials, sub-pass after sub-pass), on small crops of the
// photograph at 1, 2 and 8 workers in turn, each run with its own seed and
// crop and under a timeout. A stand-in window shows every run's results as
// often as the run offers them (its clock moves a second between two looks),
// so the threads that show them do so in the middle of their crews' work. A
// run past its timeout is reported, then Esc is pressed for it: a run that
// Esc does not end within another timeout (a second at least) is a stall, and
// the program stops there with status 2.
//
//   pv_wait_stress [--runs 2000] [--timeout 10] [--effects 303,307,500,502,503] [--photo FILE]
//
//   --runs     runs of each effect, spread over the worker counts
//   --timeout  seconds a run may take
//
// Prints one line per effect: runs, how many exceeded the timeout, the
// median and longest run. Exit status 0 when no run exceeded it.

#include "engine/Effect.h"
#include "engine/EngineHost.h"
#include "engine/Parallel.h"
#include "platform/graphics/Codecs.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"

#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace pv {
namespace {

using Clock = std::chrono::steady_clock;

// Small pictures, and brushes small enough beside them that Stochastic
// painting hands its dabs to its crew (it paints alone where one dab would
// keep waiting for the last).
struct StressCase {
    int effect;
    int width, height;
    std::array<int, 5> params;
};
constexpr StressCase kCases[] = {
    {303, 200, 150, {10, 70, 50, 50, 80}}, {307, 256, 192, {5, 12, 20, 50, 90}},  {500, 240, 180, {50, 50, 50, 50, 50}},
    {502, 240, 180, {50, 50, 50, 50, 50}}, {503, 240, 180, {50, 50, 50, 50, 50}},
};

// A stand-in window that takes every result shown and where Esc is pressed
// for a run past its time.
class ShowingHost : public TEngineHost {
public:
    void UpdateProgressBar(int) override {}
    void ShowPreviewBox(const ISkImage&, int) override {}
    void RedrawCanvas() override { shown.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int64_t> shown{0};
};

// The window's clock: a second passes between two looks, so every throttle
// lets the next result through.
uint32_t EveryLookASecondLater()
{
    static std::atomic<uint32_t> now{0};
    return now.fetch_add(1000, std::memory_order_relaxed);
}

// One run on a thread of its own, so that a run that never ends is seen.
class TimedRun {
public:
    TimedRun(const ISkImage& input, const StressCase& c, uint32_t seed)
        : thread_([this, input, c, seed] {
              SetRandSeed(seed);
              const ISkSurface dest = SkSurface::MakeRaster(input->width(), input->height());
              try {
                  ProcessEffectOnSurface(input, dest, c.effect, c.params[0], c.params[1], c.params[2], c.params[3],
                                         c.params[4], false);
              } catch (...) {}
              const std::lock_guard<std::mutex> hold(mutex_);
              ended_ = true;
              done_.notify_all();
          })
    {}
    // Whether the run ended within `limit` from now.
    bool EndsWithin(std::chrono::duration<double> limit)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        return done_.wait_for(hold, limit, [&] { return ended_; });
    }
    void Join() { thread_.join(); }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool ended_ = false;
    std::thread thread_;
};

int Run(const QStringList& args)
{
    QString photoPath = QStringLiteral(PV_BENCH_PHOTO);
    int runs = 2000;
    double timeout = 10;
    std::vector<int> effects{303, 307, 500, 502, 503};
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == "--photo")
            photoPath = value;
        else if (key == "--runs")
            runs = value.toInt();
        else if (key == "--timeout")
            timeout = value.toDouble();
        else if (key == "--effects") {
            effects.clear();
            for (const QString& part : value.split(',', Qt::SkipEmptyParts))
                effects.push_back(part.toInt());
        } else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(key));
            return 2;
        }
    }
    const ISkImage photo = DecodeImageFile(photoPath);
    if (!photo || photo->width() < 400 || photo->height() < 300) {
        std::fprintf(stderr, "cannot read a photograph of at least 400 x 300 from %s\n", qPrintable(photoPath));
        return 2;
    }
    constexpr int kWorkers[] = {1, 2, 8};
    const auto limit = std::chrono::duration<double>(timeout);
    const auto escLimit = std::chrono::duration<double>(std::max(1.0, timeout));
    int exceeded = 0;
    ShowingHost host;
    SetEngineHost(&host);
    SetTickSource(&EveryLookASecondLater);
    for (const StressCase& c : kCases) {
        if (std::find(effects.begin(), effects.end(), c.effect) == effects.end())
            continue;
        std::vector<double> seconds;
        int late = 0;
        for (int r = 0; r < runs; ++r) {
            const int workers = kWorkers[r % 3];
            SetSharedPoolWorkers(workers);
            // A crop and a seed of its own for every run.
            const uint32_t seed = uint32_t(r) * 2654435761u + 1u;
            const int x = int(seed % uint32_t(photo->width() - c.width));
            const int y = int((seed >> 12) % uint32_t(photo->height() - c.height));
            const ISkImage input = photo->makeSubset(SkIRect::MakeXYWH(x, y, c.width, c.height));
            const auto start = Clock::now();
            TimedRun run(input, c, seed);
            if (!run.EndsWithin(limit)) {
                ++late;
                std::printf("%d run %d (%d workers, seed %u, crop %d,%d): past %.3g s; pressing Esc\n", c.effect, r,
                            workers, seed, x, y, timeout);
                std::fflush(stdout);
                host.Cancel = true;
                if (!run.EndsWithin(escLimit)) {
                    std::printf("%d run %d: STALLED, Esc did not end it within %.3g s\n", c.effect, r,
                                escLimit.count());
                    std::fflush(stdout);
                    std::_Exit(2);
                }
                std::printf("%d run %d: Esc ended it\n", c.effect, r);
                host.Cancel = false;
            }
            run.Join();
            seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("%d %dx%d: %d runs at 1, 2 and 8 workers, %d past %.3g s; median %.3f s, longest %.3f s; "
                    "%lld results shown\n",
                    c.effect, c.width, c.height, runs, late, timeout, seconds.empty() ? 0 : seconds[seconds.size() / 2],
                    seconds.empty() ? 0 : seconds.back(), static_cast<long long>(host.shown.exchange(0)));
        std::fflush(stdout);
        exceeded += late;
    }
    SetSharedPoolWorkers(0);
    SetTickSource(nullptr);
    SetEngineHost(nullptr);
    return exceeded == 0 ? 0 : 1;
}

} // namespace
} // namespace pv

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    pv::SetUICallsInline(true);
    pv::EngineStart();
    const int code = pv::Run(QCoreApplication::arguments());
    pv::EngineEnd();
    return code;
}
