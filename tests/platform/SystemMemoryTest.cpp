#include "SystemMemory.h"
#include "../common/AddressSanitizer.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace {

// Free bytes the heap keeps for reuse.
size_t HeapFreeBytes()
{
    return mallinfo2().fordblks;
}

void* volatile kept = nullptr;

// Allocates a block, writes every page of it and frees it.
void UseBlock(size_t Size)
{
    kept = std::malloc(Size);
    ASSERT_NE(kept, nullptr);
    std::memset(kept, 1, Size);
    std::free(kept);
    kept = nullptr;
}

// Pages this thread has faulted in so far.
long PageFaults()
{
    rusage use{};
    getrusage(RUSAGE_THREAD, &use);
    return use.ru_minflt;
}

}  // namespace

// The program's application object keeps picture-sized blocks on pages of
// their own: a block freed again and again never settles in the heap, where
// its pages would stay resident as free memory.
TEST(SystemMemory, FreedPictureSizedBlocksDoNotStayInTheHeap)
{
    const size_t size = size_t(16) << 20;
    for (int round = 0; round < 3; ++round) {
        const size_t before = HeapFreeBytes();
        kept = std::malloc(size);
        ASSERT_NE(kept, nullptr);
        std::memset(kept, round, size);
        std::free(kept);
        kept = nullptr;
        EXPECT_LT(HeapFreeBytes(), before + size / 2) << round;
    }
}

// A window-sized block stays in the heap when it is freed: a paint that
// takes one for its image and gives it back must not fault its pages in anew
// each time.
TEST(SystemMemory, FreedWindowSizedBlocksStayForTheNextOne)
{
    if (UnderAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks away from reuse";
    const size_t size = size_t(2) << 20;
    ASSERT_LT(size, OwnPagesBlockSize);
    UseBlock(size);
    const long before = PageFaults();
    for (int round = 0; round < 20; ++round)
        UseBlock(size);
    EXPECT_LT(PageFaults() - before, long(size / 4096)) << "faults in 20 rounds of a block of "
                                                         << size / 4096 << " pages";
}

TEST(SystemMemory, HandingMemoryBackIsCounted)
{
    const uint64_t before = FreeMemoryReleases();
    ReleaseFreeMemory();
    EXPECT_EQ(FreeMemoryReleases(), before + 1);
}
