#include "platform/system/Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace pv {

int64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize : 0;
}

int64_t PictureWorkPixels()
{
    constexpr int64_t kBytesPerPixel = 24;
    constexpr int64_t kMostBytes = int64_t(4) << 30;
    const int64_t physical = PhysicalMemoryBytes();
    const int64_t budget = physical > 0 ? std::min(kMostBytes, physical / 2) : kMostBytes;
    return budget / kBytesPerPixel;
}

bool PictureWorkFits(int64_t pixels) { return pixels >= 0 && pixels <= PictureWorkPixels(); }

void LimitAllocatorHeaps() { mallopt(M_ARENA_MAX, 1); }

bool AddressSpaceFree(int64_t bytes)
{
    if (bytes <= 0)
        return true;
    // Reserved, never touched: counts against the limit, takes no memory.
    void* const space = mmap(nullptr, size_t(bytes), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (space == MAP_FAILED)
        return false;
    munmap(space, size_t(bytes));
    return true;
}

namespace {
std::atomic<int> gReleases{0};
} // namespace

void ReleaseFreeMemory()
{
    malloc_trim(0);
    ++gReleases;
}

int ReleaseFreeMemoryCount() { return gReleases.load(); }

} // namespace pv
