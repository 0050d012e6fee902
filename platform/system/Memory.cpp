#include "platform/system/Memory.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>

namespace pv {

int64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize : 0;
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
