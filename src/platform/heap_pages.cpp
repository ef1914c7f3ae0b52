/*
 * Sets malloc's two size limits at most once per process and, on request, trims the heaps.
 */
#include "platform/heap_pages.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace razadur::platform {
namespace {

// This equals glibc's starting value, but setting it still matters: the explicit call stops glibc
// from adjusting the limits by itself.
constexpr int kLargeBlockBytes = 128 * 1024;

// The caller's own tuning of malloc's thresholds wins over ours.
bool TunedByEnvironment() {
  if (std::getenv("MALLOC_MMAP_THRESHOLD_") != nullptr || std::getenv("MALLOC_TRIM_THRESHOLD_") != nullptr) return true;
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  return tunables != nullptr &&
         (std::strstr(tunables, "malloc.mmap_threshold") != nullptr || std::strstr(tunables, "malloc.trim_threshold") != nullptr);
}

}  // namespace

void KeepLargeBlocksApart() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The decision is made once; later changes to the environment have no effect.
    if (TunedByEnvironment()) return;
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kLargeBlockBytes);
  });
}

void ReturnFreeHeapPages() { malloc_trim(0); }

}  // namespace razadur::platform
