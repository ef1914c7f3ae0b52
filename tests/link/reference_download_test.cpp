// The simulator's reference download applied through the receivers: both forms give the same
// items, a download queues no callback per item, and later changes are announced.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/callback_queue.h"
#include "hostsim/reference_download.h"
#include "link/reference_data/reference_messages.h"
#include "model/contract_template.h"
#include "model/margin_rating_queue.h"
#include "model/model_fixture.h"
#include "razadur.h"

namespace razadur::testing {
namespace {

// Routes a message by its code as the dispatcher does.
void ApplyHost(const std::string& payload) {
  TFieldsList fields;
  fields.SetFieldsFromBuffer(payload.data(), payload.size());
  // std::stoi throws when the text does not start with a number, so a payload without a numeric
  // Msg ends the test with an exception instead of being skipped.
  const int code = std::stoi(fields.GetFieldValue("Msg", 0));
  // The ranges do not overlap, so the order of the branches does not matter. Code 3620 reaches no
  // receiver: it clears the Downloading flag, which ends the download. Other codes are ignored.
  if (code >= 3664 && code <= 3666) TMExchange(*Session()).ReceiveFields(fields);
  else if (code >= 3655 && code <= 3657) TMCommodity(*Session()).ReceiveFields(fields);
  else if (code >= 3658 && code <= 3660) TMContractDate(*Session()).ProcessFields(fields);
  else if (code >= 3667 && code <= 3669) TMOrderType(*Session()).ReceiveFields(fields);
  else if (code >= 3679 && code <= 3681) TMTraderAccount(*Session()).ReceiveFields(fields);
  else if (code >= 3661 && code <= 3663) TMExchangeRate(*Session()).ReceiveFields(fields);
  else if (code >= 3673 && code <= 3675) TMMarginRating(*Session()).ReceiveFields(fields);
  else if (code == 3620) Session()->Downloading = false;
}

// The fixed-width counterpart of ApplyHost. The code is the first four characters, read as
// decimal, so "0046" gives 46; the receiver still gets the whole payload, code included. No branch
// clears the Downloading flag, so the caller has to.
void ApplyFixed(const std::string& payload) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(payload.data());
  const int length = static_cast<int>(payload.size());
  switch (std::stoi(payload.substr(0, 4))) {
    case 46:
    case 47: TMExchange(*Session()).Receive(data, length); break;
    case 23:
    case 24:
    case 25: TMCommodity(*Session()).Receive(data, length); break;
    case 82:
    case 83: TMContractDate(*Session()).Receive(data, length); break;
    case 58: TMOrderType(*Session()).Receive(data, length); break;
    case 30:
    case 31: TMTraderAccount(*Session()).Receive(data, length); break;
    case 52:
    case 53: TMExchangeRate(*Session()).Receive(data, length); break;
    case 87: TMMarginRating(*Session()).Receive(data, length); break;
    default: break;
  }
}

// Sets of plain strings, so two models compare equal whatever the order of their queues, and the
// names outlive the session they were read from.
struct ModelNames {
  std::set<std::string> exchanges, commodities, contracts, accounts, rates, ratings;
};

ModelNames Names(TClassAPI& s) {
  ModelNames names;
  for (int i = 0; i < s.ExchangeQ->Count(); ++i) names.exchanges.insert(s.ExchangeQ->ItemAt(i)->Name);
  for (int i = 0; i < s.CommodityQ->Count(); ++i) names.commodities.insert(s.CommodityQ->GetKey(*s.CommodityQ->ItemAt(i)));
  for (int i = 0; i < s.ContractQ->Count(); ++i) {
    const TContractItem* contract = s.ContractQ->ItemAt(i);
    // Contracts whose GetLeg(1, 1) is "S" are left out, so comparing two results says nothing
    // about them.
    if (contract->GetLeg(1, 1) != "S") names.contracts.insert(TContractQ::GetNameKey(*contract));
  }
  for (int i = 0; i < s.TraderAccountQ->Count(); ++i) names.accounts.insert(s.TraderAccountQ->ItemAt(i)->TraderAccount);
  for (int i = 0; i < s.ExchangeRateQ->Count(); ++i) names.rates.insert(s.ExchangeRateQ->ItemAt(i)->Currency);
  for (int i = 0; i < s.MarginRatingQ->Count(); ++i) {
    const TMarginRating* rating = s.MarginRatingQ->ItemAt(i);
    // The rating is named together with its exchange and commodity, because the same rating name
    // can stand for several commodities.
    names.ratings.insert(rating->Rating + "/" + rating->ExchangeName() + "/" + rating->CommodityName());
  }
  return names;
}

class ReferenceDownloadTest : public ModelTest {
 protected:
  // The base class goes first, since S() needs the session. The callback queue is not part of the
  // session, so it is emptied here and again in TearDown to keep records from passing between
  // tests.
  void SetUp() override {
    ModelTest::SetUp();
    ClearCallbacks();
    S().LoggedOn = true;
    config_.exchanges = 3;
    config_.commoditiesPerExchange = 4;
    config_.futuresPerCommodity = 8;
  }
  void TearDown() override {
    ClearCallbacks();
    ModelTest::TearDown();
  }
  hostsim::ReferenceDownloadConfig config_;
};

TEST_F(ReferenceDownloadTest, DownloadArrivesWholeWithoutPerItemCallbacksAndChangesAreAnnounced) {
  // Set by hand before the first message; the 3620 message in the download is what clears it
  // again, as checked after the loop.
  S().Downloading = true;
  for (const std::string& payload : hostsim::BuildReferenceDownload(config_)) ApplyHost(payload);
  EXPECT_FALSE(S().Downloading);
  EXPECT_EQ(QueuedCallbackCount(), 0u);

  int32_t count = 0;
  ASSERT_EQ(nqCountContracts(&count), NQ_SUCCESS);
  EXPECT_EQ(count, hostsim::DownloadContractCount(config_));
  // The configuration asks for 3 x 4 x 8 = 96 futures, so a count of 300 is reached only with
  // other contracts besides them.
  EXPECT_GE(count, 300);
  ASSERT_EQ(nqCountExchanges(&count), NQ_SUCCESS);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(nqCountCommodities(&count), NQ_SUCCESS);
  // 3 exchanges with 4 commodities each.
  EXPECT_EQ(count, 12);
  ASSERT_EQ(nqCountTraders(&count), NQ_SUCCESS);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(nqCountOrderTypes(&count), NQ_SUCCESS);
  EXPECT_EQ(count, 3 * 3);  // LIMIT and the two automatic ones; BLOCK is a capability
  EXPECT_EQ(S().MarginRatingQ->Count(), 12);
  TExchangeRec exchange;
  ASSERT_EQ(nqGetExchangeByName("EXCH0", &exchange), NQ_SUCCESS);
  EXPECT_EQ(exchange.EnableBlock, 'Y');
  TExtendedContractRec strategy;
  ASSERT_EQ(nqGetExtendedContractByName("EXCH1", "COM2", "F202701-F202702", &strategy), NQ_SUCCESS);
  EXPECT_EQ(int32_t{strategy.NumberOfLegs}, 2);
  EXPECT_STREQ(strategy.Legs[1].Field2, "F202702");
  TContractRec contract;
  for (int i = 0; i < count; ++i) ASSERT_EQ(nqGetContract(i, &contract), NQ_SUCCESS);

  // The download flag is down by now, so these changes are expected to queue callbacks.
  for (const std::string& payload : hostsim::BuildReferenceChanges()) ApplyHost(payload);
  std::vector<std::int32_t> kinds;
  while (auto record = TakeCallback()) kinds.push_back(record->kind);
  // The whole list is compared in order, so a missing, extra or misplaced callback fails the test.
  EXPECT_EQ(kinds, (std::vector<std::int32_t>{nqCommodityUpdated, nqContractUpdate, nqContractDeleted,
                                              nqTraderAdded, nqExchangeRate}));
  ASSERT_EQ(nqGetContractByName("EXCH0", "COM0", "F202701", &contract), NQ_SUCCESS);
  EXPECT_STREQ(contract.ExpiryDate, "20271231");
  EXPECT_EQ(nqTraderExists("ACCOUNT1"), NQ_GENERIC_ERROR);
  char rate[21];
  EXPECT_EQ(nqGetExchangeRate("CUR1", rate), NQ_UNKNOWN_CURRENCY);
}

TEST_F(ReferenceDownloadTest, FixedWidthFormsGiveTheSameItems) {
  S().Downloading = true;
  for (const std::string& payload : hostsim::BuildReferenceDownload(config_)) ApplyHost(payload);
  const ModelNames host = Names(S());

  // The names are already copied into host, so the first session can go. The base SetUp is called
  // directly to get an empty model for the fixed forms; without it the items of the first download
  // would still be there and hide a missing one.
  ReplaceSession(nullptr);
  ModelTest::SetUp();
  S().Downloading = true;
  for (const std::string& payload : hostsim::BuildFixedReferenceForms(config_)) ApplyFixed(payload);
  // Unlike the host form, ApplyFixed has no message that ends the download.
  S().Downloading = false;
  const ModelNames fixed = Names(S());
  EXPECT_EQ(fixed.exchanges, host.exchanges);
  EXPECT_EQ(fixed.commodities, host.commodities);
  EXPECT_EQ(fixed.contracts, host.contracts);
  EXPECT_EQ(fixed.accounts, host.accounts);
  EXPECT_EQ(fixed.rates, host.rates);
  EXPECT_EQ(fixed.ratings, host.ratings);
}

}  // namespace
}  // namespace razadur::testing
