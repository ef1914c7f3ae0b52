#include "platform/guid.h"

#include <pthread.h>
#include <sys/random.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>

namespace razadur::platform {
namespace {

void FillFromSystem(std::uint8_t* bytes, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = getrandom(bytes + filled, count - filled, 0);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled == count) return;
  std::random_device device;
  for (std::size_t i = filled; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(device());
}

// Counts the forks of the process, so that a child never hands out its parent's bytes.
std::atomic<std::uint32_t> forks{0};

std::uint32_t ForkGeneration() {
  static const bool registered = pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1); }) == 0;
  (void)registered;
  return forks.load(std::memory_order_relaxed);
}

// The system's random bytes fetched a block at a time for each thread, so that a run of new
// identities (a download) costs one call per 256 of them; a forked child starts afresh.
void FillRandom(std::array<std::uint8_t, 16>& bytes) {
  struct Pool {
    std::array<std::uint8_t, 4096> bytes{};
    std::size_t used = 4096;
    std::uint32_t generation = 0;
  };
  thread_local Pool pool;
  const std::uint32_t generation = ForkGeneration();
  if (pool.generation != generation || pool.used + bytes.size() > pool.bytes.size()) {
    FillFromSystem(pool.bytes.data(), pool.bytes.size());
    pool.used = 0;
    pool.generation = generation;
  }
  std::memcpy(bytes.data(), pool.bytes.data() + pool.used, bytes.size());
  // Bytes handed out are not kept.
  std::memset(pool.bytes.data() + pool.used, 0, bytes.size());
  pool.used += bytes.size();
}

}  // namespace

std::string NewGuidText() {
  std::array<std::uint8_t, 16> bytes{};
  FillRandom(bytes);
  // Version 4, variant 1, as the system's GUID service makes them.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789ABCDEF";
  char text[38];
  char* out = text;
  *out++ = '{';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
    *out++ = kHex[bytes[i] >> 4];
    *out++ = kHex[bytes[i] & 0x0F];
  }
  *out++ = '}';
  return std::string(text, static_cast<std::size_t>(out - text));
}

}  // namespace razadur::platform
