// The enumerations that order entries and fills share: the status of an order snapshot and
// the side of an order or fill.
#pragma once

#include <cstdint>
#include <string_view>

namespace razadur {

enum class TOrderStatus : std::uint8_t {
  osIllegal = 0,
  osQueued = 1,
  osSent = 2,
  osWorking = 3,
  osRejected = 4,
  osCancelled = 5,
  osBalCancelled = 6,
  osPart = 7,
  osUnabled = 8,
  osBalUnabled = 9,
  osFilled = 10,
  osCancelPending = 11,
  osAmendPending = 12,
  osORPIFilled = 13,
  osORPIPart = 14,
  osHeldOrder = 15,
  osCancHeldOrder = 16,
  osPartRejected = 17,
  osParked = 18,
  osCancelParked = 19,
  osTransferred = 20,
  osExternalCancelled = 21,
};

inline constexpr std::int32_t kMaxOrderStatus = 21;

enum class TPurchase : std::uint8_t { Illegal = 0,
                                      Buy = 1,
                                      Sell = 2,
                                      TwoSided = 3,
                                      Cross = 4 };

inline constexpr std::int32_t kMaxPurchase = 4;

// "osIllegal" to "osExternalCancelled"; empty for a value outside the range.
std::string_view OrderStatusText(TOrderStatus status);

}  // namespace razadur
