/*
 * Draws whole numbers from an installed source or a generator seeded once, with one lock guarding
 * both.
 */
#include "platform/random.h"

#include <algorithm>
#include <mutex>
#include <random>

namespace razadur::platform {
namespace {

std::mutex& RandomLock() {
  static std::mutex lock;
  return lock;
}

std::function<int(int, int)>& InstalledSource() {
  static std::function<int(int, int)> source;
  return source;
}

std::mt19937& Generator() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace

int RandomBetween(int low, int high) {
  if (high < low) std::swap(low, high);
  std::lock_guard lock(RandomLock());
  // The source runs under the lock, so it must not call back into these functions. Its answer is
  // clamped: 12 for the range 3 to 9 gives 9.
  if (const auto& source = InstalledSource()) return std::clamp(source(low, high), low, high);
  return std::uniform_int_distribution<int>(low, high)(Generator());
}

void SetRandomSource(std::function<int(int, int)> source) {
  std::lock_guard lock(RandomLock());
  InstalledSource() = std::move(source);
}

}  // namespace razadur::platform
