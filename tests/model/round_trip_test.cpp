// Saving, reloading and saving again gives the same bytes, for every stored class.
#include <gtest/gtest.h>

#include "model_fixture.h"

namespace razadur {
namespace {

// Holds the two halves of the round trip. SaveAll and LoadAll must name the same sections in the
// same order, with the exchanges first, since a section can only be found by having read the ones
// before it.
class RoundTripTest : public testing::ModelTest {
 protected:
  // The sections of every queue, in one stream.
  std::string SaveAll() {
    TMemoryStream stream;
    S().ExchangeQ->SaveToStream(stream, SectionPlace::First);
    S().CommodityQ->SaveToStream(stream, SectionPlace::Later);
    S().OrderTypeQ->SaveToStream(stream, SectionPlace::Later);
    S().ContractTemplates->SaveToStream(stream, SectionPlace::Later);
    S().TraderAccountQ->SaveToStream(stream, SectionPlace::Later);
    S().ExchangeRateQ->SaveToStream(stream, SectionPlace::Later);
    orderIDs_.SaveToStream(stream, SectionPlace::Later);
    S().ContractQ->SaveToStream(stream, SectionPlace::Later);
    return stream.TakeBytes();
  }

  // Accounts, rates and order IDs are not cleared beforehand, so the equal bytes of the second
  // save also depend on their loads leaving no doubles behind.
  void LoadAll(const std::string& bytes) {
    S().ContractQ->Clear();
    S().ContractTemplates->Clear();
    S().CommodityQ->Clear();
    S().OrderTypeQ->Clear();
    S().ExchangeQ->Clear();
    TMemoryStream stream(bytes);
    S().ExchangeQ->LoadFromStream(stream, true, SectionPlace::First);
    S().CommodityQ->LoadFromStream(stream, true, SectionPlace::Later);
    S().OrderTypeQ->LoadFromStream(stream, true, SectionPlace::Later);
    S().ContractTemplates->LoadFromStream(stream, true, SectionPlace::Later);
    S().TraderAccountQ->LoadFromStream(stream, true, SectionPlace::Later);
    S().ExchangeRateQ->LoadFromStream(stream, true, SectionPlace::Later);
    orderIDs_.LoadFromStream(stream, true, SectionPlace::Later);
    S().ContractQ->LoadFromStream(stream, true, SectionPlace::Later);
    // Bytes left over mean that some section read less than was written for it.
    EXPECT_EQ(stream.Remaining(), 0u);
  }

  // The order IDs have no queue in the session here, so the fixture holds one itself.
  TOrderIDQ orderIDs_;
};

// A field that is written but not read back falls to its default and changes the second save. A
// field that is never written leaves both saves equal, so a new one needs a check of its own, like
// those at the end.
TEST_F(RoundTripTest, EveryClassReloadsToTheSameBytes) {
  TExchange* exchange = S().ExchangeQ->FindOrAdd("LME");
  exchange->QueryEnabled = true;
  exchange->StrategyCreator = TStrategyCreator::scStrategyCreator;
  // A negative number, to carry the sign through the stream.
  exchange->Decimals = -3;
  exchange->TicketType = 'E';
  exchange->ISO = "XLME";
  S().ExchangeQ->FindOrAdd("CME")->RFQT = true;

  TCommodity* copper = AddCommodity("LME", "CU");
  copper->Currency = "USD";
  copper->Group = "Metals";
  copper->OnePoint = 25;
  copper->TickSize = 0.5;
  copper->TicksPerPoint = 2;
  AddCommodity("CME", "ES")->OnePoint = 50;

  auto orderType = std::make_unique<TOrderTypeItem>();
  orderType->SetExchangeName("LME");
  orderType->Name = "Limit";
  orderType->OrderTypeID = 2;
  orderType->PricesRequired = 255;
  orderType->AutoCreated = true;
  orderType->GTCFlag = 'Y';
  S().OrderTypeQ->AddItem(std::move(orderType));

  TContractTemplate* futures = AddTemplate(copper, "F");
  futures->expiryDate = "20270115";
  futures->ESATemplate = 'Y';
  futures->margin = "1500";
  futures->TickSize = 0.25;
  futures->lnExchange = "London Metal Exchange";

  // FindOrAdd adds an account only during a download, so without this it would return null.
  S().Downloading = true;
  TTraderAccountItem* account = S().TraderAccountQ->FindOrAdd("ACC1");
  account->BackOfficeID = "BO1";
  account->LossLimit = 5000;
  account->MarginRating = "A";
  // Both flags are set to the opposite of what a new account starts with, so a load that skipped
  // them would show.
  account->Tradable = true;
  account->PosDirty = false;
  S().Downloading = false;

  auto rate = std::make_unique<TExchangeRate>();
  rate->Currency = "GBP";
  rate->Rate = 0.79;
  S().ExchangeRateQ->AddItem(std::move(rate));

  // In order neither as text nor as numbers, so a pool that sorted its IDs would be noticed.
  for (const char* id : {"9", "10", "8"}) {
    auto orderID = std::make_unique<TPreAllocatedOrderID>();
    orderID->OrderID = id;
    orderIDs_.AddItem(std::move(orderID));
  }

  TContractItem* january = AddContract(copper, "F", "JAN27", "20270115");
  january->EditMarket().AtBestBid = 9000.5;
  january->EditMarket().LastBuyer = "B1";
  january->ExecutionDiff = 2;
  january->PriceStatus = 4;
  january->ForcedSubscription = true;
  january->SetPrice(29, "9100.25", 0);
  january->SetPrice(5, "9101", 3);  // the settlement is now in the array
  // A margin of the contract's own, different from the template's "1500".
  january->DeltaList().SetDelta("Mar", "1600");
  AddContract(copper, "C", "C9000");

  const std::string first = SaveAll();
  LoadAll(first);
  const std::string second = SaveAll();
  // Compared as hex, so a failure shows readable bytes.
  EXPECT_EQ(testing::Hex(second), testing::Hex(first));

  // The order-ID pool keeps arrival order, and prices other than the settlement are gone.
  EXPECT_EQ(orderIDs_.ItemAt(0)->OrderID, "9");
  TContractItem* loaded = S().ContractQ->GetContractItem("LME", "CU", "JAN27");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetPrice(29).Price, 9100.25);
  // The settlement read above is there without a price array, so a price in that slot does not
  // imply that the array exists.
  EXPECT_FALSE(loaded->HasPriceArray());
  // The contract's own "1600" wins over the template's "1500". The tick size below comes from the
  // template, 0.25, and not from the commodity, 0.5.
  EXPECT_EQ(loaded->Margin(), "1600");
  EXPECT_EQ(loaded->TickSize(), 0.25);
  // The order type must be linked to the exchange made by the reload, not to the one that was
  // cleared.
  EXPECT_EQ(S().OrderTypeQ->Find("LME", "Limit")->Exchange, S().ExchangeQ->ItemByKey("LME"));
}

}  // namespace
}  // namespace razadur
