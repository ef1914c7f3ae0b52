// A pool of same-sized slots in page blocks, for an item kind that the model makes by the ten
// thousand (order snapshots). Slots are taken from blocks that still have room, freed slots
// are reused first, and a block that empties goes back to the system unless it is the only
// spare left. Safe for any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/tiny_mutex.h"

namespace razadur {

class TItemPool {
 public:
  // `slotBytes` is rounded up to a multiple of 16.
  explicit constexpr TItemPool(std::size_t slotBytes) : slotBytes_((slotBytes + kAlign - 1) / kAlign * kAlign) {}
  TItemPool(const TItemPool&) = delete;
  TItemPool& operator=(const TItemPool&) = delete;

  // A slot of the pool's size; throws std::bad_alloc when the system has no block to give.
  void* Allocate();
  void Free(void* slot) noexcept;
  // Gives the spare block back once no slot is in use (the library's unload).
  void ReleaseSpare() noexcept;

  std::size_t SlotBytes() const { return slotBytes_; }
  std::size_t BlockCount() const;

 private:
  static constexpr std::size_t kAlign = 16;
  struct Block;

  Block* NewBlock();
  void Unlink(Block& block) noexcept;
  void LinkFirst(Block& block) noexcept;

  const std::size_t slotBytes_;
  mutable platform::TinyMutex lock_;
  // Blocks with a free slot, most recently freed into first.
  Block* withRoom_ = nullptr;
  std::size_t blocks_ = 0;
  std::size_t emptyBlocks_ = 0;
};

}  // namespace razadur
