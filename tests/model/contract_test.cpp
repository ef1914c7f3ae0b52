// Contract items, the price cache, the contract queue, templates and deltas.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "base/callback_queue.h"
#include "model/uuid_objects.h"
#include "model_fixture.h"

namespace razadur {
namespace {

using testing::Hex;

// Fixture with one commodity, LME CU, whose tick size of 0.5 and 2 ticks per point are what the
// getters fall back to in the tests below.
class ContractTest : public testing::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // The callback queue is reached through free functions, not through the session, so it is
    // emptied on both sides of a test; one test below expects a count of exactly 0.
    ClearCallbacks();
    commodity_ = AddCommodity("LME", "CU");
    commodity_->TickSize = 0.5;
    commodity_->TicksPerPoint = 2;
  }
  void TearDown() override {
    ClearCallbacks();
    ModelTest::TearDown();
  }
  // Fills the queue and the lists that refer to its contracts, empties it, and checks.
  void CheckEmptyingUnlinks(bool take);
  TCommodity* commodity_ = nullptr;
};

// Slot 5 is the newest last trade, and each write to it pushes the older ones down. After 10, 11,
// 11 the slots 5, 6 and 7 hold 11, 11 and 10, and slot 8 is still blank. The first 10 counts as up
// against a blank slot, and the repeated 11 keeps the up it found.
TEST_F(ContractTest, LastTradeWritesShiftTheHistoryAndKeepDirectionOnEqualPrices) {
  TContractItem* contract = AddContract(commodity_, "F", "JAN27");
  ASSERT_TRUE(contract->SetPrice(5, "10", 1));
  ASSERT_TRUE(contract->SetPrice(5, "11", 2));
  ASSERT_TRUE(contract->SetPrice(5, "11", 3));
  const TPriceSlot s5 = contract->GetPrice(5);
  const TPriceSlot s6 = contract->GetPrice(6);
  const TPriceSlot s7 = contract->GetPrice(7);
  EXPECT_EQ(s5.Price, 11);
  EXPECT_EQ(s5.Volume, 3);
  EXPECT_EQ(s5.HourAndDirection & 0xC0, kPriceUp);
  EXPECT_EQ(s6.Price, 11);
  EXPECT_EQ(s6.HourAndDirection & 0xC0, kPriceUp);
  EXPECT_EQ(s7.Price, 10);
  EXPECT_EQ(s7.HourAndDirection & 0xC0, kPriceUp);
  EXPECT_EQ(contract->GetPrice(8).Blank, 1);
  // One bit stands for the whole last-trade history, although slots 6 and 7 changed too. Taking
  // the mask also clears it.
  EXPECT_EQ(contract->TakeChangeMask(), 0x0020u);
  EXPECT_EQ(contract->ChangeMask(), 0u);

  // Slot 80 is refused with false and leaves no change bit; 79 is the highest slot written below.
  EXPECT_FALSE(contract->SetPrice(80, "1", 1));
  EXPECT_EQ(contract->ChangeMask(), 0u);
}

TEST_F(ContractTest, BlankingZeroFlagsAndMaskBits) {
  TContractItem* contract = AddContract(commodity_, "F", "JAN27");
  contract->SetPrice(0, "10", 4);
  // A text of blanks is stored as price 0 with Blank set. Its direction is down because 0 is
  // compared with the 10 before it.
  contract->SetPrice(0, "  ", 4);
  TPriceSlot slot = contract->GetPrice(0);
  EXPECT_EQ(slot.Price, 0);
  EXPECT_EQ(slot.Blank, 1);
  EXPECT_EQ(slot.HourAndDirection & 0xC0, kPriceDown);

  // One leg: price and volume 0 give Zero 1; two legs never do.
  contract->SetPrice(1, "0", 0);
  EXPECT_EQ(contract->GetPrice(1).Zero, 1);
  contract->DeltaList().SetLegs({{"F", "", "", "", ""}, {"F", "", "", "", ""}});
  contract->SetPrice(1, "0", 0);
  EXPECT_EQ(contract->GetPrice(1).Zero, 0);

  struct Case {
    std::size_t slot;
    std::uint32_t bit;
  };
  // Slots 0 and 4 have bits of their own, 1 shifted by the slot number. Slot 24 shares 0x20 with
  // the last trade in slot 5, slots 30 and 49 share 0x800, and 50 and 69 share 0x1000. The pairs
  // sit at the ends of a range, so a boundary that is off by one shows here.
  const Case cases[] = {{0, 0x1}, {4, 0x10}, {24, 0x20}, {25, 0x40}, {28, 0x200}, {29, 0x400}, {30, 0x800}, {49, 0x800}, {50, 0x1000}, {69, 0x1000}, {72, 0x2000}, {75, 0x4000}, {77, 0x4000}, {79, 0x8000}};
  for (const auto& c : cases) {
    // Drops the bits left by the writes above; otherwise the first case would report more than its
    // own.
    contract->TakeChangeMask();
    contract->SetPrice(c.slot, "1", 1);
    EXPECT_EQ(contract->TakeChangeMask(), c.bit) << c.slot;
  }
}

TEST_F(ContractTest, AgeingClearsTheDirectionOnTheThirdTick) {
  // A written slot takes its age from this counter, so the number set here decides how many
  // AgePrices calls a direction survives: with 3, two calls return false and the third clears it.
  S().PriceAgeCounter = 3;
  TContractItem* contract = AddContract(commodity_, "F", "JAN27");
  contract->SetPrice(0, "10", 1);
  EXPECT_EQ(contract->GetPrice(0).Age, 3);
  contract->TakeChangeMask();
  EXPECT_FALSE(contract->AgePrices());
  EXPECT_FALSE(contract->AgePrices());
  EXPECT_EQ(contract->GetPrice(0).HourAndDirection & 0xC0, kPriceUp);
  EXPECT_TRUE(contract->AgePrices());
  EXPECT_EQ(contract->GetPrice(0).HourAndDirection & 0xC0, 0);
  // Clearing a direction counts as a change of the slot and raises its bit, as a new price would.
  // The next call finds nothing left to age and returns false.
  EXPECT_EQ(contract->TakeChangeMask(), 0x1u);
  EXPECT_FALSE(contract->AgePrices());

  // An item that was never given a price has no array to walk, and ageing it has to answer false.
  TContractItem noArray;
  EXPECT_FALSE(noArray.AgePrices());
}

TEST_F(ContractTest, GetPriceFallsBackWithoutAnArray) {
  TContractItem* contract = AddContract(commodity_, "F", "JAN27");
  // Fresh: every slot blank, the last trade too.
  EXPECT_EQ(contract->GetPrice(5).Blank, 1);
  EXPECT_EQ(contract->GetPrice(5).Zero, 1);
  // The sources are filled from the weakest to the strongest, so each check shows the later one
  // winning: first fill 90, then last fill 91, then settlement 95.5.
  contract->FirstFillPrice = 90;
  contract->FirstFillPriceEntered = true;
  EXPECT_EQ(contract->GetPrice(5).Price, 90);
  contract->LastFillPrice = 91;
  contract->LastFillPriceEntered = true;
  EXPECT_EQ(contract->GetPrice(5).Price, 91);
  // A settlement written while there is no array stays in the item and comes first.
  contract->SetPrice(29, "95.5", 0);
  EXPECT_FALSE(contract->HasPriceArray());
  const TPriceSlot last = contract->GetPrice(5);
  EXPECT_EQ(last.Price, 95.5);
  EXPECT_EQ(last.Zero, 0);
  // Blank stays 1 although a price is returned: the 95.5 stands in for a last trade that never
  // came, and a caller can tell the two apart by this flag.
  EXPECT_EQ(last.Blank, 1);
  EXPECT_EQ(contract->GetPrice(29).Price, 95.5);
}

TEST_F(ContractTest, FreePricesKeepsOnlyTheSettlementAndResetBlanksTheBook) {
  TContractItem* contract = AddContract(commodity_, "F", "JAN27");
  contract->PriceFlags = 0xFF;
  contract->SetPrice(0, "10", 1);
  contract->SetPrice(29, "101", 0);
  contract->SetPrice(30, "9", 5);
  contract->SetPrice(74, "12", 0);
  // Empties the mask so that the check after the reset sees the bits of the reset alone, not those
  // of the four writes.
  contract->TakeChangeMask();
  contract->ResetPrices(false);
  EXPECT_EQ(contract->GetPrice(0).Blank, 1);
  EXPECT_EQ(contract->GetPrice(30).Blank, 1);
  EXPECT_EQ(contract->GetPrice(74).Price, 12);
  // 0x181F is 0x1F for slots 0 to 4, plus 0x800 and 0x1000 for the two ranges from slot 30 and
  // slot 50. The bits of the settlement and of slot 74 are absent, as the reset leaves both prices
  // alone.
  EXPECT_EQ(contract->TakeChangeMask(), 0x181Fu);
  EXPECT_EQ(QueuedCallbackCount(), 0u);

  contract->PriceSubscriptionCount = 1;
  contract->ResetPrices(true);
  // The order matters: the price update is queued before the DOM update. The first reset, made
  // with false and without a subscription, queued neither.
  EXPECT_EQ(TakeCallback()->kind, nqPriceUpdate);
  EXPECT_EQ(TakeCallback()->kind, nqDOMUpdate);

  contract->FreePrices();
  EXPECT_FALSE(contract->HasPriceArray());
  // Freeing the array clears the one flag bit 0x08 and keeps the others: 0xFF becomes 0xF7.
  EXPECT_EQ(contract->PriceFlags, 0xF7);
  EXPECT_EQ(contract->GetPrice(29).Price, 101);
  EXPECT_EQ(contract->GetPrice(74).Blank, 1);
}

TEST_F(ContractTest, GenericPricesTrackDirectionButNotTheMask) {
  S().PriceAgeCounter = 2;
  TContractItem* contract = AddContract(commodity_, "F", "JAN27");
  contract->SetGenericPrice(3, 0, 0);
  EXPECT_EQ(contract->GetGenericPrice(3).Zero, 1);
  // The price is the last argument here, whereas SetPrice takes it second. Going from 0 to 7.5
  // sets the direction to up and clears Zero.
  contract->SetGenericPrice(3, 5, 7.5);
  const TPriceSlot slot = contract->GetGenericPrice(3);
  EXPECT_EQ(slot.Price, 7.5);
  EXPECT_EQ(slot.Zero, 0);
  EXPECT_EQ(slot.Age, 2);
  EXPECT_EQ(slot.HourAndDirection & 0xC0, kPriceUp);
  EXPECT_EQ(contract->ChangeMask(), 0u);
}

TEST_F(ContractTest, TypeRanksAndTheSortOrderOfOneCommodity) {
  struct Case {
    const char* type;
    std::int32_t rank;
  };
  // Calls and puts share rank 10, and blanks around a type are ignored. Types without a rank of
  // their own, the empty one included, end up last with 16.
  const Case cases[] = {{"F", 4}, {"C", 10}, {"P", 10}, {"EF", 15}, {"E", 16}, {"FS", 16}, {"", 16}, {" F ", 4}};
  for (const auto& c : cases) EXPECT_EQ(ContractTypeRank(c.type), c.rank) << c.type;

  // The contracts are added against the expected order, so the result comes from the sorting. Rank
  // decides first, then expiry, then date name: C1 and C2 expire on the same day and are split by
  // name, while P2 has their rank but a later expiry.
  AddContract(commodity_, "FS", "S1", "20270101");
  AddContract(commodity_, "EF", "E1", "20270101");
  AddContract(commodity_, "P", "P2", "20270301");
  AddContract(commodity_, "C", "C2", "20270201");
  AddContract(commodity_, "C", "C1", "20270201");
  AddContract(commodity_, "F", "F2", "20270601");
  AddContract(commodity_, "F", "F1", "20270101");
  std::string order;
  for (std::int32_t i = 0; i < S().ContractQ->Count(); ++i) order += S().ContractQ->ItemAt(i)->ContractDateName + " ";
  EXPECT_EQ(order, "F1 F2 C1 C2 P2 E1 S1 ");
  // The main key joins exchange and commodity, each closed by \x01, then a letter, the expiry and
  // the date name. The letter E is 'A' plus 4, the rank of type F. The literal is split because a
  // hex escape takes in all hex digits after it, so the C of CU and the E would become part of the
  // escape.
  EXPECT_EQ(S().ContractQ->GetKey(*S().ContractQ->ItemAt(0)), std::string("LME\x01"
                                                                          "CU\x01"
                                                                          "E20270101F1"));
}

TEST_F(ContractTest, NameLookupsTrimAndRefusedItemsAreInNeitherList) {
  TContractItem* contract = AddContract(commodity_, "F", "JAN27");
  EXPECT_EQ(S().ContractQ->GetContractItem(" LME", "CU ", " JAN27 "), contract);
  EXPECT_EQ(S().ContractQ->GetContractItem("LME", "CU", "FEB27"), nullptr);

  // Same names, another expiry: a different main key but the same name key.
  auto twin = std::make_unique<TContractItem>();
  twin->ContractTemplate = contract->ContractTemplate;
  twin->ContractDateName = "JAN27";
  twin->DeltaList().SetLegs({{"F", "", "", "", ""}});
  // This delta overrides the expiry of the shared template, which is what makes the main key
  // differ.
  twin->DeltaList().SetDelta("XD", "20990101");
  AddResult result = S().ContractQ->Add(std::move(twin));
  EXPECT_FALSE(result.inserted);
  // The main list alone would have room for the twin. Were it kept there without a name entry, the
  // two lists would disagree about which contracts exist, so both counts must stay at 1.
  EXPECT_TRUE(result.refused);
  EXPECT_EQ(S().ContractQ->Count(), 1);
  EXPECT_EQ(S().ContractQ->ByName().Count(), 1);
}

TEST_F(ContractTest, NameIndexFindsEveryContractLeftAfterRemovalsAcrossItsGrowth) {
  // Enough contracts to grow the table several times; removals close their gaps so that no
  // later look-up stops short.
  std::vector<TContractItem*> contracts;
  for (int i = 0; i < 600; ++i) contracts.push_back(AddContract(commodity_, "F", "D" + std::to_string(i)));
  for (int i = 0; i < 600; i += 3) {
    // Remove gives up ownership, and the contract is passed on to RetiredItems instead of being
    // destroyed at the end of the statement. Every third of the 600 goes, which leaves 400.
    S().RetiredItems.Keep(S().ContractQ->Remove(contracts[static_cast<std::size_t>(i)]));
  }
  EXPECT_EQ(S().ContractQ->ByName().Count(), 400);
  for (int i = 0; i < 600; ++i) {
    TContractItem* found = S().ContractQ->FindByName("LME", "CU", "D" + std::to_string(i));
    EXPECT_EQ(found, i % 3 == 0 ? nullptr : contracts[static_cast<std::size_t>(i)]) << i;
  }
  // A name freed by a removal can be taken again.
  TContractItem* again = AddContract(commodity_, "F", "D0");
  EXPECT_EQ(S().ContractQ->FindByName(" LME ", "CU", "D0"), again);
}

TEST_F(ContractTest, GetContractItemWaitsForTheReadWakingEveryWaiterAndTheSessionEnd) {
  // While this flag is set, a look-up that finds nothing waits for the read instead of returning
  // null at once.
  S().ContractsReading = true;
  std::map<int, TContractItem*> found;
  std::mutex foundLock;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&, i] {
      TContractItem* item = S().ContractQ->GetContractItem("LME", "CU", "JAN27");
      // Three threads insert into the same map, which std::map does not allow without a lock.
      std::lock_guard lock(foundLock);
      found[i] = item;
    });
  }
  TContractItem* contract = nullptr;
  {
    std::lock_guard model(S().ModelLock);
    contract = AddContract(commodity_, "F", "JAN27");
  }
  // Cleared only once the contract is in the queue; a waiter that saw the read finished before
  // that could give up with null.
  S().ContractsReading = false;
  for (auto& waiter : waiters) waiter.join();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(found[i], contract);

  // A read that never ends: the session's end releases the waiter.
  S().ContractsReading = true;
  std::atomic<bool> done{false};
  std::thread waiter([&] {
    EXPECT_EQ(S().ContractQ->GetContractItem("LME", "CU", "NONE"), nullptr);
    done = true;
  });
  S().EndingEvent.Set();
  EXPECT_TRUE(testing::WaitFor([&] { return done.load(); }));
  waiter.join();
  // Left set, the event would release the next look-up at once, and the time limit would not be
  // what ends it.
  S().EndingEvent.Reset();

  // And the wait is bounded.
  EXPECT_EQ(S().ContractQ->GetContractItem("LME", "CU", "NONE", std::chrono::milliseconds(30)), nullptr);
  S().ContractsReading = false;
}

TEST_F(ContractTest, ContractWithoutTemplateAnswersDefaults) {
  // With neither template nor commodity behind it, the item answers with empty texts and zeros. A
  // leg that cannot be resolved yields the contract itself rather than null.
  TContractItem contract;
  EXPECT_EQ(contract.ExchangeStr(), "");
  EXPECT_EQ(contract.TickSize(), 0);
  EXPECT_EQ(contract.TicksPerPoint(), 0);
  EXPECT_EQ(contract.ExpiryDate(), "");
  EXPECT_EQ(contract.ESATemplate(), '\0');
  EXPECT_FALSE(contract.IsOption());
  EXPECT_TRUE(contract.IsTradable());
  EXPECT_EQ(contract.FindLegContract(1), &contract);
}

TEST_F(ContractTest, GettersPreferDeltasThenTemplateThenCommodity) {
  // The expiry has nine characters here, and the getter returns the first eight.
  TContractItem* contract = AddContract(commodity_, "F", "JAN27", "202701011");
  EXPECT_EQ(contract->ExpiryDate(), "20270101");
  EXPECT_EQ(contract->TickSize(), 0.5);
  contract->ContractTemplate->TickSize = 0.25;
  EXPECT_EQ(contract->TickSize(), 0.25);
  contract->DeltaList().SetDelta("TSz", "0.1");
  EXPECT_EQ(contract->TickSize(), 0.1);
  // The fallback works field by field: the tick size now comes from a delta, while the ticks per
  // point still come from the commodity.
  EXPECT_EQ(contract->TicksPerPoint(), 2);
  contract->ContractTemplate->margin = "1250.5";
  EXPECT_EQ(contract->MarginRequired(), 1250.5);
  // A delta that is not a number still hides the template's 1250.5. The result is 0, with no
  // fallback to the next source.
  contract->DeltaList().SetDelta("Mar", "abc");
  EXPECT_EQ(contract->MarginRequired(), 0);
  EXPECT_EQ(contract->GetDisplayName(), "LME \\ CU \\ JAN27");
}

TEST_F(ContractTest, OptionsTradabilityAndLegContracts) {
  TContractItem* option = AddContract(commodity_, "C", "C100");
  EXPECT_TRUE(option->IsOption());
  TContractItem* strategy = AddContract(commodity_, "HC", "HC1");
  EXPECT_FALSE(strategy->IsOption());
  EXPECT_TRUE(strategy->IsTradable());
  // With this ticket type the strategy stops being tradable while the plain option is unaffected;
  // the granted flag 15 lifts the restriction again.
  commodity_->Exchange->TicketType = 'E';
  EXPECT_FALSE(strategy->IsTradable());
  EXPECT_TRUE(option->IsTradable());
  S().GrantedFlags[15] = true;
  EXPECT_TRUE(strategy->IsTradable());

  option->DeltaList().SetLegs({{"C", "A", "100", "MAR27", ""}});
  strategy->DeltaList().SetLegs({{"HC", "A", "100", "MAR27", ""}, {"P", "B", "90", "MAR27", ""}});
  EXPECT_EQ(strategy->FindLegContract(1), option);  // the second character of "HC"
  // No contract matches the second leg, and there is no third one; both answers fall back to the
  // strategy. Legs are counted from 1.
  EXPECT_EQ(strategy->FindLegContract(2), strategy);
  EXPECT_EQ(strategy->FindLegContract(3), strategy);
}

// Fields of a contract-date message.
class Fields : public ContractFieldSource {
 public:
  // Texts by tag; the position in the vector is the occurrence, counted from 0.
  std::map<std::string, std::vector<std::string>> values;
  std::int32_t FieldCount(ContractTag tag) const override {
    auto it = values.find(std::string(ContractTagText(tag)));
    return it == values.end() ? 0 : static_cast<std::int32_t>(it->second.size());
  }
  // The returned view points into the stored text, so it is valid only while that entry of the map
  // is left unchanged. A missing tag or an occurrence past the last gives an empty view.
  std::string_view FieldText(ContractTag tag, std::int32_t occurrence) const override {
    auto it = values.find(std::string(ContractTagText(tag)));
    if (it == values.end() || occurrence >= static_cast<std::int32_t>(it->second.size())) return {};
    return it->second[static_cast<std::size_t>(occurrence)];
  }
};

TEST_F(ContractTest, SetDeltasKeepsOnlyDifferencesFromTheContractsOwnTemplate) {
  TContractTemplate* own = AddTemplate(commodity_, "F");
  own->expiryDate = "20270101";
  own->TickSize = 0.25;
  own->margin = "100";
  // This template is passed to SetDeltas but must be ignored, because the contract already has
  // one. Compared with it, the expiry and the tick size of the message would both count as
  // differences and be kept.
  TContractTemplate other;
  other.expiryDate = "20990101";
  other.TickSize = 0.5;

  TContractItem contract;
  contract.ContractTemplate = own;
  contract.DeltaList().SetDelta("Mar", "stale");
  Fields fields;
  // The X tags hold the legs by column: each tag is one leg field and each occurrence one leg. The
  // second value of X1, "C", becomes field 1 of leg 2, and the second of X4, "N", its field 4.
  fields.values = {{"X1", {"F", "C"}}, {"X2", {"a", "b"}}, {"X3", {"1", "2"}}, {"X4", {"M", "N"}}, {"X5", {"", ""}}, {"XD", {"20270101"}}, {"TSz", {"0.25"}}, {"Mar", {"100"}}, {"LT", {"20261231"}}};
  contract.SetDeltas(fields, &other);
  EXPECT_EQ(contract.ContractTemplate, own);
  EXPECT_EQ(contract.Legs(), 2);
  EXPECT_EQ(contract.GetLeg(2, 1), "C");
  EXPECT_EQ(contract.GetLeg(2, 4), "N");
  EXPECT_FALSE(contract.DeltaList().HasDelta("XD"));
  EXPECT_FALSE(contract.DeltaList().HasDelta("TSz"));
  EXPECT_FALSE(contract.DeltaList().HasDelta("TPP"));
  EXPECT_FALSE(contract.DeltaList().HasDelta("Mar"));  // the stale delta is gone
  EXPECT_EQ(contract.DeltaList().GetDelta("LT"), "20261231");
  EXPECT_EQ(contract.Margin(), "100");
}

TEST_F(ContractTest, DeltaListBytes) {
  TContractDeltaList deltas;
  deltas.SetDelta("XD", "2027");
  deltas.SetDelta("LT", "");
  // Setting a tag again replaces its text in place, so XD stays ahead of LT and the count written
  // is 2.
  deltas.SetDelta("XD", "2028");
  deltas.SetLegs({{"F", "", "", "", "E"}});
  TMemoryStream stream;
  deltas.WriteToStream(stream);
  EXPECT_EQ(Hex(stream.Bytes()),
            "00 00 00 00 00 00 00 80 00 40 "  // 2
            "02 58 44 04 32 30 32 38 02 4C 54 00 "
            "00 00 00 00 00 00 00 80 FF 3F "  // 1
            "01 46 00 00 00 01 45");
  stream.SetPosition(0);
  TContractDeltaList back;
  back.ReadFromStream(stream);
  EXPECT_EQ(back.GetDelta("XD"), "2028");
  // A tag with an empty text still counts as present, and the stream has to preserve that
  // difference.
  EXPECT_TRUE(back.HasDelta("LT"));
  EXPECT_EQ(back.Leg(1, 5), "E");

  // Edits in place keep the other part of the block byte for byte (a long text and more legs
  // than a message's worth included), and a copy is the same bytes: each list writes what one
  // assigned in a single step writes.
  const std::string longText(300, 'm');
  std::vector<TContractLeg> legs(20, TContractLeg{"F", "", "", "", "E"});
  legs[1] = {"C", longText, "1", "", ""};
  TContractDeltaList edited;
  edited.SetLegs(legs);
  edited.SetDelta("XD", "2027");
  edited.SetDelta("MkR", longText);
  edited.SetDelta("LT", "");
  // Removed and set again, XD moves to the end, unlike a tag that is just overwritten. The order
  // becomes MkR, LT, XD, which is the order given to Assign below.
  edited.RemoveDelta("XD");
  edited.SetDelta("XD", "2029");
  TContractDeltaList copied;
  // CopyFrom has to replace the whole content; if this tag survived, the bytes would differ.
  copied.SetDelta("Mar", "stale");
  copied.CopyFrom(edited);
  TContractDeltaList assigned;
  assigned.Assign({{"MkR", longText}, {"LT", ""}, {"XD", "2029"}}, legs);
  for (const TContractDeltaList* list : {&edited, &copied}) {
    TMemoryStream written;
    list->WriteToStream(written);
    TMemoryStream expected;
    assigned.WriteToStream(expected);
    EXPECT_EQ(Hex(written.Bytes()), Hex(expected.Bytes()));
  }
  EXPECT_EQ(copied.Leg(2, 2), longText);
  // Taking the last tag away keeps the legs; taking the legs away too empties the list.
  TContractDeltaList legsOnly;
  legsOnly.SetDelta("XD", "2027");
  legsOnly.SetLegs(legs);
  legsOnly.RemoveDelta("XD");
  EXPECT_EQ(legsOnly.LegCount(), 20);
  EXPECT_TRUE(legsOnly.Tags().empty());
  legsOnly.SetLegs({});
  TMemoryStream empty;
  legsOnly.WriteToStream(empty);
  // An empty list still writes its two counts, tags and legs, as ten zero bytes each.
  EXPECT_EQ(Hex(empty.Bytes()), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

  // A count that is no whole number, or more than the bytes left, fails.
  for (double count : {1.5, -1.0, 1000.0}) {
    TMemoryStream bad;
    // The stream holds nothing but the count, so 1000 entries cannot follow although the number
    // itself is whole.
    WriteExtended(bad, count);
    bad.SetPosition(0);
    TContractDeltaList target;
    EXPECT_THROW(target.ReadFromStream(bad), StreamError) << count;
  }
}

TEST_F(ContractTest, RemoveCommodityUnlinksItsContractsEverywhere) {
  TContractItem* contract = AddContract(commodity_, "F", "JAN27");
  TCommodity* other = AddCommodity("LME", "AL");
  TContractItem* kept = AddContract(other, "F", "JAN27");
  S().ContractQ->AddPosition(contract);
  S().ContractQ->AddPosition(kept);
  S().Downloading = true;
  TTraderAccountItem* account = S().TraderAccountQ->FindOrAdd("ACC");
  account->AddContractUnique(contract);
  account->AddContractUnique(contract);
  EXPECT_EQ(account->FillContracts.size(), 1u);
  // The key is unrelated to the contract, so unlinking must find the entry by the pointer it
  // holds, not by a name.
  account->ContractPositions["k"] = contract;

  S().ContractQ->RemoveCommodity(commodity_);
  EXPECT_EQ(S().ContractQ->Count(), 1);
  EXPECT_EQ(S().ContractQ->ByName().Count(), 1);
  EXPECT_EQ(S().ContractQ->Positions().size(), 1u);
  EXPECT_TRUE(account->FillContracts.empty());
  EXPECT_TRUE(account->ContractPositions.empty());
  EXPECT_EQ(commodity_->OwnerCount(), 0u);
  // The other commodity has a contract with the same date name; it stays and can still be found.
  EXPECT_EQ(S().ContractQ->FindByName("LME", "AL", "JAN27"), kept);
}

// Emptying the queue drops every link to its contracts in one go, and only those links:
// freeing them (Clear) or handing them over for a later free (TakeUnlinked, the tear-down).
TEST_F(ContractTest, ClearAndTakeUnlinkEveryContractAndNothingElse) {
  for (const bool take : {false, true}) {
    SCOPED_TRACE(take ? "TakeUnlinked" : "Clear");
    if (take) {
      // The first round ends with the session replaced by none, so the second needs a new one with
      // its own commodity.
      TearDown();
      SetUp();
    }
    CheckEmptyingUnlinks(take);
  }
}

// Links four contracts of two commodities to positions, subscriptions, an account, margin ratings
// and a UUID group, adds some links that belong to no contract, then empties the queue and checks
// that just those remain. It returns void because the ASSERT macros leave the function with a
// plain return; a failure in one round therefore does not stop the next.
void ContractTest::CheckEmptyingUnlinks(bool take) {
  S().UUIDObjects = std::make_unique<TUUIDObjectList>();
  // Gives the queue the subscriptions it has to clear when it is emptied.
  S().ContractQ->SetSubscriptions(&S().Subscriptions);
  TCommodity* other = AddCommodity("LME", "AL");
  std::vector<TContractItem*> contracts;
  for (const char* name : {"JAN27", "FEB27", "MAR27"}) contracts.push_back(AddContract(commodity_, "F", name));
  contracts.push_back(AddContract(other, "F", "JAN27"));
  // An owner of the commodity that is no contract stays.
  commodity_->AddOwner(other);
  S().Downloading = true;
  TTraderAccountItem* account = S().TraderAccountQ->FindOrAdd("ACC");
  S().Downloading = false;
  for (TContractItem* contract : contracts) {
    S().ContractQ->AddPosition(contract);
    S().Subscriptions.Subscribe(*contract, false);
    S().Subscriptions.MarketSubscribe(*contract);
    account->AddContractUnique(contract);
    account->ContractPositions[contract->GetDisplayName()] = contract;
    auto rating = std::make_unique<TMarginRating>();
    rating->Rating = "A";
    rating->Commodity = contract->Commodity();
    rating->Contract = contract;
    ASSERT_TRUE(S().MarginRatingQ->AddItem(std::move(rating)).inserted);
  }
  // Belongs to the commodity and not to a contract, so it is the one market subscription left at
  // the end.
  S().Subscriptions.MarketSubscribe(*other);
  auto commodityRating = std::make_unique<TMarginRating>();
  commodityRating->Rating = "B";
  // This rating names a commodity but no contract, so it must outlive the four that do.
  commodityRating->Commodity = other;
  ASSERT_TRUE(S().MarginRatingQ->AddItem(std::move(commodityRating)).inserted);

  for (TContractItem* contract : contracts) {
    // All four contracts join one group, which is gone once its last member has left; the look-up
    // after the emptying then returns null.
    contract->SetUUID("{GROUP}");
    ASSERT_TRUE(S().UUIDObjects->Add(*contract));
  }

  std::vector<std::unique_ptr<TStreamable>> taken;
  if (take) taken = S().ContractQ->TakeUnlinked();
  else S().ContractQ->Clear();
  EXPECT_EQ(taken.size(), take ? contracts.size() : 0u);
  EXPECT_EQ(S().UUIDObjects->FindByUUID("{GROUP}"), nullptr);
  EXPECT_EQ(S().ContractQ->Count(), 0);
  EXPECT_EQ(S().ContractQ->ByName().Count(), 0);
  EXPECT_TRUE(S().ContractQ->Positions().empty());
  EXPECT_TRUE(S().Subscriptions.PriceSubscriptions().empty());
  EXPECT_EQ(S().Subscriptions.MarketSubscriptionCount(), 1u);
  EXPECT_TRUE(account->FillContracts.empty());
  EXPECT_TRUE(account->ContractPositions.empty());
  ASSERT_EQ(S().MarginRatingQ->Count(), 1);
  EXPECT_EQ(S().MarginRatingQ->ItemAt(0)->Rating, "B");
  // Contracts are owners of their commodity, so emptying the queue takes them off both lists. What
  // remains on this one is the owner added by hand.
  EXPECT_EQ(commodity_->OwnersSnapshot(), std::vector<TUUIDStreamable*>{other});
  EXPECT_EQ(other->OwnerCount(), 0u);
  // Handed-over contracts reach nothing of the model when freed after it.
  ReplaceSession(nullptr);
  taken.clear();
}

}  // namespace
}  // namespace razadur
