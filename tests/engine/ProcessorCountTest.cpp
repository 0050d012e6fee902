#include "engine/Workers.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace pv {
namespace {

TEST(ProcessorCount, ReadsTheControlGroupsQuota)
{
    const std::pair<const char*, int> cases[] = {
        {"max 100000\n", 0},    {"max", 0},
        {"100000 100000\n", 1}, {"50000 100000\n", 1},
        {"150000 100000\n", 2}, {"200000 100000", 2},
        {"400000 50000\n", 8},  {"1 100000", 1},
        {"300000", 3},          {"0 100000", 0},
        {"-1 100000", 0},       {"200000 0", 0},
        {"200000 -5", 0},       {"", 0},
        {"words", 0},           {"200000 100000 7", 0},
        {"2e5 100000", 0},      {"9223372036854775807 1", 2147483647},
    };
    for (auto [text, processors] : cases)
        EXPECT_EQ(CpuMaxProcessors(text), processors) << '"' << text << '"';

    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_GE(ProcessorCount(), 1);
    EXPECT_LE(ProcessorCount(), CPU_COUNT(&allowed)) << "only the processors the process may run on count";
}

TEST(HoldToProcessors, KeepsTheFirstOfTheAllowedProcessorsOrAllOfThem)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = 0;
    while (!CPU_ISSET(first, &allowed))
        ++first;
    // On threads of their own: the hold stays with the thread that takes it.
    for (const int count : {1, 2, CPU_COUNT(&allowed) + 5}) {
        cpu_set_t held;
        CPU_ZERO(&held);
        bool ok = false;
        std::thread([&] {
            ok = HoldToProcessors(count);
            sched_getaffinity(0, sizeof held, &held);
        }).join();
        EXPECT_TRUE(ok) << count;
        EXPECT_EQ(CPU_COUNT(&held), std::min(count, CPU_COUNT(&allowed))) << count;
        EXPECT_TRUE(CPU_ISSET(first, &held)) << count;
        CPU_AND(&held, &held, &allowed);
        EXPECT_EQ(CPU_COUNT(&held), std::min(count, CPU_COUNT(&allowed))) << "only allowed processors, " << count;
    }
}

} // namespace
} // namespace pv
