#include "framework/core/block_pool.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct Pooled {
    FX_POOLED_CLASS(Pooled)
    int32_t value = 0x11;
};
// A derived class is larger than the pool's blocks: it must come from the global allocator.
struct Larger : Pooled {
    int32_t more[64];
    Larger() {
        for (int32_t& m : more) m = 0x22;
    }
};

TEST(BlockPool, AGivenBlockIsHandedOutAgainAndNullIsIgnored) {
    BlockPool pool(3);
    EXPECT_EQ(pool.BlockSize(), sizeof(void*)) << "room for the free list's link";
    EXPECT_EQ(BlockPool(40).BlockSize(), 40u);
    pool.Give(nullptr);
    void* a = pool.Take();
    ASSERT_NE(a, nullptr);
    pool.Give(a);
#ifndef FX_POOL_PASS_THROUGH
    EXPECT_EQ(pool.Take(), a);
#else
    a = pool.Take();
#endif
    pool.Give(a);
    BlockPool::ReleaseAll();
    BlockPool::ReleaseAll();  // a second release finds every pool empty
}

TEST(BlockPool, PooledClassesReuseOnlyBlocksOfTheirOwnSize) {
    Pooled* first = new Pooled;
    delete first;  // kept by the class's pool
    Larger* larger = new Larger;
    EXPECT_EQ(larger->value, 0x11);
    EXPECT_EQ(larger->more[63], 0x22);
    delete larger;  // not of the pool's size: back to the allocator
    Pooled* again = new Pooled;
#ifndef FX_POOL_PASS_THROUGH
    EXPECT_EQ(again, first);
#endif
    EXPECT_EQ(again->value, 0x11);
    delete again;
}

}  // namespace
