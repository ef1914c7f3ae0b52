// Price, market-depth and broadcast subscription exports: the checks, then one count of the
// session's subscriptions. Requests go to the price feed with the heartbeat.
#include <memory>
#include <string>

#include "api/reference_export_support.h"
#include "base/number_text.h"
#include "session/session_connections.h"
#include "model/commodity_queue.h"
#include "model/exchange_queue.h"
#include "razadur.h"

using namespace razadur;

namespace {

// Gives null both for an unknown name and while the session has no exchange queue, so callers
// treat the two alike. The pointer leads into the session's model: both callers take ModelLock
// first and keep it while they use the result.
TExchange* FindExchange(const TClassAPI& session, std::string_view name) {
  return session.ExchangeQ ? session.ExchangeQ->ItemByKey(Trim(name)) : nullptr;
}

// Runs both price exports: `routine` names the call in the guard and the trace, and `subscribe`
// picks the direction. Both directions pass the same checks, so an unsubscribe too is answered
// with NQ_CONTRACT_ACCESS_DENIED when the contract is not tradable, and the subscriptions stay
// untouched.
int ContractPriceAction(std::string_view routine, const char* exchange, const char* contractName,
                        const char* contractDate, bool subscribe) {
  return GuardedExport(routine, [&] {
    const CallerContractNames names = ReadNames(exchange, contractName, contractDate);
    TraceCall(std::string(routine) + " " + names.exchange + "\\" + names.commodity + "\\" + names.date);
    return WithNamedContractOfQueue(names, [&](TClassAPI& session, TContractItem* contract) {
      if (contract == nullptr) return NQ_UNKNOWN_CONTRACT;
      if (!contract->IsTradable()) return NQ_CONTRACT_ACCESS_DENIED;
      if (subscribe) session.Subscriptions.Subscribe(*contract, false);
      else session.Subscriptions.Unsubscribe(*contract);
      return NQ_SUCCESS;
    });
  });
}

// The checks of both market exports, each failure with its trace line when `traceFailures`;
// then the contract's or the commodity's count moves.
int MarketAction(std::string_view routine, const char* exchange, const char* commodity, const char* contractDate,
                 bool subscribe) {
  return GuardedExport(routine, [&] {
    const CallerContractNames names = ReadNames(exchange, commodity, contractDate);
    const std::string verb = subscribe ? "Subscribe" : "Unsubscribe";
    TraceCall(verb + " to market " + names.exchange + "\\" + names.commodity + "\\" + names.date);
    // Only the unsubscribe direction writes the reason: a failed nqSubscribeToMarket just returns
    // its code, while a failed nqUnsubscribeToMarket also leaves a line such as "bad exchange".
    const auto fail = [subscribe](int code, const char* text) {
      if (!subscribe) TraceLine(text);
      return code;
    };
    // Just these two statuses end the call here; another status goes on to the checks below. The
    // not-initialised return must stay ahead of the dereference of Session().
    const int status = CheckAPIStatus();
    if (status == NQ_NOT_INITIALISED) return fail(status, "not initialised");
    if (status == NQ_NOT_LOGGED_ON) return fail(status, "not logged in");
    TClassAPI& session = *Session();
    // Tested before the names are looked up, so with the price feed down even an unknown exchange
    // is answered with NQ_MARKET_DATA_SERVER_DOWN.
    if (!LinkConnected(session, TPriceSource::psPriceFeed)) return fail(NQ_MARKET_DATA_SERVER_DOWN, "no MDS");
    // An empty or blank date means the whole commodity: "  " trims to nothing and moves the
    // commodity's count, while a date with text moves the count of that one contract.
    const bool wholeCommodity = Trim(names.date).empty();
    // Held to the end of the call, because the commodity and contract found below are raw pointers
    // into the model and are still used when the count moves.
    std::lock_guard lock(session.ModelLock);
    // The exchange is looked up on its own first, so that a wrong exchange is reported as such and
    // not as an unknown commodity.
    if (FindExchange(session, names.exchange) == nullptr) return fail(NQ_UNKNOWN_EXCHANGE, "bad exchange");
    TCommodity* item = session.CommodityQ ? session.CommodityQ->Find(names.exchange, names.commodity) : nullptr;
    if (item == nullptr) return fail(NQ_UNKNOWN_COMMODITY, "bad commodity");
    if (wholeCommodity) {
      if (subscribe) session.Subscriptions.MarketSubscribe(*item);
      else session.Subscriptions.UnsubscribeToMarket(*item);
      TraceCall(verb + " to market commodity successful");
      return NQ_SUCCESS;
    }
    TContractItem* contract =
        session.ContractQ ? session.ContractQ->GetContractItem(names.exchange, names.commodity, names.date) : nullptr;
    // Market depth asks no access check: a contract only traded elsewhere may still be watched.
    if (contract == nullptr) return fail(NQ_UNKNOWN_CONTRACT, "bad contract");
    if (subscribe) session.Subscriptions.MarketSubscribe(*contract);
    else session.Subscriptions.UnsubscribeToMarket(*contract);
    TraceCall(verb + " to market contract successful");
    return NQ_SUCCESS;
  });
}

// Unlike the market exports, this asks CheckSession for the status and does not test the
// price-feed link. The trace line is written only after the subscription has moved, so a failed
// call leaves none from here.
int BroadcastAction(std::string_view routine, const char* exchange, bool subscribe) {
  return GuardedExport(routine, [&] {
    if (const int status = CheckSession(); status != NQ_SUCCESS) return status;
    TClassAPI& session = *Session();
    const std::string name = Trim(CallerText(exchange, kNameWidth));
    std::lock_guard lock(session.ModelLock);
    const TExchange* found = FindExchange(session, name);
    if (found == nullptr) return NQ_UNKNOWN_EXCHANGE;
    // The name held by the exchange is passed on, not the caller's text, so subscribe and
    // unsubscribe use the same key however the caller wrote it.
    if (subscribe) session.Subscriptions.SubscribeBroadcast(found->Name);
    else session.Subscriptions.UnsubscribeBroadcast(found->Name);
    TraceCall(std::string(routine) + " " + name);
    return NQ_SUCCESS;
  });
}

}  // namespace

extern "C" {

NQ_EXPORT int32_t NQ_CALL nqSubscribePrice(const char* exchange, const char* contractName,
                                           const char* contractDate) {
  return ContractPriceAction("nqSubscribePrice", exchange, contractName, contractDate, true);
}

NQ_EXPORT int32_t NQ_CALL nqUnsubscribePrice(const char* exchange, const char* contractName,
                                             const char* contractDate) {
  return ContractPriceAction("nqUnsubscribePrice", exchange, contractName, contractDate, false);
}

NQ_EXPORT int32_t NQ_CALL nqSubscribeToMarket(const char* exchange, const char* commodity,
                                              const char* contractDate) {
  return MarketAction("nqSubscribeToMarket", exchange, commodity, contractDate, true);
}

NQ_EXPORT int32_t NQ_CALL nqUnsubscribeToMarket(const char* exchange, const char* commodity,
                                                const char* contractDate) {
  return MarketAction("nqUnsubscribeToMarket", exchange, commodity, contractDate, false);
}

NQ_EXPORT int32_t NQ_CALL nqSubscribeBroadcast(const char* exchange) {
  return BroadcastAction("nqSubscribeBroadcast", exchange, true);
}

NQ_EXPORT int32_t NQ_CALL nqUnsubscribeBroadcast(const char* exchange) {
  return BroadcastAction("nqUnsubscribeBroadcast", exchange, false);
}

NQ_EXPORT int32_t NQ_CALL nqPriceSnapshot(int32_t, int32_t, int32_t, int32_t) { return NQ_UNKNOWN_CALLBACK; }

}  // extern "C"
