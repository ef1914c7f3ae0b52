// The margin and risk exports over a model filled directly: their figures as texts, their
// result codes, and that a zero divisor gives 99 with the text "0", never inf or NaN.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/fill.h"
#include "model/fill_positions.h"
#include "model/fill_queue.h"
#include "model/margin_order_list.h"
#include "model/model_fixture.h"
#include "model/model_positions.h"
#include "razadur.h"

namespace razadur::testing {
namespace {

// The index in GrantedFlags that the options test sets before it asks for an option's margin.
constexpr std::size_t kOptionMarginFlag = 5;

using Text = std::array<char, 21>;

Text Marked() {
  Text text;
  // Ten bytes: the nine letters and the terminator. The mark tells an export that left the
  // caller's buffer alone from one that wrote "0" into it.
  std::memcpy(text.data(), "untouched", 10);
  return text;
}

// A long of 5 at 100 in LME CU MAR27 (point value 10, USD at 1), margin 40 a lot, loss limit
// 1000; MAR27 C 9000 is an option of the same commodity.
class RiskExportsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The percentage exports answer NQ_NOT_LOGGED_ON without this. The tests clear it again to
    // check that.
    S().LoggedOn = true;
    S().FillQ = std::make_unique<TFillQ>(S().PositionModel.get());
    commodity_ = AddCommodity("LME", "CU");
    commodity_->OnePoint = 10;
    commodity_->Currency = "USD";
    commodity_->TicksPerPoint = 100;
    future_ = AddContract(commodity_, "F", "MAR27");
    option_ = AddContract(commodity_, "C", "MAR27 C 9000");
    SetRate(1);
    account_ = AddAccount("ACC1", 1000);
    AddAccount("ACC2", 300);
    auto rating = std::make_unique<TMarginRating>();
    // The accounts name this rating "R", which is how they come to 40 a lot: 5 lots are a margin
    // of 200.
    rating->Rating = "R";
    rating->MarginReq = 40;
    rating->MarginPC = 100;
    rating->CommodityIndicator = " ";
    S().MarginRatingQ->AddItem(std::move(rating));
    Fill(future_, TPurchase::Buy, 5, 100);
    account_->ContractPositions.emplace(TMarginOrderLists::KeyOf(*future_), future_);
  }

  // The queue owns the account. The pointer is taken before the move and stays usable while the
  // queue holds the item.
  TTraderAccountItem* AddAccount(const std::string& name, std::int32_t lossLimit) {
    auto item = std::make_unique<TTraderAccountItem>();
    item->TraderAccount = name;
    item->Tradable = true;
    item->LossLimit = lossLimit;
    item->MarginRating = "R";
    TTraderAccountItem* added = item.get();
    S().TraderAccountQ->AddItem(std::move(item));
    return added;
  }

  void SetRate(double value) {
    // A rate already held is changed in place, so a test can call this for each case without
    // adding a second USD entry.
    if (TExchangeRate* held = S().ExchangeRateQ->ItemByKey("USD")) {
      held->Rate = value;
      return;
    }
    auto rate = std::make_unique<TExchangeRate>();
    rate->Currency = "USD";
    rate->Rate = value;
    S().ExchangeRateQ->AddItem(std::move(rate));
  }

  void Fill(TContractItem* contract, TPurchase side, std::int32_t lots, double price) {
    auto fill = std::make_unique<TFill>();
    // The counter gives each fill its own identifiers, "F1" with order "OF1" and then "F2" with
    // "OF2", so the queue does not take a later fill for a duplicate.
    fill->FillID = "F" + std::to_string(++fills_);
    fill->OrderID = "O" + fill->FillID;
    fill->SetAccountName("ACC1");
    fill->BuySell = side;
    fill->Lots = lots;
    fill->Price = price;
    fill->FillType = TFillType::fltpFILL;
    fill->SetDateFilled("20270105");
    fill->SetTimeFilled("100000");
    fill->SetContract(contract);
    TFill* raw = fill.get();
    // The queue owns the fill from here on. The assertion ends the method if the fill was not
    // inserted, since the pointer used in the next line relies on the queue holding it.
    ASSERT_TRUE(S().FillQ->Add(std::move(fill)).inserted);
    ApplyReceivedFill(*S().PositionModel, *raw);
  }

  void LastTrade(const std::string& price) {
    future_->SetPrice(5, price, 1);
    // The new price alone does not make the positions be worked out again. Marking them dirty
    // does, so a case does not see the profit of the price before it.
    S().TraderAccountQ->SetPositionsDirty();
  }

  TCommodity* commodity_ = nullptr;
  TContractItem* future_ = nullptr;
  TContractItem* option_ = nullptr;
  TTraderAccountItem* account_ = nullptr;
  int fills_ = 0;
};

using RiskExport = int32_t (*)(const char*, const char*, const char*, const char*, char*);

TEST_F(RiskExportsTest, PercentagesOfTheLossLimitAsTexts) {
  struct Case {
    const char* what;
    RiskExport call;
    const char* lastTrade;
    const char* commodity;
    const char* date;
    const char* expected;
  };
  // At 90 the 5 lots have lost 5 x 10 x 10 = 500, which is 50 per cent of the limit of 1000. At
  // 100 there is no profit, and the margin of 200 uses 20 per cent, given with a minus sign, which
  // leaves 80.
  const Case cases[] = {
      {"burn rate, profit -500", nqPLBurnRate, "90", "CU", "MAR27", "-50"},
      {"buying power used, contract", nqBuyingPowerUsed, "100", "CU", "MAR27", "-20"},
      {"buying power used, account", nqBuyingPowerUsed, "100", "", "", "-20"},
      {"buying power remaining", nqBuyingPowerRemaining, "100", "", "", "80"},
      {"buying power remaining, contract", nqBuyingPowerRemaining, "100", " CU ", "MAR27", "80"},
      {"exposure, account, profit -200", nqOpenPositionExposure, "96", "", "", "25"},
      {"exposure, contract", nqOpenPositionExposure, "96", "CU", "MAR27", "25"},
      // A contract not known is the whole account.
      {"exposure, unknown contract", nqOpenPositionExposure, "96", "XX", "MAR27", "25"},
      {"buying power used, unknown contract", nqBuyingPowerUsed, "100", "CU", "JUN27", "-20"},
      {"buying power remaining, unknown contract", nqBuyingPowerRemaining, "100", "XX", "", "80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LastTrade(c.lastTrade);
    Text result = Marked();
    // The blank after the account, like those around " CU " in one case, shows that the exports
    // trim the names they are given.
    EXPECT_EQ(c.call("LME", c.commodity, c.date, "ACC1 ", result.data()), NQ_SUCCESS);
    EXPECT_STREQ(result.data(), c.expected);
  }
}

TEST_F(RiskExportsTest, CodesOfThePercentageExportsLeaveTheTextZero) {
  // The order matters: the four expected codes of a case below are matched to these by position.
  const RiskExport exports[] = {nqPLBurnRate, nqOpenPositionExposure, nqBuyingPowerUsed, nqBuyingPowerRemaining};
  struct Case {
    const char* what;
    const char* account;
    const char* commodity;
    std::int32_t lossLimit;
    double rate;
    int expected[4];
  };
  const Case cases[] = {
      {"unknown account", "NOBODY", "CU", 1000, 1, {9, 9, 9, 9}},
      // An unknown contract is the whole account's figure but for the burn rate's.
      {"unknown contract", "ACC1", "XX", 1000, 1, {22, 0, 0, 0}},
      {"loss limit 0", "ACC1", "CU", 0, 1, {99, 99, 99, 99}},
      // The rate divides the burn rate and the buying power of a contract.
      {"rate 0", "ACC1", "CU", 1000, 0, {99, 0, 99, 99}},
  };
  // The price of the fill, so the profit is 0 and the codes depend on the limit, the rate and the
  // names alone.
  LastTrade("100");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    account_->LossLimit = c.lossLimit;
    SetRate(c.rate);
    for (int i = 0; i < 4; ++i) {
      Text result = Marked();
      EXPECT_EQ(exports[i]("LME", c.commodity, "MAR27", c.account, result.data()), c.expected[i]) << "export " << i;
      // Failures must overwrite the mark with "0". Where the code is 0 the text is a real figure,
      // which the test before this one checks.
      if (c.expected[i] != 0) {
        EXPECT_STREQ(result.data(), "0") << "export " << i;
      }
    }
  }
  // The burn rate is a contract's only.
  SetRate(1);
  account_->LossLimit = 1000;
  Text result = Marked();
  // With no contract named, the other exports give the account's figure, but this one has none to
  // give.
  EXPECT_EQ(nqPLBurnRate("LME", "", "", "ACC1", result.data()), NQ_UNKNOWN_CONTRACT);

  S().LoggedOn = false;
  for (RiskExport call : exports) EXPECT_EQ(call("LME", "CU", "MAR27", "ACC1", result.data()), NQ_NOT_LOGGED_ON);
  // From here on there is no session to change, so these checks come after those that use S().
  ReplaceSession(nullptr);
  for (RiskExport call : exports) EXPECT_EQ(call("LME", "CU", "MAR27", "ACC1", result.data()), NQ_NOT_INITIALISED);
  // There is no session either, yet the missing buffer decides the code, so it is checked first.
  EXPECT_EQ(nqPLBurnRate("LME", "CU", "MAR27", "ACC1", nullptr), NQ_UNEXPECTED_ERROR);
}

TEST_F(RiskExportsTest, MarginForTradeOfOneAccountOrOfEveryAccount) {
  struct Case {
    const char* what;
    const char* account;
    const char* date;
    std::int32_t lots;
    int expected;
    const char* text;
  };
  // The figure is the margin after the trade less the margin now: 8 x 40 - 5 x 40 = 120 for the
  // buy, 7 x 40 - 200 = 80 for the sale, and 2147483643 x 40 - 200 = 85899345520 for the largest.
  // A negative number of lots is a sale.
  const Case cases[] = {
      {"buy of 0", "ACC1", "MAR27", 0, NQ_SUCCESS, "0"},
      // 5 long, 3 more: 8 lots of 40 against 5.
      {"buy of 3", "ACC1", "MAR27", 3, NQ_SUCCESS, "120"},
      // 5 long, selling 12 turns 7 short: 7 lots against 5.
      {"sale of 12", "ACC1", "MAR27", -12, NQ_SUCCESS, "80"},
      // The largest sale a caller can ask for: 2147483648 - 5 lots short, no overflow.
      {"largest sale", "ACC1", "MAR27", INT32_MIN, NQ_SUCCESS, "85899345520"},
      {"unknown contract", "ACC1", "JUN27", 1, NQ_UNKNOWN_CONTRACT, "untouched"},
      {"unknown account", "NOBODY", "MAR27", 1, NQ_TRADER_NOT_FOUND, "untouched"},
      // Every account's loss limit less its margin: 1000 - 5 x 40 and 300 - 0.
      {"every account", "", "MAR27", 0, NQ_SUCCESS, "1100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Text margin = Marked();
    // A copy, because the export takes the lots through a pointer to a variable that is not const,
    // and the cases are const.
    std::int32_t lots = c.lots;
    EXPECT_EQ(nqMarginForTrade("LME", "CU", c.date, c.account, &lots, "", "0", margin.data()), c.expected);
    // A failure leaves the buffer as it was here, unlike the percentage exports, which write "0".
    EXPECT_STREQ(margin.data(), c.text);
  }
  // No logon is needed, a session is.
  S().LoggedOn = false;
  Text margin = Marked();
  std::int32_t lots = 3;
  EXPECT_EQ(nqMarginForTrade("LME", "CU", "MAR27", "ACC1", &lots, "", "0", margin.data()), NQ_SUCCESS);
  EXPECT_EQ(nqMarginForTrade("LME", "CU", "MAR27", "ACC1", nullptr, "", "0", margin.data()), NQ_UNEXPECTED_ERROR);
  ReplaceSession(nullptr);
  margin = Marked();
  EXPECT_EQ(nqMarginForTrade("LME", "CU", "MAR27", "ACC1", &lots, "", "0", margin.data()), NQ_NOT_INITIALISED);
  EXPECT_STREQ(margin.data(), "untouched");
}

TEST_F(RiskExportsTest, MarginForTradeOfOptionsAndARateOfZero) {
  S().GrantedFlags[kOptionMarginFlag] = true;
  std::int32_t lots = 2;
  Text margin = Marked();
  // The future keeps its 5 lots; a first buy of 2 options at 3 is its premium 10 x 2 x 3.
  EXPECT_EQ(nqMarginForTrade("LME", "CU", "MAR27 C 9000", "ACC1", &lots, "", "3", margin.data()), NQ_SUCCESS);
  // 5 x 40 for the future and 10 x 2 x 3 for the premium: 200 + 60.
  EXPECT_STREQ(margin.data(), "260");
  // Marked again, since the successful call wrote its figure. The mark then has to survive both
  // failing calls below.
  margin = Marked();
  EXPECT_EQ(nqMarginForTrade("LME", "CU", "NONE", "ACC1", &lots, "", "3", margin.data()), NQ_INVALID_INDEX);
  EXPECT_STREQ(margin.data(), "untouched");
  SetRate(0);
  EXPECT_EQ(nqMarginForTrade("LME", "CU", "MAR27 C 9000", "ACC1", &lots, "", "3", margin.data()),
            NQ_UNEXPECTED_ERROR);
  EXPECT_STREQ(margin.data(), "untouched");
  // The code returned says little, so the trace has to tell that the calculation failed.
  EXPECT_NE(TraceText().find("ORM method failed in margincalcs method"), std::string::npos);
}

TEST_F(RiskExportsTest, OptionPremiumTexts) {
  struct Case {
    const char* what;
    char side;
    const char* price;
    std::int32_t lots;
    double rate;
    int expected;
    const char* text;
  };
  // The buy is 10 x 3 x 2.5 = 75 divided by the rate. A sale is "0" without using the rate, so it
  // succeeds at a rate of 0 where the buy fails. The long figure is 10 x -1 x 0.0000000001 / 3,
  // and its 20 characters with the terminator just fill the 21 of the buffer.
  const Case cases[] = {
      {"buy", 'B', "2.5", 3, 1, NQ_SUCCESS, "75"},
      {"sell", 'S', "2.5", 3, 0, NQ_SUCCESS, "0"},
      {"buy without a rate", 'B', "2.5", 3, 0, NQ_UNEXPECTED_ERROR, "0"},
      // 10 x 10 x 1E308 is no number: not written as "inf".
      {"premium beyond the range", 'B', "1E308", 10, 1, NQ_UNEXPECTED_ERROR, "0"},
      // -3.33333333333333E-10 has 21 characters: a digit goes, not the exponent's.
      {"long figure", 'B', "0.0000000001", -1, 3, NQ_SUCCESS, "-3.3333333333333E-10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetRate(c.rate);
    Text premium = Marked();
    EXPECT_EQ(nqGetOptionPremium("LME", "CU", "MAR27 C 9000", c.side, c.price, c.lots, premium.data()), c.expected);
    EXPECT_STREQ(premium.data(), c.text);
  }
  Text premium = Marked();
  EXPECT_EQ(nqGetOptionPremium("LME", "CU", "NONE", 'B', "1", 1, premium.data()), NQ_UNKNOWN_CONTRACT);
  // This export writes "0" on a failure, where nqMarginForTrade leaves the text alone.
  EXPECT_STREQ(premium.data(), "0");
  ReplaceSession(nullptr);
  EXPECT_EQ(nqGetOptionPremium("LME", "CU", "MAR27 C 9000", 'S', "1", 1, premium.data()), NQ_NOT_INITIALISED);
}

TEST_F(RiskExportsTest, OrderSequenceNumbersAreUniqueAcrossThreads) {
  std::int32_t first = -1;
  std::int32_t second = -1;
  ASSERT_EQ(nqNextOrderSequence(&first), NQ_SUCCESS);
  ASSERT_EQ(nqNextOrderSequence(&second), NQ_SUCCESS);
  EXPECT_EQ(second, first + 1);

  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  // Sized before the threads start, so it does not move while they run. A thread appends to its
  // own inner vector, and so no lock is needed.
  std::vector<std::vector<std::int32_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&drawn, t] {
      for (int i = 0; i < kEach; ++i) {
        std::int32_t value = -1;
        // Half of the threads draw through the export and half from the session itself. Both have
        // to come from one counter, or their numbers would collide.
        if (t % 2 == 0) {
          nqNextOrderSequence(&value);
        } else {
          value = Session()->NextRequestID();
        }
        drawn[static_cast<std::size_t>(t)].push_back(value);
      }
    });
  }
  // The vectors may be read only after all the threads have ended.
  for (auto& thread : threads) thread.join();
  std::set<std::int32_t> unique;
  for (const auto& values : drawn) unique.insert(values.begin(), values.end());
  // 4 x 2000 draws must leave 8000 different numbers. A number drawn twice would make the set
  // smaller.
  EXPECT_EQ(unique.size(), static_cast<std::size_t>(kThreads * kEach));

  S().LoggedOn = false;
  // A value other than 0, so the check below shows that the refused call wrote the 0 itself.
  std::int32_t value = 77;
  EXPECT_EQ(nqNextOrderSequence(&value), NQ_NOT_LOGGED_ON);
  EXPECT_EQ(value, 0);
}

}  // namespace
}  // namespace razadur::testing
