/*
 * Tests the exports that register callback procedures, using a table that pairs an export with its
 * trace text and the kinds it accepts. The table tests walk those rows, call the export through
 * its pointer and read the result back from the registry through RegisteredProcedure and
 * IsCallbackRegistered. That registry is shared state, so order matters: registration is refused
 * until Initialise has run, and a second Initialise empties it. The kind-name test at the end
 * stands apart and uses no fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/callback_fixture.h"
#include "base/callback_kinds.h"

namespace razadur::testing {
namespace {

using RegisterExport = int32_t(NQ_CALL*)(int32_t, nqCallbackProcedure);

// One row of the table. The tests call kinds.front() without checking, so a row needs at least one
// kind.
struct RegistrationExport {
  RegisterExport function;
  // Kept as separate text because it can differ from the function's name: the row for
  // nqRegisterOrderCancelFailureCallback expects "nqRegisterOrderFailureCallback".
  const char* traceName;
  // No kind appears in two rows. The neighbour check below relies on this, as it expects a refusal
  // for the next row's first kind.
  std::vector<int32_t> kinds;
};

const std::vector<RegistrationExport>& AllExports() {
  static const std::vector<RegistrationExport> exports = {
      {nqRegisterCallback, "nqRegisterCallback", {3, 6, 7, 18}},
      {nqRegisterLinkStateCallback, "nqRegisterLinkStateCallback", {1, 2}},
      {nqRegisterMsgCallback, "nqRegisterMsgCallback", {4}},
      {nqRegisterOrderCallback, "nqRegisterOrderCallback", {5}},
      {nqRegisterFillCallback, "nqRegisterFillCallback", {9}},
      {nqRegisterPriceCallback, "nqRegisterPriceCallback", {8}},
      {nqRegisterBlankPriceCallback, "nqRegisterBlankPriceCallback", {27}},
      {nqRegisterGenericPriceCallback, "nqRegisterGenericPriceCallback", {26}},
      {nqRegisterDOMCallback, "nqRegisterDOMCallback", {21}},
      {nqRegisterContractCallback, "nqRegisterContractCallback", {11, 12, 33}},
      {nqRegisterCommodityCallback, "nqRegisterCommodityCallback", {32}},
      {nqRegisterExchangeCallback, "nqRegisterExchangeCallback", {31, 36}},
      {nqRegisterStatusCallback, "nqRegisterStatusCallback", {10}},
      {nqRegisterExchangeRateCallback, "nqRegisterExchangeRateCallback", {13}},
      {nqRegisterConStatusCallback, "nqRegisterConStatusCallback", {14}},
      {nqRegisterOrderCancelFailureCallback, "nqRegisterOrderFailureCallback", {15}},
      {nqRegisterOrderSentFailureCallback, "nqRegisterOrderSentFailureCallback", {28}},
      {nqRegisterOrderQueuedFailureCallback, "nqRegisterOrderQueuedFailureCallback", {29}},
      {nqRegisterAtBestCallback, "nqRegisterAtBestCallback", {16}},
      {nqRegisterTickerCallback, "nqRegisterTickerCallback", {17}},
      {nqRegisterSubscriberDepthCallback, "nqRegisterSubscriberDepthCallback", {19}},
      {nqRegisterAmendFailureCallback, "nqRegisterAmendFailureCallback", {25}},
      {nqRegisterSettlementCallback, "nqRegisterSettlementCallback", {22}},
      {nqRegisterStrategyCreateSuccess, "nqRegisterStrategyCreateSuccess", {23}},
      {nqRegisterStrategyCreateFailure, "nqRegisterStrategyCreateFailure", {24}},
      {nqRegisterOrderBookReset, "nqRegisterOrderBookReset", {30}},
      {nqRegisterTraderAddedCallback, "nqRegisterTraderAddedCallBack", {37}},
      {nqRegisterOrderTypeUpdateCallback, "nqRegisterOrderTypeUpdateCallBack", {38}},
  };
  return exports;
}

using CallbackRegistration = CallbackAreaTest;

TEST_F(CallbackRegistration, EveryExportBeforeInitialiseAnswersOne) {
  for (const auto& entry : AllExports()) {
    // A real procedure is passed, so the refusal comes from the missing session and not from a
    // null argument.
    EXPECT_EQ(entry.function(entry.kinds.front(), Recorder<0>()), NQ_NOT_INITIALISED)
        << entry.traceName;
    EXPECT_FALSE(IsCallbackRegistered(entry.kinds.front())) << entry.traceName;
  }
}

TEST_F(CallbackRegistration, EachExportAcceptsExactlyItsKinds) {
  Initialise();
  // Tracing is switched on before the first export is called, because the loop searches the trace
  // for the line of each accepted registration.
  EnableDebugSwitches(kTraceAppCalls);
  const auto& exports = AllExports();
  for (std::size_t i = 0; i < exports.size(); ++i) {
    const auto& entry = exports[i];
    for (const int32_t kind : entry.kinds) {
      EXPECT_EQ(entry.function(kind, Recorder<1>()), NQ_SUCCESS) << entry.traceName << " " << kind;
      EXPECT_EQ(RegisteredProcedure(kind), Recorder<1>()) << entry.traceName << " " << kind;
      // For kind 5 the text searched for is "nqRegisterOrderCallback: added routine nqOrder".
      EXPECT_NE(TraceText().find(std::string(entry.traceName) + ": added routine " +
                                 CallbackKindName(kind)),
                std::string::npos)
          << entry.traceName << " " << kind;
    }
    // The modulo wraps the last row round to the first, so the export for kind 38 is tried with
    // kind 3.
    const int32_t neighbour = exports[(i + 1) % exports.size()].kinds.front();
    // No row accepts 0, 20, 34, 35 or 39: three are gaps inside the table's range of 1 to 38, and
    // the other two lie just outside it.
    for (const int32_t kind : {0, 20, 34, 35, 39, -1, 104, neighbour}) {
      // The registry is emptied before each refused call, so a slot found filled afterwards could
      // only have been filled by that call.
      ClearCallbackRegistry();
      EXPECT_EQ(entry.function(kind, Recorder<2>()), NQ_UNKNOWN_CALLBACK)
          << entry.traceName << " " << kind;
      EXPECT_FALSE(IsCallbackRegistered(kind)) << entry.traceName << " " << kind;
    }
  }
}

TEST_F(CallbackRegistration, NilRemovesAndLaterRegistrationReplaces) {
  Initialise();
  EXPECT_EQ(nqRegisterContractCallback(nqContractAdded, Recorder<11>()), NQ_SUCCESS);
  EXPECT_EQ(nqRegisterContractCallback(nqContractDeleted, Recorder<12>()), NQ_SUCCESS);
  EXPECT_EQ(RegisteredProcedure(nqContractAdded), Recorder<11>());
  EXPECT_EQ(RegisteredProcedure(nqContractDeleted), Recorder<12>());
  EXPECT_EQ(nqRegisterContractCallback(nqContractAdded, Recorder<33>()), NQ_SUCCESS);
  EXPECT_EQ(RegisteredProcedure(nqContractAdded), Recorder<33>());
  // A null procedure is a valid request that clears the slot and answers success. Only the named
  // kind is affected, so nqContractDeleted stays registered.
  EXPECT_EQ(nqRegisterContractCallback(nqContractAdded, nullptr), NQ_SUCCESS);
  EXPECT_FALSE(IsCallbackRegistered(nqContractAdded));
  EXPECT_TRUE(IsCallbackRegistered(nqContractDeleted));
  // A refused kind leaves the slot it names as it was.
  EXPECT_EQ(nqRegisterPriceCallback(nqPriceUpdate, Recorder<8>()), NQ_SUCCESS);
  // Null would clear the slot if the kind were accepted, so this shows that a wrong kind is
  // refused before the null is acted on.
  EXPECT_EQ(nqRegisterCallback(nqPriceUpdate, nullptr), NQ_UNKNOWN_CALLBACK);
  EXPECT_EQ(RegisteredProcedure(nqPriceUpdate), Recorder<8>());
}

TEST_F(CallbackRegistration, NewInitialiseForgetsEveryRegistration) {
  Initialise();
  EXPECT_FALSE(RequiredCallbacksRegistered());
  nqRegisterLinkStateCallback(nqHostLinkStateChange, Recorder<1>());
  nqRegisterCallback(nqLogonStatus, Notifier<3>());
  EXPECT_FALSE(RequiredCallbacksRegistered());
  nqRegisterCallback(nqForcedLogout, Notifier<6>());
  EXPECT_TRUE(RequiredCallbacksRegistered());
  // Every kind in the table is filled first, so the second Initialise has something to forget in
  // each slot.
  for (const auto& entry : AllExports()) {
    for (const int32_t kind : entry.kinds) entry.function(kind, Recorder<0>());
  }
  Initialise();
  // The range runs two past each end of the table's kinds 1 to 38.
  for (int32_t kind = -1; kind <= 40; ++kind) EXPECT_FALSE(IsCallbackRegistered(kind)) << kind;
  EXPECT_EQ(nqReady(), NQ_CALLBACKS_NOT_SET);
  nqRegisterLinkStateCallback(nqHostLinkStateChange, Recorder<1>());
  nqRegisterCallback(nqLogonStatus, Notifier<3>());
  EXPECT_EQ(nqReady(), NQ_CALLBACKS_NOT_SET);  // the forced-logout procedure is missing too
}

TEST(CallbackKindNames, NamedKindsAndInvalid) {
  // Kind 20 has a name although no row of AllExports accepts it, while 34 and 35 are unnamed gaps
  // inside the range.
  const std::pair<int32_t, const char*> cases[] = {
      {1, "nqHostLinkStateChange"},
      {5, "nqOrder"},
      {20, "nqVTSUpdate"},
      {22, "nqSettlementCallback"},
      {33, "nqContractUpdate"},
      {36, "nqPurgeCompleted"},
      {38, "nqOrderTypeUpdate"},
      {34, "Invalid"},
      {35, "Invalid"},
      {0, "Invalid"},
      {39, "Invalid"},
      {-1, "Invalid"},
  };
  for (const auto& [kind, name] : cases) EXPECT_EQ(CallbackKindName(kind), name) << kind;
}

}  // namespace
}  // namespace razadur::testing
