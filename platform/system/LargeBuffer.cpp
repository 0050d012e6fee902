#include "platform/system/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace pv {
namespace {
// Below a few huge pages the system allocator serves as well.
constexpr size_t kMappedFrom = size_t(4) << 20;
constexpr size_t kHugePage = size_t(2) << 20;
} // namespace

void* AllocateLarge(size_t bytes)
{
    if (bytes < kMappedFrom) {
        void* p = std::calloc(1, bytes);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    // Mapped with room to start on a huge-page boundary; the slack is returned.
    const size_t mapped = bytes + kHugePage;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    // Pointers are moved within the mapping, not made from integers, so the
    // compiler keeps knowing where they point.
    char* const start = static_cast<char*>(raw);
    const size_t lead = (kHugePage - reinterpret_cast<uintptr_t>(raw) % kHugePage) % kHugePage;
    char* const aligned = start + lead;
    if (lead > 0)
        munmap(start, lead);
    const size_t tail = mapped - lead - bytes;
    if (tail > 0)
        munmap(aligned + bytes, tail);
    // Advice only: without huge pages the memory works the same.
    madvise(aligned, bytes, MADV_HUGEPAGE);
    return aligned;
}

void FreeLarge(void* p, size_t bytes)
{
    if (!p)
        return;
    if (bytes < kMappedFrom)
        std::free(p);
    else
        munmap(p, bytes);
}

} // namespace pv
