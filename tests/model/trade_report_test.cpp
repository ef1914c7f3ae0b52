// Daily trade reports built from order details: the fixed-column line of an order, the price
// decimals, the account sections with their totals, the report of each trade date, the built
// text and the report types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/model_fixture.h"
#include "model/order_item.h"
#include "model/report_queue.h"
#include "model/trade_report_text.h"
#include "platform/clock.h"
#include "support/manual_clock.h"

namespace razadur {
namespace {

// The accounts include a pair that differs only in letter case; the section test expects orders of
// both to land in one section. The contract has a tick of 0.25 on an exchange with two decimals,
// so order lines show prices with two decimals unless a test changes this.
class TradeReportTest : public testing::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    TExchange* exchange = S().ExchangeQ->FindOrAdd("CME");
    exchange->Decimals = 2;
    TCommodity* commodity = AddCommodity("CME", "WHEAT");
    commodity->TickSize = 0.25;
    contract = AddContract(commodity, "F", "MAR27");
    first = AddAccount("Acc1", true);
    shouting = AddAccount("ACC1", true);
    other = AddAccount("ZED", true);
  }

  // Builds an order with a fixed fill date and time. Some tests pass the result as a temporary, so
  // the order is freed as soon as the call that reports it ends; what a report shows later must
  // not depend on the order object.
  std::unique_ptr<TOrderItem> Order(const std::string& id, TTraderAccountItem* account, TPurchase side,
                                    std::int32_t filled, double average = 0) {
    auto order = std::make_unique<TOrderItem>();
    order->ID = id;
    order->ExchangeName = "CME";
    order->Contract = contract;
    order->TraderAccount = account;
    order->BuySell = side;
    order->Filled = filled;
    order->AveragePrice = average;
    order->DateFilled = "20261226";
    order->TimeFilled = "143005";
    order->SetReference("REF-" + id);
    return order;
  }

  TContractItem* contract = nullptr;
  TTraderAccountItem* first = nullptr;
  TTraderAccountItem* shouting = nullptr;
  TTraderAccountItem* other = nullptr;
};

TEST_F(TradeReportTest, OrderLineKeepsItsColumns) {
  struct Case {
    const char* name;
    std::string id;
    std::int32_t filled;
    bool withContract;
    std::string expected;
  };
  // Covers the columns an unfilled order leaves blank: 15 places for the average price, 13 for the
  // date, 9 for the time and 2 blanks before the reference, 39 in all.
  const std::string blanks39(39, ' ');
  const std::vector<Case> cases = {
      {"filled buy", "1234", 5, true,
       "1234      CME       WHEAT    MAR27               Buy           5         101.50  26-DEC-2026 14:30.05  "
       "REF-1234                 "},
      {"unfilled: blanks instead of the fill columns", "77", 0, true,
       "77        CME       WHEAT    MAR27               Buy           0" + blanks39 + "REF-77                   "},
      {"long ID cut to nine", "12345678901", 1, true,
       "123456789 CME       WHEAT    MAR27               Buy           1         101.50  26-DEC-2026 14:30.05  "
       "REF-12345678901          "},
      {"no contract: the texts of the message", "9", 1, false,
       "9         CME       CORN     JUL27               Buy           1            102  26-DEC-2026 14:30.05  "
       "REF-9                    "},
  };
  for (const Case& c : cases) {
    auto order = Order(c.id, first, TPurchase::Buy, c.filled, 101.5);
    // With the contract gone, the commodity and month come from the two texts passed to
    // FormatOrderLine, and the price has no decimals: 101.5 prints as 102. While the contract is
    // set, its WHEAT and MAR27 win over CORN and JUL27.
    if (!c.withContract) order->Contract = nullptr;
    const std::string line = FormatOrderLine(*order, "CORN", "JUL27");
    EXPECT_EQ(line, c.expected) << c.name;
    EXPECT_EQ(line.size(), 128u) << c.name;
  }
}

// The expected values follow the text of the tick more than its numeric value: 0.25 has four
// characters, less two gives 2, and 100 has three, which gives 1 although the tick is whole.
TEST_F(TradeReportTest, AveragePriceDecimalsFollowTickAndExchange) {
  struct Case {
    double tick;
    std::int32_t exchangeDecimals;
    int expected;
  };
  const std::vector<Case> cases = {
      {0.25, 2, 2},
      {1, 0, 0},
      {12.5, 2, 2},  // the plain text's length less two
      {100, 2, 1},
      {0.00001, 2, 5},   // "1E-5"
      {0.000025, 2, 6},  // "2.5E-5": the mantissa's digit counts too
      {1e-12, 2, 12},    // the whole exponent, not its last digit
      {0.5, 4, 3},       // a short tick: zeros while the picture is no longer than 4
      {1e20, 0, 0},
  };
  for (const Case& c : cases) {
    contract->Commodity()->TickSize = c.tick;
    contract->Exchange()->Decimals = c.exchangeDecimals;
    EXPECT_EQ(AveragePriceDecimals(contract), c.expected) << c.tick << " " << c.exchangeDecimals;
  }
  EXPECT_EQ(AveragePriceDecimals(nullptr), 0);
}

TEST(TradeReportTexts, DatesTimesAndPadding) {
  EXPECT_EQ(FormatReportDate("20261226"), "26-DEC-2026");
  EXPECT_EQ(FormatReportDate("20261399"), "");
  EXPECT_EQ(FormatReportDate(""), "");
  EXPECT_EQ(FormatReportTime("093005"), "09:30.05");
  // Times are split, not checked: missing minutes and seconds leave their separators standing.
  EXPECT_EQ(FormatReportTime("09"), "09:.");
  EXPECT_EQ(FormatDayDate("20261226"), "Sat 26-DEC-2026");
  EXPECT_EQ(FormatDayDate("20270101"), "Fri 01-JAN-2027");
  EXPECT_EQ(FormatDayDate("18991230"), "Sat 30-DEC-1899");
  // Counted in days from 30-DEC-1899 this date is -1, and a C++ remainder of a negative number can
  // be negative; the weekday must still step back from Sat to Fri.
  EXPECT_EQ(FormatDayDate("18991229"), "Fri 29-DEC-1899");
  // A seven-digit date yields no value at all, unlike FormatReportDate, which answers a bad date
  // with an empty text.
  EXPECT_FALSE(FormatDayDate("2026122"));
  EXPECT_EQ(PadText("ab", 4, true), "ab  ");
  EXPECT_EQ(PadText("ab", 4, false), "  ab");
  // Too long a text keeps its start even when short ones are aligned to the right.
  EXPECT_EQ(PadText("abcdef", 4, false), "abcd");
  EXPECT_EQ(BuySellText(TPurchase::Cross), "Sell");
}

TEST_F(TradeReportTest, SectionsPerAccountWithTotalsAndOneLinePerOrder) {
  TReportQ reports;
  // Order 20 is reported before order 10, so the ID order checked below cannot come from the order
  // of arrival.
  ASSERT_TRUE(reports.AddOrderToReport(*Order("20", first, TPurchase::Buy, 5, 100), "20261226", "", "", ""));
  ASSERT_TRUE(reports.AddOrderToReport(*Order("10", shouting, TPurchase::Sell, 2, 100), "20261226", "", "", ""));
  ASSERT_TRUE(reports.AddOrderToReport(*Order("30", other, TPurchase::Buy, 1, 100), "20261226", "", "", ""));
  // The same order reported again replaces its line and its lots.
  ASSERT_TRUE(reports.AddOrderToReport(*Order("30", other, TPurchase::Buy, 4, 100), "20261226", "", "", ""));
  // Another trade date makes its own report.
  ASSERT_TRUE(reports.AddOrderToReport(*Order("40", other, TPurchase::Buy, 1, 100), "20261227", "", "", ""));
  ASSERT_EQ(reports.Count(), 2);
  TReportItem* day = reports.Find("Sat 26-DEC-2026", 0);
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(day->ReportDate, "20261226");
  ASSERT_NE(reports.Find("Sun 27-DEC-2026", 0), nullptr);

  // Three accounts make two sections, as Acc1 and ACC1 share one. The section keeps the spelling
  // that came first, while its heading shows the name in upper case.
  ASSERT_EQ(day->TraderAccReportQ.size(), 2u);
  const TTraderReportItem& acc1 = *day->TraderAccReportQ[0];
  EXPECT_EQ(acc1.Account, "Acc1");
  EXPECT_EQ(acc1.Bought, 5);
  EXPECT_EQ(acc1.Sold, 2);
  const std::string text = acc1.GetText();
  EXPECT_EQ(text.substr(0, 20), "TRADER ACCOUNT: ACC1");
  // Lines in order-ID order.
  EXPECT_LT(text.find("\r\n10 "), text.find("\r\n20 "));
  EXPECT_NE(text.find("\r\n\r\nTotal Bought = 5  Total Sold = 2  Todays Position = 3\r\n"), std::string::npos);
  // 4 and not 5: reporting order 30 again took back its first lot before adding the four.
  EXPECT_EQ(day->TraderAccReportQ[1]->Bought, 4);
  EXPECT_EQ(day->TraderAccReportQ[1]->LineCount(), 1u);
}

TEST_F(TradeReportTest, OrderWithoutTradeDateJoinsNoReport) {
  TReportQ reports;
  auto host = std::make_unique<TReportItem>();
  host->ReportType = "Margin";
  host->Text = "host text";
  reports.AddItem(std::move(host));
  // Empty, too short, month 13 and letters: each fails as a trade date, and the refused order must
  // leave neither a new report nor a section in the one already there.
  for (const char* date : {"", "2026", "20261340", "yyyymmdd"}) {
    EXPECT_FALSE(reports.AddOrderToReport(*Order("1", first, TPurchase::Buy, 1, 1), date, "", "", "")) << date;
  }
  ASSERT_EQ(reports.Count(), 1);
  EXPECT_TRUE(reports.ItemAt(0)->TraderAccReportQ.empty());
}

TEST_F(TradeReportTest, BuiltTextAndRebuildKeepsHostReports) {
  // Set up before a report text is built, as the Produced stamps below expect its 15-MAR-2023
  // 12:00.00.
  testing::ManualClock clock;
  TReportQ reports;
  TReportTypeQ types;
  auto host = std::make_unique<TReportItem>();
  host->ReportType = "Margin";
  host->Sequence = 3;
  host->Text = "host text";
  reports.AddItem(std::move(host));
  ASSERT_TRUE(reports.AddOrderToReport(*Order("1", first, TPurchase::Buy, 1, 1), "20261226", "", "", ""));
  RebuildReportTypes(reports, types);

  EXPECT_EQ(reports.GetReport("Margin"), "host text");
  EXPECT_NE(types.FindType("Margin"), nullptr);
  EXPECT_NE(types.FindType("Sat 26-DEC-2026"), nullptr);
  const std::string separator(100, '=');
  const std::string text = reports.GetReport("Sat 26-DEC-2026");
  EXPECT_TRUE(text.starts_with(separator + "\r\nTrade Report for Sat 26-DEC-2026 26-DEC-2026\r\n" + separator));
  EXPECT_NE(text.find("TRADER ACCOUNT: ACC1"), std::string::npos);
  EXPECT_TRUE(text.ends_with("==== End of Report ====\r\n\r\n==== Produced: 15-MAR-2023 12:00.00 ====\r\n"));

  TReportItem empty;
  empty.ReportType = "X";
  empty.ReportDate = "20261226";
  empty.BuildText();
  EXPECT_EQ(empty.Text, separator + "\r\nTrade Report for X 26-DEC-2026\r\n" + separator +
                            "\r\n\r\n==== End of Report ====\r\n\r\n==== Produced: 15-MAR-2023 12:00.00 ====\r\n");
  EXPECT_EQ(empty.GetSize(), empty.Text.size());
}

TEST(ReportQueue, KeysByTrimmedTypeAndTenDigitSequence) {
  // The expected key is split into two literals because a hex escape takes in all the hex digits
  // after it: written in one piece, the zeros would become part of \x01.
  EXPECT_EQ(TReportQ::MakeKey(" Margin ", 5), std::string("Margin\x01") + "0000000005");
  // The minus sign takes one of the ten places, so -3 gets eight zeros before it.
  EXPECT_EQ(TReportQ::MakeKey("M", -3), std::string("M\x01") + "00000000-3");
  EXPECT_EQ(TReportQ::MakeKey("M", 2147483647), std::string("M\x01") + "2147483647");
  TReportQ reports;
  // Added as 10 then 9, yet GetReport joins them as 9 then 10: with leading zeros the text keys
  // sort like the numbers, where a plain 10 would sort before 9.
  for (std::int32_t sequence : {10, 9}) {
    auto report = std::make_unique<TReportItem>();
    report->ReportType = "R";
    report->Sequence = sequence;
    report->Text = "<" + std::to_string(sequence) + ">";
    ASSERT_TRUE(reports.AddItem(std::move(report)).inserted);
  }
  EXPECT_EQ(reports.GetReport("R"), "<9><10>");
  EXPECT_EQ(reports.GetReport("Q"), "");
  EXPECT_NE(reports.Find(" R", 9), nullptr);
  TReportTypeQ types;
  EXPECT_TRUE(types.AddType("R"));
  EXPECT_FALSE(types.AddType("R"));
  EXPECT_EQ(types.Count(), 1);
}

}  // namespace
}  // namespace razadur
