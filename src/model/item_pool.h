// A pool of same-sized slots in page blocks, for an item kind that the model makes by the ten
// thousand (order snapshots). Slots are taken from blocks that still have room, freed slots
// are reused first, and a block that empties goes back to the system unless it is the only
// spare left. Safe for any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "platform/tiny_mutex.h"

namespace razadur {

// AddressSanitizer builds put pooled items on the plain heap, where every use after free
// still shows.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPoolsUsePlainHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPoolsUsePlainHeap = true;
#else
inline constexpr bool kPoolsUsePlainHeap = false;
#endif
#else
inline constexpr bool kPoolsUsePlainHeap = false;
#endif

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

  // Makes a block of mapped memory; the caller holds the lock.
  Block* PlaceBlock(void* memory);
  void Unlink(Block& block) noexcept;
  void LinkFirst(Block& block) noexcept;

  const std::size_t slotBytes_;
  mutable platform::TinyMutex lock_;
  // Blocks with a free slot, most recently freed into first.
  Block* withRoom_ = nullptr;
  std::size_t blocks_ = 0;
  std::size_t emptyBlocks_ = 0;
};

// The operator new and delete of a pooled class: another size (a class derived from it) and
// the plain-heap builds use the heap.
template <class Item>
void* NewPooled(TItemPool& pool, std::size_t bytes) {
  if (kPoolsUsePlainHeap || bytes != sizeof(Item)) return ::operator new(bytes);
  return pool.Allocate();
}

template <class Item>
void DeletePooled(TItemPool& pool, void* item, std::size_t bytes) noexcept {
  if (kPoolsUsePlainHeap || bytes != sizeof(Item)) {
    ::operator delete(item);
    return;
  }
  pool.Free(item);
}

}  // namespace razadur
