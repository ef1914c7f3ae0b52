#include "model/item_pool.h"

#include <new>

#include "platform/page_blocks.h"

namespace razadur {

// At the start of its block; the slots follow it.
struct TItemPool::Block {
  Block* previous = nullptr;
  Block* next = nullptr;
  void* freed = nullptr;  // a list through the first bytes of each freed slot
  std::uint32_t used = 0;
  std::uint32_t carved = 0;  // slots handed out at least once
  std::uint32_t capacity = 0;
  bool linked = false;
};

namespace {

constexpr std::size_t kHeaderBytes = 64;
static_assert(kHeaderBytes >= sizeof(void*) * 4 + 16);

}  // namespace

TItemPool::Block* TItemPool::PlaceBlock(void* memory) {
  auto* block = new (memory) Block();
  block->capacity = static_cast<std::uint32_t>((platform::kPageBlockBytes - kHeaderBytes) / slotBytes_);
  ++blocks_;
  ++emptyBlocks_;
  return block;
}

void TItemPool::Unlink(Block& block) noexcept {
  if (!block.linked) return;
  if (block.previous != nullptr) block.previous->next = block.next;
  else withRoom_ = block.next;
  if (block.next != nullptr) block.next->previous = block.previous;
  block.previous = block.next = nullptr;
  block.linked = false;
}

void TItemPool::LinkFirst(Block& block) noexcept {
  if (block.linked) Unlink(block);
  block.next = withRoom_;
  if (withRoom_ != nullptr) withRoom_->previous = &block;
  withRoom_ = &block;
  block.linked = true;
}

void* TItemPool::Allocate() {
  std::unique_lock lock(lock_);
  if (withRoom_ == nullptr) {
    // Mapping and populating a block takes a while: other threads keep taking and freeing
    // slots meanwhile. A block another thread added in between is simply a second one.
    lock.unlock();
    void* memory = platform::MapPageBlock();
    if (memory == nullptr) throw std::bad_alloc();
    lock.lock();
    LinkFirst(*PlaceBlock(memory));
  }
  Block& block = *withRoom_;
  void* slot = nullptr;
  if (block.freed != nullptr) {
    slot = block.freed;
    block.freed = *static_cast<void**>(slot);
  } else {
    slot = reinterpret_cast<std::byte*>(&block) + kHeaderBytes + std::size_t{block.carved} * slotBytes_;
    ++block.carved;
  }
  if (block.used++ == 0) --emptyBlocks_;
  if (block.used == block.capacity) Unlink(block);
  return slot;
}

void TItemPool::Free(void* slot) noexcept {
  if (slot == nullptr) return;
  auto& block = *reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(slot) & ~(platform::kPageBlockBytes - 1));
  std::lock_guard lock(lock_);
  *static_cast<void**>(slot) = block.freed;
  block.freed = slot;
  if (--block.used > 0) {
    if (!block.linked) LinkFirst(block);
    return;
  }
  // Empty: one spare is kept, so that a single item made and freed over and over does not map
  // a block each time.
  if (emptyBlocks_ >= 1) {
    Unlink(block);
    --blocks_;
    block.~Block();
    platform::UnmapPageBlock(&block);
    return;
  }
  ++emptyBlocks_;
  if (!block.linked) LinkFirst(block);
}

void TItemPool::ReleaseSpare() noexcept {
  std::lock_guard lock(lock_);
  if (blocks_ != 1 || emptyBlocks_ != 1 || withRoom_ == nullptr) return;
  Block* block = withRoom_;
  Unlink(*block);
  blocks_ = 0;
  emptyBlocks_ = 0;
  block->~Block();
  platform::UnmapPageBlock(block);
}

std::size_t TItemPool::BlockCount() const {
  std::lock_guard lock(lock_);
  return blocks_;
}

}  // namespace razadur
