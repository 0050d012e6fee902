/*
 * Checks that AskForShortTurns sets the calling thread's scheduler runtime to
 * kShortTurnMicroseconds and keeps its niceness, and that threads started afterwards inherit both.
 * ThisThreadsTurns reads these back through the raw sched_getattr system call and returns zeros
 * when the call fails.
 */
#include "platform/system/Threads.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace pv {
namespace {

// A thread's turn and niceness as the system reports them.
struct Turns {
    uint64_t turn = 0; // ns
    int nice = 0;
};

Turns ThisThreadsTurns()
{
    // Laid out as the kernel's sched_attr and zeroed first; its size goes in as a separate
    // argument.
    struct {
        uint32_t size, policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime, deadline, period;
    } attributes{};
    if (syscall(SYS_sched_getattr, 0, &attributes, unsigned(sizeof attributes), 0u) != 0)
        return {};
    return {attributes.runtime, attributes.nice};
}

TEST(Threads, ShortTurnsReachTheThreadsStartedAfterAndKeepTheNiceness)
{
    // The work runs on a thread of its own, so the niceness and turn it sets stay off the test
    // runner's thread.
    std::thread asking([] {
        // Niceness the user gave the program is kept.
        ASSERT_EQ(setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 5), 0);
        if (!AskForShortTurns()) {
            GTEST_SKIP() << "this kernel keeps turns of its own";
        }
        // The kernel reports runtime in nanoseconds, hence the microsecond constant times 1000.
        const uint64_t turn = uint64_t(kShortTurnMicroseconds) * 1000u;
        const Turns mine = ThisThreadsTurns();
        EXPECT_EQ(mine.turn, turn);
        EXPECT_EQ(mine.nice, 5);
        Turns child;
        std::thread([&] { child = ThisThreadsTurns(); }).join();
        EXPECT_EQ(child.turn, turn);
        EXPECT_EQ(child.nice, 5);
    });
    asking.join();
}

} // namespace
} // namespace pv
