// Blocks of whole pages straight from the system, for pools of many objects of one kind. A
// block is aligned to its size, so the block of any address inside it is found by masking,
// and its pages are populated when it is made, so the objects later placed in it take no
// page fault each.
#pragma once

#include <cstddef>

namespace razadur::platform {

inline constexpr std::size_t kPageBlockBytes = std::size_t{2} << 20;

// A zeroed block of kPageBlockBytes; nullptr when the system refuses it.
void* MapPageBlock();
void UnmapPageBlock(void* block);

}  // namespace razadur::platform
