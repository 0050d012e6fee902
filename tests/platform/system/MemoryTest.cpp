#include "platform/system/Memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace pv {
namespace {

long ResidentKiB()
{
    long size = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGE_SIZE) / 1024);
}

// AddressSanitizer's allocator keeps freed memory in its own quarantine,
// which no trim of the C library's heap reaches.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif
#else
constexpr bool kSanitizerAllocator = false;
#endif

TEST(Memory, ReleasingHandsTheFreedPagesOfWorkerThreadsBack)
{
    // A worker fills 48 MiB with blocks of 256 KiB and frees every other one:
    // the allocator keeps the pages of such holes between blocks still in
    // use, as it does for the pictures of a session.
    constexpr size_t kBlock = size_t(256) << 10;
    constexpr int kBlocks = 192;
    std::vector<char*> blocks;
    std::thread worker([&] {
        // Once a block this large is freed, blocks up to its size come from the heap.
        auto* large = static_cast<volatile char*>(std::malloc(size_t(4) << 20));
        large[0] = 1;
        std::free(const_cast<char*>(large));
        for (int i = 0; i < kBlocks; ++i) {
            auto* block = static_cast<volatile char*>(std::malloc(kBlock));
            for (size_t at = 0; at < kBlock; at += 4096)
                block[at] = 1; // every page in memory
            blocks.push_back(const_cast<char*>(block));
        }
        for (int i = 0; i < kBlocks; i += 2)
            std::free(blocks[size_t(i)]);
    });
    worker.join();
    const int releases = ReleaseFreeMemoryCount();
    const long before = ResidentKiB();
    ReleaseFreeMemory();
    const long after = ResidentKiB();
    for (int i = 1; i < kBlocks; i += 2)
        std::free(blocks[size_t(i)]);
    if (!kSanitizerAllocator) {
        EXPECT_GT(before - after, long(kBlock / 1024) * kBlocks / 4) << before << " KiB before, " << after << " after";
    }
    EXPECT_EQ(ReleaseFreeMemoryCount(), releases + 1);
    EXPECT_GT(PhysicalMemoryBytes(), int64_t(64) << 20);
}

TEST(Memory, PictureWorkFitsUpToAFewTimesFiftyMegapixels)
{
    EXPECT_TRUE(PictureWorkFits(0));
    EXPECT_TRUE(PictureWorkFits(int64_t(8000) * 6000)) << "a 48-megapixel photograph";
    EXPECT_FALSE(PictureWorkFits(int64_t(16000) * 16000));
    EXPECT_FALSE(PictureWorkFits(-1));
}

} // namespace
} // namespace pv
