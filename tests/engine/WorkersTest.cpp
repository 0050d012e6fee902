/*
 * Tests the worker registry and the parallel helpers built on the shared pool. Work started with
 * StartWorker is counted by RunningWorkers until it ends. WaitForWorkers returns false while that
 * work, or a state the caller reports busy, remains, and true once both clear. The pool tests
 * change the shared worker count with SetSharedPoolWorkers and set it back to 0 at their end, so
 * later tests see the default rule again. The wavefront tests check that neighbouring strips never
 * run together, that distant strips do, that exceptions reach the caller and that the result
 * matches one sequential order.
 */
#include "engine/Parallel.h"
#include "engine/Workers.h"
#include "platform/system/Threads.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pv {
namespace {

TEST(Workers, AStartThatFailsRunsNothingAndLeavesTheCount)
{
    const int before = RunningWorkers();
    std::atomic<bool> ran{false};
    // The hook is switched off right after the one start, so the checks below and later tests
    // start workers normally.
    FailWorkerStartsForTests(true);
    const bool started = StartWorker([&] { ran = true; });
    FailWorkerStartsForTests(false);
    EXPECT_FALSE(started);
    EXPECT_EQ(RunningWorkers(), before);
    // A true wait shows nothing was left counted; checking `ran` after it shows the callable never
    // ran, not even late.
    EXPECT_TRUE(WaitForWorkers(10000));
    EXPECT_FALSE(ran.load());
}

// The exit taken when Qt's pool lost a thread skips the exit handlers, and
// with them the wait for running work: it waits itself, serving a worker
// that needs the UI thread, and for a bounded while only.
TEST(WorkersDeathTest, TheFastExitWaitsForRunningWorkWithinItsBound)
{
    // The threadsafe style re-executes the test binary for the child, so the child does not
    // inherit threads already running in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The worker sleeps, then needs the UI thread; "saved" reaching stderr shows ExitWhenWorkEnds
    // served that call before exiting with code 3.
    EXPECT_EXIT(
        {
            StartWorker([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                RunOnUISync([] { std::fputs("saved\n", stderr); });
            });
            ExitWhenWorkEnds(3);
        },
        ::testing::ExitedWithCode(3), "saved");
    // This work would sleep an hour, so an exit with code 4 shows that the bound of 200 ends the
    // wait; the empty pattern accepts any output.
    EXPECT_EXIT(
        {
            StartWorker([] { std::this_thread::sleep_for(std::chrono::hours(1)); });
            ExitWhenWorkEnds(4, 200);
        },
        ::testing::ExitedWithCode(4), "");
}

TEST(Workers, TheWaitReturnsOnceTheWorkHasEnded)
{
    std::mutex lock;
    std::condition_variable released;
    bool go = false;
    std::atomic<bool> ended{false};
    // `held` is captured by copy, so its use count tells whether the worker's callable has been
    // destroyed.
    auto held = std::make_shared<int>(0);
    // The worker blocks until `go` is set, which keeps it counted during the timed waits below.
    ASSERT_TRUE(StartWorker([&, held] {
        std::unique_lock guard(lock);
        released.wait(guard, [&] { return go; });
        ended = true;
    }));
    EXPECT_EQ(RunningWorkers(), 1);
    EXPECT_FALSE(WaitForWorkers(30)) << "the work is still held";
    int served = 0;
    // The third argument is called repeatedly while the wait lasts; `{}` leaves the busy check
    // empty.
    EXPECT_FALSE(WaitForWorkers(30, {}, [&] { ++served; }));
    EXPECT_GT(served, 0) << "the caller is served while it waits";
    {
        // `go` is set under the lock so the worker's predicate cannot miss it; the notify follows
        // once the lock is released.
        std::lock_guard guard(lock);
        go = true;
    }
    released.notify_all();
    EXPECT_TRUE(WaitForWorkers(10000));
    EXPECT_TRUE(ended.load());
    EXPECT_EQ(RunningWorkers(), 0);
    // A count of 1 means only the test's copy is left, and it is checked right after
    // RunningWorkers reached 0.
    EXPECT_EQ(held.use_count(), 1) << "the work lets go of what it holds before it stops counting";
    bool busy = true;
    // With no workers left, a busy predicate that returns true still makes the wait time out.
    EXPECT_FALSE(WaitForWorkers(30, [&] { return busy; })) << "what the caller reports busy is waited for too";
    busy = false;
    EXPECT_TRUE(WaitForWorkers(30, [&] { return busy; }));
}

// Runs a task inside the pool's arena and reads the arena's maximum concurrency, which is the
// worker count the pool uses now; execute returns only after the task has run, so `seen` is set.
int ObservedWorkers(PrivatePool& pool)
{
    int seen = 0;
    pool.Get()->execute([&] { seen = tbb::this_task_arena::max_concurrency(); });
    return seen;
}

TEST(PrivatePool, TakesTheSharedPoolsWorkerCountUpToItsOwn)
{
    PrivatePool pool(PoolSize{4});
    // Four on a machine of four processors or more.
    const int byRule = PoolWorkers(PoolSize{4}, ProcessorCount(), 0);
    EXPECT_EQ(ObservedWorkers(pool), byRule);
    // A shared count of 1 lowers the pool to 1; a shared count of 8 is cut down to the pool's own
    // 4.
    SetSharedPoolWorkers(1);
    EXPECT_EQ(ObservedWorkers(pool), 1);
    SetSharedPoolWorkers(8);
    EXPECT_EQ(ObservedWorkers(pool), 4);
    // A count set on the pool overrides the shared one; SetWorkers(0) makes the pool follow the
    // shared count again.
    pool.SetWorkers(2);
    EXPECT_EQ(ObservedWorkers(pool), 2) << "a size of its own wins";
    pool.SetWorkers(0);
    SetSharedPoolWorkers(0);
    EXPECT_EQ(ObservedWorkers(pool), byRule);
}

// Each block mixes its strip's value with its neighbours': the result is one
// sequential order's (blocks in turn, strips left to right) only when every
// block sees its left neighbour of the same block and its right neighbour of
// the block before, and no neighbour writes meanwhile.
std::vector<uint64_t> MixStrips(int strips, int blocks, bool parallel)
{
    // Strips start at 1..strips, so no strip starts at zero.
    std::vector<uint64_t> value(static_cast<size_t>(strips));
    for (int s = 0; s < strips; ++s)
        value[size_t(s)] = uint64_t(s) + 1;
    // Every update reads both neighbours, so any change in the order in which neighbours are
    // updated changes the final values.
    auto mix = [&](int s, int b) {
        uint64_t v = value[size_t(s)] * 0x9E3779B97F4A7C15ull + uint64_t(b);
        if (s > 0)
            v ^= value[size_t(s) - 1] * 31;
        if (s + 1 < strips)
            v += value[size_t(s) + 1] * 17;
        value[size_t(s)] = v ^ (v >> 29);
    };
    if (parallel) {
        ParallelWavefront(strips, blocks, mix);
    } else {
        // The sequential reference: each block in turn, with strips left to right inside it.
        for (int b = 0; b < blocks; ++b)
            for (int s = 0; s < strips; ++s)
                mix(s, b);
    }
    return value;
}

TEST(ParallelWavefront, GivesTheSequentialResultOnAnyNumberOfWorkers)
{
    // The grids cover a single strip, fewer strips than workers, a single block, and grids wider
    // than any worker count.
    const std::pair<int, int> grids[] = {{1, 6}, {2, 5}, {3, 1}, {7, 40}, {16, 64}};
    for (const int workers : {1, 2, 4, 8}) {
        SetSharedPoolWorkers(workers);
        for (const auto& grid : grids) {
            // Named copies: lambdas cannot capture structured bindings on every compiler the project builds with.
            const int strips = grid.first, blocks = grid.second;
            std::atomic<int> running{0}, most{0}, runs{0};
            // One flag per strip, zero-initialised by the trailing (), set while a block of that
            // strip runs.
            std::unique_ptr<std::atomic<int>[]> busy(new std::atomic<int>[size_t(strips)]());
            ParallelWavefront(strips, blocks, [&](int s, int b) {
                busy[size_t(s)] = 1;
                for (const int n : {s - 1, s + 1})
                    if (n >= 0 && n < strips) {
                        // A set flag on an adjacent strip means two neighbours run at once, which
                        // would break the order MixStrips relies on.
                        EXPECT_EQ(busy[size_t(n)].load(), 0)
                            << "a neighbouring strip runs beside block " << s << "," << b;
                    }
                const int now = ++running;
                // Raises `most` to the current peak; on failure compare_exchange_weak reloads `m`,
                // and the loop stops once `most` is no lower than `now`.
                for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {}
                // The sleep widens each block's window, so overlaps between blocks become likely
                // and show up in `most`.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                --running;
                busy[size_t(s)] = 0;
                ++runs;
            });
            EXPECT_EQ(runs.load(), strips * blocks);
            // Concurrency is required only with at least 4 workers and 7 strips; smaller cases may
            // legitimately run one block at a time.
            if (workers >= 4 && strips >= 7) {
                EXPECT_GE(most.load(), 2) << "strips apart run side by side";
            }
            EXPECT_EQ(MixStrips(strips, blocks, true), MixStrips(strips, blocks, false))
                << strips << " strips, " << blocks << " blocks, " << workers << " workers";
        }
    }
    SetSharedPoolWorkers(0);
}

TEST(ParallelWavefront, AnAbortInABlockReachesTheCaller)
{
    SetSharedPoolWorkers(4);
    std::atomic<int> runs{0};
    // Block (3, 4) throws; the exception leaves ParallelWavefront, and the count stays below 6 *
    // 20 = 120 because blocks that wait on it never start.
    EXPECT_THROW(ParallelWavefront(6, 20,
                                   [&](int s, int b) {
                                       ++runs;
                                       if (s == 3 && b == 4)
                                           throw std::runtime_error("stop");
                                   }),
                 std::runtime_error);
    EXPECT_LT(runs.load(), 6 * 20) << "the blocks after it do not run";
    SetSharedPoolWorkers(0);
}

} // namespace
} // namespace pv
