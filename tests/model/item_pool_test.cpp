#include "model/item_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace razadur {
namespace {

// Large slots, so that a few dozen fill a block.
constexpr std::size_t kSlotBytes = 60000;

// Every slot of two blocks' worth keeps its own bytes while others come and go; a freed slot
// is the next one handed out, and the blocks go back to the system as they empty but for one
// spare, which the release gives back too.
TEST(ItemPoolTest, SlotsStayApartAndBlocksFollowTheSlotsInUse) {
  TItemPool pool(kSlotBytes);
  EXPECT_EQ(pool.SlotBytes() % 16, 0u);
  std::vector<void*> slots;
  const auto fill = [](void* slot, std::size_t n) { std::memset(slot, static_cast<int>(n % 251), kSlotBytes); };
  const auto intact = [](const void* slot, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(slot);
    for (std::size_t i = 0; i < kSlotBytes; ++i) {
      if (bytes[i] != n % 251) return false;
    }
    return true;
  };
  while (pool.BlockCount() < 2) {
    slots.push_back(pool.Allocate());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slots.back()) % 16, 0u);
    fill(slots.back(), slots.size() - 1);
  }
  void* freed = slots[3];
  pool.Free(freed);
  EXPECT_EQ(pool.Allocate(), freed);
  fill(freed, 3);
  for (std::size_t n = 0; n < slots.size(); ++n) EXPECT_TRUE(intact(slots[n], n)) << n;

  for (void* slot : slots) pool.Free(slot);
  EXPECT_EQ(pool.BlockCount(), 1u);
  // The spare serves the next slot without a new block.
  void* again = pool.Allocate();
  EXPECT_EQ(pool.BlockCount(), 1u);
  pool.ReleaseSpare();
  EXPECT_EQ(pool.BlockCount(), 1u);  // a slot is still in use
  pool.Free(again);
  pool.ReleaseSpare();
  EXPECT_EQ(pool.BlockCount(), 0u);
}

}  // namespace
}  // namespace razadur
