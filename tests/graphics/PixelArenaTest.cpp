#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/PixelArena.h"

namespace quorvel {
namespace {

constexpr std::size_t kPage = TPixelArena::kPage;
constexpr std::size_t kHuge = TPixelArena::kHugePage;

// How many of the pages from block on, for length bytes, the process holds in memory.
std::size_t ResidentPages(void* block, std::size_t length) {
    std::vector<unsigned char> resident((length + kPage - 1) / kPage);
    if (mincore(block, length, resident.data()) != 0)
        return 0;
    std::size_t count = 0;
    for (const unsigned char page : resident)
        count += page & 1;
    return count;
}

char* At(void* block) {
    return static_cast<char*>(block);
}

TEST(PixelArenaTest, BlocksArePageAlignedFirstFitAndReusedOnceFree) {
    TPixelArena arena(8 * kHuge);
    char* a = At(arena.Allocate(1));
    char* b = At(arena.Allocate(kPage + 1));
    char* c = At(arena.Allocate(3 * kPage));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % kHuge, 0u);
    EXPECT_EQ(b, a + kPage);
    EXPECT_EQ(c, b + 2 * kPage);
    EXPECT_EQ(arena.UsedBytes(), 6 * kPage);
    EXPECT_EQ(arena.HighWater(), 6 * kPage);
    // Freed neighbours join: a block as large as both fits where they were.
    arena.Free(a, 1);
    arena.Free(b, kPage + 1);
    EXPECT_EQ(At(arena.Allocate(3 * kPage)), a);
    EXPECT_EQ(At(arena.Allocate(kPage)), c + 3 * kPage);
    EXPECT_EQ(arena.UsedBytes(), 7 * kPage);
    // Memory is written and read back whole.
    std::memset(c, 0x5A, 3 * kPage);
    EXPECT_EQ(c[3 * kPage - 1], 0x5A);
}

TEST(PixelArenaTest, BlocksResizeWhereTheyLieWhileTheMemoryAfterThemIsFree) {
    TPixelArena arena(8 * kHuge);
    char* a = At(arena.Allocate(2 * kPage));
    std::memset(a, 7, 2 * kPage);
    EXPECT_TRUE(arena.Resize(a, 2 * kPage, 5 * kPage));
    EXPECT_EQ(a[2 * kPage - 1], 7);
    char* b = At(arena.Allocate(kPage));
    EXPECT_EQ(b, a + 5 * kPage);
    // The memory after it is taken now.
    EXPECT_FALSE(arena.Resize(a, 5 * kPage, 6 * kPage));
    EXPECT_EQ(arena.UsedBytes(), 6 * kPage);
    // Shrinking always works, and what it gives back is handed out again.
    EXPECT_TRUE(arena.Resize(a, 5 * kPage, kPage));
    EXPECT_EQ(At(arena.Allocate(4 * kPage)), a + kPage);
    EXPECT_EQ(arena.UsedBytes(), 6 * kPage);
}

TEST(PixelArenaTest, AFullArenaHandsOutNothing) {
    TPixelArena arena(kHuge);
    void* all = arena.Allocate(kHuge);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(arena.Allocate(1), nullptr);
    EXPECT_FALSE(arena.Resize(all, kHuge, kHuge + 1));
    arena.Free(all, kHuge);
    EXPECT_EQ(arena.Allocate(kHuge), all);
    EXPECT_EQ(TPixelArena(0).Allocate(1), nullptr);
}

// Huge pages left wholly free go back to the system; memory still handed out stays.
TEST(PixelArenaTest, WhollyFreeHugePagesGoBackToTheSystem) {
    TPixelArena arena(8 * kHuge);
    char* first = At(arena.Allocate(kHuge));
    char* second = At(arena.Allocate(kHuge + kPage));
    std::memset(first, 1, kHuge);
    std::memset(second, 1, kHuge + kPage);
    ASSERT_EQ(ResidentPages(first, kHuge), kHuge / kPage);
    arena.Free(first, kHuge);
    EXPECT_EQ(ResidentPages(first, kHuge), 0u);
    EXPECT_EQ(ResidentPages(second, kHuge + kPage), (kHuge + kPage) / kPage);
    // Freed in part, a huge page stays.
    EXPECT_TRUE(arena.Resize(second, kHuge + kPage, kHuge / 2));
    EXPECT_EQ(ResidentPages(second, kHuge / 2), kHuge / 2 / kPage);
    EXPECT_EQ(second[0], 1);
}

}  // namespace
}  // namespace quorvel
