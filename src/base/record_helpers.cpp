/*
 * Clears caller memory and copies single legs of two record types through one shared template,
 * without letting an exception out.
 */
#include "base/record_helpers.h"

#include <cstring>

#include "base/trace.h"

namespace razadur {
namespace {

// The destination must lie outside the array, since it is zeroed before the leg is read.
template <class Leg>
void CopyLeg(int index, const Leg* legs, Leg* destination) noexcept {
  if (destination == nullptr) return;
  std::memset(destination, 0, sizeof(Leg));
  if (legs == nullptr || index < 0 || index >= kLegCount) return;
  std::memcpy(destination, &legs[index], sizeof(Leg));
}

}  // namespace

void SafeZeroMemory(void* buffer, std::size_t count) noexcept {
  if (count == 0) return;
  if (buffer == nullptr) {
    // An exception leaving a noexcept function would end the process.
    try {
      TraceLine("SafeZeroMemory Error : no buffer");
    } catch (...) {
    }
    return;
  }
  std::memset(buffer, 0, count);
}

void CopyStrategyLeg(int index, const TStrategyLegRec* legs, TStrategyLegRec* destination) noexcept {
  CopyLeg(index, legs, destination);
}

void CopyOrderLeg(int index, const TOrderLegRec* legs, TOrderLegRec* destination) noexcept {
  CopyLeg(index, legs, destination);
}

}  // namespace razadur
