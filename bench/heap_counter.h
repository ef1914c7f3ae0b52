// Counts the bytes the program holds on the heap, for a benchmark's memory figure: replaces
// the global operator new and delete, and counts each block at its usable size, so that the
// count adds no bytes of its own to the memory it measures. Include it in one source of a
// program only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

std::atomic<std::int64_t> heapBytes{0};

}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) throw std::bad_alloc();
  heapBytes += static_cast<std::int64_t>(malloc_usable_size(block));
  return block;
}
void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  heapBytes -= static_cast<std::int64_t>(malloc_usable_size(pointer));
  std::free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
