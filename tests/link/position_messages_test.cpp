// The start- and end-of-day position reports: one netted fill per account and contract,
// overwritten by a repeated report, netted into positions in time order and into the margin
// orders once; the positional subscription; unknown accounts and contracts; downloads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/callback_queue.h"
#include "link/fill_message.h"
#include "link/position_messages.h"
#include "link/tag_value_fields.h"
#include "support/host_fields.h"
#include "model/fill_queue.h"
#include "model/margin_order_list.h"
#include "model/model_positions.h"
#include "model/order_queue.h"
#include "model/trader_account_queue.h"
#include "model/trader_position.h"
#include "model/user_message_queue.h"
#include "model/model_fixture.h"
#include "razadur.h"
#include "support/manual_clock.h"

namespace razadur::testing {
namespace {

// Builds a session holding the same commodity and month on two exchanges, CME and ICE, so tests
// can tell whether a report is matched by exchange as well. Reports and fills enter as host
// fields, and the tests then read the fill queue, the positions, the margin orders and the
// callbacks.
class PositionMessagesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ClearCallbacks();
    // The base SetUp has to come first, because the fill and order queues are built on models that
    // the session already holds.
    S().FillQ = std::make_unique<TFillQ>(S().PositionModel.get());
    S().UserMessageQ = std::make_unique<TUserMessageQ>();
    S().OrderQ = std::make_unique<TOrderQ>(S().OrderModel.get());
    S().UserName = "trader1";
    TCommodity* commodity = AddCommodity("CME", "ZN");
    commodity->OnePoint = 10;
    contract_ = AddContract(commodity, "F", "Mar27");
    contract_->DeltaList().SetDelta("TPP", "1");
    TCommodity* other = AddCommodity("ICE", "ZN");
    other->OnePoint = 10;
    otherExchange_ = AddContract(other, "F", "Mar27");
    // An unknown account is added only while downloading, so the flag is raised just for this
    // call. Left on, it would also hold back the fill callbacks that the tests count.
    S().Downloading = true;
    account_ = S().TraderAccountQ->FindOrAdd("ACC1");
    S().Downloading = false;
  }
  void TearDown() override {
    // The callback queue is reached without a session, so records left in it could turn up in the
    // next test.
    ClearCallbacks();
    ModelTest::TearDown();
  }

  void StartOfDay(const std::string& longLots, const std::string& shortLots, const std::string& price,
                  const std::string& account = "ACC1", const std::string& exchange = "CME") {
    // Psl carries the long lots and Pss the short ones, as text, so that a case can also send
    // something that is not a number.
    TMSODPosition(S()).ReceiveFields(HostFields({{"Msg", "3676"}, {"Ex", exchange}, {"C", "ZN"}, {"CD", "Mar27"}, {"TA", account}, {"Psl", longLots}, {"Pss", shortLots}, {"Pr", price}, {"OPr", "0"}}));
  }
  void EndOfDay(const std::string& longLots, const std::string& shortLots, const std::string& price,
                const std::string& exchange = "CME") {
    TMEODPosition(S()).ReceiveFields(HostFields({{"Msg", "3702"}, {"Ex", exchange}, {"C", "ZN"}, {"CD", "Mar27"}, {"TA", "ACC1"}, {"Psl", longLots}, {"Pss", shortLots}, {"Pr", price}}));
  }
  void DayFill(const std::string& id, const std::string& side, const std::string& lots, const std::string& price) {
    // Side 2 is a sale. The fill is dated on the clock's own day, a day later than the date given
    // to a report's fill, which is what puts the report first in time order.
    TMFill(S()).ReceiveFields(HostFields({{"Msg", "3602"}, {"FID", id}, {"Ex", "CME"}, {"C", "ZN"}, {"CD", "Mar27"}, {"BS", side}, {"Fil", lots}, {"Pr", price}, {"OID", "O" + id}, {"DF", "20230315093000"}, {"FTy", "1"}, {"TA", "ACC1"}}));
  }

  static std::string SODKey(const std::string& account = "ACC1", const std::string& exchange = "CME") {
    // Fills made from reports are stored under their plain ID with a 0xFF byte in front.
    return "\xFF" + StartOfDayFillID(account, exchange, "ZN", "Mar27");
  }
  // Empties the whole queue, dropping records of other kinds, so a second call sees only what was
  // queued since. It expects every fill it meets to come from a report.
  std::vector<std::string> AnnouncedFills() {
    std::vector<std::string> ids;
    while (auto record = TakeCallback()) {
      if (record->kind != nqFill) continue;
      nqFillCallbackRecord fill;
      // The payload is raw bytes; copying it into a real record avoids reading it through a
      // pointer of another type or alignment.
      std::memcpy(&fill, record->payload.data(), sizeof fill);
      // The callback shows NETTED as the order ID, although the stored fill has 0 there and keeps
      // NETTED as its exchange order ID.
      EXPECT_STREQ(fill.OrderID, "NETTED");
      ids.push_back(fill.FillID);
    }
    return ids;
  }
  const TPositionRecord& Record(const std::string& account = "ACC1") {
    const TPositionRecord* record = contract_->Positions().Find(account);
    EXPECT_NE(record, nullptr);
    // Stands in when the account has no record, so the test reports the failure and goes on
    // instead of following a null pointer.
    static const TPositionRecord none;
    return record != nullptr ? *record : none;
  }

  ManualClock clock_;  // 2023-03-15: a report's fill is dated the day before
  TContractItem* contract_ = nullptr;
  TContractItem* otherExchange_ = nullptr;
  TTraderAccountItem* account_ = nullptr;
};

TEST_F(PositionMessagesTest, AReportBecomesOneNettedFillOfItsLongOrShortSide) {
  struct Case {
    std::string longLots, shortLots;
    TPurchase side;
    std::int32_t lots;
  };
  // Long lots above zero win and the short lots are then ignored: 5/3 is a buy of 5. Otherwise the
  // fill is a sale of the short lots. Text that is no number counts as zero, so x/2 sells 2, and
  // negative lots become zero. An empty position still makes a fill, of 0 lots.
  const std::vector<Case> cases = {
      {"5", "3", TPurchase::Buy, 5},
      {"0", "3", TPurchase::Sell, 3},
      {"0", "0", TPurchase::Sell, 0},
      {"x", "2", TPurchase::Sell, 2},
      {"-4", "-1", TPurchase::Sell, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.longLots + "/" + c.shortLots);
    // All cases share one key, so without this the later ones would test overwriting instead of a
    // fresh fill.
    S().FillQ->Clear();
    StartOfDay(c.longLots, c.shortLots, "101.5");
    ASSERT_EQ(S().FillQ->Count(), 1);
    const TFill* fill = S().FillQ->FindFill(SODKey());
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->FillID, "\xFFOP,ACC1,CME,ZN,Mar27");
    EXPECT_EQ(fill->BuySell, c.side);
    EXPECT_EQ(fill->Lots, c.lots);
    EXPECT_DOUBLE_EQ(fill->Price, 101.5);
    EXPECT_EQ(fill->OrderID, "0");
    EXPECT_EQ(fill->DateFilled, "20230314");
    EXPECT_EQ(fill->DateHostReceived, "20230314");
    EXPECT_EQ(fill->TimeFilled, "000000");
    EXPECT_EQ(fill->TimeHostReceived, "000000");
    EXPECT_EQ(fill->ExchangeOrderID, "NETTED");
    EXPECT_EQ(fill->FillType, TFillType::fltpNETTED);
    EXPECT_EQ(fill->UserName, "trader1");
    EXPECT_TRUE(fill->IsSODFill);
    EXPECT_FALSE(fill->IsEODFill);
  }
  // A start-of-day report forces a subscription to its contract; an end-of-day report does not.
  EXPECT_TRUE(contract_->ForcedSubscription);
}

TEST_F(PositionMessagesTest, ARepeatedReportOverwritesItsFillRecomputesThePositionAndNetsMarginOnce) {
  StartOfDay("5", "0", "100");
  // A working sell order in the margin orders: the position netted against it once already.
  auto sell = std::make_unique<TMarginOrderItem>();
  sell->OrderID = "S1";
  sell->BuySell = 2;
  sell->Lots = 3;
  sell->Contract = contract_;
  // The list takes ownership, so the order is looked up again by its ID further down.
  account_->MarginOrders.FindOrCreate(*contract_).Put(std::move(sell));

  StartOfDay("7", "0", "100.5");
  ASSERT_EQ(S().FillQ->Count(), 1);
  const TFill* fill = S().FillQ->FindFill(SODKey());
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->Lots, 7);
  // The position is worked out again from the replaced fill: 7 bought, not 5 + 7 = 12.
  EXPECT_EQ(Record().Buys, 7);
  EXPECT_EQ(Record().Netted.TotalLots(), 7);
  EXPECT_EQ(Record().Netted.ReportedSOD.LongLots, 7);
  EXPECT_EQ(Record().Netted.ReportedSOD.LongLotsLeft, 7);
  const TMarginOrderList* margin = account_->MarginOrders.Find(*contract_);
  ASSERT_NE(margin, nullptr);
  ASSERT_NE(margin->Find("S1"), nullptr);
  // Netting the repeated report here again would set its bought lots against these 3 sold ones.
  EXPECT_EQ(margin->Find("S1")->Lots, 3);
  // The repeat is announced too, under the same ID, though only one fill is stored.
  EXPECT_EQ(AnnouncedFills(), (std::vector<std::string>{fill->FillID, fill->FillID}));
  // The account lists the contract once, however often its report comes.
  EXPECT_EQ(account_->FillContracts, std::vector<TContractItem*>{contract_});
}

TEST_F(PositionMessagesTest, TheStartOfDayFillNetsFirstWhateverCameBeforeItAsAReloadWould) {
  // The day's sale arrives before the start-of-day report: the position still opens with the
  // start-of-day lots, bought at 100, so the sale at 105 earns 5 x 5 points.
  DayFill("1", "2", "2", "105");
  StartOfDay("5", "0", "100");
  EXPECT_EQ(Record().Buys, 5);
  EXPECT_EQ(Record().Sells, 2);
  EXPECT_DOUBLE_EQ(Record().TickPL, 25);
  EXPECT_EQ(Record().Netted.TotalLots(), 3);
  const double before = Record().TickPL;
  // Working the account out afresh from its stored fills must give the same profit as the late
  // report did; a difference would mean that the result depends on the order of arrival.
  contract_->Positions().RecalcAccount(*S().PositionModel, "ACC1");
  EXPECT_DOUBLE_EQ(Record().TickPL, before);
}

TEST_F(PositionMessagesTest, EndOfDayFillsAreKeptPerExchangeAndOverwrittenWithoutASubscription) {
  EndOfDay("4", "0", "99");
  EndOfDay("0", "2", "98", "ICE");
  EndOfDay("6", "0", "99.5");
  // Three reports leave two fills: the second one for CME replaces 4 lots with 6, while ICE has a
  // key of its own.
  ASSERT_EQ(S().FillQ->Count(), 2);
  const TFill* cme = S().FillQ->FindFill("\xFF" + EndOfDayFillID("ACC1", "CME", "ZN", "Mar27"));
  const TFill* ice = S().FillQ->FindFill("\xFF" + EndOfDayFillID("ACC1", "ICE", "ZN", "Mar27"));
  ASSERT_NE(cme, nullptr);
  ASSERT_NE(ice, nullptr);
  // The literal is in two parts because C is a hexadecimal digit: written together, the escape
  // would run on into the ID.
  EXPECT_EQ(cme->FillID,
            "\xFF"
            "CL,ACC1,CME,ZN,Mar27");
  EXPECT_TRUE(cme->IsEODFill);
  EXPECT_FALSE(cme->IsSODFill);
  EXPECT_EQ(cme->Lots, 6);
  EXPECT_EQ(Record().Buys, 6);
  const TPositionRecord* iceRecord = otherExchange_->Positions().Find("ACC1");
  ASSERT_NE(iceRecord, nullptr);
  EXPECT_EQ(iceRecord->Sells, 2);
  // End-of-day lots count as bought but leave the reported start-of-day figures alone.
  EXPECT_EQ(Record().Netted.ReportedSOD.LongLots, 0);
  EXPECT_FALSE(contract_->ForcedSubscription);
  EXPECT_EQ(account_->FillContracts, (std::vector<TContractItem*>{contract_, otherExchange_}));
  EXPECT_EQ(AnnouncedFills().size(), 3u);
}

TEST_F(PositionMessagesTest, UnknownAccountsDownloadsAndUnknownContracts) {
  // Outside a download an unknown account is not created: the fill nets by its name only.
  StartOfDay("3", "0", "100", "NOBODY");
  // A null result shows that the report did not create the account, and this lookup does not add
  // it either, as no download is running.
  EXPECT_EQ(S().TraderAccountQ->FindOrAdd("NOBODY"), nullptr);
  EXPECT_NE(S().FillQ->FindFill(SODKey("NOBODY")), nullptr);
  EXPECT_EQ(Record("NOBODY").Buys, 3);
  EXPECT_EQ(AnnouncedFills().size(), 1u);

  S().Downloading = true;
  StartOfDay("2", "0", "100");
  S().Downloading = false;
  // During the download the fill is stored and netted as usual; only its callback is held back.
  EXPECT_EQ(Record().Buys, 2);
  EXPECT_TRUE(AnnouncedFills().empty());

  TMSODPosition(S()).ReceiveFields(HostFields({{"Msg", "3677"}, {"Ex", "CME"}, {"C", "ZN"}, {"CD", "Dec99"}, {"TA", "ACC1"}, {"Psl", "1"}}));
  TMEODPosition(S()).ReceiveFields(HostFields({{"Msg", "3703"}, {"Ex", "CME"}, {"C", "ZN"}, {"CD", "Dec99"}, {"TA", "ACC1"}, {"Psl", "1"}}));
  // Still the two fills from before, for NOBODY and ACC1: a report for an unknown contract adds
  // none and leaves a trace line naming the kind of report.
  EXPECT_EQ(S().FillQ->Count(), 2);
  const std::string trace = TraceText();
  EXPECT_NE(trace.find("Cannot find Contract CME \\ ZN \\ Dec99 for SOD Position"), std::string::npos);
  EXPECT_NE(trace.find("Cannot find Contract CME \\ ZN \\ Dec99 for EOD Position"), std::string::npos);
}

}  // namespace
}  // namespace razadur::testing
