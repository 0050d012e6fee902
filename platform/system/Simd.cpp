/*
 * Detects once which of SSE2, SSE4.1 with POPCNT, or AVX2 the processor runs, and settles the
 * level kernels dispatch on. The first Active() call reads PV_SIMD, caps it at the supported level
 * and stores it, unless SetActive has already stored one.
 */
#include "platform/system/Simd.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace pv::simd {
namespace {

Level Detect()
{
    __builtin_cpu_init();
    // A processor lacking either SSE4.1 or POPCNT stays at Sse2 even if it reports AVX2, since
    // both higher levels compile their kernels with popcnt.
    if (!__builtin_cpu_supports("sse4.1") || !__builtin_cpu_supports("popcnt"))
        return Level::Sse2;
    if (__builtin_cpu_supports("avx2"))
        return Level::Avx2;
    return Level::Sse41;
    return Level::Sse2;
}

// Returns the lower of the two. Asking for avx2 on a processor that runs only sse4.1 gives Sse41.
Level Cap(Level level) { return int(level) < int(Supported()) ? level : Supported(); }

} // namespace

namespace detail {

std::atomic<int> gActive{-1};

Level FirstActive()
{
    // Computed once per run, even with several threads calling. An unset or empty PV_SIMD keeps
    // the supported level, and an unknown value is reported on stderr just once.
    static const Level fromEnvironment = [] {
        Level level = Supported();
        if (const char* text = std::getenv("PV_SIMD"); text && *text) {
            Level wanted;
            if (Parse(text, wanted))
                level = Cap(wanted);
            else
                std::fprintf(stderr, "PV_SIMD=%s is not one of sse2, sse4.1, avx2; using %s\n", text, Name(level));
        }
        return level;
    }();
    int expected = -1;
    // This only replaces -1, so a level stored earlier by SetActive or by a racing thread wins,
    // and every caller returns the one stored value.
    gActive.compare_exchange_strong(expected, int(fromEnvironment), std::memory_order_relaxed);
    return Level(gActive.load(std::memory_order_relaxed));
}

} // namespace detail

Level Supported()
{
    static const Level level = Detect();
    return level;
}

void SetActive(Level level) { detail::gActive.store(int(Cap(level)), std::memory_order_relaxed); }

const char* Name(Level level)
{
    switch (level) {
    case Level::Sse2: return "sse2";
    case Level::Sse41: return "sse4.1";
    case Level::Avx2: return "avx2";
    }
    return "sse2";
}

bool Parse(const char* text, Level& level)
{
    const std::string_view t(text);
    if (t == "sse2")
        level = Level::Sse2;
    else if (t == "sse4.1" || t == "sse41")
        level = Level::Sse41;
    else if (t == "avx2")
        level = Level::Avx2;
    else
        return false;
    return true;
}

} // namespace pv::simd
