#include "platform/page_blocks.h"

#include <sys/mman.h>

#include <cstdint>

namespace razadur::platform {

void* MapPageBlock() {
  // Twice the size is reserved and trimmed to the aligned block inside it.
  const std::size_t reserved = 2 * kPageBlockBytes;
  void* mapped = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kPageBlockBytes - 1) & ~(kPageBlockBytes - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t end = start + reserved;
  if (end > aligned + kPageBlockBytes) munmap(reinterpret_cast<void*>(aligned + kPageBlockBytes), end - aligned - kPageBlockBytes);
  void* block = reinterpret_cast<void*>(aligned);
  // A hint: without it the block is still sound, its pages come on first touch. Huge pages
  // are not asked for: the compaction they may need would stall the one call that makes a block.
#ifdef MADV_POPULATE_WRITE
  madvise(block, kPageBlockBytes, MADV_POPULATE_WRITE);
#endif
  return block;
}

void UnmapPageBlock(void* block) {
  if (block != nullptr) munmap(block, kPageBlockBytes);
}

}  // namespace razadur::platform
