/*
 * Turns order type messages into entries of the order type queue, or into capability switches on
 * an exchange when the type number is one of a reserved set. Both receivers hold the model lock
 * while they look up the exchange and name, then create or change the entry. The fixed-width form
 * overwrites a known entry and queues no callback. The tagged form treats inserts and updates
 * differently and reports the entry unless a download is running.
 */
#include <mutex>

#include "base/callback_builders.h"
#include "base/host_numbers.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/reference_data/reference_common.h"
#include "link/reference_data/reference_messages.h"
#include "model/exchange_queue.h"
#include "model/order_type_queue.h"

namespace razadur {
namespace {

// Code 4, type number 3, name 10 and exchange 10 end at 27; three single digits for prices,
// volumes and dates follow, making 30.
constexpr int kOrderTypeLayoutLength = 30;

// Type numbers that switch on exchange capabilities instead of naming an order type.
constexpr std::int32_t kStrategyCreatorNORQ = 22;
constexpr std::int32_t kStrategyCreatorOwn = 23;
constexpr std::int32_t kEnableCross = 42;
constexpr std::int32_t kEnableBasis = 43;
constexpr std::int32_t kEnableBlock = 44;
constexpr std::int32_t kEnableAA = 45;

// '7' gives 7; a blank or a letter gives 0.
std::uint8_t DigitValue(char c) { return c >= '0' && c <= '9' ? static_cast<std::uint8_t>(c - '0') : 0; }

// A count outside one byte becomes 0 and is not cut down: 300 gives 0, where a bare cast would
// give 44.
std::uint8_t RequiredCount(const std::string& text) {
  const std::int32_t value = HostStrToInt(text, 0);
  return value >= 0 && value <= 255 ? static_cast<std::uint8_t>(value) : 0;
}

void QueueOrderType(const TOrderTypeItem& orderType) {
  const std::string exchange = orderType.ExchangeName();
  QueueOrderTypeCallback(OrderTypeValues{orderType.Name, exchange, orderType.OrderTypeID, orderType.PricesRequired,
                                         orderType.VolumesRequired, orderType.DatesRequired, orderType.AutoCreated,
                                         orderType.TimeTriggered, orderType.RealSynthetic, orderType.GTCFlag,
                                         orderType.TicketType});
}

// True when the number was a capability of the exchange.
bool ApplyCapability(TLinkSession& session, std::int32_t typeID, std::string_view exchangeName) {
  // Ordinary type numbers leave here, before FindOrAdd below could create an exchange for them.
  switch (typeID) {
    case kStrategyCreatorNORQ:
    case kStrategyCreatorOwn:
    case kEnableCross:
    case kEnableBasis:
    case kEnableBlock:
    case kEnableAA: break;
    default: return false;
  }
  // Without an exchange there is nothing to switch, but the number still counts as handled, so the
  // caller does not go on to make an order type of it.
  if (exchangeName.empty()) return true;
  TExchange* exchange = session.ExchangeQ->FindOrAdd(exchangeName);
  switch (typeID) {
    case kStrategyCreatorNORQ: exchange->StrategyCreator = TStrategyCreator::scNORQ; break;
    case kStrategyCreatorOwn: exchange->StrategyCreator = TStrategyCreator::scStrategyCreator; break;
    case kEnableCross: exchange->EnableCross = true; break;
    case kEnableBasis: exchange->EnableBasis = true; break;
    case kEnableBlock: exchange->EnableBlock = true; break;
    case kEnableAA: exchange->EnableAA = true; break;
    default: break;
  }
  return true;
}

// Has to hold before a number is cast to the 16-bit OrderTypeID; a negative one would otherwise
// wrap to a large value.
bool ValidTypeID(std::int32_t typeID) { return typeID >= 0 && typeID <= kMaxOrderTypeID; }

}  // namespace

void TMOrderType::Receive(const std::uint8_t* buffer, int length) {
  RingScope ring("TMOrderType.Receive");
  TLinkSession* session = &session_;
  const FixedReader reader(buffer, length);
  // 59 and 60 come here and are ignored.
  if (!session->OrderTypeQ || !session->ExchangeQ || FixedMessageCode(reader) != 58 ||
      !HasFixedLength(reader, kOrderTypeLayoutLength, "TMOrderType")) {
    return;
  }
  std::lock_guard lock(session->ModelLock);
  // An unreadable number becomes -1, which ValidTypeID rejects below.
  const std::int32_t typeID = HostStrToInt(reader.trimmed(4, 3), -1);
  const std::string exchangeName = reader.trimmed(17, 10);
  // In this form only 22 and 23 switch a capability; 42 to 45 carry on as ordinary type numbers.
  if (typeID == kStrategyCreatorNORQ || typeID == kStrategyCreatorOwn) {
    ApplyCapability(*session, typeID, exchangeName);
    return;
  }
  const std::string name = reader.trimmed(7, 10);
  if (!ValidTypeID(typeID) || name.empty()) {
    TraceLine("OrderType: invalid order type " + reader.text(4, 3) + " " + name + ", ignored");
    return;
  }
  TOrderTypeItem* orderType = session->OrderTypeQ->Find(exchangeName, name);
  std::unique_ptr<TOrderTypeItem> created;
  if (orderType == nullptr) {
    created = std::make_unique<TOrderTypeItem>();
    created->SetExchangeName(exchangeName);
    // The entry needs its exchange; when the name led to none, the new item is freed and nothing
    // is added.
    if (created->Exchange == nullptr) return;
    created->Name = name;
    orderType = created.get();
  }
  // Known and new entries both take these values, so a repeated message may change the type number
  // too.
  orderType->PricesRequired = DigitValue(reader.at(27));
  orderType->VolumesRequired = DigitValue(reader.at(28));
  orderType->DatesRequired = DigitValue(reader.at(29));
  orderType->OrderTypeID = static_cast<std::uint16_t>(typeID);
  TraceDebugging("OrderType: " + reader.text(7, 10));
  if (created) session->OrderTypeQ->AddItem(std::move(created));
}

void TMOrderType::ReceiveFields(const TFieldsList& fields) {
  RingScope ring("TMOrderType.ReceiveFields");
  TLinkSession* session = &session_;
  if (!session->OrderTypeQ || !session->ExchangeQ) return;
  const std::int32_t code = HostMessageCode(fields);
  const std::string name = fields.GetFieldValue("OTy", 0);
  const std::string exchangeName = fields.GetFieldValue("Ex", 0);
  // These two names are accepted only with OMI on; the test comes before any lookup or change.
  if (!session->OMIEnabled && (name == "CustReq" || name == "AggOrder")) {
    TraceLine("OMI disabled for 6.1 Beta - TMOrderType");
    return;
  }
  std::lock_guard lock(session->ModelLock);
  TOrderTypeItem* orderType = session->OrderTypeQ->Find(exchangeName, name);
  if (code == 3669) return;
  // Empty when the number is missing or unreadable, which is kept apart from a real 0.
  const std::optional<std::int32_t> typeID = ReadHostInt(fields.GetFieldValue("TID", 0));
  // A message without a readable number skips the capability test and is treated as an order type
  // with number 0. One that switched a capability skips the whole block.
  if (!typeID || !ApplyCapability(*session, *typeID, exchangeName)) {
    // An unknown entry is created whatever the code says, so an update (3668) for it works as an
    // insert.
    if (orderType == nullptr) {
      if (name.empty() || !ValidTypeID(typeID.value_or(0))) {
        TraceLine("OrderType (Ins): invalid order type " + fields.GetFieldValue("TID", 0) + " " + name + ", ignored");
        return;
      }
      auto created = std::make_unique<TOrderTypeItem>();
      created->SetExchangeName(exchangeName);
      if (created->Exchange == nullptr) return;
      created->Name = name;
      created->PricesRequired = RequiredCount(fields.GetFieldValue("PrR", 0));
      created->VolumesRequired = RequiredCount(fields.GetFieldValue("VlR", 0));
      created->DatesRequired = RequiredCount(fields.GetFieldValue("DRq", 0));
      created->OrderTypeID = static_cast<std::uint16_t>(typeID.value_or(0));
      // These three flags keep the defaults of a new item when their tag is absent; a tag with an
      // empty value sets '\0'.
      if (fields.FieldCount("TT") > 0) created->TimeTriggered = FirstChar(fields.GetFieldValue("TT", 0));
      if (fields.FieldCount("Syn") > 0) created->RealSynthetic = FirstChar(fields.GetFieldValue("Syn", 0));
      if (fields.FieldCount("GTC") > 0) created->GTCFlag = FirstChar(fields.GetFieldValue("GTC", 0));
      const std::string ticketType = fields.GetFieldValue("TicT", 0);
      created->TicketType = ticketType.empty() ? "00" : ticketType;
      TraceDebugging("OrderType (Ins): " + name);
      // Taken before the move, because the callback below needs the entry once the queue owns it.
      // If the queue refuses it, the return comes before the pointer is used.
      orderType = created.get();
      if (!session->OrderTypeQ->AddItem(std::move(created)).inserted) return;
    } else if (code == 3668) {
      // An update touches only dates, prices and the synthetic flag; volumes, type number and
      // ticket type stay as they were.
      orderType->DatesRequired = RequiredCount(fields.GetFieldValue("DRq", 0));
      orderType->PricesRequired = RequiredCount(fields.GetFieldValue("PrR", 0));
      if (fields.FieldCount("Syn") > 0) orderType->RealSynthetic = FirstChar(fields.GetFieldValue("Syn", 0));
    }
  }
  // Any entry found or added is reported, even when nothing in it changed, as with an insert of a
  // known order type.
  if (orderType != nullptr && !IsDownloading(*session)) QueueOrderType(*orderType);
}

}  // namespace razadur
