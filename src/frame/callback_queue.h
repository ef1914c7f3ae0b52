// The callback queue: every event the caller is to hear about becomes one TCallbackRec.
// Order and fill records go ahead of all other waiting records; each group keeps its order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

namespace razadur {

// Callback kinds (1 to 33 and 36 to 38; 20 is named but never raised).
enum CallbackKind : std::int32_t {
  kNoCallback = -1,
  nqHostLinkStateChange = 1,
  nqPriceStateChange = 2,
  nqLogonStatus = 3,
  nqMessage = 4,
  nqOrder = 5,
  nqForcedLogout = 6,
  nqDataDLComplete = 7,
  nqPriceUpdate = 8,
  nqFill = 9,
  nqStatusChange = 10,
  nqContractAdded = 11,
  nqContractDeleted = 12,
  nqExchangeRate = 13,
  nqConnectivityStatus = 14,
  nqOrderCancelFailure = 15,
  nqAtBestUpdate = 16,
  nqTickerUpdate = 17,
  nqMemoryWarning = 18,
  nqSubscriberDepthUpdate = 19,
  nqVTSUpdate = 20,
  nqDOMUpdate = 21,
  nqSettlementCallback = 22,
  nqStrategyCreateSuccess = 23,
  nqStrategyCreateFailure = 24,
  nqAmendFailureCallback = 25,
  nqGenericPriceUpdate = 26,
  nqBlankPrices = 27,
  nqOrderSentFailure = 28,
  nqOrderQueuedFailure = 29,
  nqOrderBookReset = 30,
  nqExchangeUpdated = 31,
  nqCommodityUpdated = 32,
  nqContractUpdate = 33,
  nqPurgeCompleted = 36,
  nqTraderAdded = 37,
  nqOrderTypeUpdate = 38,
};

inline constexpr std::size_t kCallbackPayloadSize = 501;

struct TCallbackRec {
  std::int32_t kind = kNoCallback;
  std::array<std::byte, kCallbackPayloadSize> payload{};
};

// Queues a record whose payload is the given bytes in a zeroed 501-byte buffer, and wakes
// the callback thread.
void AddCallback(CallbackKind kind, std::span<const std::byte> payload = {});

template <class Record>
void AddCallbackRecord(CallbackKind kind, const Record& record) {
  static_assert(sizeof(Record) <= kCallbackPayloadSize);
  AddCallback(kind, std::as_bytes(std::span(&record, 1)));
}

// Takes the record at the head of the queue.
std::optional<TCallbackRec> TakeCallback();
std::size_t QueuedCallbackCount();
// Drops every waiting record (a session ends).
void ClearCallbacks();

}  // namespace razadur
