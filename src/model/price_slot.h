// One price slot of a contract's price cache, 18 bytes packed, and the change-mask bit of
// each of the 80 slots.
#pragma once

#include <cstddef>
#include <cstdint>

namespace razadur {

#pragma pack(push, 1)
struct TPriceSlot {
  double Price = 0;
  std::int32_t Volume = 0;
  // Ticks left before the direction indicator expires.
  std::uint8_t Age = 0;
  // Bits 0-5 the hour of the last change; 0x40 up; 0x80 down or blanked.
  std::uint8_t HourAndDirection = 0;
  std::uint8_t Minute = 0;
  std::uint8_t Second = 0;
  std::uint8_t Zero = 0;
  std::uint8_t Blank = 0;
};
#pragma pack(pop)
static_assert(sizeof(TPriceSlot) == 18);

inline constexpr std::uint8_t kPriceUp = 0x40;
inline constexpr std::uint8_t kPriceDown = 0x80;
inline constexpr std::size_t kPriceSlotCount = 80;
inline constexpr std::size_t kGenericSlotCount = 9;
inline constexpr std::size_t kLastTradeSlot = 5;
inline constexpr std::size_t kSettlementSlot = 29;

// The local time of day a price message stamps on every slot it sets: read once per message.
struct TPriceStamp {
  std::uint8_t Hour = 0;
  std::uint8_t Minute = 0;
  std::uint8_t Second = 0;
};

// An empty slot: no price held.
inline TPriceSlot BlankPriceSlot() {
  TPriceSlot slot;
  slot.Zero = 1;
  slot.Blank = 1;
  return slot;
}

// The change-mask bit of a slot (0 for a slot outside the cache).
constexpr std::uint32_t PriceSlotMaskBit(std::size_t slot) {
  if (slot <= 4) return 1u << slot;
  if (slot <= 24) return 0x0020;
  if (slot <= 29) return 0x0040u << (slot - 25);
  if (slot <= 49) return 0x0800;
  if (slot <= 69) return 0x1000;
  if (slot <= 74) return 0x2000;
  if (slot <= 77) return 0x4000;
  if (slot <= 79) return 0x8000;
  return 0;
}

// The slots that ResetPrices blanks: 0-4 and the depth of both sides.
inline constexpr std::uint32_t kResetPricesMask = 0x181F;

}  // namespace razadur
