// The fill messages in both forms: storing, netting into positions once, confirming and
// announcing; repeated, typed, downloaded, short and unknown-account fills.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/callback_queue.h"
#include "link/fill_message.h"
#include "link/tag_value_fields.h"
#include "model/fill_queue.h"
#include "model/model_positions.h"
#include "model/order_context.h"
#include "model/order_item.h"
#include "model/order_queue.h"
#include "model/trader_position.h"
#include "model/user_message_queue.h"
#include "model/model_fixture.h"
#include "razadur.h"

namespace razadur::testing {
namespace {

// Gives a field its exact width: short text is filled with blanks and longer text is cut, so the
// fields after it keep their offsets.
std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The two IDs a test compares from an nqFill callback, copied into strings so they outlive the
// record they came from.
struct Announced {
  std::string orderID;
  std::string fillID;
};

// Sets up the contract CME ZN Mar27 and the account ACC1, and feeds fills through TMFill in either
// form. The outcome is then read back from the fill queue, the contract's positions, the user
// messages and the callback queue.
class FillMessageTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The callback functions take no session, so their queue is not part of what the fixture
    // rebuilds. It is emptied here and again in TearDown, or records of one test would be counted
    // by another.
    ClearCallbacks();
    S().FillQ = std::make_unique<TFillQ>(S().PositionModel.get());
    S().UserMessageQ = std::make_unique<TUserMessageQ>();
    S().OrderQ = std::make_unique<TOrderQ>(S().OrderModel.get());
    TCommodity* commodity = AddCommodity("CME", "ZN");
    commodity->OnePoint = 10;
    contract_ = AddContract(commodity, "F", "Mar27");
    contract_->DeltaList().SetDelta("TPP", "1");
    // An unknown account is only created while a download runs; outside one FindOrAdd gives null,
    // as the NOBODY case below shows. The flag goes back to false because fills received during a
    // download are not announced.
    S().Downloading = true;
    S().TraderAccountQ->FindOrAdd("ACC1");
    S().Downloading = false;
  }
  void TearDown() override {
    ClearCallbacks();
    ModelTest::TearDown();
  }

  // Writes the pairs as tag=value, with \x01 closing each one, and parses that text with
  // TFieldsList, so a test covers the same parsing as a message in wire form. The pairs keep the
  // order they are given in.
  void Host(std::vector<std::pair<std::string, std::string>> pairs) {
    std::string text;
    for (const auto& [tag, value] : pairs) text += tag + "=" + value + '\x01';
    TFieldsList fields;
    fields.SetFields(text);
    TMFill(S()).ReceiveFields(fields);
  }

  // A 3602 fill on the test contract.
  void HostFill(const std::string& id, const std::string& type, const std::string& side, const std::string& lots,
                const std::string& account = "ACC1") {
    // The other IDs derive from the fill ID: "7" gives order O7 and GUID {F7}. DF holds date and
    // time in one text, which the fill stores apart, as 20270105 and 101500.
    Host({{"Msg", "3602"}, {"FID", id}, {"Ex", "CME"}, {"C", "ZN"}, {"CD", "Mar27"}, {"BS", side}, {"Fil", lots}, {"Pr", "101"}, {"OID", "O" + id}, {"DF", "20270105101500"}, {"FTy", type}, {"TA", account}, {"GUID", "{F" + id + "}"}});
  }

  // Builds the fixed-width record by position alone, so the order and the widths of the parts are
  // the layout. They add up to 4+70+10+10+50+1+10+10+10+8+6+8+6+30+1+20+10 = 264 bytes, which a
  // test below compares with kFixedFillLength.
  static std::string FixedFill(const std::string& id, char type, char side, const std::string& lots) {
    return "0080" + Pad(id, 70) + Pad("CME", 10) + Pad("ZN", 10) + Pad("Mar27", 50) + side + Pad(lots, 10) +
           Pad("102", 10) + Pad("OX" + id, 10) + "20270105" + "101600" + "20270105" + "101601" + Pad("", 30) + type +
           Pad("ACC1", 20) + Pad("USR", 10);
  }

  void Fixed(const std::string& text) {
    TMFill(S()).Receive(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
  }

  // Drains the callback queue and returns its fills in order of arrival. Records of other kinds
  // are dropped on the way, so a second call sees only what was queued since.
  std::vector<Announced> TakeFills() {
    std::vector<Announced> announced;
    while (auto record = TakeCallback()) {
      if (record->kind != nqFill) continue;
      nqFillCallbackRecord fill;
      // The payload is raw bytes; copying them into a real record avoids reading through a cast
      // pointer that may not be aligned for it.
      std::memcpy(&fill, record->payload.data(), sizeof fill);
      announced.push_back({fill.OrderID, fill.FillID});
    }
    return announced;
  }

  // Gives the lots bought and sold for an account on the test contract. An account without a
  // record also reads as {0, 0}, so a test that cares about the difference has to look the record
  // up itself.
  std::pair<std::int32_t, std::int32_t> BuysSells(const std::string& account = "ACC1") {
    const TPositionRecord* record = contract_->Positions().Find(account);
    if (record == nullptr) return {0, 0};
    return {record->Buys, record->Sells};
  }

  TContractItem* contract_ = nullptr;
};

TEST_F(FillMessageTest, RepeatedFillUpdatesInPlaceIsAnnouncedTwiceAndNettedOnce) {
  HostFill("1001", "1", "1", "3");
  HostFill("1001", "1", "1", "3");
  ASSERT_EQ(S().FillQ->Count(), 1);
  TFill* fill = S().FillQ->FindFill("1001");
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->OrderID, "O1001");
  EXPECT_EQ(fill->DateFilled, "20270105");
  EXPECT_EQ(fill->TimeFilled, "101500");
  EXPECT_EQ(fill->Contract, contract_);
  EXPECT_EQ(fill->BelongsToSnapshot(), std::vector<std::string>{"{F1001}"});
  // Netting the repeat as well would give 6 lots bought.
  EXPECT_EQ(BuysSells(), std::make_pair(3, 0));
  const std::vector<Announced> announced = TakeFills();
  ASSERT_EQ(announced.size(), 2u);
  EXPECT_EQ(announced[1].orderID, "O1001");
  EXPECT_EQ(announced[1].fillID, "1001");
  ASSERT_EQ(S().UserMessageQ->Count(), 2);
  EXPECT_EQ(S().UserMessageQ->ItemAt(0)->Content, "Fill received for order O1001");
  EXPECT_TRUE(contract_->ForcedSubscription);
  EXPECT_EQ(S().ContractQ->Positions().size(), 1u);
}

TEST_F(FillMessageTest, FillsAreCountedOnTheirOrderOnceAndOwnedByItsCurrentEntry) {
  auto entry = std::make_unique<TOrderItem>(S().OrderModel.get());
  // HostFill puts an O before the fill ID, so this is the order that fill 31 names.
  entry->ID = "O31";
  entry->Contract = contract_;
  TOrderItem* order = S().OrderQ->Add(std::move(entry)).entry;
  ASSERT_NE(order, nullptr);
  HostFill("31", "1", "1", "2");
  HostFill("31", "1", "1", "2");
  HostFill("32", "2", "1", "1");  // an external fill is not counted
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("O31")->NoOfFills, 1);
  EXPECT_TRUE(S().OrderQ->GetCurrentOrder("O31")->HasOwner(S().FillQ->FindFill("31")));
  // Held once, or an expiry would announce it twice and a purge free it twice.
  EXPECT_EQ(S().OrderQ->GetCurrentOrder("O31")->OwnerCount(), 1u);
}

TEST_F(FillMessageTest, FillTypesGiveTheirCallbackOrderIDsKeysAndPositions) {
  struct Case {
    std::string type;
    std::string key;
    std::vector<std::string> callbackOrderIDs;
    std::pair<std::int32_t, std::int32_t> position;
  };
  // Each case sells 2 lots, hence {0, 2} where the fill is netted. Type 5 is announced but leaves
  // the position alone, and it is stored under its ID with \xFF in front. Types 4 and 0 are netted
  // without a callback or a user message.
  const std::vector<Case> cases = {
      {"1", "7", {"O7"}, {0, 2}},
      {"2", "7", {"EXTERNAL"}, {0, 2}},
      {"4", "7", {}, {0, 2}},
      {"0", "7", {}, {0, 2}},
      {"5", std::string("\xFF") + "7", {"O7"}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("FTy " + c.type);
    // The cases share one fill ID and one account, so the order matters: with the queue emptied
    // first, the recalculation finds no fills and brings the position back to zero. Left over lots
    // would turn the second case's {0, 2} into {0, 4}.
    S().FillQ->Clear();
    contract_->Positions().RecalcAccount(*S().PositionModel, "ACC1");
    S().UserMessageQ->Clear();
    HostFill("7", c.type, "2", "2");
    EXPECT_NE(S().FillQ->FindFill(c.key), nullptr);
    std::vector<std::string> orderIDs;
    for (const Announced& a : TakeFills()) orderIDs.push_back(a.orderID);
    EXPECT_EQ(orderIDs, c.callbackOrderIDs);
    EXPECT_EQ(S().UserMessageQ->Count(), static_cast<std::int32_t>(c.callbackOrderIDs.size()));
    EXPECT_EQ(BuysSells(), c.position);
  }
}

// A host fill that carries a netted position rebuilds the account's record first: the fills
// are netted again and the reported start-of-day long lots are all left again.
TEST_F(FillMessageTest, NettedPositionFillRebuildsTheAccountsRecord) {
  HostFill("41", "1", "1", "4");
  TPositionRecord* record = contract_->Positions().Find("ACC1");
  ASSERT_NE(record, nullptr);
  // Two of five lots left stands for a start-of-day position already partly used up, so a rebuild
  // shows as the 2 going back to 5.
  record->Netted.ReportedSOD.LongLots = 5;
  record->Netted.ReportedSOD.LongLotsLeft = 2;
  record->Buys = 99;  // what a rebuild nets again from the fills
  // The rebuild needs both FTy 3 and the exchange order ID NETTED. It replaces the false 99 by the
  // 4 lots of fill 41, and with these 3 lots the record reads 7; without it the sum would be 102.
  Host({{"Msg", "3602"}, {"FID", "42"}, {"Ex", "CME"}, {"C", "ZN"}, {"CD", "Mar27"}, {"BS", "1"}, {"Fil", "3"}, {"Pr", "100"}, {"OID", "0"}, {"EID", "NETTED"}, {"FTy", "3"}, {"TA", "ACC1"}});
  EXPECT_EQ(record->Netted.ReportedSOD.LongLotsLeft, 5);
  EXPECT_EQ(BuysSells(), std::make_pair(7, 0));
  // Another fill type, or another exchange order ID, is netted without a rebuild.
  record->Netted.ReportedSOD.LongLotsLeft = 2;
  // Also of type 3, but with a different EID: its single lot is added to the 7, and the 2 lots
  // left stay as they were set.
  Host({{"Msg", "3602"}, {"FID", "43"}, {"Ex", "CME"}, {"C", "ZN"}, {"CD", "Mar27"}, {"BS", "1"}, {"Fil", "1"}, {"Pr", "100"}, {"OID", "0"}, {"EID", "X43"}, {"FTy", "3"}, {"TA", "ACC1"}});
  EXPECT_EQ(record->Netted.ReportedSOD.LongLotsLeft, 2);
  EXPECT_EQ(BuysSells(), std::make_pair(8, 0));
}

TEST_F(FillMessageTest, DownloadedAndUnknownAccountFillsAreStoredAndApplied) {
  S().Downloading = true;
  HostFill("21", "1", "1", "4");
  S().Downloading = false;
  EXPECT_EQ(BuysSells(), std::make_pair(4, 0));
  // A downloaded fill changes the position without a callback or a user message.
  EXPECT_TRUE(TakeFills().empty());
  EXPECT_EQ(S().UserMessageQ->Count(), 0);

  // Outside a download an unknown account is not created; the fill still nets by its name.
  HostFill("22", "2", "1", "1", "NOBODY");
  EXPECT_EQ(S().TraderAccountQ->FindOrAdd("NOBODY"), nullptr);
  EXPECT_NE(S().FillQ->FindFill("22"), nullptr);
  // Positions are found by account name, so the fill counts although no account object exists for
  // it.
  EXPECT_EQ(BuysSells("NOBODY"), std::make_pair(1, 0));
  EXPECT_EQ(TakeFills().size(), 1u);
}

TEST_F(FillMessageTest, FixedWidthFillsAreCheckedStoredAndShareThePositionsKey) {
  const std::string full = FixedFill("F1", '1', '1', "5");
  // Checked first, because the short record below is cut from this length and would prove nothing
  // if the layout here were off.
  ASSERT_EQ(full.size(), static_cast<std::size_t>(kFixedFillLength));
  Fixed(full.substr(0, kFixedFillLength - 1));  // one byte short: dropped
  Fixed(FixedFill("", '1', '1', "5"));          // blank fill ID: ignored
  EXPECT_EQ(S().FillQ->Count(), 0);
  // Neither rejected record may leave a position entry behind, not even an empty one.
  EXPECT_TRUE(S().ContractQ->Positions().empty());

  // The same rule as for the host form: the repeat is announced again, giving two callbacks, but
  // netted once, giving 5 lots and not 10.
  Fixed(full);
  Fixed(full);
  TFill* fill = S().FillQ->FindFill("F1");
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->OrderID, "OXF1");
  EXPECT_EQ(fill->UserName, "USR");
  EXPECT_DOUBLE_EQ(fill->Price, 102);
  EXPECT_EQ(BuysSells(), std::make_pair(5, 0));
  EXPECT_EQ(TakeFills().size(), 2u);
  EXPECT_EQ(S().UserMessageQ->Count(), 0);  // the fixed form is not confirmed
  EXPECT_FALSE(contract_->ForcedSubscription);

  // A host fill for the same contract and account must land in the entry the fixed form made. Were
  // the two forms to build different keys, there would be two entries here and the buys and sells
  // would be split between them.
  HostFill("H1", "1", "2", "1");
  EXPECT_EQ(S().ContractQ->Positions().size(), 1u);
  EXPECT_EQ(BuysSells(), std::make_pair(5, 1));
}

TEST_F(FillMessageTest, UnknownContractIsTracedAndDropped) {
  // Only Mar27 was added by the fixture, so Dec99 matches no contract. The trace names the
  // exchange, commodity, date and fill ID, which is all that remains of a dropped fill.
  Host({{"Msg", "3602"}, {"FID", "9"}, {"Ex", "CME"}, {"C", "ZN"}, {"CD", "Dec99"}, {"FTy", "1"}});
  EXPECT_EQ(S().FillQ->Count(), 0);
  EXPECT_NE(TraceText().find("Cannot find Contract CME \\ ZN \\ Dec99 for Fill 9"), std::string::npos);
}

}  // namespace
}  // namespace razadur::testing
