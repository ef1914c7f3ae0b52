// The reference-data receivers, fed with messages built by the codec and by fixed layouts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/callback_queue.h"
#include "base/debug_switches.h"
#include "link/contract_field_source.h"
#include "link/reference_data/reference_messages.h"
#include "link/tag_value_fields.h"
#include "model/contract_template.h"
#include "model/margin_calculation.h"
#include "model/model_positions.h"
#include "model/model_fixture.h"
#include "razadur.h"

namespace razadur::testing {
namespace {

// Brings a text to the width of a fixed field: Pad("LME", 10) is LME and seven blanks. A longer
// text is cut to the width without notice, so the fields behind it keep their place.
std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Drives the receivers through two doors: Host for tag and value messages, Fixed for fixed-width
// ones. Both work on the current session, whose queues the tests then read through S(), and the
// callbacks are collected with TakeKinds.
class ReferenceMessagesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ClearCallbacks();
  }
  void TearDown() override {
    ClearCallbacks();
    ModelTest::TearDown();
  }

  // Joins the pairs as tag=value with a closing \x01 and parses them as a real message would be.
  // Order and repeated tags survive, which the strategy test needs to give each leg its own
  // occurrence.
  static TFieldsList Fields(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string text;
    for (const auto& [tag, value] : pairs) text += tag + "=" + value + '\x01';
    TFieldsList fields;
    fields.SetFields(text);
    return fields;
  }

  // A new receiver is made for each message, so whatever one message leaves for the next has to be
  // in the session.
  template <class Message>
  void Host(const std::vector<std::pair<std::string, std::string>>& pairs) {
    Message message(*Session());
    message.ReceiveFields(Fields(pairs));
  }

  // The text goes in with its length and without relying on a terminator, so a short text tests
  // the receiver's own length check.
  template <class Message>
  void Fixed(const std::string& text) {
    Message message(*Session());
    message.Receive(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
  }

  // Empties the queue as it reads, so a result covers just the callbacks since the last call or
  // the last ClearCallbacks.
  std::vector<std::int32_t> TakeKinds() {
    std::vector<std::int32_t> kinds;
    while (auto record = TakeCallback()) kinds.push_back(record->kind);
    return kinds;
  }

  // Sends a contract of LME CU with a tick size of 0.5. The extra pairs come after the standard
  // ones, so a tag given again there is a second occurrence and does not replace the first.
  void HostContract(const std::string& date, const std::string& type, const std::string& expiry,
                    const std::string& code = "3658",
                    const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"Msg", code}, {"Ex", "LME"}, {"C", "CU"}, {"CD", date}, {"X1", type}, {"XD", expiry}, {"TSz", "0.5"}};
    pairs.insert(pairs.end(), extra.begin(), extra.end());
    Host<TMContractDate>(pairs);
  }

  // Puts in the commodity that HostContract's messages name. It can queue a callback of its own,
  // so tests that check callbacks clear the queue after it.
  void HostCommodity() {
    Host<TMCommodity>({{"Msg", "3655"}, {"Ex", "LME"}, {"C", "CU"}, {"Cur", "USD"}, {"VOP", "25"}, {"TPP", "2"}, {"TSz", "0.5"}});
  }
};

TEST_F(ReferenceMessagesTest, ExchangeUpdateOfUnknownExchangeInsertsAndAddsAutoOrderTypesOnce) {
  Host<TMExchange>({{"Msg", "3665"}, {"Ex", "LME"}, {"QE", "Y"}, {"Dcs", "3"}, {"TicT", "EX"}, {"GUID", "{G1}"}});
  // QE, Dcs, TicT and GUID are left out here on purpose, to show which values an update without
  // the tag resets and which it keeps.
  Host<TMExchange>({{"Msg", "3665"}, {"Ex", "LME"}, {"Act", "2"}});
  TExchange* exchange = S().ExchangeQ->ItemByKey("LME");
  ASSERT_NE(exchange, nullptr);
  EXPECT_TRUE(exchange->QueryEnabled == false);  // the second message has no "QE"
  // Dcs was 3 in the first message and falls back to 0 without the tag.
  EXPECT_EQ(exchange->Decimals, 0);
  EXPECT_EQ(exchange->TicketType, 'E');  // kept while "TicT" is absent
  EXPECT_EQ(exchange->Status, kStatusInactive);
  // Kept from the first message, like the ticket type.
  EXPECT_EQ(exchange->BelongsToSnapshot(), std::vector<std::string>{"{G1}"});
  // Two messages for the same exchange still leave two automatic order types, not four.
  EXPECT_EQ(S().OrderTypeQ->Count(), 2);
  EXPECT_NE(S().OrderTypeQ->Find("LME", "CustReq"), nullptr);
  EXPECT_EQ(S().OrderTypeQ->Find("LME", "AggOrder")->OrderTypeID, 25);
  // The first message inserted the exchange, yet it is announced as an update like the second.
  EXPECT_EQ(TakeKinds(), (std::vector<std::int32_t>{nqExchangeUpdated, nqExchangeUpdated}));
}

TEST_F(ReferenceMessagesTest, FixedExchangeSetsQueryOnlyForExactNamesAndDeleteKeepsItAlive) {
  Fixed<TMExchange>("0046" + Pad("Eurex", 10));
  // Names are told apart by case: this is a second exchange, and it does not get the query flag
  // that Eurex gets.
  Fixed<TMExchange>("0046" + Pad("EUREX", 10));
  Fixed<TMExchange>("0046EUR");  // too short: dropped
  EXPECT_TRUE(S().ExchangeQ->ItemByKey("Eurex")->QueryEnabled);
  EXPECT_FALSE(S().ExchangeQ->ItemByKey("EUREX")->QueryEnabled);
  EXPECT_EQ(S().ExchangeQ->Count(), 2);

  // The commodity holds on to its exchange, so the delete that follows takes away an exchange
  // still in use.
  TCommodity* commodity = AddCommodity("Eurex", "FGBL");
  Fixed<TMExchange>("0047" + Pad("Eurex", 10));
  EXPECT_EQ(S().ExchangeQ->ItemByKey("Eurex"), nullptr);
  // The commodity still reads its exchange, which is kept unlisted.
  EXPECT_EQ(commodity->ExchangeName(), "Eurex");
  // The removed exchange is held here, which is what keeps the commodity's pointer to it valid.
  EXPECT_EQ(S().RetiredItems.Count(), 1u);
  EXPECT_TRUE(TakeKinds().empty());
}

TEST_F(ReferenceMessagesTest, CommodityInsertAndUpdateForms) {
  // An update for an unknown commodity inserts it. TPP is not a number here and is read as 0; the
  // message is not refused for it.
  Host<TMCommodity>({{"Msg", "3656"}, {"Ex", "LME"}, {"C", "CU"}, {"Cur", "USD"}, {"VOP", "25"}, {"TPP", "x"}});
  TCommodity* commodity = S().CommodityQ->Find("LME", "CU");
  ASSERT_NE(commodity, nullptr);
  EXPECT_EQ(commodity->OnePoint, 25);
  EXPECT_EQ(commodity->TicksPerPoint, 0);
  // No exchange message was sent in this test, yet the commodity is linked to an exchange that
  // counts it among its owners.
  EXPECT_TRUE(commodity->Exchange->HasOwner(commodity));
  EXPECT_EQ(commodity->BelongsToSnapshot().size(), 1u);

  EnableDebugSwitches(kDebugging);
  // The insert code for a commodity that already exists changes it in place: the count stays 1,
  // the earlier pointer sees GBP, and the trace notes the repeated insert.
  Host<TMCommodity>({{"Msg", "3655"}, {"Ex", "LME"}, {"C", "CU"}, {"Cur", "GBP"}});
  DisableDebugSwitches(kDebugging);
  EXPECT_EQ(S().CommodityQ->Count(), 1);
  EXPECT_EQ(commodity->Currency, "GBP");
  EXPECT_NE(TraceText().find("Attempted Insert of pre existing Commodity"), std::string::npos);
  EXPECT_EQ(TakeKinds(), (std::vector<std::int32_t>{nqCommodityUpdated, nqCommodityUpdated}));

  // The layout is a 4-character code and eight fields of 10, 84 characters in all.
  const std::string fixed = "0023" + Pad("CA", 10) + Pad("", 10) + Pad("LME", 10) + Pad("EUR", 10) + Pad("M", 10) +
                            Pad("12.5", 10) + Pad("4", 10) + Pad("0.25", 10);
  Fixed<TMCommodity>(fixed);
  // Cutting at 80 leaves six characters of the last field, enough to hold 0.25, so it is the
  // length and not an unreadable value that gets the message dropped.
  Fixed<TMCommodity>(fixed.substr(0, 80));  // short: dropped, nothing changes
  TCommodity* fixedCommodity = S().CommodityQ->Find("LME", "CA");
  ASSERT_NE(fixedCommodity, nullptr);
  EXPECT_EQ(fixedCommodity->Group, "M");
  EXPECT_EQ(fixedCommodity->TicksPerPoint, 4);
  EXPECT_EQ(fixedCommodity->TickSize, 0.25);
  EXPECT_TRUE(TakeKinds().empty());
}

TEST_F(ReferenceMessagesTest, CommodityDeleteTakesItAndItsContractsOutButKeepsThemAlive) {
  HostCommodity();
  HostContract("MAR27", "F", "20270301");
  // This pointer is used again after the delete, which is valid because RetiredItems holds the
  // contract once it has left the queue.
  TContractItem* contract = S().ContractQ->FindByName("LME", "CU", "MAR27");
  ASSERT_NE(contract, nullptr);
  Fixed<TMCommodity>("0025" + Pad("CU", 10) + Pad("", 10) + Pad("LME", 10));
  EXPECT_EQ(S().CommodityQ->Count(), 0);
  EXPECT_EQ(S().ContractQ->Count(), 0);
  EXPECT_TRUE(S().RetiredItems.Holds(contract));
  // Still readable: the templates let go of the commodity, so it names none any more.
  EXPECT_EQ(contract->ContractDateName, "MAR27");
  EXPECT_EQ(contract->CommodityStr(), "");
}

TEST_F(ReferenceMessagesTest, ContractsOfOneTypeShareATemplateAndKeepTheirDifferencesAsDeltas) {
  HostCommodity();
  // Drops the commodity's callback, so that the empty list expected below speaks for the two
  // contracts alone.
  ClearCallbacks();
  S().Downloading = true;
  HostContract("MAR27", "F", "20270301", "3658", {{"GUID", "{C1}"}});
  HostContract("JUN27", "F", "20270601");
  S().Downloading = false;
  EXPECT_TRUE(TakeKinds().empty());
  // Both contracts have the same type and commodity, so the second uses the template of the first.
  EXPECT_EQ(S().ContractTemplates->Count(), 1);
  TContractItem* second = S().ContractQ->FindByName("LME", "CU", "JUN27");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->ExpiryDate(), "20270601");
  // JUN27 differs from MAR27 in its expiry, 20270601 against 20270301, so XD is kept as a delta.
  // Both have a tick size of 0.5, so TSz needs none.
  EXPECT_EQ(second->DeltaList().GetDelta("XD"), "20270601");
  EXPECT_FALSE(second->DeltaList().HasDelta("TSz"));
  EXPECT_EQ(S().ContractQ->FindByName("LME", "CU", "MAR27")->UUID, "{C1}");
}

TEST_F(ReferenceMessagesTest, RepeatedAddAndUpdateChangeTheStoredContractInPlace) {
  HostCommodity();
  HostContract("MAR27", "F", "20270301", "3658", {{"GUID", "{C1}"}});
  HostContract("JUN27", "F", "20270601");
  TContractItem* stored = S().ContractQ->FindByName("LME", "CU", "MAR27");
  ClearCallbacks();
  // The new expiry is later than JUN27's 20270601, so the contract has to change its place in the
  // sorted list as well as its value.
  HostContract("MAR27", "F", "20270901", "3659", {{"Mar", "1500"}});
  HostContract("MAR27", "F", "20271001", "3658");
  EXPECT_EQ(S().ContractQ->Count(), 2);
  // Same address as before: pointers held elsewhere stay good across updates and repeated adds.
  EXPECT_EQ(S().ContractQ->FindByName("LME", "CU", "MAR27"), stored);
  EXPECT_EQ(stored->ExpiryDate(), "20271001");
  // Neither later message carries a GUID, and the one from the first add is kept.
  EXPECT_EQ(stored->UUID, "{C1}");
  // The main list moved it behind JUN27 by its new expiry.
  EXPECT_EQ(S().ContractQ->ItemAt(1), stored);
  // The repeated add with code 3658 is announced as an update, since the contract was already
  // there.
  EXPECT_EQ(TakeKinds(), (std::vector<std::int32_t>{nqContractUpdate, nqContractUpdate}));
}

// The contract's tags are read whatever their case, each leg from its own occurrence.
TEST_F(ReferenceMessagesTest, StrategyLegsAndDeltasAreReadWhateverTheCaseOfTheirTags) {
  HostCommodity();
  // HostContract has already put X1=S in front, so the X1 here is the second occurrence and
  // belongs to the second leg. The two x2 values fill the legs in order, and the single x5 goes to
  // the first leg, leaving that field of the second one empty.
  HostContract("MAR27-JUN27", "S", "20270301", "3658",
               {{"x2", "MAR27"}, {"X1", "F"}, {"x2", "JUN27"}, {"x5", "B"}, {"mar", "900"}, {"tpp", "8"}});
  const TContractItem* strategy = S().ContractQ->FindByName("LME", "CU", "MAR27-JUN27");
  ASSERT_NE(strategy, nullptr);
  ASSERT_EQ(strategy->Legs(), 2);
  EXPECT_EQ(strategy->DeltaList().Legs(), (std::vector<TContractLeg>{{"S", "MAR27", "", "", "B"}, {"F", "JUN27", "", "", ""}}));
  EXPECT_EQ(strategy->Margin(), "900");
  EXPECT_EQ(strategy->TicksPerPoint(), 8);
  // A second strategy of the template keeps what differs from it as deltas.
  HostContract("JUN27-SEP27", "S", "20270601", "3658", {{"MAR", "700"}, {"Tpp", "4"}});
  const TContractItem* second = S().ContractQ->FindByName("LME", "CU", "JUN27-SEP27");
  ASSERT_NE(second, nullptr);
  // Sent as MAR but looked up as Mar: the delta is filed under the contract's own spelling of the
  // tag.
  EXPECT_EQ(second->DeltaList().GetDelta("Mar"), "700");
  EXPECT_EQ(second->TicksPerPoint(), 4);
}

// Each of the contract's tags is found whatever its case; tags that only look like one, placed
// first so that a false match would be the one kept, are not.
TEST(FieldsListContractSource, FindsEveryContractTagAndNoOther) {
  std::string text;
  // Near misses of several kinds: a tag cut short, one with a character too many, and one with a
  // different digit.
  for (const char* miss : {"X6", "X", "Ma", "Marx", "lnCDx", "LTT", "TS", "CTy2", "ln", "lnE", "XD1", "X11"}) {
    text += std::string(miss) + "=miss\x01";
  }
  // Each tag gets its own value, v0, v1 and so on, so a mix-up of two tags shows. Tags at odd
  // places in the table are put in lower case and the others are left as they are.
  for (std::size_t t = 0; t < kContractTagTexts.size(); ++t) {
    std::string tag(kContractTagTexts[t]);
    for (char& ch : tag) {
      // std::tolower is undefined for negative values, hence the cast to unsigned char first.
      if (t % 2 == 1) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    text += tag + "=v" + std::to_string(t) + '\x01';
  }
  TFieldsList fields;
  fields.SetFields(text);
  const FieldsListContractSource source(fields);
  for (std::size_t t = 0; t < kContractTagTexts.size(); ++t) {
    // The cast relies on the enumerators of ContractTag standing in the same order as the texts in
    // kContractTagTexts.
    const auto tag = static_cast<ContractTag>(t);
    EXPECT_EQ(source.FieldText(tag, 0), "v" + std::to_string(t)) << kContractTagTexts[t];
    // A count of 1 shows that no near miss was taken as a further occurrence.
    EXPECT_EQ(source.FieldCount(tag), 1) << kContractTagTexts[t];
  }
}

TEST_F(ReferenceMessagesTest, NonIntegerTicksPerPointIsRefusedBeforeATemplateIsMade) {
  HostCommodity();
  // A contract is stricter than a commodity here: a bad TPP refuses the whole message, where the
  // commodity reads it as 0.
  HostContract("MAR27", "F", "20270301", "3658", {{"TPP", "2.5"}});
  EXPECT_EQ(S().ContractTemplates->Count(), 0);
  EXPECT_EQ(S().ContractQ->Count(), 0);
}

TEST_F(ReferenceMessagesTest, HostContractDeleteAnnouncesOnlyAfterTheDownloadAndKeepsTheContract) {
  HostCommodity();
  HostContract("MAR27", "F", "20270301");
  ClearCallbacks();
  S().Downloading = true;
  // The first delete falls within the download and is silent; the same message after it is
  // announced.
  HostContract("MAR27", "F", "", "3660");
  S().Downloading = false;
  EXPECT_TRUE(TakeKinds().empty());
  HostContract("MAR27", "F", "", "3660");
  EXPECT_EQ(TakeKinds(), std::vector<std::int32_t>{nqContractDeleted});
  // The host form of the delete leaves the contract in the queue, unlike the fixed form 0083,
  // which takes it out.
  EXPECT_EQ(S().ContractQ->Count(), 1);
}

TEST_F(ReferenceMessagesTest, FixedContractDatesAddFindableContractsAndDeleteAnnouncesAlways) {
  HostCommodity();
  ClearCallbacks();
  // The three names fill 70 characters and are shared by the add and the delete.
  const std::string names = Pad("LME", 10) + Pad("CU", 10) + Pad("MAR27", 50);
  // Same names as the add that succeeds below; just the last field differs, and with 17 in it the
  // contract is not added.
  Fixed<TMContractDate>("0082" + names + Pad("17", 4));
  EXPECT_EQ(S().ContractQ->Count(), 0);
  // The commodity XX is unknown, so there is nothing to attach the contract to and it is not
  // added.
  Fixed<TMContractDate>("0082" + Pad("LME", 10) + Pad("XX", 10) + Pad("MAR27", 50) + Pad("1", 4));
  EXPECT_EQ(S().ContractQ->Count(), 0);
  Fixed<TMContractDate>("0082" + names + Pad("1", 4));
  ASSERT_NE(S().ContractQ->FindByName("LME", "CU", "MAR27"), nullptr);
  // The flag is up during the delete to show that this form is announced even then, where the host
  // form stays silent.
  S().Downloading = true;
  Fixed<TMContractDate>("0083" + names);
  S().Downloading = false;
  EXPECT_EQ(S().ContractQ->Count(), 0);
  EXPECT_EQ(TakeKinds(), (std::vector<std::int32_t>{nqContractAdded, nqContractDeleted}));
}

TEST_F(ReferenceMessagesTest, OrderTypeCapabilitiesAndInserts) {
  Host<TMExchange>({{"Msg", "3664"}, {"Ex", "LME"}});
  // The exchange insert queues its own callback, which must not count below.
  ClearCallbacks();
  // BLOCK switches on a capability of the exchange and is not stored as an order type.
  Host<TMOrderType>({{"Msg", "3667"}, {"Ex", "LME"}, {"OTy", "BLOCK"}, {"TID", "44"}});
  EXPECT_TRUE(S().ExchangeQ->ItemByKey("LME")->EnableBlock);
  EXPECT_EQ(S().OrderTypeQ->Find("LME", "BLOCK"), nullptr);
  Host<TMOrderType>({{"Msg", "3667"}, {"Ex", "LME"}, {"OTy", "LIMIT"}, {"TID", "2"}, {"PrR", "1"}, {"Syn", "Y"}});
  // An order type for an unknown exchange is dropped and does not create the exchange.
  Host<TMOrderType>({{"Msg", "3667"}, {"Ex", "NOPE"}, {"OTy", "LIMIT"}, {"TID", "2"}});
  // The exchange is known here, so it is the type ID of 900 that keeps this one out.
  Host<TMOrderType>({{"Msg", "3667"}, {"Ex", "LME"}, {"OTy", "BAD"}, {"TID", "900"}});
  TOrderTypeItem* limit = S().OrderTypeQ->Find("LME", "LIMIT");
  ASSERT_NE(limit, nullptr);
  EXPECT_EQ(limit->RealSynthetic, 'Y');
  // No ticket type was sent, so this is the value an order type gets without one.
  EXPECT_EQ(limit->TicketType, "00");
  EXPECT_EQ(S().OrderTypeQ->Find("LME", "BAD"), nullptr);
  EXPECT_EQ(S().ExchangeQ->ItemByKey("NOPE"), nullptr);
  // Four messages, one callback: neither the capability nor the two refused order types are
  // announced.
  EXPECT_EQ(TakeKinds(), std::vector<std::int32_t>{nqOrderTypeUpdate});

  // With ID 23 and a blank name, the message sets the exchange's strategy creator.
  Fixed<TMOrderType>("0058" + Pad("23", 3) + Pad("", 10) + Pad("LME", 10) + "000");
  EXPECT_EQ(S().ExchangeQ->ItemByKey("LME")->StrategyCreator, TStrategyCreator::scStrategyCreator);
  // A letter among the three closing characters does not get the message dropped: MARKET is
  // stored, and the 1 behind the letter is still read.
  Fixed<TMOrderType>("0058" + Pad("1", 3) + Pad("MARKET", 10) + Pad("LME", 10) + "0x1");
  TOrderTypeItem* market = S().OrderTypeQ->Find("LME", "MARKET");
  ASSERT_NE(market, nullptr);
  EXPECT_EQ(market->VolumesRequired, 0);
  EXPECT_EQ(market->DatesRequired, 1);

  S().OMIEnabled = false;
  Host<TMOrderType>({{"Msg", "3667"}, {"Ex", "LME"}, {"OTy", "CustReq"}, {"TID", "26"}});
  EXPECT_NE(TraceText().find("OMI disabled for 6.1 Beta - TMOrderType"), std::string::npos);
}

TEST_F(ReferenceMessagesTest, TraderAccountsFlattenFlagAndDeletes) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> extra;
    bool flatten;
  };
  // The flag works in reverse: Fla=1 turns flattening off, while 0 or no tag leaves it on. The
  // cases run on one account, so the last one also shows the flag coming back on after it was off.
  const std::vector<Case> cases = {{{}, true}, {{{"Fla", "1"}}, false}, {{{"Fla", "0"}}, true}};
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> pairs = {{"Msg", "3680"}, {"TA", "ACC1"}, {"Acs", "1"}};
    pairs.insert(pairs.end(), c.extra.begin(), c.extra.end());
    Host<TMTraderAccount>(pairs);
    EXPECT_EQ(S().TraderAccountQ->ItemByKey("ACC1")->EOSFlatten, c.flatten);
  }
  EXPECT_TRUE(S().TraderAccountQ->ItemByKey("ACC1")->Tradable);
  // The account exists from the second message on, but each of the three is still announced as an
  // added trader.
  EXPECT_EQ(TakeKinds(), (std::vector<std::int32_t>{nqTraderAdded, nqTraderAdded, nqTraderAdded}));

  // Deleting an unknown account changes nothing.
  Host<TMTraderAccount>({{"Msg", "3681"}, {"TA", "GHOST"}});
  EXPECT_EQ(S().TraderAccountQ->Count(), 1);
  // Taken before the delete, to check that the account itself moves to RetiredItems and is not
  // freed.
  TTraderAccountItem* account = S().TraderAccountQ->ItemByKey("ACC1");
  Host<TMTraderAccount>({{"Msg", "3681"}, {"TA", "ACC1"}});
  EXPECT_EQ(S().TraderAccountQ->Count(), 0);
  EXPECT_TRUE(S().RetiredItems.Holds(account));
  EXPECT_TRUE(TakeKinds().empty());

  Fixed<TMTraderAccount>("0030" + Pad("ACC2", 20) + Pad("BO2", 20) + "Y" + Pad("5", 10) + Pad("100-", 10) +
                         Pad("R1", 20));
  TTraderAccountItem* fixed = S().TraderAccountQ->ItemByKey("ACC2");
  ASSERT_NE(fixed, nullptr);
  // The minus sign stands behind the digits in the message: 100- is read as -100.
  EXPECT_EQ(fixed->LossLimit, -100);
  // The rating keeps its padding, R1 and 18 blanks, whereas the account name was found without its
  // own.
  EXPECT_EQ(fixed->MarginRating, Pad("R1", 20));
}

TEST_F(ReferenceMessagesTest, ExchangeRatesInsertUpdateDelete) {
  Host<TMExchangeRate>({{"Msg", "3661"}, {"Cur", "USD"}, {"ER", "1.25"}});
  // A second insert for USD does not overwrite the rate, and the update for the unknown GBP does
  // not insert one, so one currency at 1.25 remains.
  Host<TMExchangeRate>({{"Msg", "3661"}, {"Cur", "USD"}, {"ER", "9"}});
  Host<TMExchangeRate>({{"Msg", "3662"}, {"Cur", "GBP"}, {"ER", "9"}});
  EXPECT_EQ(S().ExchangeRateQ->GetRate("USD"), 1.25);
  EXPECT_EQ(S().ExchangeRateQ->Count(), 1);
  Host<TMExchangeRate>({{"Msg", "3662"}, {"Cur", "USD"}, {"ER", "1.5"}});
  Fixed<TMExchangeRate>("0052" + Pad("EUR", 10) + Pad("0.9", 10));
  EXPECT_EQ(S().ExchangeRateQ->GetRate("EUR"), 0.9);
  Host<TMExchangeRate>({{"Msg", "3663"}, {"Cur", "USD"}});
  // USD is gone and EUR is left.
  EXPECT_EQ(S().ExchangeRateQ->Count(), 1);
  // Six messages were sent in this test and three callbacks come of them.
  EXPECT_EQ(TakeKinds(), (std::vector<std::int32_t>{nqExchangeRate, nqExchangeRate, nqExchangeRate}));
}

TEST_F(ReferenceMessagesTest, MarginRatingsKeepOnlyFullyLinkedRatingsAndUpdateInPlace) {
  HostCommodity();
  HostContract("MAR27", "F", "20270301");
  // The contract NOPE does not exist, so the rating cannot be linked and is not kept.
  Host<TMMarginRating>({{"Msg", "3673"}, {"Rat", "R1"}, {"Ex", "LME"}, {"C", "CU"}, {"CD", "NOPE"}, {"Mar", "10"}});
  EXPECT_EQ(S().MarginRatingQ->Count(), 0);
  // An update for a rating not yet known, and without a commodity or contract, is not kept either.
  Host<TMMarginRating>({{"Msg", "3674"}, {"Rat", "R1"}, {"Ex", "LME"}, {"Mar", "10"}});
  EXPECT_EQ(S().MarginRatingQ->Count(), 0);
  Host<TMMarginRating>({{"Msg", "3673"}, {"Rat", "R1"}, {"Ex", "LME"}, {"C", "CU"}, {"CD", "MAR27"}, {"Mar", "10"}});
  // The same names with the update code change the stored rating: Mar goes from 10 to 20, and Adj
  // arrives as MarginPC.
  Host<TMMarginRating>(
      {{"Msg", "3674"}, {"Rat", "R1"}, {"Ex", "LME"}, {"C", "CU"}, {"CD", "MAR27"}, {"Mar", "20"}, {"Adj", "50"}});
  TMarginRating* rating = S().MarginRatingQ->FindRating("R1", "", "LME", "CU", "MAR27", " ");
  ASSERT_NE(rating, nullptr);
  EXPECT_EQ(rating->MarginReq, 20);
  EXPECT_EQ(rating->MarginPC, 50);
  EXPECT_NE(rating->Contract, nullptr);

  // The fixed form accepts a rating for the exchange alone, with commodity and contract blank,
  // which the host form above did not keep.
  Fixed<TMMarginRating>("0087" + Pad("R2", 20) + Pad("", 20) + Pad("LME", 10) + Pad("", 10) + Pad("", 50) +
                        Pad("7", 10) + Pad("3", 10));
  TMarginRating* fixed = S().MarginRatingQ->FindRating("R2", "", "LME", "", "", "");
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->MarginReq, 7);
  // A contract that is freed takes its ratings with it.
  S().ContractQ->RemoveCommodity(S().CommodityQ->Find("LME", "CU"));
  EXPECT_EQ(S().MarginRatingQ->FindRating("R1", "", "LME", "CU", "MAR27", " "), nullptr);
}

TEST_F(ReferenceMessagesTest, MarginRatingUpdateWorksTheAccountsMarginPerLotOutAgain) {
  HostCommodity();
  HostContract("MAR27", "F", "20270301");
  auto trader = std::make_unique<TTraderAccountItem>();
  trader->TraderAccount = "ACC1";
  trader->MarginRating = "R1";
  // The raw pointer is taken before the queue becomes the owner; after the move, trader is empty.
  TTraderAccountItem* account = trader.get();
  S().TraderAccountQ->AddItem(std::move(trader));
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Rat", "R1"}, {"TA", "ACC1"}, {"Ex", "LME"}, {"C", "CU"}, {"CD", "MAR27"}};
  // Builds a rating message for the same five names with the code in front. Adj stays at 100, so
  // between calls nothing but the code and the margin changes.
  auto message = [&](const std::string& code, const std::string& margin) {
    auto pairs = names;
    pairs.insert(pairs.begin(), {"Msg", code});
    pairs.push_back({"Mar", margin});
    pairs.push_back({"Adj", "100"});
    Host<TMMarginRating>(pairs);
  };
  message("3673", "10");
  TContractItem* contract = S().ContractQ->FindByName("LME", "CU", "MAR27");
  ASSERT_NE(contract, nullptr);
  // This first call works the figure out and leaves it cached on the account, which the next step
  // depends on.
  EXPECT_EQ(MarginPerLot(*S().PositionModel, *account, *contract), 10);
  // An insert of a known rating changes it but leaves the cached figure.
  message("3673", "15");
  EXPECT_EQ(MarginPerLot(*S().PositionModel, *account, *contract), 10);
  message("3674", "20");
  // Read straight from the account's cache, without calling MarginPerLot, so the 20 must have been
  // put there by the update message itself.
  const TContractRating* cached = account->FindContractRating("LME", "CU", "MAR27");
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->Rating, 20);
  // The new figure replaced the old entry; a second entry for the same contract would make this 2.
  EXPECT_EQ(account->ContractRatingCount(), 1u);
}

}  // namespace
}  // namespace razadur::testing
