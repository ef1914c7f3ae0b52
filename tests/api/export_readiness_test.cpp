// The readiness answers of every export that reads or changes the session's data: without a
// session each answers NQ_NOT_INITIALISED, and with a session whose user has not logged on
// NQ_NOT_LOGGED_ON, except those the interface lets run without one. Each is called with
// zero-filled records and empty names, so a missing check shows as a wrong code or a crash.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "razadur.h"
#include "support/session_fixture.h"

namespace razadur {
namespace {

// Zero-filled room for any record or text an export reads or writes.
struct Buffers {
  // The alignment lets the start of the array serve as a record whose fields need up to 8 bytes of
  // alignment. The braces zero the whole array, which also makes it an empty string when it is
  // read as text.
  alignas(8) std::array<char, 8192> bytes{};
  // Points into this object's own array, so text and the records from As share the same memory. A
  // copied Buffers would still point at the original's array, which is why the calls take it by
  // reference.
  char* text = bytes.data();
  // Kept apart from the array, so a count written here does not disturb the text or record bytes,
  // and the two can be checked separately.
  std::int32_t number = 0;
  // Every record type is given the same address. nqAddBasisOrder, for example, receives two order
  // records, a basis record and a text that all overlap. That is harmless while the array is all
  // zeros and the call is refused, but it cannot hold different values for different arguments.
  template <class Record>
  Record* As() {
    // Stops the build if a record outgrows the array, where a plain cast would let an export write
    // past its end. The check covers one record, not an array of them.
    static_assert(sizeof(Record) <= sizeof(bytes));
    return reinterpret_cast<Record*>(bytes.data());
  }
};

// Must not be 0, because a refused count is expected to read 0 and has to be told apart from a
// number that was never written.
constexpr std::int32_t kMark = 7;
// Differs from both the character '0' and the terminator, so a marked buffer cannot already look
// like the "0" text or an empty string.
constexpr char kMarkByte = 0x5A;

// One row of the readiness table: a call and the code it must give in each of two session states.
// The same call is used for both, so the difference in the answer comes from the session alone.
struct ReadinessCase {
  // Used only in failure messages. It isn't tied to the function in the lambda, so the two must be
  // kept in step by hand.
  const char* name;
  // Takes its buffers as an argument so that the row keeps no state between calls. The braces in
  // int{...} reject a narrowing conversion, so an export whose result type might not fit an int
  // would fail to compile.
  std::function<int(Buffers&)> call;
  // The code expected before nqInitialise has succeeded. Two rows differ from NQ_NOT_INITIALISED:
  // nqPriceSnapshot answers NQ_UNKNOWN_CALLBACK and nqBlankPrices answers NQ_SUCCESS.
  int withoutSession;
  // The code expected with a session but no logon. Where it isn't NQ_NOT_LOGGED_ON, the export got
  // as far as another answer: nqSubscribeBroadcast reports an unknown exchange for the empty name,
  // and nqGetUsrMsg reports index 1 as invalid.
  int withoutLogon;
};

// Holds the rows in the order they are called, and both passes of the readiness test share them.
// An export added here needs its answer for both states, and its call must not log on or otherwise
// change the session in a way that alters the answers of later rows.
const std::vector<ReadinessCase>& Cases() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. nqLogOn comes first and must fail with NQ_NOT_CONNECTED; if it logged on, the rows
  // below expecting NQ_NOT_LOGGED_ON would fail in the second pass.
  static const std::vector<ReadinessCase> cases = {
      {"nqLogOn", [](Buffers& b) { return int{nqLogOn(b.As<TLogonRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_CONNECTED},
      {"nqGetLogonStatus", [](Buffers& b) { return int{nqGetLogonStatus(b.As<TLogonStatusRec>())}; }, NQ_NOT_INITIALISED, NQ_SUCCESS},
      {"nqDOMEnabled", [](Buffers&) { return int{nqDOMEnabled()}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqPostTradeAmendEnabled", [](Buffers&) { return int{nqPostTradeAmendEnabled()}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqEnabledFunctionality", [](Buffers& b) { return int{nqEnabledFunctionality(&b.number, &b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCountExchanges", [](Buffers& b) { return int{nqCountExchanges(&b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetExchange", [](Buffers& b) { return int{nqGetExchange(1, b.As<TExchangeRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetExchangeByName", [](Buffers& b) { return int{nqGetExchangeByName(b.text, b.As<TExchangeRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqExchangeExists", [](Buffers& b) { return int{nqExchangeExists(b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetExchangeRate", [](Buffers& b) { return int{nqGetExchangeRate(b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCountTraders", [](Buffers& b) { return int{nqCountTraders(&b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetTrader", [](Buffers& b) { return int{nqGetTrader(1, b.As<TTraderRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetTraderByName", [](Buffers& b) { return int{nqGetTraderByName(b.text, b.As<TTraderRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqTraderExists", [](Buffers& b) { return int{nqTraderExists(b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCountOrderTypes", [](Buffers& b) { return int{nqCountOrderTypes(&b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetOrderType", [](Buffers& b) { return int{nqGetOrderType(1, b.As<TOrderTypeRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCountCommodities", [](Buffers& b) { return int{nqCountCommodities(&b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetCommodity", [](Buffers& b) { return int{nqGetCommodity(1, b.As<TCommodityRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCommodityExists", [](Buffers& b) { return int{nqCommodityExists(b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetCommodityByName", [](Buffers& b) { return int{nqGetCommodityByName(b.text, b.text, b.As<TCommodityRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCountContracts", [](Buffers& b) { return int{nqCountContracts(&b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetContract", [](Buffers& b) { return int{nqGetContract(1, b.As<TContractRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetExtendedContract", [](Buffers& b) { return int{nqGetExtendedContract(1, b.As<TExtendedContractRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetContractByName", [](Buffers& b) { return int{nqGetContractByName(b.text, b.text, b.text, b.As<TContractRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetExtendedContractByName", [](Buffers& b) { return int{nqGetExtendedContractByName(b.text, b.text, b.text, b.As<TExtendedContractRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetContractByExternalID", [](Buffers& b) { return int{nqGetContractByExternalID(b.As<TContractRec>(), b.As<TContractRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqContractExists", [](Buffers& b) { return int{nqContractExists(b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCountContractAtBest", [](Buffers& b) { return int{nqCountContractAtBest(b.text, b.text, b.text, &b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetContractAtBest", [](Buffers& b) { return int{nqGetContractAtBest(b.text, b.text, b.text, 1, b.As<TAtBestRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetContractAtBestPrices", [](Buffers& b) { return int{nqGetContractAtBestPrices(b.text, b.text, b.text, b.As<TAtBestPricesRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCountContractSubscriberDepth", [](Buffers& b) { return int{nqCountContractSubscriberDepth(b.text, b.text, b.text, &b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetContractSubscriberDepth", [](Buffers& b) { return int{nqGetContractSubscriberDepth(b.text, b.text, b.text, 1, b.As<TSubscriberDepthRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqSubscribePrice", [](Buffers& b) { return int{nqSubscribePrice(b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqUnsubscribePrice", [](Buffers& b) { return int{nqUnsubscribePrice(b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqSubscribeToMarket", [](Buffers& b) { return int{nqSubscribeToMarket(b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqUnsubscribeToMarket", [](Buffers& b) { return int{nqUnsubscribeToMarket(b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqSubscribeBroadcast", [](Buffers& b) { return int{nqSubscribeBroadcast(b.text)}; }, NQ_NOT_INITIALISED, NQ_UNKNOWN_EXCHANGE},
      {"nqUnsubscribeBroadcast", [](Buffers& b) { return int{nqUnsubscribeBroadcast(b.text)}; }, NQ_NOT_INITIALISED, NQ_UNKNOWN_EXCHANGE},
      {"nqPriceSnapshot", [](Buffers&) { return int{nqPriceSnapshot(1, 1, 1, 1)}; }, NQ_UNKNOWN_CALLBACK, NQ_UNKNOWN_CALLBACK},
      {"nqBlankPrices", [](Buffers&) { return int{nqBlankPrices()}; }, NQ_SUCCESS, NQ_SUCCESS},
      {"nqGetPrice", [](Buffers& b) { return int{nqGetPrice(1, b.As<TPriceRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetPriceForContract", [](Buffers& b) { return int{nqGetPriceForContract(b.text, b.text, b.text, b.As<TPriceRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetGenericPrice", [](Buffers& b) { return int{nqGetGenericPrice(b.text, b.text, b.text, 1, 1, b.As<TPriceDetailRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCreateStrategy", [](Buffers& b) { return int{nqCreateStrategy('N', 1, b.text, b.text, b.As<TStrategyLegRec>())}; }, NQ_NOT_INITIALISED, NQ_NO_UNDERLYING_CONTRACT},
      {"nqAddOrder", [](Buffers& b) { return int{nqAddOrder(b.As<TNewOrderRec>(), b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqAddOrderEx", [](Buffers& b) { return int{nqAddOrderEx(b.As<TNewOrderRec>(), b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqAddProtectionOrder", [](Buffers& b) { return int{nqAddProtectionOrder(b.As<TNewOrderRec>(), b.As<TProtectionRec>(), b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqAddBatchOrder", [](Buffers& b) { return int{nqAddBatchOrder(1, b.As<TNewOrderRec>(), b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqAddAggregateOrder", [](Buffers& b) { return int{nqAddAggregateOrder(b.As<TAggOrderRec>(), b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqAddCustRequest", [](Buffers& b) { return int{nqAddCustRequest(b.As<TCustRequestRec>(), b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqAddCrossingOrder", [](Buffers& b) { return int{nqAddCrossingOrder(b.As<TNewOrderRec>(), b.As<TNewOrderRec>(), b.As<TLegPricesRec>(), b.text, 'N')}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqAddBlockOrder", [](Buffers& b) { return int{nqAddBlockOrder(b.As<TNewOrderRec>(), b.As<TNewOrderRec>(), b.As<TLegPricesRec>(), b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqAddBasisOrder", [](Buffers& b) { return int{nqAddBasisOrder(b.As<TNewOrderRec>(), b.As<TNewOrderRec>(), b.As<TBasisDetailRec>(), b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqAddAAOrder", [](Buffers& b) { return int{nqAddAAOrder(b.As<TNewOrderRec>(), b.As<TNewOrderRec>(), b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCountOrders", [](Buffers& b) { return int{nqCountOrders(&b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetOrder", [](Buffers& b) { return int{nqGetOrder(1, b.As<TOrderDetailRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetOrderByID", [](Buffers& b) { return int{nqGetOrderByID(b.text, b.As<TOrderDetailRec>(), 1)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetOrderIndex", [](Buffers& b) { return int{nqGetOrderIndex(b.text, &b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCountOrderHistory", [](Buffers& b) { return int{nqCountOrderHistory(1, &b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetOrderHistory", [](Buffers& b) { return int{nqGetOrderHistory(1, 1, b.As<TOrderDetailRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqOrderChecked", [](Buffers& b) { return int{nqOrderChecked(b.text, 'N')}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqQueryOrderStatus", [](Buffers& b) { return int{nqQueryOrderStatus(b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqSetUserIDFilter", [](Buffers&) { return int{nqSetUserIDFilter('N')}; }, NQ_NOT_INITIALISED, NQ_SUCCESS},
      {"nqAmendOrder", [](Buffers& b) { return int{nqAmendOrder(b.text, b.As<TAmendOrderRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqAmendOrderEx", [](Buffers& b) { return int{nqAmendOrderEx(b.text, b.As<TAmendOrderRec>(), b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqReParent", [](Buffers& b) { return int{nqReParent(b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqDoneForDay", [](Buffers& b) { return int{nqDoneForDay(b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCancelOrder", [](Buffers& b) { return int{nqCancelOrder(b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCancelOrderEx", [](Buffers& b) { return int{nqCancelOrderEx(b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCancelBuys", [](Buffers& b) { return int{nqCancelBuys(b.text, b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCancelSells", [](Buffers& b) { return int{nqCancelSells(b.text, b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCancelOrders", [](Buffers& b) { return int{nqCancelOrders(b.text, b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCancelBuysEx", [](Buffers& b) { return int{nqCancelBuysEx(b.text, b.text, b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCancelSellsEx", [](Buffers& b) { return int{nqCancelSellsEx(b.text, b.text, b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCancelAll", [](Buffers& b) { return int{nqCancelAll(b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCancelAllEx", [](Buffers& b) { return int{nqCancelAllEx(b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCountFills", [](Buffers& b) { return int{nqCountFills(&b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetFill", [](Buffers& b) { return int{nqGetFill(1, b.As<TFillRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetFillByID", [](Buffers& b) { return int{nqGetFillByID(b.text, b.As<TFillRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetContractPosition", [](Buffers& b) { return int{nqGetContractPosition(b.text, b.text, b.text, b.text, b.As<TPositionRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetOpenPosition", [](Buffers& b) { return int{nqGetOpenPosition(b.text, b.text, b.text, b.text, b.As<TPositionRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetTotalPosition", [](Buffers& b) { return int{nqGetTotalPosition(b.text, b.As<TPositionRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetAveragePrice", [](Buffers& b) { return int{nqGetAveragePrice(b.text, b.text, b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqgetConsolidatedPosition", [](Buffers& b) { return int{nqgetConsolidatedPosition(b.text, b.text, b.text, b.text, 1, b.As<TFillRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqMarginForTrade", [](Buffers& b) { return int{nqMarginForTrade(b.text, b.text, b.text, b.text, &b.number, b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_SUCCESS},
      {"nqPLBurnRate", [](Buffers& b) { return int{nqPLBurnRate(b.text, b.text, b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqOpenPositionExposure", [](Buffers& b) { return int{nqOpenPositionExposure(b.text, b.text, b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqBuyingPowerUsed", [](Buffers& b) { return int{nqBuyingPowerUsed(b.text, b.text, b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqBuyingPowerRemaining", [](Buffers& b) { return int{nqBuyingPowerRemaining(b.text, b.text, b.text, b.text, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqNextOrderSequence", [](Buffers& b) { return int{nqNextOrderSequence(&b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetOptionPremium", [](Buffers& b) { return int{nqGetOptionPremium(b.text, b.text, b.text, 'N', b.text, 1, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCountUsrMsgs", [](Buffers& b) { return int{nqCountUsrMsgs(&b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetUsrMsg", [](Buffers& b) { return int{nqGetUsrMsg(1, b.As<TUserMessageRec>())}; }, NQ_NOT_INITIALISED, NQ_INVALID_INDEX},
      {"nqGetUsrMsgByID", [](Buffers& b) { return int{nqGetUsrMsgByID(b.text, b.As<TUserMessageRec>())}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqAcknowledgeUsrMsg", [](Buffers& b) { return int{nqAcknowledgeUsrMsg(b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqCountReportTypes", [](Buffers& b) { return int{nqCountReportTypes(&b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetReportType", [](Buffers& b) { return int{nqGetReportType(1, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqReportTypeExists", [](Buffers& b) { return int{nqReportTypeExists(b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetReportSize", [](Buffers& b) { return int{nqGetReportSize(b.text, &b.number)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
      {"nqGetReport", [](Buffers& b) { return int{nqGetReport(b.text, 1, b.text)}; }, NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON},
  };
  return cases;
}

class ExportReadinessTest : public FrameTest {
 protected:
  // Creates a session without logging on, which is the second state the tests need. The code is
  // returned and not checked here, so that the calling test can stop on a failure.
  static int Initialise() { return nqInitialise('T', NQ_INTERFACE_VERSION, "TEST", "1.0", "", 1); }
};

// Runs the table twice, first with no session and then after Initialise. The order is fixed,
// because the first pass needs a state that no call in this test brings back once the session
// exists.
TEST_F(ExportReadinessTest, EveryExportAnswersItsReadinessCode) {
  for (const ReadinessCase& c : Cases()) {
    // A new set of buffers for each row, because an export may write to the ones it is given.
    // Reusing them could hand the next call a name or record that is no longer empty.
    Buffers b;
    EXPECT_EQ(c.call(b), c.withoutSession) << c.name << " without a session";
  }
  // An ASSERT, because without a session the whole second pass would report misleading failures.
  ASSERT_EQ(Initialise(), NQ_SUCCESS);
  for (const ReadinessCase& c : Cases()) {
    Buffers b;
    // Every code is checked with EXPECT, so one wrong row doesn't hide the rows after it. The
    // message gives the export and the state it was called in.
    EXPECT_EQ(c.call(b), c.withoutLogon) << c.name << " without a logon";
  }
}

// What a refused call leaves in the caller's buffers, which start marked: counts and sequence
// numbers read 0, risk figures "0", and order, message and mask reads stay as they were.
enum class Left { Zero,
                  // The text starts with '0' followed by a terminator. Bytes after the terminator
                  // are not looked at.
                  ZeroText,
                  // Both the number and the array must still hold their marks.
                  Untouched };

// One row of the second table. It has no expected code, because all rows share the same one within
// a pass; the check below receives it as an argument.
struct LeftCase {
  const char* name;
  // Rows that need a name or an order number pass a literal such as "" or "1" and not b.text. The
  // array is filled with marks here and has no terminator, so it can't stand in for an empty
  // string as it does in Cases.
  std::function<int(Buffers&)> call;
  // Holds for both passes: a count must be set to 0 even when the call is refused because there is
  // no session at all.
  Left left;
};

// Looks only at the part of the buffers that the given state concerns. For Zero the array is
// ignored, and for ZeroText the number is.
bool LeftAs(const Buffers& b, Left left) {
  switch (left) {
    case Left::Zero:
      return b.number == 0;
    case Left::ZeroText:
      // The comparison is sound even if the export wrote nothing: the first mark byte already
      // differs from '0', so strcmp stops there and does not run on through an array without a
      // terminator.
      return std::strcmp(b.text, "0") == 0;
    case Left::Untouched:
      // The front byte is where a record or text written by the export would begin, and the back
      // byte shows a fill of the whole array. The number is tested as well for exports such as
      // nqGetOrderIndex, which would write their result there.
      return b.number == kMark && b.bytes.back() == kMarkByte && b.bytes.front() == kMarkByte;
  }
  // Reached only by a value outside the three enumerators, and makes the expectation fail. The
  // switch has no default, so a compiler can warn when a new enumerator is left out.
  return false;
}

TEST_F(ExportReadinessTest, RefusedCallsLeaveTheCallersBuffersAsTheInterfaceSays) {
  // Static storage lets the check lambda below use the table with an empty capture list. These
  // rows all answer NQ_NOT_LOGGED_ON once a session exists, which is why nqGetUsrMsg, with its
  // different answer, could not be added as it stands.
  static const LeftCase cases[] = {
      {"nqCountOrders", [](Buffers& b) { return int{nqCountOrders(&b.number)}; }, Left::Zero},
      {"nqCountOrderHistory", [](Buffers& b) { return int{nqCountOrderHistory(0, &b.number)}; }, Left::Zero},
      {"nqCountFills", [](Buffers& b) { return int{nqCountFills(&b.number)}; }, Left::Zero},
      {"nqCountUsrMsgs", [](Buffers& b) { return int{nqCountUsrMsgs(&b.number)}; }, Left::Zero},
      {"nqNextOrderSequence", [](Buffers& b) { return int{nqNextOrderSequence(&b.number)}; }, Left::Zero},
      {"nqPLBurnRate", [](Buffers& b) { return int{nqPLBurnRate("", "", "", "", b.text)}; }, Left::ZeroText},
      {"nqOpenPositionExposure", [](Buffers& b) { return int{nqOpenPositionExposure("", "", "", "", b.text)}; },
       Left::ZeroText},
      {"nqBuyingPowerUsed", [](Buffers& b) { return int{nqBuyingPowerUsed("", "", "", "", b.text)}; },
       Left::ZeroText},
      {"nqBuyingPowerRemaining", [](Buffers& b) { return int{nqBuyingPowerRemaining("", "", "", "", b.text)}; },
       Left::ZeroText},
      {"nqGetOptionPremium", [](Buffers& b) { return int{nqGetOptionPremium("", "", "", 'B', "1", 1, b.text)}; },
       Left::ZeroText},
      {"nqGetOrder", [](Buffers& b) { return int{nqGetOrder(0, b.As<TOrderDetailRec>())}; }, Left::Untouched},
      {"nqGetOrderByID", [](Buffers& b) { return int{nqGetOrderByID("1", b.As<TOrderDetailRec>(), 0)}; },
       Left::Untouched},
      {"nqGetOrderHistory", [](Buffers& b) { return int{nqGetOrderHistory(0, 0, b.As<TOrderDetailRec>())}; },
       Left::Untouched},
      {"nqGetOrderIndex", [](Buffers& b) { return int{nqGetOrderIndex("1", &b.number)}; }, Left::Untouched},
      {"nqGetUsrMsgByID", [](Buffers& b) { return int{nqGetUsrMsgByID("1", b.As<TUserMessageRec>())}; },
       Left::Untouched},
      {"nqEnabledFunctionality",
       [](Buffers& b) { return int{nqEnabledFunctionality(&b.number, b.As<std::int32_t>())}; }, Left::Untouched},
  };
  // Runs all rows for one session state. The caller brings about that state first and passes the
  // code that every row must then answer.
  const auto check = [](int expected, const char* when) {
    for (const LeftCase& c : cases) {
      Buffers b;
      // The marks replace the zeros that Buffers starts with. Without them a count row would pass
      // even if the export never touched the number, since 0 is the expected value.
      b.bytes.fill(kMarkByte);
      b.number = kMark;
      EXPECT_EQ(c.call(b), expected) << c.name << when;
      // Checked after the code and independently of it, so a call that answers correctly but
      // leaves the wrong contents is still reported.
      EXPECT_TRUE(LeftAs(b, c.left)) << c.name << when;
    }
  };
  // Has to run before Initialise, while there is still no session.
  check(NQ_NOT_INITIALISED, " without a session");
  ASSERT_EQ(Initialise(), NQ_SUCCESS);
  // The same rows must leave the same contents as before, so a refusal for the missing logon
  // treats the caller's buffers just as a refusal for the missing session does.
  check(NQ_NOT_LOGGED_ON, " without a logon");
}

}  // namespace
}  // namespace razadur
