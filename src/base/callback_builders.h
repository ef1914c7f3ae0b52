// The builders of callback records: each fills its payload record and queues it. Builders
// whose event belongs to an item (a contract, an order, an order type, a trader account) take
// the item's values, so the item's owner calls them with what it holds.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace razadur {

struct ContractNames {
  std::string_view exchange;
  std::string_view commodity;
  std::string_view contractDate;
};

// A contract's price-callback-pending flag: at most one price callback per contract waits.
// Atomic, so an update made after the caller read the prices is always announced.
class PriceCallbackPending {
 public:
  // True when the flag was clear: the caller then queues the price callback.
  bool TrySet() { return !pending_.exchange(true, std::memory_order_acq_rel); }
  // The caller is reading the prices; clear before reading.
  void Clear() { pending_.store(false, std::memory_order_release); }
  bool IsSet() const { return pending_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> pending_{false};
};

// nqHostLinkStateChange or nqPriceStateChange.
void QueueLinkStateCallback(std::int32_t kind, std::uint8_t previousState, std::uint8_t newState);
// nqMessage; the ID is copied as it stands.
void QueueMessageCallback(std::string_view messageID);
// nqOrder, ahead of all non-order records. ofSeqNumber: the sequence number of the order entry
// found under orderID, 0 when there is none.
void QueueOrderCallback(std::int32_t kind, std::string_view orderID, std::string_view oldOrderID,
                        std::uint8_t status, std::int32_t ofSeqNumber);
// nqFill, ahead of all non-order records.
void QueueFillCallback(std::string_view orderID, std::string_view fillID);
// A contract record: nqPriceUpdate, nqContractAdded, nqContractDeleted, nqAtBestUpdate,
// nqSubscriberDepthUpdate, nqDOMUpdate (names as they stand), nqBlankPricesCallback, nqContractUpdate.
void QueueContractCallback(std::int32_t kind, const ContractNames& names);
// nqPriceUpdate unless one is already pending for the contract.
void QueuePriceCallback(PriceCallbackPending& pending, const ContractNames& names);
// nqStatusChange with the contract's status word.
void QueueStatusCallback(const ContractNames& names, std::int32_t status);
// nqExchangeRate.
void QueueExchangeRateCallback(std::string_view currency);
// nqConnectivityStatus with the ten fields in message order.
void QueueConnectivityStatusCallback(const std::array<std::string_view, 10>& fields);
// nqOrderCancelFailure, nqAmendFailureCallback, nqOrderSentFailure or nqOrderQueuedFailure.
void QueueOrderFailureCallback(std::int32_t kind, std::string_view orderID);

struct TickerSide {
  double price = 0;
  std::int32_t volume = 0;
  bool changed = false;
};
// nqTickerUpdate from the bid (slot 0), offer (slot 1) and last trade (slot 5); nothing when
// no side changed.
void QueueTickerCallback(const ContractNames& names, const TickerSide& bid,
                         const TickerSide& offer, const TickerSide& last);

// The price-cache slot that a settlement price of this type is stored into, if any.
std::optional<int> SettlementPriceSlot(std::int32_t priceType);
// nqSettlementCallback (the contract's owner stores the price into its slot first).
void QueueSettlementCallback(const ContractNames& names, std::string_view priceText,
                             std::int32_t priceType, std::string_view dateText,
                             std::string_view timeText);

struct StrategyTexts {
  std::string_view user;
  std::string_view exchange;
  std::string_view commodity;
  std::string_view contractDate;
  // The created strategy's contract date, or the failure text.
  std::string_view result;
};
// nqStrategyCreateSuccess or nqStrategyCreateFailure.
void QueueStrategyCallback(std::int32_t kind, const StrategyTexts& texts);

// nqGenericPriceUpdate.
void QueueGenericPriceCallback(const ContractNames& names, std::int32_t priceType,
                               std::string_view qualifier);
// nqExchangeUpdated or nqPurgeCompleted.
void QueueExchangeCallback(std::int32_t kind, std::string_view exchange);
// nqCommodityUpdated.
void QueueCommodityCallback(std::int32_t kind, std::string_view exchange,
                            std::string_view commodity);

struct TraderAccountValues {
  std::string_view traderAccount;
  std::string_view backOfficeID;
  bool tradable = false;
  std::int32_t lossLimit = 0;
};
// nqTraderAdded.
void QueueTraderAddedCallback(std::int32_t kind, const TraderAccountValues& trader);

struct OrderTypeValues {
  std::string_view name;
  std::string_view exchangeName;
  std::int32_t orderTypeID = 0;
  std::uint8_t pricesRequired = 0;
  std::uint8_t volumesRequired = 0;
  std::uint8_t datesRequired = 0;
  bool autoCreated = false;
  char timeTriggered = '\0';
  char realSynthetic = '\0';
  char gtcFlag = '\0';
  std::string_view ticketType;
};
// nqOrderTypeUpdate.
void QueueOrderTypeCallback(const OrderTypeValues& orderType);

}  // namespace razadur
