/*
 * Holds one contract's state and works out what it shows to callers: names, tick values and dates
 * come from its own deltas first, then its template, then, for ticks, the commodity. SetDeltas
 * stores just the differences from the template, and the getters undo that step. Market values,
 * positions and the price array are created on first write or use, so an idle contract stays
 * small; until the array exists the settlement price lives in a field of its own. Price writes
 * stamp, mark direction and set change bits, AgePrices later clears the direction, and the status
 * methods tell owners before the status changes.
 */
#include "model/contract_item.h"

#include <algorithm>
#include <cstring>

#include "base/callback_builders.h"
#include "base/date_text.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/trace.h"
#include "model/commodity_queue.h"
#include "model/contract_queue.h"
#include "model/exchange_queue.h"
#include "model/item_pool.h"
#include "model/model_context.h"
#include "model/trader_account_queue.h"
#include "model/trader_position.h"
#include "razadur.h"

namespace razadur {
namespace {

// The right to trade strategy contracts that are otherwise refused (bit 0x80000 of the first
// functionality mask).

// Strategy types refused on exchanges with ticket type 'E' without that right.
constexpr std::array<std::string_view, 22> kRestrictedStrategyTypes = {
    "BC", "BP", "WC", "WP", "EC", "EP", "FC", "HC", "HP", "HC", "HP",
    "HC", "HP", "RC", "SC", "KP", "MC", "MP", "DC", "DP", "LC", "LP"};

// Order text for ranking contract types: a rank is the 1-based place of the comma that closes a
// type's entry. C and P stand in one entry without a comma between them, so they rank alike.
constexpr std::string_view kContractTypeOrder = "\"F\",\"C\"P\",\"EF\",";

std::string FirstChars(std::string text, std::size_t count) {
  if (text.size() > count) text.resize(count);
  return text;
}

}  // namespace

namespace {

// The result is a sort rank and not an index: lower comes first, and a type that is not in the
// text gets 16, one more than the text's 15 characters.
std::int32_t RankInOrderText(std::string_view type) {
  // The type between double quotes, looked up in the order text (no longer one is in it).
  const std::string_view trimmed = TrimView(type);
  // Room for 22 characters and the two quotes; a longer type is ranked as unknown before anything
  // is copied, so the buffer cannot overflow.
  char quoted[24];
  if (trimmed.size() + 2 > sizeof quoted) return static_cast<std::int32_t>(kContractTypeOrder.size() + 1);
  quoted[0] = '"';
  trimmed.copy(quoted + 1, trimmed.size());
  quoted[trimmed.size() + 1] = '"';
  // The quotes belong to the search so that just whole types match: F with its quotes is not found
  // at the end of EF.
  const std::size_t found = kContractTypeOrder.find(std::string_view(quoted, trimmed.size() + 2));
  if (found == std::string_view::npos) return static_cast<std::int32_t>(kContractTypeOrder.size() + 1);
  // 1-based position p = found + 1; the first comma at or after p + 3.
  const std::size_t comma = kContractTypeOrder.find(',', found + 3);
  if (comma == std::string_view::npos) return static_cast<std::int32_t>(kContractTypeOrder.size() + 1);
  // F is found at 0 and its comma at 3, rank 4. C at 4 and P at 6 both reach the comma at 9, rank
  // 10. EF at 10 reaches the comma at 14, rank 15.
  return static_cast<std::int32_t>(comma + 1);
}

}  // namespace

std::int32_t ContractTypeRank(std::string_view type) {
  // Every contract's key has one: the one-letter types, by far the most common, come from a
  // table worked out once.
  if (type.size() == 1) {
    // A function static is built on the first call and its initialisation is thread-safe, so later
    // calls need no lock of their own. A letter that is not a type holds 16, just as the search
    // gives.
    static const std::array<std::int32_t, 256> kOneLetter = [] {
      std::array<std::int32_t, 256> ranks{};
      for (std::size_t c = 0; c < ranks.size(); ++c) {
        const char letter = static_cast<char>(c);
        ranks[c] = RankInOrderText(std::string_view(&letter, 1));
      }
      return ranks;
    }();
    // The cast keeps characters above 127 from becoming a negative index where char is signed.
    return kOneLetter[static_cast<unsigned char>(type[0])];
  }
  return RankInOrderText(type);
}

namespace {

// A stored market value: read as empty while the contract has none, and an empty value read
// back makes none.
template <auto Field>
PropertyInfo MarketProperty(std::string_view name) {
  using T = typename property_detail::MemberOf<decltype(Field)>::Type;
  PropertyInfo info;
  info.name = name;
  info.kind = property_detail::KindOf<T>();
  info.copy = [](const TStreamable& from, TStreamable& to) {
    const auto& source = static_cast<const TContractItem&>(from);
    // A source without market values is passed over: the copy creates no block in the target, and
    // values the target already holds stay.
    if (source.HasMarket()) static_cast<TContractItem&>(to).EditMarket().*Field = source.Market().*Field;
  };
  if constexpr (std::is_same_v<T, double>) {
    info.getFloat = [](const TStreamable& s) { return static_cast<const TContractItem&>(s).Market().*Field; };
    info.setFloat = [](TStreamable& s, double v) {
      auto& contract = static_cast<TContractItem&>(s);
      // A zero is dropped while there is no block, which keeps loading from allocating one for
      // each contract. Once a block exists the zero has to be written, or the former value would
      // remain.
      if (v != 0 || contract.HasMarket()) contract.EditMarket().*Field = v;
    };
  } else {
    static_assert(std::is_same_v<T, std::string>);
    info.getString = [](const TStreamable& s) { return static_cast<const TContractItem&>(s).Market().*Field; };
    info.setString = [](TStreamable& s, std::string v) {
      auto& contract = static_cast<TContractItem&>(s);
      if (!v.empty() || contract.HasMarket()) contract.EditMarket().*Field = std::move(v);
    };
  }
  return info;
}

}  // namespace

TContractItem::TContractItem() = default;

namespace {

// constinit makes the pool ready before any dynamic initialisation runs, so a contract created by
// another static object finds it usable.
constinit TItemPool contractItemPool(sizeof(TContractItem));

}  // namespace

// Contracts are allocated and freed through the same pool; the two operators must stay a pair,
// since memory from one cannot go back through another allocator.
void* TContractItem::operator new(std::size_t bytes) { return NewPooled<TContractItem>(contractItemPool, bytes); }

void TContractItem::operator delete(void* item, std::size_t bytes) noexcept { DeletePooled<TContractItem>(contractItemPool, item, bytes); }

void ReleaseContractItemPool() { contractItemPool.ReleaseSpare(); }

// Without a block the reader gets one shared, constant empty object, so reading never allocates.
// Code that wants to change a value must go through EditMarket.
const TContractMarket& TContractItem::Market() const {
  static const TContractMarket kNone;
  return market_ ? *market_ : kNone;
}

TContractMarket& TContractItem::EditMarket() {
  if (!market_) market_ = std::make_unique<TContractMarket>();
  return *market_;
}

TContractItem::~TContractItem() = default;

// Created on first use and bound to this contract by reference, so it must not outlive the
// contract; the owning pointer sees to that.
TTraderPosition& TContractItem::Positions() {
  if (!positions_) positions_ = std::make_unique<TTraderPosition>(*this);
  return *positions_;
}

// Values such as TickSize or Margin are named but not stored, because they can be worked out again
// from the deltas and the template that WriteExtra saves. The table is built once and shared by
// all contracts.
const PropertyTable& TContractItem::Properties() const {
  static const PropertyTable table(
      &TStreamable::Properties(),
      {
          UnstoredProperty("ExpiryDate"),
          UnstoredProperty("LastTradeDate"),
          UnstoredProperty("MarginRequired"),
          UnstoredProperty("Legs"),
          UnstoredProperty("TickSize"),
          UnstoredProperty("TicksPerPoint"),
          UnstoredProperty("ExchangeStr"),
          UnstoredProperty("CommodityStr"),
          UnstoredProperty("Margin"),
          UnstoredProperty("MarketReference"),
          UnstoredProperty("lnExchange"),
          UnstoredProperty("lnCommodity"),
          UnstoredProperty("lnContractDate"),
          UnstoredProperty("ESATemplate"),
          UnstoredProperty("AtBest"),
          MarketProperty<&TContractMarket::AtBestBid>("AtBestBid"),
          MarketProperty<&TContractMarket::AtBestOffer>("AtBestOffer"),
          UnstoredProperty("ContractDeltaList"),
          UnstoredProperty("ContractTemplate"),
          FieldProperty<&TContractItem::ExecutionDiff>("ExecutionDiff"),
          FieldProperty<&TContractItem::FirstFillPrice>("FirstFillPrice"),
          FieldProperty<&TContractItem::FirstFillPriceEntered>("FirstFillPriceEntered"),
          FieldProperty<&TContractItem::ForcedSubscription>("ForcedSubscription"),
          MarketProperty<&TContractMarket::LastBuyer>("LastBuyer"),
          FieldProperty<&TContractItem::LastFillPrice>("LastFillPrice"),
          FieldProperty<&TContractItem::LastFillPriceEntered>("LastFillPriceEntered"),
          MarketProperty<&TContractMarket::LastSeller>("LastSeller"),
          SessionOnlyOrdinalProperty("MarketSubscriptionCount"),
          FieldProperty<&TContractItem::PriceStatus>("PriceStatus"),
          UnstoredProperty("SubscriberDepth"),
      });
  return table;
}

// Writes settlement price, date name, template key and deltas, in that order. ReadExtra and
// SkipExtra walk the same layout, so a change here has to be made in all three.
void TContractItem::WriteExtra(TMemoryStream& stream) const {
  TStreamBuffer buffer(stream);
  // The settlement price as it stands now (in the array while one exists).
  buffer.Extended(GetPrice(kSettlementSlot).Price);
  buffer.String(ContractDateName);
  // The buffered part has to reach the stream before the key and the deltas, which are written to
  // the stream directly; otherwise they would land ahead of it.
  buffer.Flush();
  // The template key (TemplateKey) from its parts, without copying the names.
  const TCommodity* commodity = Commodity();
  const std::string_view exchange =
      commodity != nullptr && commodity->Exchange != nullptr ? std::string_view(commodity->Exchange->Name) : "";
  const std::string_view commodityName = commodity != nullptr ? std::string_view(commodity->Name) : "";
  WriteStreamString(stream, {exchange, "\x01", commodityName, "\x01", GetLeg(1, 1)});
  deltaList_.WriteToStream(stream);
}

// Works in two passes: the first call fetches the object itself, the later one with parts set goes
// through deltaList_, which is quick only once the object is in the cache.
void TContractItem::Prefetch(bool parts) const {
  if (parts) {
    deltaList_.Prefetch();
    return;
  }
  const char* memory = reinterpret_cast<const char*>(this);
  // Starts at the second 64-byte line; the first is not requested here.
  for (std::size_t offset = 64; offset < sizeof(*this); offset += 64) __builtin_prefetch(memory + offset);
}

void TContractItem::ReadExtra(TMemoryStream& stream) {
  // Goes to the separate settlement field, so the contract must not hold a price array yet:
  // GetPrice would read the array and not see this value.
  settlement_.Price = ReadExtended(stream);
  ReadStreamString(stream, ContractDateName);
  std::string key;
  ReadStreamString(stream, key);
  ContractTemplate = nullptr;
  TModelContext* model = CurrentModel();
  if (!key.empty() && model != nullptr && model->ContractTemplates) {
    // The stored key is turned into a pointer here, so the templates must be loaded before the
    // contracts. A contract left without a template has no commodity or exchange and answers with
    // empty names.
    ContractTemplate = model->ContractTemplates->ItemByKey(key);
  }
  deltaList_.ReadFromStream(stream);
}

// Steps over one contract's extra data without building anything. The 10 bytes are the
// extended-precision settlement price; the two strings are the date name and the template key.
bool TContractItem::SkipExtra(TMemoryStream& stream) const {
  stream.ReadView(10);
  SkipStreamString(stream);
  SkipStreamString(stream);
  TContractDeltaList::SkipInStream(stream);
  return true;
}

void TContractItem::CopyExtraFrom(const TStreamable& source) {
  const auto& other = static_cast<const TContractItem&>(source);
  // Read through GetPrice because the source may keep its settlement price in the array. The
  // template pointer is shared, the deltas are copied.
  settlement_.Price = other.GetPrice(kSettlementSlot).Price;
  ContractDateName = other.ContractDateName;
  ContractTemplate = other.ContractTemplate;
  deltaList_.CopyFrom(other.deltaList_);
}

// The contract holds no link to its commodity; it is reached through the template, so Exchange and
// the name getters also depend on the template being set.
TCommodity* TContractItem::Commodity() const {
  return ContractTemplate != nullptr ? ContractTemplate->commodity : nullptr;
}

TExchange* TContractItem::Exchange() const {
  const TCommodity* commodity = Commodity();
  return commodity != nullptr ? commodity->Exchange : nullptr;
}

std::string TContractItem::ExchangeStr() const {
  const TCommodity* commodity = Commodity();
  return commodity != nullptr ? commodity->ExchangeName() : std::string();
}

std::string TContractItem::CommodityStr() const {
  const TCommodity* commodity = Commodity();
  return commodity != nullptr ? commodity->Name : std::string();
}

// A delta wins whenever it has text, even one that converts to 0. With a delta of 4 and a template
// value of 2 the result is 4; without the delta it is 2, and with a template value of 0 the
// commodity decides.
std::int32_t TContractItem::TicksPerPoint() const {
  const std::string delta = deltaList_.GetDelta("TPP");
  if (!delta.empty()) return HostStrToInt(delta, 0);
  if (ContractTemplate != nullptr && ContractTemplate->TicksPerPoint != 0) return ContractTemplate->TicksPerPoint;
  const TCommodity* commodity = Commodity();
  return commodity != nullptr ? commodity->TicksPerPoint : 0;
}

double TContractItem::TickSize() const {
  const std::string delta = deltaList_.GetDelta("TSz");
  if (!delta.empty()) return HostStrToFloat(delta, 0);
  if (ContractTemplate != nullptr && ContractTemplate->TickSize != 0) return ContractTemplate->TickSize;
  const TCommodity* commodity = Commodity();
  return commodity != nullptr ? commodity->TickSize : 0;
}

namespace {

// An empty delta counts as no delta, so the template's text is returned then, or an empty text
// when there is no template.
std::string DeltaOr(const TContractDeltaList& deltas, std::string_view tag, const TContractTemplate* t,
                    std::string TContractTemplate::*field) {
  std::string delta = deltas.GetDelta(tag);
  if (!delta.empty()) return delta;
  return t != nullptr ? t->*field : std::string();
}

}  // namespace

std::string TContractItem::ExpiryDate() const {
  // Longer texts are cut to their first eight characters and shorter ones pass unchanged;
  // LastTradeDate does the same.
  return FirstChars(DeltaOr(deltaList_, "XD", ContractTemplate, &TContractTemplate::expiryDate), 8);
}

std::string TContractItem::LastTradeDate() const {
  return FirstChars(DeltaOr(deltaList_, "LT", ContractTemplate, &TContractTemplate::lastTrade), 8);
}

std::string TContractItem::Margin() const {
  return DeltaOr(deltaList_, "Mar", ContractTemplate, &TContractTemplate::margin);
}

double TContractItem::MarginRequired() const { return HostStrToFloat(Margin(), 0); }

char TContractItem::ESATemplate() const {
  const std::string delta = deltaList_.GetDelta("ETe");
  if (!delta.empty()) return delta.front();
  return ContractTemplate != nullptr ? ContractTemplate->ESATemplate : '\0';
}

std::string TContractItem::MarketReference() const {
  return DeltaOr(deltaList_, "MkR", ContractTemplate, &TContractTemplate::marketReference);
}

std::string TContractItem::lnExchange() const {
  return DeltaOr(deltaList_, "lnEx", ContractTemplate, &TContractTemplate::lnExchange);
}

std::string TContractItem::lnCommodity() const {
  return DeltaOr(deltaList_, "lnC", ContractTemplate, &TContractTemplate::lnCommodity);
}

std::string TContractItem::lnContractDate() const {
  return DeltaOr(deltaList_, "lnCD", ContractTemplate, &TContractTemplate::lnContract);
}

// Must give the same key as the parts WriteExtra puts together, since ReadExtra looks the template
// up by the stored one.
std::string TContractItem::TemplateKey() const {
  return TContractTemplateList::MakeKey(ExchangeStr(), CommodityStr(), GetLeg(1, 1));
}

std::string TContractItem::GetDisplayName() const {
  return ExchangeStr() + " \\ " + CommodityStr() + " \\ " + ContractDateName;
}

void TContractItem::QueueCallback(std::int32_t kind) const {
  const std::string exchange = ExchangeStr();
  const std::string commodity = CommodityStr();
  QueueContractCallback(kind, ContractNames{exchange, commodity, ContractDateName});
}

// Looks at the first character of the first leg's type, so a longer type starting with C or P
// counts as well.
bool TContractItem::IsOption() const {
  const std::string type = GetLeg(1, 1);
  return !type.empty() && (type.front() == 'C' || type.front() == 'P');
}

// Refuses a contract only when access is not granted, its exchange has ticket type E and its type
// is in the list. There BC is refused, while C, P and unlisted types pass; a contract without an
// exchange passes too.
bool TContractItem::IsTradable() const {
  TModelContext* model = CurrentModel();
  if (model != nullptr && model->StrategyAccessGranted()) return true;
  const TExchange* exchange = Exchange();
  if (exchange == nullptr || exchange->TicketType != 'E') return true;
  const std::string type = GetLeg(1, 1);
  if (type == "C" || type == "P") return true;
  return std::find(kRestrictedStrategyTypes.begin(), kRestrictedStrategyTypes.end(), type) ==
         kRestrictedStrategyTypes.end();
}

bool TContractItem::IsSubscribed() const {
  return PriceSubscriptionCount > 0 || OwnMarketSubscriptionCount > 0;
}

// Finds the single-leg contract that matches one leg of this one. The result is never null: a leg
// beyond the last, no model or no match gives this contract itself, so callers must compare with
// it to notice a miss.
TContractItem* TContractItem::FindLegContract(std::int32_t leg) {
  if (leg > Legs()) return this;
  const std::string a = Trim(GetLeg(leg, 4));
  const std::string b = Trim(GetLeg(leg, 2));
  const std::string c = Trim(GetLeg(leg, 3));
  const std::string field1 = GetLeg(leg, 1);
  const std::string trimmed1 = Trim(field1);
  // A type of two or more characters is matched by its second, a single one by itself: BC looks
  // for a contract whose type starts with C, and so does C.
  const char type = trimmed1.size() > 1 ? field1.size() > 1 ? field1[1] : '\0' : field1.empty() ? '\0'
                                                                                                : field1[0];
  TModelContext* model = CurrentModel();
  if (model == nullptr || !model->ContractQ) return this;
  const TContractQ& contracts = *model->ContractQ;
  for (std::int32_t i = 0; i < contracts.Count(); ++i) {
    TContractItem* candidate = contracts.ItemAt(i);
    // Just single-leg contracts qualify; otherwise another strategy with the same first leg could
    // be returned.
    if (candidate->Legs() != 1) continue;
    const std::string candidateType = candidate->GetLeg(1, 1);
    if (Trim(candidate->GetLeg(1, 4)) == a && Trim(candidate->GetLeg(1, 2)) == b &&
        !candidateType.empty() && candidateType.front() == type && Trim(candidate->GetLeg(1, 3)) == c) {
      return candidate;
    }
  }
  return this;
}

void TContractItem::SetDeltas(const ContractFieldSource& fields, TContractTemplate* givenTemplate) {
  // A template already set is kept, and the differences below are then taken from it and not from
  // the given one.
  if (ContractTemplate == nullptr) ContractTemplate = givenTemplate;
  // Deltas are differences from the contract's own template.
  const TContractTemplate* own = ContractTemplate;
  // Worked on views (of the tags held and of the message) and written back once, under the
  // delta list's lock; a failure part way keeps what was set before it.
  bool failed = false;
  const auto edit = [&](TDeltaTexts& tags, TDeltaTexts& legs) {
    // Caught inside the edit so that Rewrite still returns normally and stores what was set so
    // far; the outer handler covers a failure of Rewrite itself.
    try {
      static constexpr std::array kLegTags = {ContractTag::X1, ContractTag::X2, ContractTag::X3, ContractTag::X4,
                                              ContractTag::X5};
      // The number of X1 fields decides the number of legs, and a negative count means none. Each
      // leg adds five texts in tag order, so two legs add ten.
      const std::int32_t legCount = std::max(0, fields.FieldCount(ContractTag::X1));
      for (std::int32_t k = 0; k < legCount; ++k) {
        for (const ContractTag tag : kLegTags) legs.push_back(fields.FieldText(tag, k));
      }
      const auto text = [&](ContractTag tag, std::string_view templateValue) {
        const std::string_view value = fields.FieldText(tag, 0);
        // Equal values remove the tag, because an earlier message may have left one. With a
        // template margin of 500, a message with 650 stores Mar and a later one with 500 drops it
        // again.
        if (value != templateValue) tags.SetPair(ContractTagText(tag), value);
        else tags.RemovePairs(ContractTagText(tag));
      };
      const auto field = [own](std::string TContractTemplate::*member) {
        return own != nullptr ? std::string_view(own->*member) : std::string_view();
      };
      text(ContractTag::XD, field(&TContractTemplate::expiryDate));
      text(ContractTag::LT, field(&TContractTemplate::lastTrade));
      text(ContractTag::Mar, field(&TContractTemplate::margin));
      const char esa = own != nullptr ? own->ESATemplate : '\0';
      text(ContractTag::ETe, esa != '\0' ? std::string_view(&esa, 1) : std::string_view());
      text(ContractTag::MkR, field(&TContractTemplate::marketReference));
      // A message without this field leaves a held delta alone. Tick values are compared as
      // numbers, so 0.50 against a template's 0.5 is no difference.
      if (fields.FieldCount(ContractTag::TSz) > 0) {
        const std::string_view tickSize = fields.FieldText(ContractTag::TSz, 0);
        if (HostStrToFloat(tickSize, 0) != (own != nullptr ? own->TickSize : 0)) tags.SetPair("TSz", tickSize);
        else tags.RemovePairs("TSz");
      }
      if (fields.FieldCount(ContractTag::TPP) > 0) {
        const std::string_view ticksPerPoint = fields.FieldText(ContractTag::TPP, 0);
        if (HostStrToInt(ticksPerPoint, 0) != (own != nullptr ? own->TicksPerPoint : 0)) tags.SetPair("TPP", ticksPerPoint);
        else tags.RemovePairs("TPP");
      }
      text(ContractTag::CTy, field(&TContractTemplate::ContractType));
      text(ContractTag::lnEx, field(&TContractTemplate::lnExchange));
      text(ContractTag::lnC, field(&TContractTemplate::lnCommodity));
      text(ContractTag::lnCD, field(&TContractTemplate::lnContract));
    } catch (const std::exception&) {
      failed = true;
    }
  };
  try {
    deltaList_.Rewrite(edit);
  } catch (const std::exception&) {
    // The texts could not be packed: the list stays as it was.
    failed = true;
  }
  // Traced once the delta list's lock is given back.
  if (failed) TraceLine("error while creating the delta list");
}

// Callers that set several slots for one message can take one stamp and pass it to each, which
// gives them the same time.
TPriceStamp TContractItem::PriceStampNow() {
  const DateParts now = DecodeDateTime(platform::Now());
  return TPriceStamp{static_cast<std::uint8_t>(now.hour), static_cast<std::uint8_t>(now.minute),
                     static_cast<std::uint8_t>(now.second)};
}

void TContractItem::StampSlot(TPriceSlot& slot, const TPriceStamp& stamp) {
  // Hour and direction share a byte: the direction bits are kept and the hour goes into the low
  // six bits, enough for 0 to 23.
  slot.HourAndDirection = static_cast<std::uint8_t>((slot.HourAndDirection & (kPriceUp | kPriceDown)) | (stamp.Hour & 0x3F));
  slot.Minute = stamp.Minute;
  slot.Second = stamp.Second;
}

bool TContractItem::SetPrice(std::size_t slot, std::string_view priceText, std::int32_t volume) {
  return SetPrice(slot, priceText, volume, PriceStampNow());
}

bool TContractItem::SetPrice(std::size_t slot, std::string_view priceText, std::int32_t volume,
                             const TPriceStamp& stamp) {
  const std::string_view text = TrimView(priceText);
  // Empty text means a blank price, which is marked as such; text that reads as 0 is a real price
  // of 0.
  return SetPriceValue(slot, text.empty() ? 0 : HostStrToFloat(text, 0), text.empty(), volume, stamp);
}

bool TContractItem::SetPriceValue(std::size_t slot, double price, bool blank, std::int32_t volume) {
  return SetPriceValue(slot, price, blank, volume, PriceStampNow());
}

bool TContractItem::SetPriceValue(std::size_t slot, double price, bool blank, std::int32_t volume,
                                  const TPriceStamp& stamp) {
  if (slot >= kPriceSlotCount) return false;
  if (blank) price = 0;
  TPriceSlot* target = nullptr;
  if (prices_) {
    target = &(*prices_)[slot];
  } else if (slot == kSettlementSlot) {
    // A settlement price alone needs no array. The first write to any other slot creates the array
    // and moves the settlement price in, and from then on the array is what counts.
    target = &settlement_;
  } else {
    prices_ = std::make_unique<std::array<TPriceSlot, kPriceSlotCount>>();
    prices_->fill(BlankPriceSlot());
    (*prices_)[kSettlementSlot] = settlement_;
    target = &(*prices_)[slot];
  }
  if (slot == kLastTradeSlot) {
    // Slots 5 to 23 move up to 6 to 24 and the old slot 24 drops out, before the new trade is
    // stored. The ranges overlap, so the copy runs from the end; a forward copy would repeat slot
    // 5 all the way.
    std::copy_backward(prices_->begin() + 5, prices_->begin() + 24, prices_->begin() + 25);
  }
  const double held = target->Price;
  const std::uint8_t ageCounter = CurrentModel() != nullptr ? CurrentModel()->PriceAgeCounter.load() : 0;
  std::uint8_t direction = target->HourAndDirection;
  // A blank always counts as a fall. From 101.50 to 101.25 sets down and restarts the age; another
  // 101.25 changes neither, so the mark goes on ageing.
  if (blank || price < held) {
    direction = static_cast<std::uint8_t>((direction & ~kPriceUp) | kPriceDown);
    target->Age = ageCounter;
  } else if (price > held) {
    direction = static_cast<std::uint8_t>((direction & ~kPriceDown) | kPriceUp);
    target->Age = ageCounter;
  }
  target->HourAndDirection = direction;
  target->Price = price;
  target->Volume = volume;
  target->Blank = blank ? 1 : 0;
  // Has to follow the direction assignment above, which still carries the old hour in the same
  // byte.
  StampSlot(*target, stamp);
  // A price and volume of 0 mean no price for a single-leg contract, while one with several legs
  // can stand at 0 and is not marked.
  target->Zero = Legs() == 1 && price == 0 && volume == 0 ? 1 : 0;
  // An atomic or, so bits set for other slots at the same moment are not lost.
  changeMask_.fetch_or(PriceSlotMaskBit(slot));
  // Positions are flagged for every last trade, also when the price is unchanged.
  if (slot == kLastTradeSlot) {
    if (TModelContext* model = CurrentModel(); model != nullptr && model->TraderAccountQ) {
      model->TraderAccountQ->SetPositionsDirty();
    }
  }
  return true;
}

// Both ends are included, and an end past the array is cut off. Without an array there is nothing
// to clear, and the separate settlement price is left alone.
void TContractItem::BlankPriceSlots(std::size_t first, std::size_t last) {
  if (!prices_) return;
  for (std::size_t slot = first; slot <= last && slot < kPriceSlotCount; ++slot) {
    (*prices_)[slot] = BlankPriceSlot();
    changeMask_.fetch_or(PriceSlotMaskBit(slot));
  }
}

// Returns a copy. A last trade asked for before the array exists is replaced by the settlement
// price, else the last fill, else the first fill; just its price and Zero mark are filled in. Once
// the array exists the stored slot is returned as it is.
TPriceSlot TContractItem::GetPrice(std::size_t slot) const {
  if (slot >= kPriceSlotCount) return BlankPriceSlot();
  if (prices_) return (*prices_)[slot];
  if (slot == kSettlementSlot) return settlement_;
  TPriceSlot result = BlankPriceSlot();
  if (slot == kLastTradeSlot) {
    // Slot 28 is always empty while there is no array.
    if (settlement_.Zero == 0) {
      result.Price = settlement_.Price;
      result.Zero = 0;
    } else if (LastFillPriceEntered) {
      result.Price = LastFillPrice;
      result.Zero = 0;
    } else if (FirstFillPriceEntered) {
      result.Price = FirstFillPrice;
      result.Zero = 0;
    }
  }
  return result;
}

// Clears slots 0 to 4 and 30 to 69 and keeps 5 to 29, where the shifted trades lie. Callbacks go
// out only when asked for and when someone subscribes to prices.
void TContractItem::ResetPrices(bool notify) {
  if (!prices_) return;
  BlankPriceSlots(0, 4);
  BlankPriceSlots(30, 69);
  if (notify && PriceSubscriptionCount >= 1) {
    const std::string exchange = ExchangeStr();
    const std::string commodity = CommodityStr();
    const ContractNames names{exchange, commodity, ContractDateName};
    QueuePriceCallback(PriceUpdatePending, names);
    QueueContractCallback(nqDOMUpdate, names);
  }
}

// One step of the countdown begun by a price change. An age of 2 becomes 1, then 0 on the next
// call, which clears the direction, sets the change bit and returns true; the price itself stays.
bool TContractItem::AgePrices() {
  if (!prices_) return false;
  bool expired = false;
  for (std::size_t slot = 0; slot < kPriceSlotCount; ++slot) {
    TPriceSlot& entry = (*prices_)[slot];
    // Without this test an age of 0 would wrap round to 255 and start again.
    if (entry.Age == 0) continue;
    entry.Age = static_cast<std::uint8_t>(entry.Age - 1);
    if (entry.Age == 0) {
      entry.HourAndDirection = static_cast<std::uint8_t>(entry.HourAndDirection & ~(kPriceUp | kPriceDown));
      changeMask_.fetch_or(PriceSlotMaskBit(slot));
      expired = true;
    }
  }
  return expired;
}

void TContractItem::FreePrices() {
  if (prices_) {
    // The settlement price is saved before the array goes, since it is the one slot that outlives
    // it; GetPrice then reads it from the field.
    settlement_ = (*prices_)[kSettlementSlot];
    prices_.reset();
  }
  PriceFlags = static_cast<std::uint8_t>(PriceFlags & ~0x08);
}

void TContractItem::SetGenericPrice(std::size_t slot, std::int32_t volume, double price) {
  SetGenericPrice(slot, volume, price, PriceStampNow());
}

// Works like SetPriceValue for the separate generic slots, but creates the market block, sets no
// change bit and marks 0 with volume 0 whatever the number of legs.
void TContractItem::SetGenericPrice(std::size_t slot, std::int32_t volume, double price,
                                    const TPriceStamp& stamp) {
  if (slot >= kGenericSlotCount) return;
  TPriceSlot& target = EditMarket().GenericPrices[slot];
  const std::uint8_t ageCounter = CurrentModel() != nullptr ? CurrentModel()->PriceAgeCounter.load() : 0;
  if (price > target.Price) {
    target.HourAndDirection = static_cast<std::uint8_t>((target.HourAndDirection & ~kPriceDown) | kPriceUp);
    target.Age = ageCounter;
  } else if (price < target.Price) {
    target.HourAndDirection = static_cast<std::uint8_t>((target.HourAndDirection & ~kPriceUp) | kPriceDown);
    target.Age = ageCounter;
  }
  target.Price = price;
  target.Volume = volume;
  StampSlot(target, stamp);
  target.Zero = price == 0 && volume == 0 ? 1 : 0;
}

TPriceSlot TContractItem::GetGenericPrice(std::size_t slot) const {
  // Read on the caller's thread: it never allocates, the message thread does.
  if (slot >= kGenericSlotCount || !market_) return TPriceSlot{};
  return market_->GenericPrices[slot];
}

void TContractItem::Activate(bool /*notify*/) {
  SetTimeStamp(kStampAdded);
  NotifyOwners(OwnerAction::Activate);
  Status = kStatusActive;
  // An active contract needs an active commodity above it, so an inactive one is activated along
  // with it. Deactivate has no such step for the commodity here.
  if (TCommodity* commodity = Commodity(); commodity != nullptr && commodity->Status != kStatusActive) {
    commodity->Activate(false);
  }
  if (IsSubscribed()) QueueCallback(nqContractUpdate);
}

void TContractItem::Deactivate(bool /*notify*/) {
  SetTimeStamp(kStampUpdated);
  NotifyOwners(OwnerAction::Deactivate);
  Status = kStatusInactive;
  if (IsSubscribed()) QueueCallback(nqContractUpdate);
}

void TContractItem::Expire() {
  SetTimeStamp(kStampDeleted);
  NotifyOwners(OwnerAction::Expire);
  Status = kStatusExpired;
  // Unlike activation and deactivation, an expiry is reported even when nobody is subscribed to
  // the contract.
  QueueCallback(nqContractUpdate);
}

// Passes the limit to the owners first, then only reports whether the contract itself may go;
// removing it is left to the caller.
bool TContractItem::Purge(DateTime limit) {
  NotifyOwners(OwnerAction::Purge, limit);
  return IsPurgeable(limit);
}

}  // namespace razadur
