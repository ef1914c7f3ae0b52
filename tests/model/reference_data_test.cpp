// Exchanges, commodities, order types, accounts and rates: keys, life cycle and callbacks.
#include <gtest/gtest.h>

#include <cstring>

#include "base/callback_queue.h"
#include "base/callback_builders.h"
#include "model_fixture.h"
#include "razadur.h"

namespace razadur {
namespace {

// The callback queue is reached through free functions and not through the fixture, so records
// left by one test would show up in the next. The fixture therefore empties it on both sides of a
// test, and what TakeKinds returns belongs to the running test alone.
class ReferenceDataTest : public testing::ModelTest {
 protected:
  // The base set-up comes first, so that any record queued up to that point is thrown away with
  // the rest.
  void SetUp() override {
    ModelTest::SetUp();
    ClearCallbacks();
  }
  void TearDown() override {
    ClearCallbacks();
    ModelTest::TearDown();
  }
  // Kinds of the queued callbacks, in order.
  std::vector<std::int32_t> TakeKinds() {
    // Takes records until TakeCallback gives an empty result, so a second call returns only what
    // was queued since the first. Several tests call it just to throw away the records of their
    // preparation.
    std::vector<std::int32_t> kinds;
    while (auto record = TakeCallback()) kinds.push_back(record->kind);
    return kinds;
  }
};

// Look-ups of commodities and order types ignore blanks around each part, while the exchange queue
// takes its name literally: " LME " finds the commodity stored under "LME", but " LME" makes a
// second exchange.
TEST_F(ReferenceDataTest, KeysTrimTheirPartsExceptTheExchangeKey) {
  TCommodity* commodity = AddCommodity("LME", "CU");
  EXPECT_EQ(S().CommodityQ->Find(" LME ", "CU  "), commodity);
  // The key is the exchange name, a byte of value 1 and the commodity name. The literal must stay
  // split: a hex escape takes every hex digit that follows, so "\x01CU" in one piece would swallow
  // the C.
  EXPECT_EQ(S().CommodityQ->GetKey(*commodity), std::string("LME\x01"
                                                            "CU"));

  TExchange* lme = S().ExchangeQ->FindOrAdd("LME");
  EXPECT_EQ(S().ExchangeQ->FindOrAdd("LME"), lme);
  EXPECT_NE(S().ExchangeQ->FindOrAdd(" LME"), lme);
  // Two in all, "LME" and " LME"; asking for "LME" again added nothing.
  EXPECT_EQ(S().ExchangeQ->Count(), 2);

  auto orderType = std::make_unique<TOrderTypeItem>();
  orderType->SetExchangeName("LME");
  orderType->Name = " Limit ";
  // The plain pointer is taken before the move, since the unique_ptr is empty once the queue has
  // the item.
  TOrderTypeItem* added = orderType.get();
  // An ASSERT, because the next look-up is compared with a pointer that means something only if
  // the queue took the item.
  ASSERT_TRUE(S().OrderTypeQ->AddItem(std::move(orderType)).inserted);
  EXPECT_EQ(S().OrderTypeQ->Find("LME ", "Limit"), added);

  // An order type never creates its exchange.
  TOrderTypeItem unknown;
  // The unknown name is not remembered either: the link stays null and the name reads back empty.
  unknown.SetExchangeName("NOWHERE");
  EXPECT_EQ(unknown.Exchange, nullptr);
  EXPECT_EQ(unknown.ExchangeName(), "");
  EXPECT_EQ(S().ExchangeQ->ItemByKey("NOWHERE"), nullptr);

  auto other = std::make_unique<TOrderTypeItem>();
  other->SetExchangeName("LME");
  other->Name = "Synthetic";
  other->OrderTypeID = 6;
  TOrderTypeItem* synthetic = other.get();
  S().OrderTypeQ->AddItem(std::move(other));
  // The type ID is looked up within one exchange. The next line asks for the same 6 under the "
  // LME" exchange made above and must find nothing.
  EXPECT_EQ(S().OrderTypeQ->FindByTypeID(lme, 6), synthetic);
  EXPECT_EQ(S().OrderTypeQ->FindByTypeID(S().ExchangeQ->FindOrAdd(" LME"), 6), nullptr);
}

// The synthetic types are 6, 7, 9 and 19. Their neighbours 8, 18 and 20 are in the list so that a
// test written as a range would fail.
TEST_F(ReferenceDataTest, SyntheticOrderTypes) {
  for (int type : {0, 1, 2, 6, 7, 8, 9, 18, 19, 20, 500}) {
    TOrderTypeItem item;
    item.OrderTypeID = static_cast<std::uint16_t>(type);
    EXPECT_EQ(item.IsSynthetic(), type == 6 || type == 7 || type == 9 || type == 19) << type;
  }
}

// Deactivating a commodity takes its exchange along only if the other commodities are all
// inactive. An expired one holds the exchange active just as an active one does, as the last row
// shows.
TEST_F(ReferenceDataTest, ExchangeIsDeactivatedExactlyWhenNoCommodityStaysActive) {
  struct Case {
    std::vector<std::int32_t> others;  // statuses of the other commodities
    bool exchangeDeactivated;
  };
  // The empty list is an exchange whose only commodity is the target. The mixed pairs come in both
  // orders, so a check that stops at the first or looks only at the last commodity fails.
  const Case cases[] = {
      {{}, true},
      {{kStatusInactive}, true},
      {{kStatusActive}, false},
      {{kStatusInactive, kStatusInactive}, true},
      {{kStatusInactive, kStatusActive}, false},
      {{kStatusActive, kStatusInactive}, false},
      {{kStatusExpired}, false},
  };
  int round = 0;
  for (const auto& c : cases) {
    // The model lives on through the loop, so each row gets its own exchange, EX0 to EX6; sharing
    // one would let the commodities of earlier rows decide the result.
    const std::string exchangeName = "EX" + std::to_string(round++);
    TCommodity* target = AddCommodity(exchangeName, "TARGET");
    for (std::size_t i = 0; i < c.others.size(); ++i) {
      // The status is written straight into the field, so no cascade runs and the exchange is
      // still untouched when the target is deactivated.
      AddCommodity(exchangeName, "OTHER" + std::to_string(i))->Status = c.others[i];
    }
    TExchange* exchange = target->Exchange;
    target->Deactivate(false);
    EXPECT_EQ(target->Status, kStatusInactive);
    EXPECT_EQ(exchange->Status, c.exchangeDeactivated ? kStatusInactive : kStatusActive) << exchangeName;
  }
}

// One contract is followed through deactivation, activation and expiry. The steps build on each
// other: the activation needs the inactive state left by the first step, and each TakeKinds call
// empties the queue for the next.
TEST_F(ReferenceDataTest, LifeCycleCascadesAndRaisesItsCallbacks) {
  TCommodity* commodity = AddCommodity("LME", "CU");
  TContractItem* contract = AddContract(commodity, "F", "JAN27");
  TExchange* exchange = commodity->Exchange;

  // Deactivation with Notify False still reaches the contract dates.
  commodity->Deactivate(false);
  EXPECT_EQ(contract->Status, kStatusInactive);
  EXPECT_EQ(exchange->Status, kStatusInactive);
  // The exchange's record comes before the commodity's, and the contract gets none although its
  // status changed.
  EXPECT_EQ(TakeKinds(), (std::vector<std::int32_t>{nqExchangeUpdated, nqCommodityUpdated}));

  // A contract's activation wakes its commodity, which wakes its exchange.
  contract->Activate(true);
  EXPECT_EQ(commodity->Status, kStatusActive);
  EXPECT_EQ(exchange->Status, kStatusActive);
  // The same two records in the same order as for the deactivation; the contract's own activation
  // queues none, even with the argument true.
  EXPECT_EQ(TakeKinds(), (std::vector<std::int32_t>{nqExchangeUpdated, nqCommodityUpdated}));

  exchange->Expire();
  EXPECT_EQ(commodity->Status, kStatusExpired);
  EXPECT_EQ(contract->Status, kStatusExpired);
  // Expiry goes from the exchange down, but the records come from the bottom up: contract,
  // commodity, exchange. Here the contract does get a record.
  EXPECT_EQ(TakeKinds(), (std::vector<std::int32_t>{nqContractUpdate, nqCommodityUpdated, nqExchangeUpdated}));
}

// The items are created with blanks around their names, "LME " and " JAN27", and the payloads must
// carry the trimmed names.
TEST_F(ReferenceDataTest, LifeCycleRecordsNameTheItem) {
  TCommodity* commodity = AddCommodity("LME ", "CU");
  TContractItem* contract = AddContract(commodity, "F", " JAN27");
  contract->Expire();
  auto record = TakeCallback();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->kind, nqContractUpdate);
  nqContractCallbackRecord payload;
  // The payload is held as raw bytes, so it is copied into a record of the right type instead of
  // being read through a cast pointer.
  std::memcpy(&payload, record->payload.data(), sizeof payload);
  EXPECT_STREQ(payload.Exchange, "LME");
  EXPECT_STREQ(payload.Commodity, "CU");
  EXPECT_STREQ(payload.ContractDate, "JAN27");

  commodity->Exchange->Purge(platform::Now());  // not expired: nothing
  // Deactivating the exchange directly queues the exchange's record only, with none for the
  // commodity under it.
  commodity->Exchange->Deactivate(false);
  record = TakeCallback();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->kind, nqExchangeUpdated);
  nqExchangeCallbackRecord exchange;
  std::memcpy(&exchange, record->payload.data(), sizeof exchange);
  EXPECT_STREQ(exchange.Exchange, "LME");
  // The queue is empty after two records, which also proves that the contract's expiry queued just
  // one and the purge of the unexpired exchange none.
  EXPECT_FALSE(TakeCallback());
}

// A purge of the exchange works downwards: contracts that can go are removed, and a commodity
// follows only when it has no contract left. CU goes with its contract, AL stays because of JAN27.
TEST_F(ReferenceDataTest, PurgeTouchesOnlyExpiredItemsAndFreesOnlyFullyPurgedCommodities) {
  TCommodity* kept = AddCommodity("LME", "AL");
  TCommodity* purged = AddCommodity("LME", "CU");
  TContractItem* lasting = AddContract(kept, "F", "JAN27");
  AddContract(purged, "F", "FEB27");
  TExchange* exchange = kept->Exchange;

  // An active exchange does nothing, not even the callback.
  EXPECT_FALSE(exchange->Purge(platform::Now()));
  EXPECT_TRUE(TakeKinds().empty());

  // Expires the exchange with both commodities and both contracts, so JAN27 has to be brought back
  // by hand below. Writing its fields leaves AL and the exchange expired, whereas Activate would
  // wake them as well.
  exchange->Expire();
  lasting->Status = kStatusActive;  // reactivated by the host after the expiry
  lasting->DeletedTime = 0;
  // Throws away the records of the expiry, so that the last check sees those of the purge alone.
  TakeKinds();
  // The limit lies ahead of the present, so the expiry made a moment ago falls before it.
  const DateTime limit = platform::Now() + 1;
  // The result is true although one commodity could not be purged; it does not mean that
  // everything has gone.
  EXPECT_TRUE(exchange->Purge(limit));

  EXPECT_EQ(S().CommodityQ->Find("LME", "CU"), nullptr);
  EXPECT_EQ(S().ContractQ->FindByName("LME", "CU", "FEB27"), nullptr);
  EXPECT_EQ(S().ContractQ->Count(), 1);
  // The commodity with a contract that could not be purged stays, and so does its link.
  EXPECT_EQ(S().CommodityQ->Find("LME", "AL"), kept);
  EXPECT_TRUE(exchange->HasOwner(kept));
  EXPECT_EQ(S().ContractQ->FindByName("LME", "AL", "JAN27"), lasting);
  // The exchange itself stays in its queue, expired or not emptied.
  EXPECT_EQ(S().ExchangeQ->ItemByKey("LME"), exchange);
  // One record for the whole purge and none for the single items removed, so a host has to refresh
  // its lists on this one.
  EXPECT_EQ(TakeKinds(), (std::vector<std::int32_t>{nqPurgeCompleted}));
}

// Owner lists keep their order through removals in any order; an owner held by two lists
// stays in the other one.
TEST_F(ReferenceDataTest, OwnerListsKeepTheirOrderThroughRemovals) {
  TCommodity first;
  TCommodity second;
  // The vector owns the contracts, the owner lists only point at them. Both lists are emptied
  // before the test ends.
  std::vector<std::unique_ptr<TContractItem>> contracts;
  for (int i = 0; i < 300; ++i) {
    contracts.push_back(std::make_unique<TContractItem>());
    first.AddOwner(contracts.back().get());
  }
  second.AddOwner(contracts[7].get());
  std::vector<TUUIDStreamable*> expected;
  for (int i = 0; i < 300; ++i) {
    // 7 and 300 have no common factor, so i * 7 modulo 300 meets each index once, in scattered
    // order. i = 1 removes contract 7 and i = 43 removes contract 1, as 301 modulo 300 is 1. The
    // 100 values of i divisible by 3 are skipped, which leaves 100 contracts.
    if (i % 3 != 0) first.RemoveOwner(contracts[static_cast<std::size_t>((i * 7) % 300)].get());
  }
  for (int i = 0; i < 300; ++i) {
    // Runs the removal backwards, from a contract to the i that would have removed it. Contract 21
    // gives 903 modulo 300 = 3, a skipped i, so it was kept; contract 1 gives 43, not divisible by
    // 3, so it was removed.
    const bool kept = ((i * 43) % 300) % 3 == 0;  // 43 is 7's inverse modulo 300
    if (kept) expected.push_back(contracts[static_cast<std::size_t>(i)].get());
    EXPECT_EQ(first.HasOwner(contracts[static_cast<std::size_t>(i)].get()), kept) << i;
  }
  EXPECT_EQ(first.OwnersSnapshot(), expected);
  EXPECT_EQ(first.OwnerCount(), expected.size());
  // Contract 7 was removed from the first list at i = 1, and this must not touch its place in the
  // second.
  EXPECT_TRUE(second.HasOwner(contracts[7].get()));
  second.RemoveOwner(contracts[7].get());
  EXPECT_EQ(second.OwnerCount(), 0u);
  // Contract 1 was removed earlier; added again it goes to the end, not back to its old place.
  first.AddOwner(contracts[1].get());
  expected.push_back(contracts[1].get());
  EXPECT_EQ(first.OwnersSnapshot(), expected);
  for (TUUIDStreamable* owner : expected) first.RemoveOwner(owner);
  EXPECT_EQ(first.OwnerCount(), 0u);
  EXPECT_FALSE(first.HasOwner(contracts[1].get()));
}

// The session's purge is run with one expired and one active exchange, and only the expired one
// loses its commodity and contract.
TEST_F(ReferenceDataTest, SessionPurgeAsksEveryExchangeAndClearsPricesOnlyWhenLoggedOn) {
  TCommodity* expiring = AddCommodity("LME", "CU");
  TCommodity* active = AddCommodity("ICE", "BRN");
  AddContract(expiring, "F", "FEB27");
  TContractItem* lasting = AddContract(active, "F", "MAR27");
  expiring->Exchange->Expire();
  TakeKinds();

  S().Purge(platform::Now() + 1);
  EXPECT_EQ(S().CommodityQ->Find("LME", "CU"), nullptr);
  EXPECT_EQ(S().CommodityQ->Find("ICE", "BRN"), active);
  // A single record, from the expired exchange; the active one raises none.
  EXPECT_EQ(TakeKinds(), (std::vector<std::int32_t>{nqPurgeCompleted}));

  // Prices are cleared only for a logged-on user.
  ASSERT_TRUE(lasting->SetPrice(1, "72.5", 3));
  // The result is 0 with and without a log-on, so only the price read afterwards tells whether
  // anything was cleared.
  EXPECT_EQ(S().ClearAllPrices(), 0);
  EXPECT_EQ(lasting->GetPrice(1).Price, 72.5);
  S().LoggedOn = true;
  EXPECT_EQ(S().ClearAllPrices(), 0);
  EXPECT_EQ(lasting->GetPrice(1).Price, 0);
  EXPECT_EQ(lasting->GetPrice(1).Volume, 0);
}

// The template found last is kept for the next look-up, and never outlives its removal.
TEST_F(ReferenceDataTest, TemplateLookUpForgetsATemplateThatLeft) {
  TContractTemplateList& templates = *S().ContractTemplates;
  TCommodity* copper = AddCommodity("LME", "CU");
  TContractTemplate* future = AddTemplate(copper, "F");
  TContractTemplate* option = AddTemplate(copper, "C");
  EXPECT_EQ(templates.Find("LME", "CU", "F"), future);
  // The same look-up again, so that the answer can come from the kept template and is still the
  // right one.
  EXPECT_EQ(templates.Find("LME", "CU", "F"), future);
  EXPECT_EQ(templates.Find("LME", "CU", "C"), option);
  // The three parts must be compared one by one. Run together, "LME", "CUF", "" spells the same as
  // the future's key, and "LME", "C", "UC" the same as the option's.
  EXPECT_EQ(templates.Find("LME", "CUF", ""), nullptr);
  EXPECT_EQ(templates.Find("LME", "C", "UC"), nullptr);
  // One of the kept templates leaves, the other is still found.
  templates.Delete(templates.IndexOfItem(future));
  // The future was found just before its removal, so a kept pointer that was not dropped would
  // show here. The same is tried below for RemoveCommodity and for Clear.
  EXPECT_EQ(templates.Find("LME", "CU", "F"), nullptr);
  EXPECT_EQ(templates.Find("LME", "CU", "C"), option);
  templates.RemoveCommodity(copper);
  EXPECT_EQ(templates.Find("LME", "CU", "C"), nullptr);
  AddTemplate(copper, "C");
  // Looks the new template up once, so that Clear has something to make the list forget.
  ASSERT_NE(templates.Find("LME", "CU", "C"), nullptr);
  templates.Clear();
  EXPECT_EQ(templates.Find("LME", "CU", "C"), nullptr);
}

// Owner links and subscription counts belong to the running session: the links are built anew
// while loading and the counts start at 0, whatever they were at the time of saving.
TEST_F(ReferenceDataTest, ReloadRebuildsOwnerLinksAndDropsSubscriptionCounts) {
  TCommodity* commodity = AddCommodity("LME", "CU");
  commodity->MarketSubscriptionCount = 3;
  AddContract(commodity, "F", "JAN27");
  TMemoryStream stream;
  // Sections have to be read in the order in which they were written, and the order puts an item
  // after those it refers to: exchanges, commodities, templates, contracts.
  S().ExchangeQ->SaveToStream(stream, SectionPlace::First);
  S().CommodityQ->SaveToStream(stream, SectionPlace::Later);
  S().ContractTemplates->SaveToStream(stream, SectionPlace::Later);
  S().ContractQ->SaveToStream(stream, SectionPlace::Later);

  // Cleared the other way round, so the items that refer to others go before the ones they refer
  // to.
  S().ContractQ->Clear();
  S().ContractTemplates->Clear();
  S().CommodityQ->Clear();
  S().ExchangeQ->Clear();
  stream.SetPosition(0);
  S().ExchangeQ->LoadFromStream(stream, true, SectionPlace::First);
  S().CommodityQ->LoadFromStream(stream, true, SectionPlace::Later);
  S().ContractTemplates->LoadFromStream(stream, true, SectionPlace::Later);
  S().ContractQ->LoadFromStream(stream, true, SectionPlace::Later);

  // The pointers from before the reload are dead now, so commodity and contract are looked up
  // again.
  TCommodity* loaded = S().CommodityQ->Find("LME", "CU");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->MarketSubscriptionCount, 0);
  TContractItem* contract = S().ContractQ->GetContractItem("LME", "CU", "JAN27");
  ASSERT_NE(contract, nullptr);
  EXPECT_TRUE(loaded->Exchange->HasOwner(loaded));
  EXPECT_TRUE(loaded->HasOwner(contract));
  // So the cascade reaches the contract after the reload.
  loaded->Exchange->Expire();
  EXPECT_EQ(contract->Status, kStatusExpired);
}

TEST_F(ReferenceDataTest, FindOrAddCachesTrimsAndAddsOnlyWhileDownloading) {
  TTraderAccountQ& accounts = *S().TraderAccountQ;
  // Outside a download an unknown account gives null and the list stays empty; a caller has to
  // expect null here.
  EXPECT_EQ(accounts.FindOrAdd(" ACC1 "), nullptr);
  EXPECT_EQ(accounts.Count(), 0);
  S().Downloading = true;
  TTraderAccountItem* account = accounts.FindOrAdd(" ACC1 ");
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->TraderAccount, "ACC1");
  // What a newly added account starts with: not tradable, and its position marked as dirty.
  EXPECT_FALSE(account->Tradable);
  EXPECT_TRUE(account->PosDirty);
  EXPECT_EQ(accounts.FindOrAdd("ACC1"), account);
  EXPECT_EQ(accounts.Count(), 1);

  // After a Clear the cache must not hand out the freed account.
  accounts.Clear();
  S().Downloading = false;
  // Downloading is off, so a miss cannot add the account again and anything but null would be the
  // freed one. The same trick serves after Remove below.
  EXPECT_EQ(accounts.FindOrAdd("ACC1"), nullptr);
  S().Downloading = true;
  TTraderAccountItem* again = accounts.FindOrAdd("ACC1");
  ASSERT_NE(again, nullptr);
  accounts.Remove(again);  // handed back and freed here
  S().Downloading = false;
  EXPECT_EQ(accounts.FindOrAdd("ACC1"), nullptr);
}

TEST_F(ReferenceDataTest, RatesAndContractRatings) {
  auto rate = std::make_unique<TExchangeRate>();
  rate->Currency = "USD";
  rate->Rate = 1.25;
  S().ExchangeRateQ->AddItem(std::move(rate));
  EXPECT_EQ(S().ExchangeRateQ->GetRate("USD"), 1.25);
  // An unknown currency gives 0, not an error, and so looks the same as a stored rate of 0.
  EXPECT_EQ(S().ExchangeRateQ->GetRate("GBP"), 0);

  TTraderAccountItem account;
  account.AddContractRating({"LME", "CU", "JAN27", 10});
  // The same three names again: the rating is replaced, 10 becomes 12, and the count stays 1.
  account.AddContractRating({"LME", "CU", "JAN27", 12});
  ASSERT_NE(account.FindContractRating("LME", "CU", "JAN27"), nullptr);
  EXPECT_EQ(account.FindContractRating("LME", "CU", "JAN27")->Rating, 12);
  EXPECT_EQ(account.ContractRatingCount(), 1u);
  EXPECT_EQ(account.FindContractRating("LME", "CU", "FEB27"), nullptr);
  // Ratings compare their names as they are; the blank after "CU" is enough to miss, unlike in the
  // commodity look-up.
  EXPECT_EQ(account.FindContractRating("LME", "CU ", "JAN27"), nullptr);
  EXPECT_FALSE(account.RemoveContractRating("LME", "CU", "FEB27"));
  EXPECT_TRUE(account.RemoveContractRating("LME", "CU", "JAN27"));
  EXPECT_EQ(account.ContractRatingCount(), 0u);
}

}  // namespace
}  // namespace razadur
