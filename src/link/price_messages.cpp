/*
 * Turns fixed-width feed messages, and one tag-and-value form of the settlement price, into values
 * in the contracts' price caches and into queued callbacks. Handlers that write the model check
 * the message first, then take the model lock, look up the contract or group, apply the values and
 * queue callbacks unless a download is running. The lock is held until the callbacks are queued,
 * so what they report matches the cache just written. Names and prices are mostly views into the
 * receive buffer, which therefore has to stay alive for the whole call. The connectivity status
 * stands apart: it touches no model and takes no lock.
 */
#include "link/price_messages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/callback_builders.h"
#include "base/debug_switches.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "link/fixed_width.h"
#include "link/price_message_context.h"
#include "link/reference_data/reference_common.h"
#include "link/tag_value_fields.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/order_queue.h"
#include "model/price_updates.h"
#include "model/subscriptions.h"
#include "razadur.h"

namespace razadur {
namespace {

// Lengths and offsets are in bytes from zero. A full length is the end of the last field read:
// here the status at 303 plus its 11 characters gives 314.
constexpr int kPriceArrayLength = 314;
constexpr int kVarDepthLevelsAt = 153;
// 153 plus twenty entries of 21 bytes is 573, where the last trade starts; its own 21 bytes end at
// 594.
constexpr int kVarDepthLength = 594;
constexpr int kTenDepthLength = 515;
constexpr int kUntypedSettlementLength = 99;
constexpr int kTypedSettlementLength = 101;
constexpr int kAtBestEntriesAt = 105;
constexpr int kAtBestEntryLength = 15;
constexpr int kSubscriberEntriesAt = 77;
constexpr int kSubscriberEntryLength = 25;
constexpr int kGenericPriceLength = 97;
constexpr int kDepthEntryLength = 21;

// The contract fields of every market message (positions 4-73), as they stand.
ContractNames NamesOf(const FixedReader& reader) {
  return {reader.view(4, 10), reader.view(14, 10), reader.view(24, 50)};
}

// Trace text only; the blank padding of the wire fields is trimmed off each part.
std::string Joined(const ContractNames& names) {
  return Trim(names.exchange) + "\\" + Trim(names.commodity) + "\\" + Trim(names.contractDate);
}

// The callers hold the model lock across this call and for as long as they use the returned
// pointer. nullptr stands both for a repository that has not started and for an unknown contract,
// so callers need one test. The names are trimmed here because wire fields come padded with
// blanks.
TContractItem* FindContract(PriceMessageContext& context, const ContractNames& names) {
  TContractQ* contracts = context.Contracts();
  if (contracts == nullptr) return nullptr;
  return contracts->GetContractItem(TrimView(names.exchange), TrimView(names.commodity), TrimView(names.contractDate));
}

std::int32_t IntAt(const FixedReader& reader, int offset, int width, std::int32_t defaultValue = 0) {
  return HostStrToInt(reader.view(offset, width), defaultValue);
}

// The volume must follow its price directly: at offset 248 with widths 11 and 11, the price is
// read from 248 and the volume from 259. The price stays a view into the message.
TPriceLevel LevelAt(const FixedReader& reader, int offset, int priceWidth, int volumeWidth) {
  return {reader.view(offset, priceWidth), IntAt(reader, offset + priceWidth, volumeWidth)};
}

// A count from the wire limited to 0..`most`.
std::int32_t Clamped(std::int32_t count, std::int32_t most) { return std::clamp(count, 0, most); }

// Entries of `size` bytes from `first` that lie wholly inside the message.
std::int32_t EntriesInside(const FixedReader& reader, int first, int size) {
  // The division drops a partial entry at the end, and the test keeps a short message from giving
  // a negative count. The result can include bytes behind the list: a full 594-byte depth message
  // gives (594 - 153) / 21 = 21, one more than its twenty levels, because the last trade has the
  // size of an entry. Callers with a fixed list have to cap it.
  return reader.length() <= first ? 0 : (reader.length() - first) / size;
}

// Reads the price back from the contract, so it has to run after the message was applied. An
// unchanged side still carries its cached price, with the flag false.
TickerSide Side(const TContractItem& contract, std::size_t slot, bool changed) {
  const TPriceSlot price = contract.GetPrice(slot);
  return {price.Price, price.Volume, changed};
}

// A contract's own names, held for a callback record. The records that copy their names as
// they stand (ticker, depth, status) take them from the contract, never the blank-padded
// fields of the message.
struct OwnNames {
  explicit OwnNames(const TContractItem& contract)
      : exchange(contract.ExchangeStr()), commodity(contract.CommodityStr()), date(contract.ContractDateName) {}
  // The result views the three strings of this object, which must outlive every use of it. A
  // temporary is enough for a single call, since it lives to the end of the full expression.
  ContractNames Names() const { return {exchange, commodity, date}; }
  std::string exchange;
  std::string commodity;
  std::string date;
};

void QueueTicker(const TContractItem& contract, const ContractNames& names, const TPriceChanges& changes) {
  QueueTickerCallback(names, Side(contract, kBidSlot, changes.bid), Side(contract, kOfferSlot, changes.offer),
                      Side(contract, kLastTradeSlot, changes.last));
}

// The callbacks of both depth forms.
void QueueDepthCallbacks(const TContractItem& contract, const TPriceChanges& changes) {
  const OwnNames own(contract);
  QueueTicker(contract, own.Names(), changes);
  QueueContractCallback(nqDOMUpdate, own.Names());
}

// The last trade of a contract with held synthetic orders is traced once any debug output
// has been asked for.
void WatchSyntheticOrders(PriceMessageContext& context, const TContractItem& contract, const ContractNames& names,
                          const TPriceLevel& last) {
  // Tested first so that normal running skips the order lookup. This function only traces; the
  // price array's handler calls the order check itself.
  if (!DebugRequested()) return;
  const TOrderQ* orders = context.Orders();
  if (orders == nullptr ||
      !orders->HasHeldOrderContract(HeldOrderContractKey(contract))) {
    return;
  }
  TraceLine("Synthetic Price Update for " + Joined(names) + " Last Price\\Volume " + Trim(last.price) + "\\" +
            std::to_string(last.volume));
}

}  // namespace

// Applies one contract's price array, or passes a status for a whole commodity or exchange to
// ReceiveMarketStatus. The synthetic order check runs before the download test, so downloaded last
// trades reach held orders although they queue no callbacks.
void TMPriceArray::Receive(const std::uint8_t* buffer, int length) {
  const FixedReader reader(buffer, length);
  if (!HasFixedLength(reader, kPriceArrayLength, "TMPriceArray.Receive")) return;
  // Byte 93 says whether the message carries a market status. With a blank contract date there is
  // no single contract to find, so the branch comes before the lookup; ReceiveMarketStatus takes
  // the lock itself.
  const bool hasStatus = reader.at(93) == '1';
  if (hasStatus && TrimView(reader.view(24, 50)).empty()) {
    ReceiveMarketStatus(buffer, length);
    return;
  }
  const ContractNames names = NamesOf(reader);
  std::lock_guard lock(context_.ModelLock());
  TContractItem* contract = FindContract(context_, names);
  if (contract == nullptr) return;
  TPriceArrayFields fields;
  // Prices and volumes of these slots lie in separate blocks, so each pair names two offsets: the
  // bid price at 94 belongs to the volume at 204. Only slots 2 and 3 further down have the volume
  // right behind the price.
  fields.bid = {reader.view(94, 11), IntAt(reader, 204, 11)};
  fields.offer = {reader.view(105, 11), IntAt(reader, 215, 11)};
  fields.last = {reader.view(116, 11), IntAt(reader, 237, 11)};
  fields.slot26 = reader.view(127, 11);
  fields.slot27 = reader.view(138, 11);
  fields.slot28 = {reader.view(149, 11), IntAt(reader, 171, 11)};
  fields.slot29 = reader.view(160, 11);
  fields.reference = reader.view(182, 11);
  fields.priceStatus = IntAt(reader, 193, 11);
  fields.totalVolume = IntAt(reader, 226, 11);
  fields.slot2 = LevelAt(reader, 248, 11, 11);
  fields.slot3 = LevelAt(reader, 270, 11, 11);
  fields.slot4Volume = IntAt(reader, 292, 11);
  // Without the flag the bytes at 303 are not read and the field keeps its initial value.
  if (hasStatus) fields.status = IntAt(reader, 303, 11);
  const TPriceChanges changes = ApplyPriceArray(*contract, fields);
  WatchSyntheticOrders(context_, *contract, names, fields.last);
  // Tests whether the last trade was written, which is a separate flag from whether it changed.
  if (changes.lastTradeWritten) {
    if (TOrderQ* orders = context_.Orders()) orders->CheckSyntheticOrders(*contract, "");
  }
  if (context_.Downloading()) return;
  if (changes.statusChanged || changes.bid || changes.offer || changes.last) {
    const OwnNames own(*contract);
    // The status goes out ahead of the ticker, both under the contract's own names.
    if (changes.statusChanged) QueueStatusCallback(own.Names(), contract->MarketStatus);
    QueueTicker(*contract, own.Names(), changes);
  }
  // Queued even when no side changed, since other slots may have been updated. It takes the names
  // as they stand in the message.
  QueuePriceCallback(contract->PriceUpdatePending, names);
}

// Spreads one status over the contracts of an exchange, or of one commodity in it. During a
// download it returns before the model is touched, so the status is not stored either.
void TMPriceArray::ReceiveMarketStatus(const std::uint8_t* buffer, int length) {
  if (context_.Downloading()) return;
  const FixedReader reader(buffer, length);
  const std::string exchangeName = reader.trimmed(4, 10);
  const std::string commodityName = reader.trimmed(14, 10);
  const std::int32_t status = IntAt(reader, 303, 11);
  std::lock_guard lock(context_.ModelLock());
  TExchangeQ* exchanges = context_.Exchanges();
  TContractQ* contracts = context_.Contracts();
  const TExchange* exchange = exchanges != nullptr ? exchanges->ItemByKey(exchangeName) : nullptr;
  if (exchange == nullptr || contracts == nullptr) return;
  // nullptr means the whole exchange. A commodity that is named but not found therefore has to
  // return here; falling through would set the status on every contract of the exchange.
  const TCommodity* commodity = nullptr;
  if (!commodityName.empty()) {
    commodity = context_.Commodities() != nullptr ? context_.Commodities()->Find(exchangeName, commodityName) : nullptr;
    if (commodity == nullptr) return;
  }
  for (std::int32_t i = 0; i < contracts->Count(); ++i) {
    TContractItem& contract = *contracts->ItemAt(i);
    if (contract.Exchange() != exchange || (commodity != nullptr && contract.Commodity() != commodity)) continue;
    // Skipping equal values means a repeated status queues no second callback.
    if (contract.MarketStatus == status) continue;
    contract.MarketStatus = status;
    // Every matching contract stores the status, but only those with a price subscription report
    // it.
    if (contract.PriceSubscriptionCount > 0) QueueStatusCallback(OwnNames(contract).Names(), status);
  }
}

void TMVarDOM::Receive(const std::uint8_t* buffer, int length) {
  if (!context_.DOMEnabled()) return;
  const FixedReader reader(buffer, length);
  // Only the part before the levels is required; the levels and the last trade are limited by the
  // actual length below.
  if (!HasFixedLength(reader, kVarDepthLevelsAt, "TMVarDOM.Receive")) return;
  const ContractNames names = NamesOf(reader);
  std::lock_guard lock(context_.ModelLock());
  TContractItem* contract = FindContract(context_, names);
  if (contract == nullptr) return;
  // The twenty entries hold both sides, offers after the bids; none is read past the end.
  const std::int32_t inside = std::min<std::int32_t>(EntriesInside(reader, kVarDepthLevelsAt, kDepthEntryLength),
                                                     static_cast<std::int32_t>(kDepthLevels));
  // Bids take their share first and offers get what is left. With 12 and 12 announced in a full
  // message, inside is 20, so 12 bids and 8 offers are read. A message of 300 bytes holds (300 -
  // 153) / 21 = 7 entries, so 5 and 5 become 5 bids and 2 offers.
  const std::int32_t bids = std::min(Clamped(IntAt(reader, 149, 2), kDepthLevels), inside);
  const std::int32_t offers = std::min(Clamped(IntAt(reader, 151, 2), kDepthLevels), inside - bids);
  std::array<TPriceLevel, kDepthLevels> levels;
  for (std::int32_t k = 0; k < bids + offers; ++k) {
    levels[static_cast<std::size_t>(k)] = LevelAt(reader, kVarDepthLevelsAt + kDepthEntryLength * k, 11, 10);
  }
  // A message that ends before 594 has no complete last trade, so an empty level is passed on.
  const TPriceLevel last = reader.length() >= kVarDepthLength ? LevelAt(reader, 573, 11, 10) : TPriceLevel{};
  // Both sides are parts of one array, split at the bid count; the spans are valid only while
  // levels exists.
  const std::span<const TPriceLevel> all(levels.data(), static_cast<std::size_t>(bids + offers));
  const TPriceChanges changes =
      ApplyVariableDepth(*contract, all.first(static_cast<std::size_t>(bids)), all.subspan(static_cast<std::size_t>(bids)), last);
  if (!context_.Downloading()) QueueDepthCallbacks(*contract, changes);
}

void TMDOM::Receive(const std::uint8_t* buffer, int length) {
  if (!context_.DOMEnabled()) return;
  const FixedReader reader(buffer, length);
  if (!HasFixedLength(reader, kTenDepthLength, "TMDOM.Receive")) return;
  const ContractNames names = NamesOf(reader);
  std::lock_guard lock(context_.ModelLock());
  TContractItem* contract = FindContract(context_, names);
  if (contract == nullptr) return;
  // Every level has a fixed place, so the length check covers all reads and no count is needed:
  // ten bids from 74, ten offers from 74 + 210 = 284, and the last trade at 284 + 210 = 494.
  std::array<TPriceLevel, 10> bids;
  std::array<TPriceLevel, 10> offers;
  for (int k = 0; k < 10; ++k) {
    bids[static_cast<std::size_t>(k)] = LevelAt(reader, 74 + kDepthEntryLength * k, 11, 10);
    offers[static_cast<std::size_t>(k)] = LevelAt(reader, 284 + kDepthEntryLength * k, 11, 10);
  }
  const TPriceChanges changes = ApplyTenLevelDepth(*contract, bids, offers, LevelAt(reader, 494, 11, 10));
  if (!context_.Downloading()) QueueDepthCallbacks(*contract, changes);
}

void TMSettlementPrice::Receive(const std::uint8_t* buffer, int length) {
  const FixedReader reader(buffer, length);
  if (!HasFixedLength(reader, kUntypedSettlementLength, "TMSettlementPrice.Receive")) return;
  const ContractNames names = NamesOf(reader);
  std::lock_guard lock(context_.ModelLock());
  TContractItem* contract = FindContract(context_, names);
  if (contract == nullptr) return;
  const std::string_view price = TrimView(reader.view(74, 11));
  // A blank price leaves the cache as it is and queues nothing.
  if (price.empty()) return;
  // The type needs both of its characters.
  const bool typed = reader.length() >= kTypedSettlementLength;
  const std::int32_t type = typed ? IntAt(reader, 99, 2) : kUntypedSettlement;
  if (DebugOn(kDebugging)) TraceLine("StlPrice: " + Joined(names) + " " + std::string(price));
  const bool downloading = context_.Downloading();
  if (!typed) {
    // An untyped price goes straight to the settlement slot with volume 0; a typed one leaves the
    // choice to ApplySettlement.
    contract->SetPrice(kSettlementSlot, price, 0);
    if (!downloading) QueuePriceCallback(contract->PriceUpdatePending, names);
  } else {
    const SettlementKind kind = ApplySettlement(*contract, type, price);
    // Of the typed kinds, only ExecutionDiff also queues a price callback.
    if (kind == SettlementKind::ExecutionDiff && !downloading) QueuePriceCallback(contract->PriceUpdatePending, names);
    if (kind == SettlementKind::Invalid) TraceLine("invalid settlement type = " + std::to_string(type));
  }
  // Type 23 queues no settlement callback. An untyped message passes this test with
  // kUntypedSettlement as its type.
  if (!downloading && type != 23) {
    QueueSettlementCallback(names, price, type, reader.view(85, 8), reader.view(93, 6));
  }
}

void TMSettlementPrice::ReceiveFields(const TFieldsList& fields) {
  // These strings own the text that names views, so they have to live until the callbacks are
  // queued.
  const std::string exchange = fields.GetFieldValue("Ex", 0);
  const std::string commodity = fields.GetFieldValue("C", 0);
  const std::string date = fields.GetFieldValue("CD", 0);
  const std::string price = fields.GetFieldValue("Pr", 0);
  const std::int32_t type = HostStrToInt(fields.GetFieldValue("PT", 0), 0);
  const ContractNames names{exchange, commodity, date};
  std::lock_guard lock(context_.ModelLock());
  TContractItem* contract = FindContract(context_, names);
  if (contract == nullptr) return;
  if (DebugOn(kDebugging)) TraceLine("StlPrice: " + Joined(names) + " " + price);
  const bool downloading = context_.Downloading();
  if (ApplySettlement(*contract, type, price) == SettlementKind::ExecutionDiff && !downloading) {
    QueuePriceCallback(contract->PriceUpdatePending, names);
  }
  // The tag form reads no counterpart to the two fields at 85 and 93 of the fixed layout, so "0"
  // is passed for both.
  if (!downloading && type != 23) QueueSettlementCallback(names, price, type, "0", "0");
}

void TMAtBest::Receive(const std::uint8_t* buffer, int length) {
  const FixedReader reader(buffer, length);
  if (!HasFixedLength(reader, kAtBestEntriesAt, "TMAtBest.Receive")) return;
  const ContractNames names = NamesOf(reader);
  std::lock_guard lock(context_.ModelLock());
  TContractItem* contract = FindContract(context_, names);
  if (contract == nullptr) return;
  // The smaller of the announced count and the whole entries present. A message of 140 bytes holds
  // (140 - 105) / 15 = 2, so a count of 5 reads 2 entries. A negative count, such as the default
  // -1, reads none, and the empty list is still applied.
  const std::int32_t count = std::min(IntAt(reader, 80, 3, -1), EntriesInside(reader, kAtBestEntriesAt, kAtBestEntryLength));
  std::vector<TAtBest> entries;
  for (std::int32_t k = 0; k < count; ++k) {
    const int at = kAtBestEntriesAt + kAtBestEntryLength * k;
    // One entry is 3 characters of text, an 11-character number and 1 character of text, 15 bytes
    // in all.
    entries.push_back({reader.text(at, 3), IntAt(reader, at + 3, 11), reader.text(at + 14, 1)});
  }
  ApplyAtBest(*contract, HostStrToFloat(reader.view(83, 11), 0), HostStrToFloat(reader.view(94, 11), 0),
              reader.view(74, 3), reader.view(77, 3), std::move(entries));
  if (!context_.Downloading()) QueueContractCallback(nqAtBestUpdate, names);
}

void TMSubscriberDepth::Receive(const std::uint8_t* buffer, int length) {
  const FixedReader reader(buffer, length);
  if (!HasFixedLength(reader, kSubscriberEntriesAt, "TMSubscriberDepth.Receive")) return;
  const ContractNames names = NamesOf(reader);
  std::lock_guard lock(context_.ModelLock());
  TContractItem* contract = FindContract(context_, names);
  if (contract == nullptr) return;
  // Limited as for the at-best entries: 130 bytes hold (130 - 77) / 25 = 2 whole entries, and a
  // negative count gives an empty list.
  const std::int32_t count =
      std::min(IntAt(reader, 74, 3, -1), EntriesInside(reader, kSubscriberEntriesAt, kSubscriberEntryLength));
  std::vector<TSubscriberDepth> entries;
  for (std::int32_t k = 0; k < count; ++k) {
    const int at = kSubscriberEntriesAt + kSubscriberEntryLength * k;
    // The parts of an entry are 11, 10, 3 and 1 characters wide, which makes the 25 bytes of the
    // step.
    entries.push_back({HostStrToFloat(reader.view(at, 11), 0), IntAt(reader, at + 11, 10), reader.text(at + 21, 3),
                       reader.text(at + 24, 1)});
  }
  ApplySubscriberDepth(*contract, std::move(entries));
  if (!context_.Downloading()) QueueContractCallback(nqSubscriberDepthUpdate, names);
}

void TMGenericPrice::Receive(const std::uint8_t* buffer, int length) {
  const FixedReader reader(buffer, length);
  if (!HasFixedLength(reader, kGenericPriceLength, "TMGenericPrice.Receive")) return;
  const ContractNames names = NamesOf(reader);
  std::lock_guard lock(context_.ModelLock());
  TContractItem* contract = FindContract(context_, names);
  if (contract == nullptr) {
    TraceLine("Generic Price received for unknown contract : " + Joined(names));
    return;
  }
  // A known contract that is not tradable is traced and left unchanged, like an unknown one.
  if (!contract->IsTradable()) {
    TraceLine("Generic Price received for untradable contract : " + Joined(names));
    return;
  }
  const std::int32_t type = IntAt(reader, 74, 2);
  const char side = reader.at(76);
  // Anything but a digit becomes 0, which selects neither slot of type 28.
  const std::int32_t sideNumber = side >= '0' && side <= '9' ? side - '0' : 0;
  const std::string_view price = reader.view(77, 10);
  const std::int32_t volume = IntAt(reader, 87, 10);
  const bool downloading = context_.Downloading();
  if (type == 26 || type == 27) {
    // GenericSlot may find no slot for this type and side; then nothing is stored, but the
    // callback is still queued.
    if (const auto slot = GenericSlot(type, sideNumber)) contract->SetGenericPrice(*slot, volume, HostStrToFloat(price, 0));
    // The callback gets the side as the character received, not the number. The view points at a
    // local variable, so it is good only during this call.
    if (!downloading) QueueGenericPriceCallback(names, type, std::string_view(&side, 1));
  } else if (type == 28) {
    // Two separate tests, because side 3 writes the price and volume to both slots.
    if (sideNumber == 1 || sideNumber == 3) contract->SetPrice(78, price, volume);
    if (sideNumber == 2 || sideNumber == 3) contract->SetPrice(79, price, volume);
    if (!downloading) QueuePriceCallback(contract->PriceUpdatePending, names);
  } else {
    TraceLine("Unknown Generic price type received. Type = " + reader.text(74, 2));
  }
}

// The narrowest name given sets the scope: a contract date blanks one contract, a commodity alone
// its subscribed contracts, an exchange alone all of its subscribed contracts. With all three
// blank nothing happens. Each scope queues one callback, not one per contract, and leaves the
// wider names' parts empty.
void TMBlankPrices::Receive(const std::uint8_t* buffer, int length) {
  const FixedReader reader(buffer, length);
  const std::string exchange = reader.trimmed(4, 10);
  const std::string commodity = reader.trimmed(14, 10);
  const std::string date = reader.trimmed(24, 50);
  std::lock_guard lock(context_.ModelLock());
  const bool notify = !context_.Downloading();
  if (!date.empty()) {
    TContractItem* contract = FindContract(context_, {exchange, commodity, date});
    if (contract == nullptr) {
      TraceLine("Price Blanking received for unknown contract : " + exchange + "\\" + commodity + "\\" + date);
      return;
    }
    // The single contract is reset whether or not it has a price subscription, unlike the two
    // wider scopes, which walk the subscriptions.
    contract->ResetPrices(false);
    if (notify) QueueContractCallback(nqBlankPricesCallback, {exchange, commodity, date});
    return;
  }
  // An unknown commodity returns inside this block, so it never widens to the whole exchange.
  if (!commodity.empty()) {
    const TCommodity* found = context_.Commodities() != nullptr ? context_.Commodities()->Find(exchange, commodity) : nullptr;
    if (found == nullptr) {
      TraceLine("Price Blanking received for unknown Commodity : " + exchange + "\\" + commodity);
      return;
    }
    context_.Subscriptions().ForEachPriceSubscription([found](TContractItem& contract) {
      if (contract.Commodity() == found) contract.ResetPrices(false);
    });
    if (notify) QueueContractCallback(nqBlankPricesCallback, {exchange, commodity, ""});
    return;
  }
  if (exchange.empty()) return;
  const TExchange* found = context_.Exchanges() != nullptr ? context_.Exchanges()->ItemByKey(exchange) : nullptr;
  if (found == nullptr) {
    TraceLine("Price Blanking received for unknown Exchange : " + exchange);
    return;
  }
  context_.Subscriptions().ForEachPriceSubscription([found](TContractItem& contract) {
    if (contract.Exchange() == found) contract.ResetPrices(false);
  });
  if (notify) QueueContractCallback(nqBlankPricesCallback, {exchange, "", ""});
}

void TMConnectivityStatus::Receive(const std::uint8_t* buffer, int length) {
  // Offset and width of each field. From 169 on they adjoin, up to 536 + 10 = 546.
  static constexpr std::array<std::pair<int, int>, 10> kFields = {{
      {29, 36},
      {169, 16},
      {185, 16},
      {201, 16},
      {217, 20},
      {237, 255},
      {492, 10},
      {502, 20},
      {522, 14},
      {536, 10},
  }};
  const FixedReader reader(buffer, length);
  std::array<std::string_view, 10> fields;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    const auto [offset, width] = kFields[i];
    fields[i] = reader.view(offset, width);
    // A NUL inside the field cuts the view short of what the message holds there.
    const int held = std::clamp(length - offset, 0, width);
    if (static_cast<int>(fields[i].size()) < held) return;
  }
  // The three fields at 169, 185 and 201 must each be a number other than zero; unreadable text
  // counts as zero. The field at 29, index 0, is not tested.
  for (std::size_t i = 1; i <= 3; ++i) {
    if (TextToInt(fields[i]).value_or(0) == 0) return;
  }
  QueueConnectivityStatusCallback(fields);
}

}  // namespace razadur
