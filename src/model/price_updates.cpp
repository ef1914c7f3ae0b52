/*
 * Writes the contents of price messages into a contract's price slots and reports what changed.
 * Values are compared with a slot before it is overwritten, so the order of reading and writing
 * matters throughout. The price flags record what a price array has already delivered, and the
 * depth functions consult them before they touch the best bid or the last trade. Settlement
 * messages go to a single slot or move the band around the reference price, and the at-best and
 * subscriber lists are replaced whole.
 */
#include "model/price_updates.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/callback_builders.h"
#include "base/host_numbers.h"
#include "base/number_text.h"

namespace razadur {
namespace {

struct ParsedPrice {
  double value = 0;
  // Kept apart from the value because a price of 0 is a real price, while empty text means that
  // there is none; both have the value 0.
  bool blank = true;
};

ParsedPrice Parse(std::string_view text) {
  const std::string_view trimmed = TrimView(text);
  if (trimmed.empty()) return {};
  return {HostStrToFloat(trimmed, 0), false};
}

bool Differs(const TPriceSlot& slot, const ParsedPrice& price, std::int32_t volume) {
  // The blank mark is compared too, otherwise a change from a price of 0 to no price would go
  // unnoticed when the volume stays the same.
  return slot.Blank != (price.blank ? 1 : 0) || slot.Price != price.value || slot.Volume != volume;
}

// Writes a level and reports whether it differed from what the slot held.
bool WriteLevel(TContractItem& contract, std::size_t slot, const TPriceLevel& level, const TPriceStamp& stamp) {
  const ParsedPrice price = Parse(level.price);
  // Must come before the write, which replaces the values being compared.
  const bool changed = Differs(contract.GetPrice(slot), price, level.volume);
  contract.SetPriceValue(slot, price.value, price.blank, level.volume, stamp);
  return changed;
}

bool IsEurex(const TContractItem& contract) {
  std::string name = Trim(contract.ExchangeStr());
  // Taking the character as unsigned char matters: passing a negative char to toupper is
  // undefined.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name == "EUREX";
}

// Slots 72 and 73: the reference price plus and minus the execution difference.
void SetReferenceBand(TContractItem& contract, const TPriceStamp& stamp) {
  // Reads the reference back from its slot, so callers must store a new reference first. A
  // reference of 100 with a difference of 5 gives 105 and 95.
  const double reference = contract.GetPrice(kReferenceSlot).Price;
  contract.SetPriceValue(kReferencePlusSlot, reference + contract.ExecutionDiff, false, 0, stamp);
  contract.SetPriceValue(kReferenceMinusSlot, reference - contract.ExecutionDiff, false, 0, stamp);
}

// The depth forms' last trade.
bool ApplyDepthLastTrade(TContractItem& contract, const TPriceLevel& last, const TPriceStamp& stamp) {
  if (last.volume <= 0) return false;
  // Once a price array has supplied a last trade, depth messages no longer set it. EUREX is exempt
  // because its trade volume is taken from the depth messages.
  if ((contract.PriceFlags & kHasLastTrade) != 0 && !IsEurex(contract)) return false;
  const ParsedPrice price = Parse(last.price);
  const TPriceSlot held = contract.GetPrice(kLastTradeSlot);
  // The same price and volume as the slot holds is treated as a repeat and reported as no change.
  if (held.Volume == last.volume && held.Price == price.value) return false;
  contract.SetPriceValue(kLastTradeSlot, price.value, price.blank, last.volume, stamp);
  return true;
}

// Writes the levels from `first` on and blanks the rest of that side's twenty slots, so each
// level's direction compares with the level it replaces.
void WriteSide(TContractItem& contract, std::size_t first, std::span<const TPriceLevel> levels,
               const TPriceStamp& stamp) {
  // Levels beyond the side's capacity are ignored, so one side never runs into the slots of the
  // next.
  const std::size_t count = std::min(levels.size(), kDepthLevels);
  for (std::size_t k = 0; k < count; ++k) WriteLevel(contract, first + k, levels[k], stamp);
  // The end of the range is inclusive. With 3 levels, the slots from first + 3 to first + 19 are
  // blanked; a full side has nothing left to blank.
  if (count < kDepthLevels) contract.BlankPriceSlots(first + count, first + kDepthLevels - 1);
}

}  // namespace

TPriceChanges ApplyPriceArray(TContractItem& contract, const TPriceArrayFields& fields) {
  // One clock read for every slot the message sets.
  const TPriceStamp stamp = TContractItem::PriceStampNow();
  TPriceChanges changes;
  contract.PriceFlags = static_cast<std::uint8_t>(contract.PriceFlags | kHadPriceArray);
  contract.PriceStatus = fields.priceStatus;

  changes.bid = WriteLevel(contract, kBidSlot, fields.bid, stamp);
  changes.offer = WriteLevel(contract, kOfferSlot, fields.offer, stamp);
  // Set even when the prices were blank: the flags say that an array has delivered this side, not
  // that a price is held.
  contract.PriceFlags = static_cast<std::uint8_t>(contract.PriceFlags | kHasBid | kHasOffer);

  const ParsedPrice last = Parse(fields.last.price);
  const TPriceSlot held = contract.GetPrice(kLastTradeSlot);
  changes.last = Differs(held, last, fields.last.volume);
  // Compared with the total volume still in its slot, so this has to run before that slot is
  // rewritten below. Two lots at 100 after two lots at 100 count as a new trade if the total went
  // from 50 to 52: lastTradeWritten is then set although changes.last stays false.
  const bool repeated = fields.totalVolume == contract.GetPrice(kTotalVolumeSlot).Volume &&
                        fields.last.volume == held.Volume && last.value == held.Price;
  if (!repeated) {
    // That exchange reports the last trade's volume in the depth messages only.
    const std::int32_t volume = IsEurex(contract) ? held.Volume : fields.last.volume;
    contract.SetPriceValue(kLastTradeSlot, last.value, last.blank, volume, stamp);
    changes.lastTradeWritten = true;
    contract.PriceFlags = static_cast<std::uint8_t>(contract.PriceFlags | kHasLastTrade);
  }

  contract.SetPrice(26, fields.slot26, 0, stamp);
  contract.SetPrice(27, fields.slot27, 0, stamp);
  contract.SetPrice(28, fields.slot28.price, fields.slot28.volume, stamp);
  // An empty or zero settlement leaves the earlier one in place instead of blanking it.
  if (const ParsedPrice settlement = Parse(fields.slot29); settlement.value != 0) {
    contract.SetPriceValue(kSettlementSlot, settlement.value, false, 0, stamp);
  }
  // A total has no price, so it is kept in the volume field with a price of 0 that is not blank.
  contract.SetPriceValue(kTotalVolumeSlot, 0, false, fields.totalVolume, stamp);
  contract.SetPrice(2, fields.slot2.price, fields.slot2.volume, stamp);
  contract.SetPrice(3, fields.slot3.price, fields.slot3.volume, stamp);
  contract.SetPriceValue(4, 0, false, fields.slot4Volume, stamp);

  contract.SetPrice(kReferenceSlot, fields.reference, 0, stamp);
  SetReferenceBand(contract, stamp);

  // A message without a status keeps the current one, and a repeated status is not reported as a
  // change.
  if (fields.status && *fields.status != contract.MarketStatus) {
    contract.MarketStatus = *fields.status;
    changes.statusChanged = true;
  }
  return changes;
}

TPriceChanges ApplyVariableDepth(TContractItem& contract, std::span<const TPriceLevel> bids,
                                 std::span<const TPriceLevel> offers, const TPriceLevel& last) {
  // One clock read for every slot the message sets.
  const TPriceStamp stamp = TContractItem::PriceStampNow();
  TPriceChanges changes;
  // Each side is replaced as a whole, so an empty list of levels blanks that side completely.
  WriteSide(contract, kFirstBidDepthSlot, bids, stamp);
  WriteSide(contract, kFirstOfferDepthSlot, offers, stamp);
  changes.last = ApplyDepthLastTrade(contract, last, stamp);
  changes.lastTradeWritten = changes.last;
  return changes;
}

TPriceChanges ApplyTenLevelDepth(TContractItem& contract, std::span<const TPriceLevel> bids,
                                 std::span<const TPriceLevel> offers, const TPriceLevel& last) {
  // One clock read for every slot the message sets.
  const TPriceStamp stamp = TContractItem::PriceStampNow();
  TPriceChanges changes;
  constexpr std::size_t kLevels = 10;
  // Only the levels supplied are written, ten at the most. Slots past them keep what they held,
  // unlike in the variable form.
  for (std::size_t k = 0; k < std::min(bids.size(), kLevels); ++k) {
    WriteLevel(contract, kFirstBidDepthSlot + k, bids[k], stamp);
  }
  // Until a price array has delivered a bid, the first depth level stands in for it. The flag is
  // not set here, so later depth messages keep renewing the bid until an array takes over.
  if ((contract.PriceFlags & kHasBid) == 0 && !bids.empty()) {
    changes.bid = WriteLevel(contract, kBidSlot, bids[0], stamp);
  }
  for (std::size_t k = 0; k < std::min(offers.size(), kLevels); ++k) {
    WriteLevel(contract, kFirstOfferDepthSlot + k, offers[k], stamp);
  }
  changes.last = ApplyDepthLastTrade(contract, last, stamp);
  changes.lastTradeWritten = changes.last;
  return changes;
}

SettlementKind ApplySettlement(TContractItem& contract, std::int32_t type, std::string_view price) {
  // One clock read for every slot the message sets.
  const TPriceStamp stamp = TContractItem::PriceStampNow();
  // Asked first, so a type that has a slot never reaches the number checks below.
  if (const auto slot = SettlementPriceSlot(type)) {
    contract.SetPrice(static_cast<std::size_t>(*slot), price, 0, stamp);
    return SettlementKind::Stored;
  }
  if (type == 23) {
    // A difference beyond what the offset holds (or not a number at all) leaves it unchanged.
    const double rounded = RoundHalfEven(HostStrToFloat(TrimView(price), 0));
    // Checked before the cast, because converting a double outside the integer's range is
    // undefined. A difference of 4000000000 is therefore dropped.
    if (std::isfinite(rounded) && std::fabs(rounded) <= std::numeric_limits<std::int32_t>::max()) {
      contract.ExecutionDiff = static_cast<std::int32_t>(rounded);
    }
    // The band is rewritten even when the difference was dropped, using the one still held.
    SetReferenceBand(contract, stamp);
    return SettlementKind::ExecutionDiff;
  }
  // These types are recognised but store nothing, which lets the caller tell them from invalid
  // ones.
  if (type >= 33 && type <= 38) return SettlementKind::Ignored;
  return SettlementKind::Invalid;
}

void ApplyAtBest(TContractItem& contract, double bid, double offer, std::string_view lastBuyer,
                 std::string_view lastSeller, std::vector<TAtBest> entries) {
  // Entries without a positive volume are dropped before the list replaces the old one, so an
  // empty or fully dropped list clears what was held.
  std::erase_if(entries, [](const TAtBest& entry) { return entry.Volume <= 0; });
  TContractMarket& market = contract.EditMarket();
  market.AtBest = std::move(entries);
  market.AtBestBid = bid;
  market.AtBestOffer = offer;
  market.LastBuyer = Trim(lastBuyer);
  market.LastSeller = Trim(lastSeller);
}

void ApplySubscriberDepth(TContractItem& contract, std::vector<TSubscriberDepth> entries) {
  // Filtered in the same way as the at-best entries; the rest of the market data stays untouched.
  std::erase_if(entries, [](const TSubscriberDepth& entry) { return entry.Volume <= 0; });
  contract.EditMarket().SubscriberDepth = std::move(entries);
}

std::optional<std::size_t> GenericSlot(std::int32_t type, std::int32_t side) {
  // Checking the side first keeps the results within 1 to 8: type 26 gives 1 to 4 and type 27
  // gives 5 to 8, so type 27 with side 2 is slot 6. Slot 0 is never returned.
  if (side < 1 || side > 4) return std::nullopt;
  if (type == 26) return static_cast<std::size_t>(side);
  if (type == 27) return static_cast<std::size_t>(side + 4);
  return std::nullopt;
}

}  // namespace razadur
