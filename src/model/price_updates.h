// What the price feed's messages write into a contract's price cache: the price array, the two
// depth forms, settlement prices, the at-best and subscriber-depth lists and the generic
// prices. The messages are read by the link; these writers take the fields as read and
// report what changed, so the reader knows which callbacks to queue. The caller holds the
// model lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/contract_item.h"

namespace razadur {

// The bits of a contract's PriceFlags: which groups a price array has delivered.
inline constexpr std::uint8_t kHasBid = 1;
inline constexpr std::uint8_t kHasOffer = 2;
inline constexpr std::uint8_t kHasLastTrade = 4;
inline constexpr std::uint8_t kHadPriceArray = 8;

// The slots of the groups written here.
inline constexpr std::size_t kBidSlot = 0;
inline constexpr std::size_t kOfferSlot = 1;
inline constexpr std::size_t kTotalVolumeSlot = 25;
inline constexpr std::size_t kFirstBidDepthSlot = 30;
inline constexpr std::size_t kFirstOfferDepthSlot = 50;
inline constexpr std::size_t kDepthLevels = 20;
inline constexpr std::size_t kReferencePlusSlot = 72;
inline constexpr std::size_t kReferenceMinusSlot = 73;
inline constexpr std::size_t kReferenceSlot = 74;

struct TPriceChanges {
  bool bid = false;
  bool offer = false;
  bool last = false;
  // The last trade (slot 5) was written: held synthetic orders look at it.
  bool lastTradeWritten = false;
  bool statusChanged = false;
};

// A price and its volume as the message gives them (the price as text).
struct TPriceLevel {
  std::string_view price;
  std::int32_t volume = 0;
};

// The fields of a price array; every group is applied.
struct TPriceArrayFields {
  bool eurex = false;
  TPriceLevel bid;
  TPriceLevel offer;
  TPriceLevel last;
  std::int32_t totalVolume = 0;
  std::string_view slot26;
  std::string_view slot27;
  TPriceLevel slot28;
  std::string_view slot29;
  TPriceLevel slot2;
  TPriceLevel slot3;
  std::int32_t slot4Volume = 0;
  std::string_view reference;
  std::int32_t priceStatus = 0;
  // The contract status, when the message carries one.
  std::optional<std::int32_t> status;
};
TPriceChanges ApplyPriceArray(TContractItem& contract, const TPriceArrayFields& fields);

// Depth with up to twenty levels a side (the variable form): the depth slots are blanked and
// the levels given written; a last trade with a volume above 0 is applied unless a price array
// already delivers the last trade (except on "EUREX") or it repeats slot 5.
TPriceChanges ApplyVariableDepth(TContractItem& contract, std::span<const TPriceLevel> bids,
                                 std::span<const TPriceLevel> offers, const TPriceLevel& last);
// Depth with ten levels a side: written over the held levels; the best bid becomes the bid
// while no price array has delivered one.
TPriceChanges ApplyTenLevelDepth(TContractItem& contract, std::span<const TPriceLevel> bids,
                                 std::span<const TPriceLevel> offers, const TPriceLevel& last);

enum class SettlementKind { Stored,
                            ExecutionDiff,
                            Ignored,
                            Invalid };
// A settlement price of a type: types 7, 21, 22, 24 and 25 go to their slot; 23 is the
// execution difference, the price rounded to a whole number (ties to even) that offsets slots
// 72 and 73 from the reference price; 33 to 38 store nothing; any other type is invalid.
SettlementKind ApplySettlement(TContractItem& contract, std::int32_t type, std::string_view price);
// The settlement form without a type: the settlement slot (29).
inline constexpr std::int32_t kUntypedSettlement = 99;

// The at-best list and subscriber depth replace the held entries; entries without volume are
// dropped.
void ApplyAtBest(TContractItem& contract, double bid, double offer, std::string_view lastBuyer,
                 std::string_view lastSeller, std::vector<TAtBest> entries);
void ApplySubscriberDepth(TContractItem& contract, std::vector<TSubscriberDepth> entries);

// The generic slot of a generic price's type and side: 26 with side 1-4 slots 1-4, 27 with
// side 1-4 slots 5-8; none otherwise.
std::optional<std::size_t> GenericSlot(std::int32_t type, std::int32_t side);

}  // namespace razadur
