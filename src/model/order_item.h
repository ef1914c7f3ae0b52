// TOrderItem: one snapshot of an order (as entered, confirmed, worked, amended, filled or
// cancelled). Its history (TOrderList) owns it; the newest snapshot is the order's state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/contract_key.h"
#include "model/order_status.h"
#include "model/streamable.h"

namespace razadur {

class OrderContext;
class TContractItem;
class TOrderList;
class TOrderQ;
class TOrderTypeItem;
class TTraderAccountItem;

inline constexpr std::size_t kOrderIDLength = 10;
inline constexpr std::size_t kReferenceLength = 25;

// Rejected, cancelled, balance cancelled, filled, a cancelled held order and one cancelled by
// its exchange's close: an order in one of these states is over.
bool IsFinalOrderStatus(TOrderStatus status);

class TOrderItem : public TUUIDStreamable {
 public:
  // `context` reaches the reference-data queues and the session counters; entries created
  // from this one (Create, Clone, the loads) share it.
  explicit TOrderItem(OrderContext* context = nullptr);
  ~TOrderItem() override;

  // Snapshots are made by the ten thousand, one or more per order: they live in a pool of
  // page blocks, so that making one takes no page fault of its own. AddressSanitizer builds
  // use the plain heap, where every use after free still shows.
  static void* operator new(std::size_t bytes);
  static void operator delete(void* item, std::size_t bytes) noexcept;

  std::int32_t ActualLots = 0;
  char APIM = '\0';
  std::string APIMUser;
  double AveragePrice = 0;
  std::string Badge;
  std::string BasisRef;
  std::int32_t BatchCount = 0;
  std::string BatchID;
  std::string BatchStatus;
  std::string BatchType;
  std::string BigRefField;
  std::string BOFID;
  TPurchase BuySell = TPurchase::Illegal;
  bool CancelSent = false;
  std::int32_t CancelTimeOut = 0;
  std::string CashPrice;
  bool Checked = false;
  std::int32_t ChildCount = 0;
  std::string ClientID;
  TContractItem* Contract = nullptr;
  std::string CreationDate;
  std::string DateClientSent;
  std::string DateExchangeAcknowledged;
  std::string DateExchangeReceived;
  std::string DateFilled;
  std::string DateHostReceived;
  std::string DisplayID;
  char DoneForDay = '\0';
  std::string EntryDate;
  std::string EntryTime;
  std::string ESARef;
  std::string ExchangeField;
  std::string ExchangeID;
  std::string ExchangeName;
  std::string ExecutionID;
  std::int32_t Filled = 0;
  std::string GoodTillDate;
  std::string ICSFarLegPrice;
  std::string ICSNearLegPrice;
  std::string ID;
  std::string ISINCode;
  bool IsProtectionOrder = false;
  std::int32_t LastSequence = 0;
  std::string LinkedOrder;
  std::string LocalBOF;
  std::string LocalEAC;
  std::string LocalOrderID;
  std::string LocalTraderAccount;
  std::string LocalUserName;
  std::int32_t LotsPosted = 0;
  std::int32_t MaxClipSize = 0;
  char Methodology = '\0';
  std::int32_t MinClipSize = 0;
  std::string NonExecReason;
  std::int32_t NoOfFills = 0;
  std::int32_t OFSeqNumber = 0;
  char OpenOrClose = '\0';
  double OPr = 0;
  std::int32_t OrderHistorySeq = 0;
  TOrderTypeItem* OrderType = nullptr;
  std::string ParentID;
  std::string Pr1Price;
  std::string Pr2Price;
  std::string Pr3Price;
  std::int32_t Pr1Volume = 0;
  std::int32_t Pr2Volume = 0;
  std::int32_t Pr3Volume = 0;
  double Price = 0;
  double Price2 = 0;
  std::int32_t Priority = 0;
  char ProfitLevel = '\0';
  std::int32_t QueuedTimeOut = 0;
  std::string QuoteID;
  char Randomise = '\0';
  std::string Rawprice;
  std::string Rawprice2;
  std::string RoutingID1;
  std::string RoutingID2;
  std::string SenderLocationID;
  std::int32_t SentTimeOut = 0;
  // The stored property "Status"; TUUIDStreamable::Status is the life-cycle status.
  TOrderStatus OrderStatus = TOrderStatus::osIllegal;
  std::string StPrice;
  double StSteps1 = 0;
  double StSteps2 = 0;
  std::string StType;
  std::int32_t SubState = 0;
  std::int32_t TargetLots = 0;
  std::string TicketType;
  std::string TicketVersion;
  std::string TimeClientSent;
  std::string TimeExchangeAcknowledged;
  std::string TimeExchangeReceived;
  std::string TimeFilled;
  std::string TimeHostReceived;
  std::int32_t TimeOut = 0;
  TTraderAccountItem* TraderAccount = nullptr;
  std::string TriggerDate;
  std::string TriggeredDate;
  std::string TriggeredTime;
  std::string TriggerTime;
  std::int32_t UpdateSequence = 0;
  std::string UserName;
  std::string VormsDateSent;
  char VormsStage = '\0';
  std::string VormsTimeSent;
  std::int32_t XRef = 0;
  std::int32_t XRefP = 0;
  std::string YDSPAudit;

  // Held as a text of at most 25 characters.
  const std::string& Reference() const { return reference_; }
  void SetReference(std::string_view text);
  // The order type's name, or the name the file gave while it named no known type.
  std::string OrderTypeName() const;
  // The account's name; setting it looks the trimmed name up (FindOrAdd).
  std::string TraderAccountName() const;
  void SetTraderAccountName(std::string_view name);

  // The order is not over (IsFinalOrderStatus).
  bool IsLive() const;
  OrderContext* Context() const { return context_; }
  TOrderList* History() const { return history_; }
  // The key stored for the contract: the contract's names, or the names read from the file
  // when they named no contract then (kept, so that a save does not lose them).
  StoredContractKey ContractKey() const;

  std::unique_ptr<TStreamable> Create() const override { return std::make_unique<TOrderItem>(context_); }
  std::string_view ClassName() const override { return "TOrderItem"; }
  const PropertyTable& Properties() const override;
  void WriteExtra(TMemoryStream& stream) const override;
  void ReadExtra(TMemoryStream& stream) override;

  // The life cycle acts on the order's current entry; an older entry passes the call on.
  void Activate(bool notify) override;
  // Exchange close: a live order gets a status-21 clone in front; an order that is over is
  // only marked inactive. Orders whose type is good till cancelled are left alone.
  void Deactivate(bool notify) override;
  // A live order gets a cancelled (5) or balance-cancelled (6) clone; one that is over is
  // only marked expired.
  void Expire() override;
  // Once purgeable, drops the order's whole history from the queue (every entry leaves every
  // list first) and frees it, this entry included. True when it did.
  bool Purge(DateTime limit) override;

 protected:
  void CopyExtraFrom(const TStreamable& source) override;

 private:
  friend class TOrderList;
  friend class TOrderQ;

  TOrderItem* CurrentEntry();
  // The clone that closes a live order: the given status, the newest sequence of the history.
  TOrderItem* AddClosingClone(TOrderStatus status, std::int32_t uuidStatus);
  void QueueCallback() const;

  OrderContext* context_ = nullptr;
  TOrderList* history_ = nullptr;
  std::string reference_;
  // What the file named when it named no known contract or order type.
  StoredContractKey unresolvedContract_;
  std::string unresolvedOrderType_;
};

// A sign, a point or a digit first, then digits and at most one point, with a digit among
// them: a text that reads as a decimal number ("", "+", "-" and "." do not).
bool IsNumericText(std::string_view text);

// The price, second price and lots of a new order or an amendment: 0, or 24 (a required
// price is missing), 27 (a price does not read as a decimal number) or 29 (lots below 1,
// except for the order types that may carry none).
std::int32_t CheckPricesAndLots(std::string_view price, std::string_view price2, std::int32_t lots,
                                const TOrderTypeItem* orderType, std::int32_t pricesRequired);

// Whether a held synthetic order's trigger is met by the last trade: a stop (6, 7, 19) buys
// at or above its price and sells at or below it, a market-if-touched order (9) the other way
// round; any other type never triggers. Prices within half a tick count as equal.
bool SyntheticTriggered(const TOrderItem& entry, double lastTrade, double tickSize);

// A trigger's date and time texts, in the form the function that makes it names.
struct TriggerMoment {
  std::string date;
  std::string time;
};
// The caller's local trigger ('DDMMYYYY', 'HHMMSS') in UTC: empty texts for an empty date,
// nothing for a date or time that does not name a moment.
std::optional<TriggerMoment> TriggerToUTC(std::string_view dateText, std::string_view timeText);
// The stored UTC trigger ('yyyymmdd', 'hhnnss') back in the caller's local form ('ddmmyyyy',
// 'hhnnss'): empty texts for an empty date, nothing for a date or time that names no moment.
std::optional<TriggerMoment> TriggerToLocal(std::string_view utcDate, std::string_view utcTime);

// The values of a new-order record that SetFromOrderDetail takes (texts as the caller gave
// them, up to their first NUL).
struct TOrderDetail {
  std::string TraderAccount;
  std::string OrderType;
  std::string Exchange;
  std::string ContractName;
  std::string ContractDate;
  char BuySell = '\0';
  std::string Price;
  std::string Price2;
  std::int32_t Lots = 0;
  std::string LinkedOrder;
  char OpenOrClose = '\0';
  std::int32_t XRef = 0;
  std::int32_t XRefP = 0;
  std::string GoodTillDate;
  std::string Reference;
  std::string ESARef;
  std::int32_t Priority = 0;
  std::string TriggerDate;
  std::string TriggerTime;
};

struct OrderDetailResult {
  std::int32_t code = 0;
  // The ID to report: the old local ID when the entry matched a pending local order.
  std::string reportID;
};

// The items a new order's record names, as its checks found them.
struct NewOrderItems {
  TTraderAccountItem* account = nullptr;
  TOrderTypeItem* orderType = nullptr;
  TContractItem* contract = nullptr;
};
// The fields every new order takes from its record: the items, the prices in the contract's
// notation (the first only when the type takes a price), lots, links, cross references, the
// client's send time now, the trigger moment, and every field the host fills cleared. ID,
// status, side, user name and batch are the caller's.
void FillNewOrderEntry(TOrderItem& entry, const TOrderDetail& record, const NewOrderItems& items,
                       const TriggerMoment& trigger);

// Fills a freshly created entry from a new-order record. Every check runs before anything is
// drawn or changed (a trigger date or time that names no moment gives 11 before a held-order
// number is spent). The queue matches the entry against a pending local order when given.
// The caller puts an option order into its account's margin orders once the queue keeps it.
OrderDetailResult SetFromOrderDetail(TOrderItem& entry, const TOrderDetail& record, std::string_view orderID,
                                     TOrderQ* queue);

// Gives the snapshot pool's spare block back once no snapshot is left (the library's unload).
void ReleaseOrderItemPool();

}  // namespace razadur
