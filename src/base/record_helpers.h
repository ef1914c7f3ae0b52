// Caller-record helpers: zeroing a record on failure and taking one leg out of a leg array.
#pragma once

#include <cstddef>

#include "razadur.h"

namespace razadur {

inline constexpr int kLegCount = 16;

// Fills the buffer with zero bytes; a missing buffer is traced, never raised.
void SafeZeroMemory(void* buffer, std::size_t count) noexcept;

// Zero the destination, then copy leg `index` (0 to 15) of the 16-leg array into it; any
// other index, or no array, leaves the destination all zero.
void CopyStrategyLeg(int index, const TStrategyLegRec* legs, TStrategyLegRec* destination) noexcept;
void CopyOrderLeg(int index, const TOrderLegRec* legs, TOrderLegRec* destination) noexcept;

}  // namespace razadur
