#include "FakeHost.h"

#include "engine/Parallel.h"
#include "platform/system/Errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace pv {
namespace {

using test::FakeHost;

// The wake-up a waiter misses (here: none is sent at all) holds it for a
// slice, never for good: the waiter looks at its condition again.
TEST(TWaitSpot, AWaiterWhoseWakeUpNeverComesStillSeesItsCondition)
{
    TWaitSpot spot;
    std::atomic<bool> ready{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ready.store(true, std::memory_order_relaxed);
    });
    spot.Wait([&] { return ready.load(std::memory_order_relaxed); }, 0);
    setter.join();
    EXPECT_TRUE(ready.load());
}

// Two threads hand a turn back and forth through one spot, every waiter
// going to sleep at once: each turn is seen by the thread it is handed to.
TEST(TWaitSpot, EveryTurnHandedOverIsSeen)
{
    constexpr int kTurns = 20000;
    TWaitSpot spot;
    std::atomic<int> turn{0};
    auto play = [&](int side) {
        int mine = 0;
        for (int t = side; t < kTurns; t += 2) {
            spot.Wait([&] { return turn.load(std::memory_order_acquire) == t; }, side == 0 ? 0 : 16);
            ++mine;
            turn.store(t + 1, std::memory_order_release);
            spot.Wake();
        }
        return mine;
    };
    int other = 0;
    std::thread second([&] { other = play(1); });
    const int first = play(0);
    second.join();
    EXPECT_EQ(turn.load(), kTurns);
    EXPECT_EQ(first + other, kTurns);
}

// Esc during a wait on a run's thread ends the wait with the run's abort,
// though what it waits for never comes.
TEST(TWaitSpot, EscEndsTheWaitOfARunsThread)
{
    auto host = std::make_unique<FakeHost>();
    TWaitSpot spot;
    std::thread esc([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        host->Cancel = true;
    });
    bool looked = false;
    EXPECT_THROW(spot.Wait(
                     [&] {
                         looked = true;
                         return false;
                     },
                     [] { CheckCancellation(); }),
                 EAbort);
    esc.join();
    EXPECT_TRUE(looked);
}

} // namespace
} // namespace pv
