// The fill and position exports over fills and position reports received by their message
// classes: the fill record, look-ups by index and ID, positions and profits with their texts,
// totals by exchange rate, consolidated start-of-day positions, and their failure codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/fill_records.h"
#include "base/callback_queue.h"
#include "link/fill_message.h"
#include "link/position_messages.h"
#include "link/tag_value_fields.h"
#include "model/fill_queue.h"
#include "model/model_positions.h"
#include "model/order_queue.h"
#include "model/trader_position.h"
#include "model/user_message_queue.h"
#include "model/model_fixture.h"
#include "razadur.h"
#include "support/caller_records.h"
#include "support/test_support.h"

namespace razadur::testing {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

class FillExportsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ClearCallbacks();
    S().LoggedOn = true;
    S().FillQ = std::make_unique<TFillQ>(S().PositionModel.get());
    S().UserMessageQ = std::make_unique<TUserMessageQ>();
    S().OrderQ = std::make_unique<TOrderQ>(S().OrderModel.get());
    TCommodity* commodity = AddCommodity("CME", "ZN");
    commodity->OnePoint = 10;
    commodity->Currency = "EUR";
    contract_ = AddContract(commodity, "F", "Mar27");
    contract_->DeltaList().SetDelta("TPP", "100");
    auto rate = std::make_unique<TExchangeRate>();
    rate->Currency = "EUR";
    rate->Rate = 2;
    S().ExchangeRateQ->AddItem(std::move(rate));
    for (const char* name : {"ACC1", "ACC2"}) {
      auto account = std::make_unique<TTraderAccountItem>();
      account->TraderAccount = name;
      S().TraderAccountQ->AddItem(std::move(account));
    }
  }
  void TearDown() override {
    ClearCallbacks();
    ModelTest::TearDown();
  }

  void Receive(const Fields& pairs) {
    std::string text;
    for (const auto& [tag, value] : pairs) text += tag + "=" + value + '\x01';
    TFieldsList fields;
    fields.SetFields(text);
    const std::string code = fields.GetFieldValue("Msg", 0);
    if (code == "3602") TMFill(S()).ReceiveFields(fields);
    else TMSODPosition(S()).ReceiveFields(fields);
  }
  void HostFill(const std::string& id, const std::string& side, const std::string& lots, const std::string& price,
                const std::string& account = "ACC1", const std::string& type = "1") {
    Receive({{"Msg", "3602"}, {"FID", id}, {"Ex", "CME"}, {"C", "ZN"}, {"CD", "Mar27"}, {"BS", side}, {"Fil", lots}, {"Pr", price}, {"OID", "O" + id}, {"DF", "20270105101500"}, {"HRx", "20270105101501"}, {"FTy", type}, {"TA", account}, {"Usr", "trader1"}, {"EFID", "X" + id}, {"ErPr", price}, {"XcnId", "E" + id}, {"FSTy", "4"}, {"CtP", "BANK"}});
  }
  TPositionRec ContractPosition(const char* account = "ACC1", int expected = NQ_SUCCESS) {
    TPositionRec record = Filled<TPositionRec>();
    EXPECT_EQ(nqGetContractPosition("CME", "ZN", "Mar27", account, &record), expected);
    return record;
  }

  TContractItem* contract_ = nullptr;
};

TEST_F(FillExportsTest, TheFillRecordCarriesEveryFieldAndBadIndexesAndIDsGiveEight) {
  HostFill("101", "2", "3", "99.5");
  std::int32_t count = -1;
  ASSERT_EQ(nqCountFills(&count), NQ_SUCCESS);
  EXPECT_EQ(count, 1);

  TFillRec fill = Filled<TFillRec>();
  ASSERT_EQ(nqGetFill(0, &fill), NQ_SUCCESS);
  EXPECT_EQ(+fill.Index, 0);
  EXPECT_STREQ(fill.FillID, "101");
  EXPECT_STREQ(fill.Exchange, "CME");
  EXPECT_STREQ(fill.ContractName, "ZN");
  EXPECT_STREQ(fill.ContractDate, "Mar27");
  EXPECT_EQ(fill.BuySell, 'S');
  EXPECT_EQ(+fill.Lots, 3);
  EXPECT_STREQ(fill.Price, "99.5");
  EXPECT_STREQ(fill.OrderID, "O101");
  EXPECT_STREQ(fill.DateFilled, "20270105");
  EXPECT_STREQ(fill.TimeFilled, "101500");
  EXPECT_STREQ(fill.DateHostRecd, "20270105");
  EXPECT_STREQ(fill.TimeHostRecd, "101501");
  EXPECT_EQ(fill.FillType, 1);
  EXPECT_STREQ(fill.TraderAccount, "ACC1");
  EXPECT_STREQ(fill.UserName, "trader1");
  EXPECT_STREQ(fill.ExchangeFillID, "X101");
  EXPECT_STREQ(fill.ExchangeRawPrice, "99.5");
  EXPECT_STREQ(fill.ExecutionID, "E101");
  EXPECT_EQ(+fill.ItemStatus, 1);
  EXPECT_EQ(+fill.FillSubType, 4);
  EXPECT_STREQ(fill.CounterParty, "BANK");

  for (int index : {1, -1}) {
    fill = Filled<TFillRec>();
    EXPECT_EQ(nqGetFill(index, &fill), NQ_INVALID_INDEX);
    EXPECT_EQ(+fill.Index, -1);
    fill.Index = 0;
    EXPECT_TRUE(AllZero(fill));
  }
  fill = Filled<TFillRec>();
  EXPECT_EQ(nqGetFillByID("102", &fill), NQ_INVALID_INDEX);
  EXPECT_EQ(+fill.Index, -1);

  // A netted fill (type 3) is found by its plain ID through the key with the byte 255, and a
  // start-of-day position by the ID its record shows.
  HostFill("N7", "1", "1", "100", "ACC1", "3");
  ASSERT_EQ(nqGetFillByID(" N7 ", &fill), NQ_SUCCESS);
  EXPECT_STREQ(fill.FillID, "N7");
  EXPECT_EQ(fill.FillType, 3);
  Receive({{"Msg", "3676"}, {"Ex", "CME"}, {"C", "ZN"}, {"CD", "Mar27"}, {"TA", "ACC2"}, {"Psl", "4"}, {"Pr", "98"}});
  const std::string sodID = StartOfDayFillID("ACC2", "CME", "ZN", "Mar27");
  ASSERT_EQ(nqGetFillByID(sodID.c_str(), &fill), NQ_SUCCESS);
  EXPECT_EQ(std::string(fill.FillID), sodID);
  EXPECT_STREQ(fill.ExchOrderID, "NETTED");
  EXPECT_STREQ(fill.OrderID, "0");
  TFillRec byIndex;
  ASSERT_EQ(nqGetFill(fill.Index, &byIndex), NQ_SUCCESS);
  EXPECT_EQ(std::memcmp(&byIndex, &fill, sizeof fill), 0);

  // A position's ID longer than the record's field is shown cut, and found by what is shown.
  const std::string longDate(50, 'L');
  AddContract(S().CommodityQ->ItemAt(0), "F", longDate);
  const std::string longAccount(20, 'A');
  Receive({{"Msg", "3676"}, {"Ex", "CME"}, {"C", "ZN"}, {"CD", longDate}, {"TA", longAccount}, {"Psl", "1"}, {"Pr", "1"}});
  const std::string longID = StartOfDayFillID(longAccount, "CME", "ZN", longDate);
  ASSERT_GT(longID.size(), sizeof fill.FillID);
  ASSERT_EQ(nqGetFillByID(longID.c_str(), &fill), NQ_SUCCESS);
  const std::string shown = fill.FillID;
  EXPECT_EQ(shown, longID.substr(0, sizeof fill.FillID - 1));
  ASSERT_EQ(nqGetFillByID(shown.c_str(), &byIndex), NQ_SUCCESS);
  EXPECT_EQ(std::memcmp(&byIndex, &fill, sizeof fill), 0);
  EXPECT_EQ(nqGetFillByID(shown.substr(0, 60).c_str(), &byIndex), NQ_INVALID_INDEX);
}

TEST_F(FillExportsTest, PositionsAndProfitsAsHandComputed) {
  // Buy 5 at 100, sell 3 at 101: 5 points realised, 2 lots open at 100.
  HostFill("1", "1", "5", "100");
  HostFill("2", "2", "3", "101");
  // Without a trade the last fill's price stands in for it: (5 + 2 x (101 - 101)) x 10 = 50.
  TPositionRec position = ContractPosition();
  EXPECT_STREQ(position.Profit, "50");
  EXPECT_EQ(+position.Buys, 5);
  EXPECT_EQ(+position.Sells, 3);
  char average[21];
  std::memset(average, 'x', sizeof average);
  ASSERT_EQ(nqGetAveragePrice("CME", "ZN", "Mar27", "ACC1", average), NQ_SUCCESS);
  EXPECT_STREQ(average, "100");
  // Converted at the currency's rate of 2.
  ASSERT_EQ(nqGetTotalPosition("ACC1", &position), NQ_SUCCESS);
  EXPECT_STREQ(position.Profit, "25");
  EXPECT_EQ(+position.Buys, 5);
  EXPECT_EQ(+position.Sells, 3);

  // A last trade of 102: (5 + 2 x (102 - 101)) x 10 = 70; the open lots gain (102 - 100) x 2 x 10.
  ASSERT_TRUE(contract_->SetPriceValue(kLastTradeSlot, 102, false, 1));
  S().TraderAccountQ->SetPositionsDirty();
  EXPECT_STREQ(ContractPosition().Profit, "70");
  ASSERT_EQ(nqGetOpenPosition("CME", "ZN", "Mar27", "ACC1", &position), NQ_SUCCESS);
  EXPECT_STREQ(position.Profit, "40");
  EXPECT_EQ(+position.Buys, 2);
  EXPECT_EQ(+position.Sells, 0);
  ASSERT_EQ(nqGetTotalPosition("ACC1", &position), NQ_SUCCESS);
  EXPECT_STREQ(position.Profit, "35");

  // A short position shows in Sells only.
  HostFill("3", "2", "4", "103", "ACC2");
  ASSERT_EQ(nqGetOpenPosition("CME", "ZN", "Mar27", "ACC2", &position), NQ_SUCCESS);
  EXPECT_EQ(+position.Buys, 0);
  EXPECT_EQ(+position.Sells, 4);
  EXPECT_STREQ(position.Profit, "40");
}

// With the option-margin right an option's contract profit takes off the open-position profit
// of a long, keeps a short's as it is and adds it otherwise; without the right it is the
// profit of a future.
TEST_F(FillExportsTest, OptionContractProfitWithAndWithoutTheOptionMarginRight) {
  constexpr std::size_t kOptionMarginFlag = 5;
  TContractItem* option = AddContract(S().CommodityQ->ItemAt(0), "C", "Mar27 C 100");
  option->DeltaList().SetDelta("TPP", "100");
  int id = 0;
  const auto fill = [&](const char* account, const char* side, const char* lots, const char* price) {
    ++id;
    Receive({{"Msg", "3602"}, {"FID", "C" + std::to_string(id)}, {"Ex", "CME"}, {"C", "ZN"}, {"CD", "Mar27 C 100"}, {"BS", side}, {"Fil", lots}, {"Pr", price}, {"OID", "OC" + std::to_string(id)}, {"DF", "2027010510" + std::to_string(1000 + id).substr(1)}, {"FTy", "1"}, {"TA", account}});
  };
  // ACC1 long: buy 2 at 5, sell 1 at 7, buy 1 at 6: 3 points realised at the fills, 2 lots open
  // at 5.5, last fill 6. ACC2 short: sell 3 at 5.
  fill("ACC1", "1", "2", "5");
  fill("ACC1", "2", "1", "7");
  fill("ACC1", "1", "1", "6");
  fill("ACC2", "2", "3", "5");
  ASSERT_TRUE(option->SetPriceValue(kLastTradeSlot, 8, false, 1));
  struct Case {
    bool granted;
    const char* account;
    const char* profit;
  };
  const Case cases[] = {
      // 3 x 10, less the open profit (6 - 5.5) x 2 x 10.
      {true, "ACC1", "20"},
      // (0 + 3 x (8 - 5) short) x 10.
      {true, "ACC2", "-90"},
      // (3 + 2 x (8 - 6)) x 10.
      {false, "ACC1", "70"},
      {false, "ACC2", "-90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account) + (c.granted ? " with the right" : " without it"));
    S().GrantedFlags[kOptionMarginFlag] = c.granted;
    TPositionRec position = Filled<TPositionRec>();
    ASSERT_EQ(nqGetContractPosition("CME", "ZN", "Mar27 C 100", c.account, &position), NQ_SUCCESS);
    EXPECT_STREQ(position.Profit, c.profit);
  }
}

TEST_F(FillExportsTest, ProfitsAreCutToFourDecimalsAndLongTextsLoseDigitsNotCharacters) {
  contract_->DeltaList().SetDelta("TPP", "1000000");
  S().CommodityQ->ItemAt(0)->OnePoint = 1;
  HostFill("1", "1", "1", "100");
  HostFill("2", "2", "1", "112.345678");
  HostFill("3", "2", "1", "100", "ACC2");
  HostFill("4", "1", "1", "112.345678", "ACC2");
  EXPECT_STREQ(ContractPosition("ACC1").Profit, "12.3456");
  EXPECT_STREQ(ContractPosition("ACC2").Profit, "-12.3456");

  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {-5.55111512312578E-17, "-5.5511151231258E-17"},
      {12.345678, "12.345678"},
      {-1234567890.12345678, "-1234567890.12346"},
      {1e300, "1E300"},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordNumberText(c.value), c.text) << c.text;
}

TEST_F(FillExportsTest, ConsolidatedPositionsAsReportedAndAsCarried) {
  Receive({{"Msg", "3676"}, {"Ex", "CME"}, {"C", "ZN"}, {"CD", "Mar27"}, {"TA", "ACC1"}, {"Psl", "5"}, {"Pss", "2"}, {"Pr", "101.5"}});
  TFillRec fill = Filled<TFillRec>();
  ASSERT_EQ(nqgetConsolidatedPosition("CME", "ZN", "Mar27", "ACC1", 0, &fill), NQ_SUCCESS);
  EXPECT_STREQ(fill.Exchange, "CME");
  EXPECT_STREQ(fill.ContractName, "ZN");
  EXPECT_EQ(fill.BuySell, 'B');
  EXPECT_EQ(+fill.Lots, 3);
  EXPECT_STREQ(fill.Price, "101.5");
  EXPECT_EQ(+fill.Index, Filled<TFillRec>().Index);  // the rest stays as passed

  contract_->Positions().SetStartOfDay("ACC1", 3, 5, 99.25);
  ASSERT_EQ(nqgetConsolidatedPosition("CME", "ZN", "Mar27", "ACC1", 1, &fill), NQ_SUCCESS);
  EXPECT_EQ(fill.BuySell, 'S');
  EXPECT_EQ(+fill.Lots, 2);
  EXPECT_STREQ(fill.Price, "99.25");

  // No position record: a zero start-of-day position.
  ASSERT_EQ(nqgetConsolidatedPosition("CME", "ZN", "Mar27", "ACC2", 0, &fill), NQ_SUCCESS);
  EXPECT_EQ(fill.BuySell, 'B');
  EXPECT_EQ(+fill.Lots, 0);
  EXPECT_STREQ(fill.Price, "0");

  // Another type, an unknown account or contract: nothing is written.
  struct Case {
    const char* account;
    const char* date;
    std::int32_t type;
    int expected;
  };
  const Case cases[] = {{"ACC1", "Mar27", 2, NQ_SUCCESS}, {"NOBODY", "Mar27", 0, NQ_TRADER_NOT_FOUND}, {"ACC1", "Dec99", 0, NQ_NO_DATA}};
  for (const Case& c : cases) {
    const TFillRec untouched = Filled<TFillRec>();
    fill = untouched;
    EXPECT_EQ(nqgetConsolidatedPosition("CME", "ZN", c.date, c.account, c.type, &fill), c.expected) << c.account;
    EXPECT_EQ(std::memcmp(&fill, &untouched, sizeof fill), 0) << c.account;
  }
}

// The position exports' checks in their order: no contracts 10, an unknown account 9, an
// unknown contract 22; only 22 zeroes the caller's output, the others leave it as passed.
TEST_F(FillExportsTest, PositionExportsAnswerTheirChecksAndOnlyAnUnknownContractZeroesTheOutput) {
  HostFill("1", "1", "5", "100");
  // Every byte of the output is 0 (zeroed) or the marker of `Filled` (left as passed).
  const auto allBytes = [](const void* output, std::size_t size, unsigned char value) {
    const auto* bytes = static_cast<const unsigned char*>(output);
    return std::all_of(bytes, bytes + size, [value](unsigned char b) { return b == value; });
  };
  const auto run = [&](const char* date, const char* account, int expected) {
    SCOPED_TRACE(std::string(date) + " " + account);
    const unsigned char left = expected == NQ_UNKNOWN_CONTRACT ? 0 : 0x5A;
    TPositionRec contract = Filled<TPositionRec>();
    TPositionRec open = Filled<TPositionRec>();
    char average[21];
    std::memset(average, 0x5A, sizeof average);
    EXPECT_EQ(nqGetContractPosition("CME", "ZN", date, account, &contract), expected);
    EXPECT_EQ(nqGetOpenPosition("CME", "ZN", date, account, &open), expected);
    EXPECT_EQ(nqGetAveragePrice("CME", "ZN", date, account, average), expected);
    EXPECT_TRUE(allBytes(&contract, sizeof contract, left));
    EXPECT_TRUE(allBytes(&open, sizeof open, left));
    EXPECT_TRUE(allBytes(average, sizeof average, left));
  };
  run("Mar27", "NOBODY", NQ_TRADER_NOT_FOUND);
  // The account is checked before the contract.
  run("Dec99", "NOBODY", NQ_TRADER_NOT_FOUND);
  run("Dec99", "ACC1", NQ_UNKNOWN_CONTRACT);
  TPositionRec position = Filled<TPositionRec>();
  EXPECT_EQ(nqGetTotalPosition("NOBODY", &position), NQ_TRADER_NOT_FOUND);
  EXPECT_TRUE(allBytes(&position, sizeof position, 0x5A));

  // An account without fills in the contract reads as nothing.
  position = ContractPosition("ACC2");
  EXPECT_STREQ(position.Profit, "0");
  EXPECT_EQ(+position.Buys, 0);
  EXPECT_EQ(nqGetContractPosition("CME", "ZN", "Mar27", "ACC1", nullptr), NQ_UNEXPECTED_ERROR);

  S().LoggedOn = false;
  std::int32_t count = 7;
  EXPECT_EQ(nqCountFills(&count), NQ_NOT_LOGGED_ON);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(nqGetTotalPosition("ACC1", &position), NQ_NOT_LOGGED_ON);
  S().LoggedOn = true;

  // No contracts at all comes first of the checks, before any look-up: a contract file being
  // read (here one whose read never ends) is not waited for.
  S().FillQ->Clear();
  S().ContractQ->Clear();
  S().ContractsReading = true;
  std::atomic<bool> done{false};
  std::thread caller([&] {
    run("Mar27", "NOBODY", NQ_NO_DATA);
    done = true;
  });
  EXPECT_TRUE(WaitFor([&] { return done.load(); }, std::chrono::seconds(30)));
  S().EndingEvent.Set();  // releases a look-up still waiting for the read
  caller.join();
  S().EndingEvent.Reset();
  S().ContractsReading = false;
  position = Filled<TPositionRec>();
  EXPECT_EQ(nqGetTotalPosition("ACC1", &position), NQ_NO_DATA);
  EXPECT_TRUE(allBytes(&position, sizeof position, 0x5A));
}

TEST_F(FillExportsTest, FillsAreReadWhileTheyArrive) {
  std::atomic<bool> done{false};
  std::thread receiver([&] {
    for (int i = 0; i < 300; ++i) HostFill(std::to_string(1000 + i), i % 2 == 0 ? "1" : "2", "1", "100");
    done = true;
  });
  int reads = 0;
  while (!done || reads == 0) {
    std::int32_t count = 0;
    ASSERT_EQ(nqCountFills(&count), NQ_SUCCESS);
    if (count > 0) {
      TFillRec fill;
      ASSERT_EQ(nqGetFill(count - 1, &fill), NQ_SUCCESS);
      EXPECT_EQ(+fill.Lots, 1);
    }
    ++reads;
  }
  receiver.join();
  std::int32_t count = 0;
  ASSERT_EQ(nqCountFills(&count), NQ_SUCCESS);
  EXPECT_EQ(count, 300);
}

}  // namespace
}  // namespace razadur::testing
