#include "ColourTestUtil.h"

#include "effects/colour-and-shapes/shapes/spacefilling/SpaceFilling.h"
#include "engine/Parallel.h"
#include "platform/system/Threads.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace pv {
namespace {

using namespace std::chrono_literals;

constexpr int kShapeEffects[] = {500, 502, 503}; // Mosaic, Circles, Triangles

// Every pool thread there is (up to six), held in tasks of an arena of its
// own until a shown result lets one go: the run's pools get their threads
// one at a time, late, while the run's thread has long begun, as on a
// machine busy with other work.
class LateThreads {
public:
    static int Count() { return std::clamp(tbb::info::default_concurrency() - 1, 0, 6); }

    LateThreads()
    {
        for (int i = 0; i < count_; ++i)
            arena_.enqueue([this] {
                std::unique_lock<std::mutex> hold(mutex_);
                ++held_;
                changed_.notify_all();
                changed_.wait(hold, [&] { return released_ > 0; });
                --released_;
                --held_;
            });
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait_for(hold, 10s, [&] { return held_ == count_; });
    }
    ~LateThreads()
    {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            released_ += count_;
        }
        changed_.notify_all();
        std::unique_lock<std::mutex> hold(mutex_);
        changed_.wait_for(hold, 10s, [&] { return held_ == 0; });
    }
    int Held()
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        return held_;
    }
    void LetOneGo()
    {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            ++released_;
        }
        changed_.notify_all();
    }

private:
    const int count_ = Count();
    // The run's own thread and the held ones: no thread is left for the
    // run's pools until one is let go.
    tbb::global_control threads_{tbb::global_control::max_allowed_parallelism, size_t(count_ + 1)};
    tbb::task_arena arena_{count_ + 1};
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0, released_ = 0;
};

// A window that shows the run's picture at every step (its clock moves a
// second between two looks) and lets a held pool thread go each time.
class ShowingHost : public test::FakeHost {
public:
    explicit ShowingHost(LateThreads& threads) : threads_(threads)
    {
        SetUICallsInline(true);
        SetTickSource(&Tick);
    }
    ~ShowingHost() override
    {
        SetTickSource(nullptr);
        SetUICallsInline(false);
    }
    void RedrawCanvas() override
    {
        ++shown;
        threads_.LetOneGo();
    }
    std::atomic<int> shown{0};

private:
    static uint32_t Tick()
    {
        static std::atomic<uint32_t> now{0};
        return now += 1000;
    }
    LateThreads& threads_;
};

TEST(SpaceFillingLevels, RunsWhoseResultsShowEndWhenThePoolsThreadsComeLate)
{
    // The run's thread leads each size level's crew and copies its picture on
    // the pool whenever the window shows it; the crew's other members come
    // as the pool's threads do. A run that leaves a member waiting under its
    // lead on one stack never ends: it fails here instead of hanging. Which
    // thread takes which piece is the pool's choice, so each shape runs a few
    // times over.
    SetSharedPoolWorkers(LateThreads::Count() + 1);
    const ISkImage image = test::GradientPicture(240, 180);
    for (int round = 0; round < 12; ++round) {
        const int effect = kShapeEffects[round % 3];
        SCOPED_TRACE(effect);
        LateThreads threads;
        ASSERT_EQ(threads.Held(), LateThreads::Count());
        ShowingHost host(threads);
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::thread run([&] {
            test::RunEffect(effect, image, 50, 50, 50, 50, 50);
            const std::lock_guard<std::mutex> hold(mutex);
            done = true;
            ended.notify_all();
        });
        std::unique_lock<std::mutex> hold(mutex);
        if (!ended.wait_for(hold, 60s, [&] { return done; })) {
            ADD_FAILURE() << "the run of effect " << effect << " did not end (shown " << host.shown << " times)";
            std::fflush(stdout);
            std::_Exit(1);
        }
        hold.unlock();
        run.join();
        EXPECT_GT(host.shown.load(), 1);
    }
    SetSharedPoolWorkers(0);
}

} // namespace
} // namespace pv
