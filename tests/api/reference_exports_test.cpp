// The reference-data exports over queues filled directly.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/reference_data/reference_messages.h"
#include "link/tag_value_fields.h"
#include "model/model_fixture.h"
#include "razadur.h"
#include "support/caller_records.h"

namespace razadur::testing {
namespace {

// Gives each test a logged-on session with one exchange, one commodity, two contracts (MAR27 and
// the strategy SPREAD) and one account. The indexes and counts expected below follow from these
// numbers.
class ReferenceExportsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    S().LoggedOn = true;
    TCommodity* commodity = AddCommodity("LME", "CU");
    // Two to the power of -16, whose full text of 16 characters is too long for the record's
    // field.
    commodity->OnePoint = 1.52587890625E-5;
    commodity->TicksPerPoint = 4;
    S().ExchangeQ->ItemByKey("LME")->StrategyCreator = TStrategyCreator::scNORQ;
    AddContract(commodity, "F", "MAR27");
    strategy_ = AddContract(commodity, "S", "SPREAD");
    // The third leg is there to exceed the two that the base record holds. It fills only its first
    // two fields.
    strategy_->DeltaList().SetLegs({{"S", "A1", "B1", "", ""}, {"F", "C2", "D2", "", ""}, {"F", "LEG3", "", "", ""}});
    auto account = std::make_unique<TTraderAccountItem>();
    account->TraderAccount = "ACC1";
    account->Tradable = true;
    S().TraderAccountQ->AddItem(std::move(account));
  }
  TContractItem* strategy_ = nullptr;
};

TEST_F(ReferenceExportsTest, BadIndexesAndUnknownNamesGiveTheirCodesAndZeroedRecords) {
  // The calls are plain function pointers, so their lambdas capture nothing; the records are
  // static to be reachable from them.
  struct Case {
    const char* what;
    int (*call)();
    int expected;
  };
  static TExchangeRec exchange;
  static TTraderRec trader;
  static TCommodityRec commodity;
  static TOrderTypeRec orderType;
  static TContractRec contract;
  static TExtendedContractRec extended;
  // Valid indexes end at the count minus 1, so 1 is out for the single exchange and 2 for the two
  // contracts. Unknown exchanges, traders and commodities have codes of their own (32, 9 and 23),
  // but an unknown contract name shares 8 with a bad index. Filled puts data into the record
  // first, so zeros afterwards come from the export.
  const Case cases[] = {
      {"exchange -1", [] { exchange = Filled<TExchangeRec>(); return (int)nqGetExchange(-1, &exchange); }, 8},
      {"exchange count", [] { exchange = Filled<TExchangeRec>(); return (int)nqGetExchange(1, &exchange); }, 8},
      {"exchange padded", [] { exchange = Filled<TExchangeRec>(); return (int)nqGetExchangeByName("LME ", &exchange); }, 32},
      {"trader", [] { trader = Filled<TTraderRec>(); return (int)nqGetTrader(5, &trader); }, 8},
      {"trader name", [] { trader = Filled<TTraderRec>(); return (int)nqGetTraderByName(" ACC1", &trader); }, 9},
      {"commodity", [] { commodity = Filled<TCommodityRec>(); return (int)nqGetCommodity(1, &commodity); }, 8},
      {"commodity name", [] { commodity = Filled<TCommodityRec>(); return (int)nqGetCommodityByName("LME", "XX", &commodity); }, 23},
      {"contract", [] { contract = Filled<TContractRec>(); return (int)nqGetContract(2, &contract); }, 8},
      {"extended", [] { extended = Filled<TExtendedContractRec>(); return (int)nqGetExtendedContract(-1, &extended); }, 8},
      {"contract name", [] { contract = Filled<TContractRec>(); return (int)nqGetContractByName("LME", "CU", "NONE", &contract); }, 8},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
  // Each record shows what the last row using it left behind; the rows before it are checked by
  // their code only.
  EXPECT_TRUE(AllZero(exchange));
  EXPECT_TRUE(AllZero(trader));
  EXPECT_TRUE(AllZero(commodity));
  EXPECT_TRUE(AllZero(contract));
  EXPECT_TRUE(AllZero(extended));
  // No order types at all: 10 before any index test.
  orderType = Filled<TOrderTypeRec>();
  EXPECT_EQ(nqGetOrderType(0, &orderType), NQ_NO_DATA);
}

TEST_F(ReferenceExportsTest, ExchangeRateTextIsZeroFilledForEveryAnswerButSuccess) {
  auto rate = std::make_unique<TExchangeRate>();
  rate->Currency = "USD";
  rate->Rate = 1.25;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* currency;
    int expected;
  };
  // The rows build on each other and must stay in this order: an empty queue, then one with USD,
  // then a session logged off. The second moves the rate into the queue, so it can run only once.
  const Case cases[] = {
      {"no rates", [] {}, "USD", NQ_NO_DATA},
      {"unknown currency", [&] { S().ExchangeRateQ->AddItem(std::move(rate)); }, "EUR", NQ_UNKNOWN_CURRENCY},
      {"not logged on", [this] { S().LoggedOn = false; }, "USD", NQ_NOT_LOGGED_ON},
  };
  for (const Case& c : cases) {
    c.arrange();
    std::array<char, 21> text;
    // Fills all 21 characters, so the check below also covers those after the first terminator.
    text.fill('\x5A');
    EXPECT_EQ(nqGetExchangeRate(c.currency, text.data()), c.expected) << c.what;
    EXPECT_TRUE(AllZero(text)) << c.what;
  }
  // The USD rate added by the second row is still in the queue; only the logon has to be restored.
  S().LoggedOn = true;
  std::array<char, 21> text{};
  ASSERT_EQ(nqGetExchangeRate("USD", text.data()), NQ_SUCCESS);
  EXPECT_STREQ(text.data(), "1.25");
}

TEST_F(ReferenceExportsTest, TrimmedAndUntrimmedLookups) {
  // Exchange names are matched as given, while the trader, commodity and contract checks trim
  // theirs, including the exchange name passed along with them.
  EXPECT_EQ(nqExchangeExists("LME"), NQ_SUCCESS);
  EXPECT_EQ(nqExchangeExists("LME "), NQ_GENERIC_ERROR);
  EXPECT_EQ(nqTraderExists(" ACC1 "), NQ_SUCCESS);
  EXPECT_EQ(nqCommodityExists(" LME", "CU "), NQ_SUCCESS);
  EXPECT_EQ(nqContractExists(" LME", "CU", " MAR27 "), NQ_SUCCESS);
  EXPECT_EQ(nqContractExists("LME", "CU", "APR27"), NQ_GENERIC_ERROR);
  TExchangeRec exchange;
  ASSERT_EQ(nqGetExchangeByName("LME", &exchange), NQ_SUCCESS);
  // The braces copy the field into a temporary, since EXPECT_EQ takes its arguments by reference.
  // The 1 is the scNORQ set in SetUp.
  EXPECT_EQ(int32_t{exchange.StrategyCreator}, 1);
  EXPECT_EQ(int32_t{exchange.Status}, 1);
  TCommodityRec commodity;
  ASSERT_EQ(nqGetCommodityByName("LME ", " CU", &commodity), NQ_SUCCESS);
  // Too long for 10 characters: fewer digits, same exponent.
  EXPECT_STREQ(commodity.OnePoint, "1.52588E-5");
  EXPECT_EQ(int32_t{commodity.TicksPerPoint}, 4);
}

TEST_F(ReferenceExportsTest, ThreeLegStrategyFillsTwoLegsInTheBaseAndAllInTheExtendedRecord) {
  TContractRec base;
  TExtendedContractRec extended;
  ASSERT_EQ(nqGetContractByName("LME", "CU", "SPREAD", &base), NQ_SUCCESS);
  ASSERT_EQ(nqGetExtendedContractByName("LME", "CU", "SPREAD", &extended), NQ_SUCCESS);
  // The base record reports all three legs although it has room for two; callers must not use this
  // count as the bound of its Legs.
  EXPECT_EQ(int32_t{base.NumberOfLegs}, 3);
  EXPECT_STREQ(base.Legs[1].Field2, "C2");
  EXPECT_STREQ(extended.Legs[2].Field2, "LEG3");
  // Checks the layout callers depend on: the third leg starts at byte 337 and its fields are 11
  // bytes apart. Changing a field before it moves these offsets.
  const auto* bytes = reinterpret_cast<const char*>(&extended);
  EXPECT_STREQ(bytes + 337, "F");
  EXPECT_STREQ(bytes + 337 + 11, "LEG3");
  EXPECT_STREQ(base.Exchange, "LME");
  EXPECT_STREQ(base.ContractName, "CU");

  // The search goes by the legs alone. Padding is trimmed, the second leg matches with Field1 left
  // empty although the strategy has "F" there, and the third leg is left out.
  TContractRec search{};
  std::strcpy(search.Legs[0].Field1, " S");
  std::strcpy(search.Legs[0].Field2, "A1");
  std::strcpy(search.Legs[0].Field3, "B1 ");
  std::strcpy(search.Legs[1].Field2, "C2");
  std::strcpy(search.Legs[1].Field3, "D2");
  TContractRec found;
  ASSERT_EQ(nqGetContractByExternalID(&search, &found), NQ_SUCCESS);
  EXPECT_STREQ(found.ContractDate, "SPREAD");
  // Matching is case-sensitive. The found record still holds SPREAD from the call before, so the
  // zeros prove that a failed search clears it.
  std::strcpy(search.Legs[1].Field3, "d2");
  EXPECT_EQ(nqGetContractByExternalID(&search, &found), NQ_INVALID_INDEX);
  EXPECT_TRUE(AllZero(found));
}

TEST_F(ReferenceExportsTest, AtBestAndDepthListsFilledDirectly) {
  // Starts at 7 to show that a failed count writes 0.
  int32_t count = 7;
  EXPECT_EQ(nqCountContractAtBest("LME", "CU", "NONE", &count), NQ_INVALID_INDEX);
  EXPECT_EQ(count, 0);
  TAtBestRec entry = Filled<TAtBestRec>();
  // The contract exists but its list is empty: that is NQ_NO_DATA, whereas an unknown contract
  // gives NQ_INVALID_INDEX.
  EXPECT_EQ(nqGetContractAtBest("LME", "CU", "MAR27", 0, &entry), NQ_NO_DATA);
  EXPECT_EQ(std::memcmp(entry.Code, "\0\0\0\0", 4), 0);

  TContractItem* contract = S().ContractQ->FindByName("LME", "CU", "MAR27");
  // The second entry has no kind, which the record must show as a zero character.
  contract->EditMarket().AtBest = {{"AB", 5, "B"}, {"CD", 3, ""}};
  contract->EditMarket().SubscriberDepth = {{101.25, 7, "XY", "O"}};
  contract->EditMarket().AtBestBid = 100.5;
  contract->EditMarket().LastBuyer = "AB";
  ASSERT_EQ(nqCountContractAtBest("LME", "CU", "MAR27", &count), NQ_SUCCESS);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(nqGetContractAtBest("LME", "CU", "MAR27", 1, &entry), NQ_SUCCESS);
  EXPECT_STREQ(entry.Code, "CD");
  EXPECT_EQ(entry.Kind, '\0');
  // Index 2 equals the count. Once the list has entries, a bad index is NQ_INVALID_INDEX and no
  // longer NQ_NO_DATA.
  EXPECT_EQ(nqGetContractAtBest("LME", "CU", "MAR27", 2, &entry), NQ_INVALID_INDEX);

  TAtBestPricesRec prices = Filled<TAtBestPricesRec>();
  // This export leaves the caller's record untouched for an unknown contract, unlike the lookups
  // that zero theirs; the copy lets every byte be compared.
  const TAtBestPricesRec before = prices;
  EXPECT_EQ(nqGetContractAtBestPrices("LME", "CU", "NONE", &prices), NQ_INVALID_INDEX);
  EXPECT_EQ(std::memcmp(&prices, &before, sizeof(prices)), 0);
  ASSERT_EQ(nqGetContractAtBestPrices("LME", "CU", "MAR27", &prices), NQ_SUCCESS);
  EXPECT_STREQ(prices.Bid, "100.5");
  // No best offer was set, and it reads as "0", not as an empty text.
  EXPECT_STREQ(prices.Offer, "0");
  EXPECT_STREQ(prices.LastBuyer, "AB");

  TSubscriberDepthRec depth;
  ASSERT_EQ(nqCountContractSubscriberDepth("LME", "CU", "MAR27", &count), NQ_SUCCESS);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(nqGetContractSubscriberDepth("LME", "CU", "MAR27", 0, &depth), NQ_SUCCESS);
  EXPECT_STREQ(depth.Price, "101.25");
  EXPECT_EQ(int32_t{depth.Volume}, 7);
  EXPECT_EQ(depth.Kind, 'O');
}

TEST_F(ReferenceExportsTest, SessionAndLogonChecksComeFirst) {
  int32_t count = 0;
  S().LoggedOn = false;
  EXPECT_EQ(nqCountExchanges(&count), NQ_NOT_LOGGED_ON);
  S().LoggedOn = true;
  // A null pointer is reported only once the logon check has passed.
  EXPECT_EQ(nqCountExchanges(nullptr), NQ_UNEXPECTED_ERROR);
  ASSERT_EQ(nqCountContracts(&count), NQ_SUCCESS);
  EXPECT_EQ(count, 2);
}

TEST_F(ReferenceExportsTest, ContractExportsCheckTheSessionBeforeTheirPointers) {
  struct Case {
    const char* what;
    int (*call)();
  };
  // The names and indexes are valid, so the null pointers are all that can be refused.
  const Case cases[] = {
      {"nqGetContract", [] { return (int)nqGetContract(0, nullptr); }},
      {"nqGetExtendedContract", [] { return (int)nqGetExtendedContract(0, nullptr); }},
      {"nqGetContractByName", [] { return (int)nqGetContractByName("LME", "CU", "MAR27", nullptr); }},
      {"nqGetExtendedContractByName", [] { return (int)nqGetExtendedContractByName("LME", "CU", "MAR27", nullptr); }},
      {"nqGetContractByExternalID", [] { return (int)nqGetContractByExternalID(nullptr, nullptr); }},
      {"nqCountContractAtBest", [] { return (int)nqCountContractAtBest("LME", "CU", "MAR27", nullptr); }},
      {"nqGetContractAtBest", [] { return (int)nqGetContractAtBest("LME", "CU", "MAR27", 0, nullptr); }},
      {"nqGetContractAtBestPrices", [] { return (int)nqGetContractAtBestPrices("LME", "CU", "MAR27", nullptr); }},
      {"nqCountContractSubscriberDepth",
       [] { return (int)nqCountContractSubscriberDepth("LME", "CU", "MAR27", nullptr); }},
      {"nqGetContractSubscriberDepth",
       [] { return (int)nqGetContractSubscriberDepth("LME", "CU", "MAR27", 0, nullptr); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), NQ_UNEXPECTED_ERROR) << c.what << " logged on";
  S().LoggedOn = false;
  for (const Case& c : cases) EXPECT_EQ(c.call(), NQ_NOT_LOGGED_ON) << c.what << " not logged on";
  // Must be the last round: with the session gone, S() has nothing left to refer to.
  ReplaceSession(nullptr);
  for (const Case& c : cases) EXPECT_EQ(c.call(), NQ_NOT_INITIALISED) << c.what << " without a session";
}

TEST_F(ReferenceExportsTest, NamedContractLookupsAnswerAtOnceWhileTheContractFileIsRead) {
  // Static so that the lambdas can use them without capturing.
  static TContractRec contract;
  static TExtendedContractRec extended;
  static TAtBestRec atBest;
  static TAtBestPricesRec prices;
  static TSubscriberDepthRec depth;
  static int32_t count;
  struct Case {
    const char* what;
    std::function<int()> call;
    int expected;
  };
  // Turns tag=value text into the field list a message handler receives. In the texts below each
  // \x01 ends its literal, because a hex escape takes in the hex digits after it: "\x01C=CU" in
  // one piece would not begin with the separator.
  const auto fields = [](const std::string& text) {
    TFieldsList list;
    list.SetFields(text);
    return list;
  };
  const std::vector<Case> cases = {
      {"nqGetContractByName", [] { return (int)nqGetContractByName("LME", "CU", "MAR27", &contract); }, 0},
      {"nqGetExtendedContractByName",
       [] { return (int)nqGetExtendedContractByName("LME", "CU", "MAR27", &extended); }, 0},
      {"nqContractExists", [] { return (int)nqContractExists("LME", "CU", "MAR27"); }, 0},
      {"nqCountContractAtBest", [] { return (int)nqCountContractAtBest("LME", "CU", "MAR27", &count); }, 0},
      {"nqGetContractAtBest", [] { return (int)nqGetContractAtBest("LME", "CU", "MAR27", 0, &atBest); }, 10},
      {"nqGetContractAtBestPrices", [] { return (int)nqGetContractAtBestPrices("LME", "CU", "MAR27", &prices); }, 0},
      {"nqCountContractSubscriberDepth",
       [] { return (int)nqCountContractSubscriberDepth("LME", "CU", "MAR27", &count); }, 0},
      {"nqGetContractSubscriberDepth",
       [] { return (int)nqGetContractSubscriberDepth("LME", "CU", "MAR27", 0, &depth); }, 10},
      {"contract-date update",
       [&] {
         TMContractDate(S()).ReceiveFields(fields(
             "Msg=3659\x01"
             "Ex=LME\x01"
             "C=CU\x01"
             "CD=MAR27\x01"
             "X1=F\x01"
             "XD=20270601\x01"));
         return 0;
       },
       0},
      {"margin rating",
       [&, this] {
         TMMarginRating(S()).ReceiveFields(fields(
             "Msg=3673\x01"
             "Rat=R1\x01"
             "Ex=LME\x01"
             "C=CU\x01"
             "CD=MAR27\x01"
             "Mar=10\x01"));
         TMarginRating* rating = S().MarginRatingQ->FindRating("R1", "", "LME", "CU", "MAR27", " ");
         // The rating must be tied to its contract, which shows that the handler found MAR27 while
         // the read was still going on.
         return rating != nullptr && rating->Contract != nullptr ? 0 : -1;
       },
       0},
  };
  // A read that does not end: only a missing contract waits for it.
  std::vector<int> results;
  // Only collects the answers here; they are compared further down, once it is known that the
  // calls came back during the read.
  const bool answered = FinishesWhileContractsRead([&] {
    for (const Case& c : cases) results.push_back(c.call());
  });
  // The lookup of a missing contract below needs a read in progress, so the flag is set again
  // whatever the helper left.
  S().ContractsReading = true;
  EXPECT_TRUE(answered) << "a present contract is found without waiting for the read";
  ASSERT_EQ(results.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(results[i], cases[i].expected) << cases[i].what;

  // A missing one waits, with the trace line, until the read is over.
  std::atomic<bool> done{false};
  int missing = -1;
  // The call blocks until the read ends, so it needs a thread of its own. missing is read only
  // after the join.
  std::thread waiter([&] {
    missing = nqContractExists("LME", "CU", "NONE");
    done = true;
  });
  // The trace line shows that the lookup has reached its wait; without it, done could be false
  // simply because the thread had not started.
  EXPECT_TRUE(WaitFor([&] { return TraceText().find("TContractQ.GetContractItem returned nil or still reading...") !=
                                   std::string::npos; }));
  EXPECT_FALSE(done.load());
  // Ends the wait. It must come before the join, which would otherwise not return.
  S().ContractsReading = false;
  EXPECT_TRUE(WaitFor([&] { return done.load(); }));
  waiter.join();
  // After the read the contract is still absent, so the answer is the usual one for a name not
  // found.
  EXPECT_EQ(missing, NQ_GENERIC_ERROR);
}

}  // namespace
}  // namespace razadur::testing
