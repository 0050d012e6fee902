#include "engine/Workers.h"

#include <gtest/gtest.h>

#include <sched.h>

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

} // namespace
} // namespace pv
