// Exports of the callback family: the 28 registration exports and the update lock.
#include <initializer_list>
#include <string>

#include "base/callback_kinds.h"
#include "base/callback_registry.h"
#include "base/debug_switches.h"
#include "api/export_guard.h"
#include "session/session.h"
#include "base/trace.h"
#include "razadur.h"

using namespace razadur;

namespace {

// Runs one registration for the exports below: the kind must be in the export's accepted list and
// the registry must take the procedure, otherwise the caller gets NQ_UNKNOWN_CALLBACK. For
// example, nqRegisterOrderCallback accepts just nqOrder, so passing nqFill to it is refused
// although another export takes that kind.
int32_t RegisterCallbackKind(const char* routine, int32_t kind,
                             std::initializer_list<int32_t> accepted,
                             nqCallbackProcedure procedure) {
  // Tested ahead of the guard, so a call without a session writes no ring entries and does not
  // reach the registry.
  if (Session() == nullptr) return NQ_NOT_INITIALISED;
  return GuardedExport(routine, [&] {
    const std::string message = "Routine " + CallbackKindName(kind);
    TraceRoutine(RingLevel::Start, routine, message);
    // Stands for both refusals: a kind outside the list, and a listed kind that
    // SetCallbackProcedure turns down.
    int32_t result = NQ_UNKNOWN_CALLBACK;
    for (const int32_t allowed : accepted) {
      // The comparison comes first, so the registry is called just for a kind this export accepts;
      // without it one export could set the procedure of another family's kind.
      if (allowed == kind && SetCallbackProcedure(kind, procedure)) result = NQ_SUCCESS;
    }
    if (result == NQ_SUCCESS && DebugOn(kTraceAppCalls)) {
      TraceLine(std::string(routine) + ": added routine " + CallbackKindName(kind));
    }
    // Written for refusals as well as successes, so a Start entry lacks its Exit only when an
    // exception leaves the lambda.
    TraceRoutine(RingLevel::Exit, routine, message);
    return result;
  });
}

// The two update-lock exports write no ring entries; a failure is traced and gives 99.
template <class Body>
int32_t UpdateLockExport(const char* failureText, Body&& body) noexcept {
  // The function is noexcept and serves C exports, so the try covers Session() as well as the
  // body; an exception must not travel into the caller's code.
  try {
    TClassAPI* session = Session();
    // A session is enough here; no logon is asked for.
    if (session == nullptr) return NQ_NOT_INITIALISED;
    body(*session);
    return NQ_SUCCESS;
  } catch (...) {
    TraceLine(failureText);
    return NQ_UNEXPECTED_ERROR;
  }
}

}  // namespace

// Defines one export that forwards to RegisterCallbackKind and accepts exactly the kinds listed
// after the trace name. The trace name is given apart from the export name because the two can
// differ: nqRegisterOrderCancelFailureCallback is traced as nqRegisterOrderFailureCallback, which
// matters when searching a log.
#define NQ_REGISTRATION_EXPORT(exportName, traceName, ...)                            \
  NQ_EXPORT int32_t NQ_CALL exportName(int32_t kind, nqCallbackProcedure procedure) { \
    return RegisterCallbackKind(traceName, kind, {__VA_ARGS__}, procedure);           \
  }

extern "C" {

// Accepts four kinds, but each call registers the one kind passed in; a program that wants all
// four calls it four times.
NQ_REGISTRATION_EXPORT(nqRegisterCallback, "nqRegisterCallback", nqLogonStatus, nqForcedLogout,
                       nqDataDLComplete, nqMemoryWarning)
NQ_REGISTRATION_EXPORT(nqRegisterLinkStateCallback, "nqRegisterLinkStateCallback",
                       nqHostLinkStateChange, nqPriceStateChange)
NQ_REGISTRATION_EXPORT(nqRegisterMsgCallback, "nqRegisterMsgCallback", nqMessage)
NQ_REGISTRATION_EXPORT(nqRegisterOrderCallback, "nqRegisterOrderCallback", nqOrder)
NQ_REGISTRATION_EXPORT(nqRegisterFillCallback, "nqRegisterFillCallback", nqFill)
NQ_REGISTRATION_EXPORT(nqRegisterPriceCallback, "nqRegisterPriceCallback", nqPriceUpdate)
NQ_REGISTRATION_EXPORT(nqRegisterBlankPriceCallback, "nqRegisterBlankPriceCallback",
                       nqBlankPricesCallback)
NQ_REGISTRATION_EXPORT(nqRegisterGenericPriceCallback, "nqRegisterGenericPriceCallback",
                       nqGenericPriceUpdate)
NQ_REGISTRATION_EXPORT(nqRegisterDOMCallback, "nqRegisterDOMCallback", nqDOMUpdate)
NQ_REGISTRATION_EXPORT(nqRegisterContractCallback, "nqRegisterContractCallback",
                       nqContractAdded, nqContractDeleted, nqContractUpdate)
NQ_REGISTRATION_EXPORT(nqRegisterCommodityCallback, "nqRegisterCommodityCallback",
                       nqCommodityUpdated)
NQ_REGISTRATION_EXPORT(nqRegisterExchangeCallback, "nqRegisterExchangeCallback",
                       nqExchangeUpdated, nqPurgeCompleted)
NQ_REGISTRATION_EXPORT(nqRegisterStatusCallback, "nqRegisterStatusCallback", nqStatusChange)
NQ_REGISTRATION_EXPORT(nqRegisterExchangeRateCallback, "nqRegisterExchangeRateCallback",
                       nqExchangeRate)
NQ_REGISTRATION_EXPORT(nqRegisterConStatusCallback, "nqRegisterConStatusCallback",
                       nqConnectivityStatus)
NQ_REGISTRATION_EXPORT(nqRegisterOrderCancelFailureCallback, "nqRegisterOrderFailureCallback",
                       nqOrderCancelFailure)
NQ_REGISTRATION_EXPORT(nqRegisterOrderSentFailureCallback, "nqRegisterOrderSentFailureCallback",
                       nqOrderSentFailure)
NQ_REGISTRATION_EXPORT(nqRegisterOrderQueuedFailureCallback,
                       "nqRegisterOrderQueuedFailureCallback", nqOrderQueuedFailure)
NQ_REGISTRATION_EXPORT(nqRegisterAtBestCallback, "nqRegisterAtBestCallback", nqAtBestUpdate)
NQ_REGISTRATION_EXPORT(nqRegisterTickerCallback, "nqRegisterTickerCallback", nqTickerUpdate)
NQ_REGISTRATION_EXPORT(nqRegisterSubscriberDepthCallback, "nqRegisterSubscriberDepthCallback",
                       nqSubscriberDepthUpdate)
NQ_REGISTRATION_EXPORT(nqRegisterAmendFailureCallback, "nqRegisterAmendFailureCallback",
                       nqAmendFailureCallback)
NQ_REGISTRATION_EXPORT(nqRegisterSettlementCallback, "nqRegisterSettlementCallback",
                       nqSettlementCallback)
NQ_REGISTRATION_EXPORT(nqRegisterStrategyCreateSuccess, "nqRegisterStrategyCreateSuccess",
                       nqStrategyCreateSuccess)
NQ_REGISTRATION_EXPORT(nqRegisterStrategyCreateFailure, "nqRegisterStrategyCreateFailure",
                       nqStrategyCreateFailure)
NQ_REGISTRATION_EXPORT(nqRegisterOrderBookReset, "nqRegisterOrderBookReset", nqOrderBookReset)
NQ_REGISTRATION_EXPORT(nqRegisterTraderAddedCallback, "nqRegisterTraderAddedCallBack",
                       nqTraderAdded)
NQ_REGISTRATION_EXPORT(nqRegisterOrderTypeUpdateCallback, "nqRegisterOrderTypeUpdateCallBack",
                       nqOrderTypeUpdate)

NQ_EXPORT int32_t NQ_CALL nqLockUpdates(void) {
  // The line is traced before Lock, so if Lock throws, the log shows the attempt followed by the
  // failure text.
  return UpdateLockExport("Exception in nqLockUpdates", [](TClassAPI& session) {
    TraceLine("Locking Updates");
    session.HeldUpdates.Lock();
  });
}

NQ_EXPORT int32_t NQ_CALL nqUnlockUpdates(void) {
  return UpdateLockExport("Exception in nqUnlockUpdates", [](TClassAPI& session) {
    TraceLine("Unlocking Updates");
    // The release goes through UnloadUpdates on the same HeldUpdates object that nqLockUpdates
    // locks; an exception from it reaches the caller as NQ_UNEXPECTED_ERROR.
    session.HeldUpdates.UnloadUpdates();
  });
}

}  // extern "C"
