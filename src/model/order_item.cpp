/*
 * Implements one entry of an order's history: how it is streamed, how its order closes, and how a
 * new order's record is checked and turned into an entry. Life-cycle calls are passed on to the
 * history's current entry; closing a live order there appends a clone with the final status, so
 * the earlier states stay readable. Contract, order type and account are streamed as names and
 * looked up again through the OrderContext, so its queues must be filled before entries are read
 * if the links are to resolve.
 */
#include "model/order_item.h"

#include <array>

#include "base/callback_builders.h"
#include "base/date_text.h"
#include "base/host_numbers.h"
#include "base/number_text.h"
#include "base/time_conversion.h"
#include "model/contract_item.h"
#include "model/contract_queue.h"
#include "model/item_pool.h"
#include "model/order_context.h"
#include "model/order_list.h"
#include "model/order_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "razadur.h"

namespace razadur {
namespace {

// Indexed by the numeric value of TOrderStatus, so the texts must stay in the order of the enum.
// The array's size follows kMaxOrderStatus, but a status added without its text still compiles and
// gives an empty one.
constexpr std::array<std::string_view, kMaxOrderStatus + 1> kStatusTexts = {
    "osIllegal", "osQueued", "osSent", "osWorking", "osRejected",
    "osCancelled", "osBalCancelled", "osPart", "osUnabled", "osBalUnabled",
    "osFilled", "osCancelPending", "osAmendPending", "osORPIFilled", "osORPIPart",
    "osHeldOrder", "osCancHeldOrder", "osPartRejected", "osParked", "osCancelParked",
    "osTransferred", "osExternalCancelled"};

constexpr std::string_view kExchangeClosingReason = "The order has been cancelled due to the exchange closing";

// Order types that may carry no lots: otRFQi, otRFQt.
constexpr std::uint16_t kRFQi = 47;
constexpr std::uint16_t kRFQt = 48;

// Constant-initialised, so an entry allocated while another file's statics are being built finds
// the pool ready.
constinit TItemPool orderItemPool(sizeof(TOrderItem));

}  // namespace

// Accepts an optional leading sign, at most one point and at least one digit: "-.5" and "5." pass,
// while "", "+", "." and "1e5" do not. Blanks are refused too, so callers trim first.
bool IsNumericText(std::string_view text) {
  bool point = false;
  bool digit = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else if (!(i == 0 && (c == '+' || c == '-'))) {
      return false;
    }
  }
  return digit;
}

namespace {

// Separate codes tell a missing price (24) from one that is not a number (27); 0 means the text
// can be converted.
std::int32_t CheckPrice(std::string_view price) {
  const std::string_view text = TrimView(price);
  if (text.empty()) return 24;
  return IsNumericText(text) ? 0 : 27;
}

// Digits only, all of them.
std::optional<int> DigitsAt(std::string_view text, std::size_t from, std::size_t count) {
  // A part that would run past the end gives nothing, so a short text is refused instead of being
  // read beyond its end.
  if (from + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Where a trigger date text holds its parts.
struct DateLayout {
  // Offsets of each part's first character: {0, 2, 4} describes ddmmyyyy and {6, 4, 0} describes
  // yyyymmdd.
  std::size_t day, month, year;
};

// The moment named by a date text laid out so and an 'hhnnss' time; nothing when a part is
// not digits or names no day or time.
std::optional<DateTime> TriggerDateTime(std::string_view dateText, DateLayout layout, std::string_view timeText) {
  const auto day = DigitsAt(dateText, layout.day, 2);
  const auto month = DigitsAt(dateText, layout.month, 2);
  const auto year = DigitsAt(dateText, layout.year, 4);
  // The time has one fixed layout, unlike the date: "093015" gives 9, 30 and 15.
  const auto hour = DigitsAt(timeText, 0, 2);
  const auto minute = DigitsAt(timeText, 2, 2);
  const auto second = DigitsAt(timeText, 4, 2);
  if (!day || !month || !year || !hour || !minute || !second) return std::nullopt;
  // Digits alone are not enough: a month of 13 or an hour of 25 passes DigitsAt and is caught
  // here.
  const auto date = EncodeDate(*year, *month, *day);
  const auto time = EncodeTime(*hour, *minute, *second, 0);
  if (!date || !time) return std::nullopt;
  return *date + *time;
}

}  // namespace

std::string_view OrderStatusText(TOrderStatus status) {
  const auto index = static_cast<std::size_t>(status);
  // The cast to an unsigned index turns a negative value into a huge one, so this single test
  // covers both ends of the range.
  return index < kStatusTexts.size() ? kStatusTexts[index] : std::string_view();
}

// Whatever is not listed counts as live, osUnabled, osPartRejected and osTransferred included, and
// a status added later will too until it is named here. Deactivate and Expire append a closing
// clone for live orders only, so this list decides which orders they close.
bool IsFinalOrderStatus(TOrderStatus status) {
  switch (status) {
    case TOrderStatus::osRejected:
    case TOrderStatus::osCancelled:
    case TOrderStatus::osBalCancelled:
    case TOrderStatus::osFilled:
    case TOrderStatus::osCancHeldOrder:
    case TOrderStatus::osExternalCancelled:
      return true;
    default:
      return false;
  }
}

// The context may be nullptr. Such an entry resolves no names to accounts, contracts or order
// types and draws no request number when it closes.
TOrderItem::TOrderItem(OrderContext* context) : context_(context) {}

TOrderItem::~TOrderItem() = default;

// The size is handed on because a derived class would inherit these operators and ask for more
// bytes than the pool's TOrderItem blocks hold.
void* TOrderItem::operator new(std::size_t bytes) { return NewPooled<TOrderItem>(orderItemPool, bytes); }

void TOrderItem::operator delete(void* item, std::size_t bytes) noexcept { DeletePooled<TOrderItem>(orderItemPool, item, bytes); }

void ReleaseOrderItemPool() { orderItemPool.ReleaseSpare(); }

const PropertyTable& TOrderItem::Properties() const {
  // Built once, on the first call, and shared by all entries. The property called "Status" is the
  // OrderStatus field, not the Status member that Activate, Deactivate and Expire set. Contract
  // and OrderType carry no value here because WriteExtra stores them as a key and a name, and the
  // account travels as TraderAccountName.
  static const PropertyTable table(
      &TStreamable::Properties(),
      {
          FieldProperty<&TOrderItem::ActualLots>("ActualLots"),
          FieldProperty<&TOrderItem::APIM>("APIM"),
          FieldProperty<&TOrderItem::APIMUser>("APIMUser"),
          FieldProperty<&TOrderItem::AveragePrice>("AveragePrice"),
          FieldProperty<&TOrderItem::Badge>("Badge"),
          FieldProperty<&TOrderItem::BasisRef>("BasisRef"),
          FieldProperty<&TOrderItem::BatchCount>("BatchCount"),
          FieldProperty<&TOrderItem::BatchID>("BatchID"),
          FieldProperty<&TOrderItem::BatchStatus>("BatchStatus"),
          FieldProperty<&TOrderItem::BatchType>("BatchType"),
          FieldProperty<&TOrderItem::BigRefField>("BigRefField"),
          FieldProperty<&TOrderItem::BOFID>("BOFID"),
          FieldProperty<&TOrderItem::BuySell, 0, kMaxPurchase>("BuySell"),
          FieldProperty<&TOrderItem::CancelSent>("CancelSent"),
          FieldProperty<&TOrderItem::CancelTimeOut>("CancelTimeOut"),
          FieldProperty<&TOrderItem::CashPrice>("CashPrice"),
          FieldProperty<&TOrderItem::Checked>("Checked"),
          FieldProperty<&TOrderItem::ChildCount>("ChildCount"),
          FieldProperty<&TOrderItem::ClientID>("ClientID"),
          UnstoredProperty("Contract"),
          FieldProperty<&TOrderItem::CreationDate>("CreationDate"),
          FieldProperty<&TOrderItem::DateClientSent>("DateClientSent"),
          FieldProperty<&TOrderItem::DateExchangeAcknowledged>("DateExchangeAcknowledged"),
          FieldProperty<&TOrderItem::DateExchangeReceived>("DateExchangeReceived"),
          FieldProperty<&TOrderItem::DateFilled>("DateFilled"),
          FieldProperty<&TOrderItem::DateHostReceived>("DateHostReceived"),
          FieldProperty<&TOrderItem::DisplayID>("DisplayID"),
          FieldProperty<&TOrderItem::DoneForDay>("DoneForDay"),
          FieldProperty<&TOrderItem::EntryDate>("EntryDate"),
          FieldProperty<&TOrderItem::EntryTime>("EntryTime"),
          FieldProperty<&TOrderItem::ESARef>("ESARef"),
          FieldProperty<&TOrderItem::ExchangeField>("ExchangeField"),
          FieldProperty<&TOrderItem::ExchangeID>("ExchangeID"),
          FieldProperty<&TOrderItem::ExchangeName>("ExchangeName"),
          FieldProperty<&TOrderItem::ExecutionID>("ExecutionID"),
          FieldProperty<&TOrderItem::Filled>("Filled"),
          FieldProperty<&TOrderItem::GoodTillDate>("GoodTillDate"),
          FieldProperty<&TOrderItem::ICSFarLegPrice>("ICSFarLegPrice"),
          FieldProperty<&TOrderItem::ICSNearLegPrice>("ICSNearLegPrice"),
          FieldProperty<&TOrderItem::ID>("ID"),
          FieldProperty<&TOrderItem::ISINCode>("ISINCode"),
          FieldProperty<&TOrderItem::IsProtectionOrder>("IsProtectionOrder"),
          FieldProperty<&TOrderItem::LastSequence>("LastSequence"),
          FieldProperty<&TOrderItem::LinkedOrder>("LinkedOrder"),
          FieldProperty<&TOrderItem::LocalBOF>("LocalBOF"),
          FieldProperty<&TOrderItem::LocalEAC>("LocalEAC"),
          FieldProperty<&TOrderItem::LocalOrderID>("LocalOrderID"),
          FieldProperty<&TOrderItem::LocalTraderAccount>("LocalTraderAccount"),
          FieldProperty<&TOrderItem::LocalUserName>("LocalUserName"),
          FieldProperty<&TOrderItem::LotsPosted>("LotsPosted"),
          FieldProperty<&TOrderItem::MaxClipSize>("MaxClipSize"),
          FieldProperty<&TOrderItem::Methodology>("Methodology"),
          FieldProperty<&TOrderItem::MinClipSize>("MinClipSize"),
          FieldProperty<&TOrderItem::NonExecReason>("NonExecReason"),
          FieldProperty<&TOrderItem::NoOfFills>("NoOfFills"),
          FieldProperty<&TOrderItem::OFSeqNumber>("OFSeqNumber"),
          FieldProperty<&TOrderItem::OpenOrClose>("OpenOrClose"),
          FieldProperty<&TOrderItem::OPr>("OPr"),
          FieldProperty<&TOrderItem::OrderHistorySeq>("OrderHistorySeq"),
          UnstoredProperty("OrderType"),
          FieldProperty<&TOrderItem::ParentID>("ParentID"),
          FieldProperty<&TOrderItem::Pr1Price>("Pr1Price"),
          FieldProperty<&TOrderItem::Pr2Price>("Pr2Price"),
          FieldProperty<&TOrderItem::Pr3Price>("Pr3Price"),
          FieldProperty<&TOrderItem::Pr1Volume>("Pr1Volume"),
          FieldProperty<&TOrderItem::Pr2Volume>("Pr2Volume"),
          FieldProperty<&TOrderItem::Pr3Volume>("Pr3Volume"),
          FieldProperty<&TOrderItem::Price>("Price"),
          FieldProperty<&TOrderItem::Price2>("Price2"),
          FieldProperty<&TOrderItem::Priority>("Priority"),
          FieldProperty<&TOrderItem::ProfitLevel>("ProfitLevel"),
          FieldProperty<&TOrderItem::QueuedTimeOut>("QueuedTimeOut"),
          FieldProperty<&TOrderItem::QuoteID>("QuoteID"),
          FieldProperty<&TOrderItem::Randomise>("Randomise"),
          FieldProperty<&TOrderItem::Rawprice>("Rawprice"),
          FieldProperty<&TOrderItem::Rawprice2>("Rawprice2"),
          StringAccessorProperty<&TOrderItem::Reference, &TOrderItem::SetReference, &TOrderItem::reference_>(
              "Reference"),
          FieldProperty<&TOrderItem::RoutingID1>("RoutingID1"),
          FieldProperty<&TOrderItem::RoutingID2>("RoutingID2"),
          FieldProperty<&TOrderItem::SenderLocationID>("SenderLocationID"),
          FieldProperty<&TOrderItem::SentTimeOut>("SentTimeOut"),
          FieldProperty<&TOrderItem::OrderStatus, 0, kMaxOrderStatus>("Status"),
          FieldProperty<&TOrderItem::StPrice>("StPrice"),
          FieldProperty<&TOrderItem::StSteps1>("StSteps1"),
          FieldProperty<&TOrderItem::StSteps2>("StSteps2"),
          FieldProperty<&TOrderItem::StType>("StType"),
          FieldProperty<&TOrderItem::SubState>("SubState"),
          FieldProperty<&TOrderItem::TargetLots>("TargetLots"),
          FieldProperty<&TOrderItem::TicketType>("TicketType"),
          FieldProperty<&TOrderItem::TicketVersion>("TicketVersion"),
          FieldProperty<&TOrderItem::TimeClientSent>("TimeClientSent"),
          FieldProperty<&TOrderItem::TimeExchangeAcknowledged>("TimeExchangeAcknowledged"),
          FieldProperty<&TOrderItem::TimeExchangeReceived>("TimeExchangeReceived"),
          FieldProperty<&TOrderItem::TimeFilled>("TimeFilled"),
          FieldProperty<&TOrderItem::TimeHostReceived>("TimeHostReceived"),
          FieldProperty<&TOrderItem::TimeOut>("TimeOut"),
          UnstoredProperty("TraderAccount"),
          StringAccessorProperty<&TOrderItem::TraderAccountName, &TOrderItem::SetTraderAccountName,
                                 &TOrderItem::TraderAccount>("TraderAccountName"),
          FieldProperty<&TOrderItem::TriggerDate>("TriggerDate"),
          FieldProperty<&TOrderItem::TriggeredDate>("TriggeredDate"),
          FieldProperty<&TOrderItem::TriggeredTime>("TriggeredTime"),
          FieldProperty<&TOrderItem::TriggerTime>("TriggerTime"),
          FieldProperty<&TOrderItem::UpdateSequence>("UpdateSequence"),
          FieldProperty<&TOrderItem::UserName>("UserName"),
          FieldProperty<&TOrderItem::VormsDateSent>("VormsDateSent"),
          FieldProperty<&TOrderItem::VormsStage>("VormsStage"),
          FieldProperty<&TOrderItem::VormsTimeSent>("VormsTimeSent"),
          FieldProperty<&TOrderItem::XRef>("XRef"),
          FieldProperty<&TOrderItem::XRefP>("XRefP"),
          FieldProperty<&TOrderItem::YDSPAudit>("YDSPAudit"),
      });
  return table;
}

void TOrderItem::SetReference(std::string_view text) {
  // Longer text is cut to kReferenceLength characters without any sign to the caller.
  reference_ = std::string(text.substr(0, kReferenceLength));
}

std::string TOrderItem::TraderAccountName() const {
  return TraderAccount != nullptr ? TraderAccount->TraderAccount : std::string();
}

void TOrderItem::SetTraderAccountName(std::string_view name) {
  // Without a context or an account queue the link becomes nil, and the name is not kept aside as
  // it is for an unresolved contract or order type.
  TTraderAccountQ* accounts = context_ != nullptr ? context_->Accounts() : nullptr;
  TraderAccount = accounts != nullptr ? accounts->FindOrAdd(Trim(name)) : nullptr;
}

bool TOrderItem::IsLive() const { return !IsFinalOrderStatus(OrderStatus); }

StoredContractKey TOrderItem::ContractKey() const {
  // An unresolved key is given back as it was read, so saving an entry whose contract is unknown
  // does not lose which contract it named.
  return Contract != nullptr ? ContractKeyOf(Contract) : unresolvedContract_;
}

std::string TOrderItem::OrderTypeName() const {
  // As with the contract, the name that found no order type is kept so that it survives the next
  // save.
  return OrderType != nullptr ? OrderType->Name : unresolvedOrderType_;
}

void TOrderItem::WriteExtra(TMemoryStream& stream) const {
  // The key comes first and the type name second; ReadExtra takes them in the same order, so a
  // change to one must be made in both.
  WriteContractKey(stream, ContractKey());
  WriteStreamString(stream, OrderTypeName());
}

void TOrderItem::ReadExtra(TMemoryStream& stream) {
  const StoredContractKey key = ReadContractKey(stream);
  std::string typeName;
  ReadStreamString(stream, typeName);
  Contract = ResolveContractKey(context_ != nullptr ? context_->Contracts() : nullptr, key);
  // Either the link or the stored key is set, never both, so ContractKey cannot return a stale key
  // once the contract has been found.
  unresolvedContract_ = Contract != nullptr ? StoredContractKey{} : key;
  // The type belongs to the exchange of the contract's commodity (the stored one while the
  // contract is unknown).
  const std::string exchange = Contract != nullptr ? Contract->ExchangeStr() : key.exchange;
  TOrderTypeQ* types = context_ != nullptr ? context_->OrderTypes() : nullptr;
  // The same type name may exist under several exchanges, so the lookup needs both. An empty name
  // means that the entry had no type and is not looked up.
  OrderType = types != nullptr && !typeName.empty() ? types->Find(exchange, typeName) : nullptr;
  unresolvedOrderType_ = OrderType != nullptr ? std::string() : typeName;
  // Sequence numbers keep rising across runs.
  if (context_ != nullptr) context_->KeepRequestIDAbove(UpdateSequence);
}

void TOrderItem::CopyExtraFrom(const TStreamable& source) {
  const auto& other = static_cast<const TOrderItem&>(source);
  // Only the pointers are copied, so a clone shares the contract and order type with its source
  // and owns neither. The unresolved texts go along so that the clone can still be saved with
  // them.
  Contract = other.Contract;
  OrderType = other.OrderType;
  unresolvedContract_ = other.unresolvedContract_;
  unresolvedOrderType_ = other.unresolvedOrderType_;
}

// The life cycle acts on the order's current entry.
TOrderItem* TOrderItem::CurrentEntry() {
  // An entry outside any history, or in a history without a current entry, stands for itself, so
  // callers never get nullptr.
  TOrderItem* current = history_ != nullptr ? history_->CurrentOrder() : nullptr;
  return current != nullptr ? current : this;
}

void TOrderItem::QueueCallback() const {
  // The status sent is this entry's own, but the sequence number is that of the current entry,
  // even when the call is made on an older one. This entry's number serves only when the history
  // has no current entry.
  const TOrderItem* current = history_ != nullptr ? history_->CurrentOrder() : this;
  QueueOrderCallback(nqOrder, ID, ID, static_cast<std::uint8_t>(OrderStatus),
                     current != nullptr ? current->OFSeqNumber : OFSeqNumber);
}

// Returns the entry that now represents the order: a clone owned by the history, or this entry
// when there is no history. Callers must make their further changes and queue the callback on the
// returned entry.
TOrderItem* TOrderItem::AddClosingClone(TOrderStatus status, std::int32_t uuidStatus) {
  if (history_ == nullptr) {
    // A snapshot outside any history has nowhere to put a clone: it changes itself.
    OrderStatus = status;
    Status = uuidStatus;
    return this;
  }
  // Taken from this entry because the clone no longer shows it: its status is overwritten with the
  // closing one, and the queue must still learn whether a held order ended.
  const bool wasHeld = OrderStatus == TOrderStatus::osHeldOrder;
  std::unique_ptr<TOrderItem> clone = CloneAs(*this);
  clone->OrderStatus = status;
  // Above every sequence of the history, host sequences included, so the clone is current.
  clone->OrderHistorySeq = history_->HighestHistorySeq() + 1;
  // Numbered by position in the history, unlike the sequence above: with three entries whose
  // highest sequence is 7, the clone gets OFSeqNumber 4 and OrderHistorySeq 8.
  clone->OFSeqNumber = history_->Count() + 1;
  clone->Status = uuidStatus;
  // A snapshot takes the next sequence as it joins the queue, so a caller following the
  // sequence sees the order close.
  if (context_ != nullptr) clone->UpdateSequence = context_->NextRequestID();
  // Kept before the move, which leaves the unique_ptr empty.
  TOrderItem* added = clone.get();
  history_->AddOrder(std::move(clone));
  // The order is over: its failure watches end and its lots stop counting as working, as
  // after a host's cancellation.
  if (TOrderQ* queue = history_->Queue()) queue->OrderClosedLocally(*history_, wasHeld);
  return added;
}

void TOrderItem::Activate(bool notify) {
  TOrderItem* current = CurrentEntry();
  // On the current entry CurrentEntry returns that entry itself, so the call is passed on once and
  // goes no deeper. Deactivate, Expire and Purge use the same step.
  if (current != this) return current->Activate(notify);
  Status = kStatusActive;
  QueueCallback();
}

void TOrderItem::Deactivate(bool notify) {
  TOrderItem* current = CurrentEntry();
  if (current != this) return current->Deactivate(notify);
  // An order whose type has GTCFlag 'Y' outlasts the closing of the exchange: it is left as it is,
  // without a callback.
  if (OrderType != nullptr && OrderType->GTCFlag == 'Y') return;
  // A finished order keeps its final OrderStatus and gets no clone; only its Status changes.
  if (!IsLive()) {
    Status = kStatusInactive;
    QueueCallback();
    return;
  }
  TOrderItem* clone = AddClosingClone(TOrderStatus::osExternalCancelled, kStatusInactive);
  // Set on the returned entry, so the earlier entry of a history keeps its own reason, and set
  // before the callback is queued, so whoever reads the order on that callback finds it.
  clone->NonExecReason = std::string(kExchangeClosingReason);
  clone->QueueCallback();
}

void TOrderItem::Expire() {
  TOrderItem* current = CurrentEntry();
  if (current != this) return current->Expire();
  // Stamping and telling the owners come before the test for a live order, so they happen for
  // finished orders as well.
  SetTimeStamp(kStampDeleted);
  NotifyOwners(OwnerAction::Expire);
  if (!IsLive()) {
    Status = kStatusExpired;
    QueueCallback();
    return;
  }
  // The status tells whether anything was traded: 10 lots with 3 filled close as osBalCancelled,
  // with none filled as osCancelled.
  const TOrderStatus closing = Filled != 0 ? TOrderStatus::osBalCancelled : TOrderStatus::osCancelled;
  TOrderItem* clone = AddClosingClone(closing, kStatusExpired);
  // The clone stands for the expired order now, so it carries the deletion time that makes
  // the order purgeable.
  clone->SetTimeStamp(kStampDeleted);
  clone->QueueCallback();
}

bool TOrderItem::Purge(DateTime limit) {
  TOrderItem* current = CurrentEntry();
  if (current != this) return current->Purge(limit);
  // The owners are told before the test below, so they hear of the purge even when this entry then
  // stays.
  NotifyOwners(OwnerAction::Purge, limit);
  if (!IsPurgeable(limit)) return false;
  TOrderQ* queue = history_ != nullptr ? history_->Queue() : nullptr;
  // Only a queue can drop a history, so an entry outside one is reported as not purged and stays
  // with its holder.
  if (queue == nullptr) return false;
  // Frees this entry with its history: nothing of it may be touched afterwards.
  return queue->DropHistory(*history_);
}

// Returns the first fault found, prices before lots, or 0. The first price is checked for any
// positive pricesRequired, the second only when exactly 2 are required.
std::int32_t CheckPricesAndLots(std::string_view price, std::string_view price2, std::int32_t lots,
                                const TOrderTypeItem* orderType, std::int32_t pricesRequired) {
  if (pricesRequired > 0) {
    if (const std::int32_t code = CheckPrice(price); code != 0) return code;
  }
  if (pricesRequired == 2) {
    if (const std::int32_t code = CheckPrice(price2); code != 0) return code;
  }
  // Zero lots give 29, except for order types 47 and 48. Without an order type there is no
  // exception, so at least one lot is needed.
  if (lots < 1 && !(orderType != nullptr && (orderType->OrderTypeID == kRFQi || orderType->OrderTypeID == kRFQt))) {
    return 29;
  }
  return 0;
}

bool SyntheticTriggered(const TOrderItem& entry, double lastTrade, double tickSize) {
  if (entry.OrderType == nullptr) return false;
  // Half a tick absorbs the binary error of prices written as decimal texts; without a tick
  // size only that error is allowed for.
  const double tolerance = tickSize > 0 ? tickSize / 2 : 1e-9;
  // With a tick of 0.25 and a trigger of 100 the tolerance is 0.125: a trade at 99.95 counts as
  // having reached 100 from below, one at 99.75, a full tick away, does not.
  const bool atOrAbove = lastTrade >= entry.Price - tolerance;
  const bool atOrBelow = lastTrade <= entry.Price + tolerance;
  const bool buy = entry.BuySell == TPurchase::Buy;
  switch (entry.OrderType->OrderTypeID) {
    case 6:   // otSyntheticStop
    case 7:   // otSyntheticStopLimit
    case 19:  // otSyntheticMLM
      // Stops follow the market: a buy triggers when the trade rises to the price, a sell when it
      // falls to it.
      return buy ? atOrAbove : atOrBelow;
    case 9:  // otSyntheticMIT
      // The reverse of a stop: a buy waits for the market to come down to its price, a sell for it
      // to rise.
      return buy ? atOrBelow : atOrAbove;
    default:
      return false;
  }
}

std::optional<TriggerMoment> TriggerToUTC(std::string_view dateText, std::string_view timeText) {
  // An order without a trigger is valid, so an empty date gives an empty moment, whatever the time
  // text holds; nullopt is kept for texts that name no moment.
  if (dateText.empty()) return TriggerMoment{};
  const std::optional<DateTime> local = TriggerDateTime(dateText, {0, 2, 4}, timeText);
  if (!local) return std::nullopt;
  // Date and time are converted together because the shift can change the day: 23:30 in a zone two
  // hours behind UTC is 01:30 on the next day.
  const DateTime utc = ConvertTime(true, *local);
  return TriggerMoment{FormatDateTime("yyyymmdd", utc), FormatDateTime("hhnnss", utc)};
}

std::optional<TriggerMoment> TriggerToLocal(std::string_view utcDate, std::string_view utcTime) {
  if (utcDate.empty()) return TriggerMoment{};
  // The UTC text starts with the year, while the local text that TriggerToUTC reads starts with
  // the day, hence the other offsets. The two functions are each other's inverse in layout and
  // direction.
  const std::optional<DateTime> utc = TriggerDateTime(utcDate, {6, 4, 0}, utcTime);
  if (!utc) return std::nullopt;
  const DateTime local = ConvertTime(false, *utc);
  return TriggerMoment{FormatDateTime("ddmmyyyy", local), FormatDateTime("hhnnss", local)};
}

// "Generic value not set/known error".
constexpr std::int32_t kInvalidValueCode = 11;

// The contract and order type in `items` must not be nullptr, as both are dereferenced without a
// test. ID, OrderStatus, BuySell and UserName are left to the caller.
void FillNewOrderEntry(TOrderItem& entry, const TOrderDetail& record, const NewOrderItems& items,
                       const TriggerMoment& trigger) {
  entry.Checked = false;
  entry.TraderAccount = items.account;
  entry.OrderType = items.orderType;
  entry.Contract = items.contract;
  const std::int32_t ticksPerPoint = items.contract->TicksPerPoint();
  // A type that requires no price gets 0, whatever the record's text says. Otherwise the
  // contract's ticks per point decide how the text is read, which is why the contract must be
  // resolved first.
  entry.Price = items.orderType->PricesRequired != 0 ? PriceTextToValue(record.Price, ticksPerPoint) : 0;
  entry.Price2 = PriceTextToValue(record.Price2, ticksPerPoint);
  entry.TargetLots = record.Lots;
  entry.LinkedOrder = record.LinkedOrder;
  entry.OpenOrClose = record.OpenOrClose;
  // Both texts come from one reading of the clock, so they cannot fall on different sides of
  // midnight.
  DateAndTimeTexts sent = FormatDateAndTime(platform::Now());
  entry.DateClientSent = std::move(sent.date);
  entry.TimeClientSent = std::move(sent.time);
  entry.XRef = record.XRef;
  entry.XRefP = record.XRefP;
  // Neither host nor exchange has answered yet; the fields they fill are reset so that nothing
  // already in the entry passes for their answer.
  entry.ActualLots = 0;
  entry.Filled = 0;
  entry.AveragePrice = 0;
  entry.DateHostReceived.clear();
  entry.TimeHostReceived.clear();
  entry.DateExchangeReceived.clear();
  entry.TimeExchangeReceived.clear();
  entry.ExchangeID.clear();
  entry.NonExecReason.clear();
  entry.DateExchangeAcknowledged.clear();
  entry.TimeExchangeAcknowledged.clear();
  entry.GoodTillDate = record.GoodTillDate;
  entry.SetReference(record.Reference);
  entry.Priority = record.Priority;
  entry.TriggerDate = trigger.date;
  entry.TriggerTime = trigger.time;
}

OrderDetailResult SetFromOrderDetail(TOrderItem& entry, const TOrderDetail& record, std::string_view orderID,
                                     TOrderQ* queue) {
  // The entry is not changed until every check below has passed, so a code other than 0 means that
  // it is still as the caller handed it in.
  OrderContext* context = entry.Context();
  if (context == nullptr || context->Accounts() == nullptr || context->Contracts() == nullptr ||
      context->OrderTypes() == nullptr) {
    return {99, {}};
  }
  TTraderAccountItem* account = context->Accounts()->FindOrAdd(record.TraderAccount);
  if (account == nullptr) return {9, {}};
  if (!account->Tradable) return {34, {}};
  TContractItem* contract =
      context->Contracts()->GetContractItem(record.Exchange, record.ContractName, record.ContractDate);
  if (contract == nullptr) return {22, {}};
  // Looked up under the exchange of the contract found, not the record's text, so that type and
  // contract belong together.
  TOrderTypeItem* orderType = context->OrderTypes()->Find(contract->ExchangeStr(), record.OrderType);
  if (orderType == nullptr) return {21, {}};
  if (orderType->AutoCreated) return {39, {}};
  if (const std::int32_t code =
          CheckPricesAndLots(record.Price, record.Price2, record.Lots, orderType, orderType->PricesRequired);
      code != 0) {
    return {code, {}};
  }
  // Checked before a held-order number is drawn, so a bad trigger spends nothing. A date or
  // time that names no moment is the caller's bad value (11), not an unexpected error.
  const std::optional<TriggerMoment> trigger = TriggerToUTC(record.TriggerDate, record.TriggerTime);
  if (!trigger) return {kInvalidValueCode, {}};

  // A synthetic type is held here under a newly drawn number and `orderID` is not used; any other
  // type is queued under `orderID`, cut to kOrderIDLength.
  if (orderType->IsSynthetic()) {
    entry.OrderStatus = TOrderStatus::osHeldOrder;
    entry.ID = context->NewHeldOrderID();
  } else {
    entry.OrderStatus = TOrderStatus::osQueued;
    entry.ID = std::string(orderID.substr(0, kOrderIDLength));
  }
  entry.DisplayID.clear();
  entry.UserName = context->UserName();
  entry.BuySell = record.BuySell == 'B' ? TPurchase::Buy : TPurchase::Sell;
  FillNewOrderEntry(entry, record, {account, orderType, contract}, *trigger);
  // Follows the choice of ID above, since a new order starts as a batch named after itself.
  entry.BatchID = entry.ID;

  // The ID is returned because it can differ from the `orderID` passed in, being a held-order
  // number or a shortened text.
  OrderDetailResult result{0, entry.ID};
  // Matching comes after the fields are filled, so the queue sees the complete order; without a
  // queue the reportID keeps its default.
  if (queue != nullptr) result.reportID = queue->MatchPendingOrder(entry);
  // The margin order list takes the entry only once the order queue keeps it: an entry that
  // is never kept would leave a margin item behind for an order that does not exist.
  entry.ESARef = record.ESARef;
  return result;
}

}  // namespace razadur
