// Price sessions through the exports against the simulated host and price feed: the
// subscription requests and their counts, prices, depth, settlement prices, generic prices,
// blanking and connectivity into the exports and the callbacks, and the re-subscription of
// every item after the price link comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "hostsim/logon_host.h"
#include "hostsim/price_feed.h"
#include "hostsim/reference_download.h"
#include "hostsim/sim_server.h"
#include "platform/corvalinx_library.h"
#include "base/number_text.h"
#include "razadur.h"
#include "session/session.h"
#include "support/simulated_session.h"
#include "support/callback_fixture.h"
#include "support/session_fixture.h"

namespace razadur {
namespace {

using hostsim::ContractKey;
using hostsim::LogonHost;

constexpr const char* kUser = "trader1";
constexpr const char* kPassword = "Clear9Secret";
// Bounds the waits in the fixture and the tests, so a message that does not come fails an
// assertion instead of hanging the run.
constexpr std::chrono::seconds kLimit{30};

// Taken from the simulator's own naming functions, so they match what BuildReferenceDownload puts
// into the download. The config in SetUp must keep at least two futures per commodity for index 1
// to exist.
const std::string kExchange = hostsim::ExchangeName(0);
const std::string kCommodity = hostsim::CommodityName(0);
const std::string kMarch = hostsim::FutureName(0);
const std::string kApril = hostsim::FutureName(1);

std::string Text(const char* field) { return field; }

// Runs a logged-on session against two simulated servers for each test. Requests are checked on
// the feed's side through Requests, results on the caller's side through the price exports and the
// recorded callbacks, which Collect gathers into seen.
class PriceSessionTest : public FrameTest {
 protected:
  // The user, the accept fields and the download are set before StartAndDownload, because the
  // logon there is answered from them.
  void SetUp() override {
    FrameTest::SetUp();
    hostsim::ReferenceDownloadConfig config;
    config.exchanges = 1;
    config.commoditiesPerExchange = 2;
    config.futuresPerCommodity = 3;
    // With no options the config gives 1 x 2 x 3 = 6 futures.
    config.optionsPerFuture = 0;
    logonHost.AddUser(kUser, kPassword);
    // Pair 2 of "Flg" grants market depth.
    logonHost.SetAcceptFields({{"TA", "ACCOUNT0"}, {"Txt", "Welcome"}, {"Flg", "05C000000"}});
    logonHost.SetDownload(hostsim::BuildReferenceDownload(config));
    StartAndDownload();
  }
  // Logs off while the servers still exist: they are members, destroyed only after TearDown has
  // returned.
  void TearDown() override {
    nqLogOff();
    Reset();
    FrameTest::TearDown();
  }

  // Registers the callbacks before the logon, so nothing delivered during logon or download is
  // lost. It is the last step of SetUp, and a fatal failure in it keeps the test body from
  // running.
  void StartAndDownload() {
    // A fatal assertion inside the helper only leaves the helper; the wrapper makes it end this
    // method too.
    ASSERT_NO_FATAL_FAILURE(testing::StartSimulatedSession(hostServer, priceServer));
    ASSERT_EQ(nqRegisterCallback(nqDataDLComplete, testing::Notifier<nqDataDLComplete>()), NQ_SUCCESS);
    using Register = std::int32_t(NQ_CALL*)(std::int32_t, nqCallbackProcedure);
    // These register functions share one signature, so a loop can add them, and a refusal prints
    // the kind concerned.
    const std::vector<std::tuple<Register, std::int32_t, nqCallbackProcedure>> registrations = {
        {&nqRegisterPriceCallback, nqPriceUpdate, testing::Recorder<nqPriceUpdate>()},
        {&nqRegisterTickerCallback, nqTickerUpdate, testing::Recorder<nqTickerUpdate>()},
        {&nqRegisterDOMCallback, nqDOMUpdate, testing::Recorder<nqDOMUpdate>()},
        {&nqRegisterSettlementCallback, nqSettlementCallback, testing::Recorder<nqSettlementCallback>()},
        {&nqRegisterGenericPriceCallback, nqGenericPriceUpdate, testing::Recorder<nqGenericPriceUpdate>()},
        {&nqRegisterBlankPriceCallback, nqBlankPricesCallback, testing::Recorder<nqBlankPricesCallback>()},
        {&nqRegisterConStatusCallback, nqConnectivityStatus, testing::Recorder<nqConnectivityStatus>()},
        {&nqRegisterStatusCallback, nqStatusChange, testing::Recorder<nqStatusChange>()},
    };
    for (const auto& [add, kind, procedure] : registrations) ASSERT_EQ(add(kind, procedure), NQ_SUCCESS) << kind;
    // RequestsSoFar waits for two 0066 handshakes, so this setting decides how long each of its
    // calls takes.
    ASSERT_EQ(nqSetPriceHandShake(1, 2), NQ_SUCCESS);
    // The last test breaks the price link and needs it back within kLimit.
    ASSERT_EQ(nqSetPriceReconnect(1), NQ_SUCCESS);
    ASSERT_TRUE(testing::ReadyAndLogOn(kUser, kPassword, kLimit));
    // The contracts come with the download; before its end a subscription could meet an unknown
    // name. The second wait then makes sure the price link is talking as well.
    ASSERT_TRUE(testing::WaitFor([this] { return Count(nqDataDLComplete) > 0; }, kLimit));
    ASSERT_TRUE(testing::WaitFor([this] { return PriceFrames("0201") > 0; }, kLimit));
  }

  // Counts over everything the server has recorded, so callers compare with an earlier count.
  // Codes here are the four-digit text of the frame, "0202", while the feed's requests carry the
  // number 202.
  int PriceFrames(const std::string& code) const {
    const auto frames = priceServer.Frames();
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const auto& f) { return f.code == code; }));
  }
  // Take empties the shared store, so the entries are kept in seen and counts run from the start
  // of the test. Appending may move the vector's elements: a reference returned by Last does not
  // outlive the next Collect, which Count and Last both call.
  void Collect() {
    for (auto& entry : testing::Deliveries::Instance().Take()) seen.push_back(std::move(entry));
  }
  int Count(std::int32_t kind) {
    Collect();
    return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const auto& e) { return e.kind == kind; }));
  }
  // The count is a total since the start of the test, not a number of new callbacks; to wait for
  // one more, pass an earlier Count plus 1.
  bool WaitForCount(std::int32_t kind, int count) {
    return testing::WaitFor([&] { return Count(kind) >= count; }, kLimit);
  }
  // Searches from the back for the newest callback of the kind. One must have arrived already, as
  // the result is dereferenced directly; callers wait with WaitForCount first.
  const testing::DeliveredCallback& Last(std::int32_t kind) {
    Collect();
    return *std::find_if(seen.rbegin(), seen.rend(), [&](const auto& e) { return e.kind == kind; });
  }
  // The codes of the subscription requests the feed has received, in order.
  std::vector<std::pair<int, std::string>> Requests() const {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& request : feed.Requests()) {
      // Empty parts keep their slashes: a whole commodity reads "exchange/commodity/" and a
      // broadcast "exchange//".
      out.emplace_back(request.code, request.key.exchange + "/" + request.key.commodity + "/" + request.key.contractDate);
    }
    return out;
  }
  // A broadcast request queued behind everything so far shows, once it and two handshakes
  // after it have arrived (the market requests of that second follow the broadcast), that all
  // of it has gone; the requests without the broadcasts.
  std::vector<std::pair<int, std::string>> RequestsSoFar() {
    const auto broadcasts = [this] { return PriceFrames("0206"); };
    // Taken before the subscription, so that only a new 0206 frame counts as the marker. Each call
    // needs a fresh one, although the exchange may be subscribed already.
    const int before = broadcasts();
    EXPECT_EQ(nqSubscribeBroadcast(kExchange.c_str()), NQ_SUCCESS);
    EXPECT_TRUE(testing::WaitFor(
        [&] {
          // Recounts from the first frame on every poll. With before = 1, the second 0206 raises
          // marker to 2, and only the 0066 frames after it are counted.
          const auto frames = priceServer.Frames();
          int marker = 0;
          int handshakes = 0;
          for (const auto& frame : frames) {
            if (frame.code == "0206") ++marker;
            else if (marker > before && frame.code == "0066") ++handshakes;
          }
          return handshakes >= 2;
        },
        kLimit));
    auto all = Requests();
    // Removes the helper's own markers, so callers can list exactly the price and market requests
    // they caused.
    std::erase_if(all, [](const auto& r) { return r.first == 206; });
    return all;
  }
  // Reading has side effects: it clears the change mask and lets the next price callback through.
  // Tests call it for that alone, too.
  TPriceRec Prices(const std::string& date) {
    TPriceRec record{};
    EXPECT_EQ(nqGetPriceForContract(kExchange.c_str(), kCommodity.c_str(), date.c_str(), &record), NQ_SUCCESS);
    return record;
  }
  // Compares as numbers, so the two sides may write the same price differently. std::stod throws
  // on an empty text; use SlotBlank where a slot may be empty.
  static double PriceOf(const TPriceRec& record, int slot) { return std::stod(Text(record.Prices[slot].Price)); }
  static bool SlotBlank(const TPriceRec& record, int slot) { return record.Prices[slot].Price[0] == '\0'; }
  // Builds the same form as Requests; an empty date stands for the whole commodity.
  static std::string Key(const std::string& date) { return kExchange + "/" + kCommodity + "/" + date; }
  ContractKey MarchKey() const { return {kExchange, kCommodity, kMarch}; }

  // The servers are declared before the host and the feed built on them, so they are constructed
  // first and destroyed last.
  hostsim::SimServer hostServer{"host"};
  hostsim::SimServer priceServer{"price"};
  LogonHost logonHost{hostServer, &priceServer};
  hostsim::PriceFeed feed{priceServer};
  std::vector<testing::DeliveredCallback> seen;
};

// Subscribes March twice and takes it back twice: only the first subscription and the last removal
// may reach the feed, as 202 and 203.
TEST_F(PriceSessionTest, CountedPriceSubscriptionsBringPricesToTheExportsAndCallbacks) {
  ASSERT_EQ(nqSubscribePrice(kExchange.c_str(), kCommodity.c_str(), kMarch.c_str()), NQ_SUCCESS);
  ASSERT_EQ(nqSubscribePrice(kExchange.c_str(), kCommodity.c_str(), kMarch.c_str()), NQ_SUCCESS);
  ASSERT_TRUE(WaitForCount(nqPriceUpdate, 1));
  EXPECT_EQ(RequestsSoFar(), (std::vector<std::pair<int, std::string>>{{202, Key(kMarch)}}));
  // A handshake follows the requests.
  const auto frames = priceServer.Frames();
  // If there is no 0202 frame, the search below runs over an empty range and fails as well.
  const auto request = std::find_if(frames.begin(), frames.end(), [](const auto& f) { return f.code == "0202"; });
  EXPECT_TRUE(std::any_of(request, frames.end(), [](const auto& f) { return f.code == "0066"; }));

  const hostsim::PriceArrayValues sent = feed.PricesOf(MarchKey());
  TPriceRec record = Prices(kMarch);
  EXPECT_EQ(PriceOf(record, 0), std::stod(sent.bid.price));
  // The plus passes a temporary value, so EXPECT_EQ takes no reference to the record's own field.
  EXPECT_EQ(+record.Prices[0].Volume, sent.bid.volume);
  EXPECT_EQ(PriceOf(record, 1), std::stod(sent.offer.price));
  EXPECT_EQ(PriceOf(record, 5), std::stod(sent.last.price));
  EXPECT_EQ(+record.Prices[25].Volume, sent.totalVolume);
  // Bit n stands for slot n: 0x23 is 1 + 2 + 32, the slots 0, 1 and 5 just checked. Other bits may
  // be set too. The read that returned them cleared them, so the next one gives 0.
  EXPECT_EQ(record.ChangeMask & 0x23u, 0x23u);
  EXPECT_EQ(Prices(kMarch).ChangeMask, 0u);
  const auto& ticker = Last(nqTickerUpdate);
  // The names are the contract's own, not the message's blank-padded fields.
  EXPECT_EQ(ticker.text(offsetof(nqTickerCallbackRecord, ContractDate)), kMarch);
  EXPECT_EQ(ticker.text(offsetof(nqTickerCallbackRecord, Exchange)), kExchange);
  EXPECT_EQ(std::stod(ticker.text(offsetof(nqTickerCallbackRecord, BidPrice))), std::stod(sent.bid.price));

  // The read let the next price callback go: a streamed move raises it.
  const int before = Count(nqPriceUpdate);
  hostsim::PriceArrayValues moved = sent;
  moved.bid = {"1.25", 3};
  ASSERT_TRUE(priceServer.SendFrame(hostsim::PriceArrayMessage(MarchKey(), moved)));
  ASSERT_TRUE(WaitForCount(nqPriceUpdate, before + 1));
  record = Prices(kMarch);
  EXPECT_EQ(PriceOf(record, 0), 1.25);
  EXPECT_EQ(record.Prices[0].Direction, 2);

  ASSERT_EQ(nqUnsubscribePrice(kExchange.c_str(), kCommodity.c_str(), kMarch.c_str()), NQ_SUCCESS);
  // One subscription is left, so the first removal sends nothing and the 202 stays the only
  // request.
  EXPECT_EQ(RequestsSoFar().size(), 1u);
  ASSERT_EQ(nqUnsubscribePrice(kExchange.c_str(), kCommodity.c_str(), kMarch.c_str()), NQ_SUCCESS);
  EXPECT_EQ(RequestsSoFar(), (std::vector<std::pair<int, std::string>>{{202, Key(kMarch)}, {203, Key(kMarch)}}));
  // The price array is gone with the last subscription.
  EXPECT_TRUE(SlotBlank(Prices(kMarch), 0));

  EXPECT_EQ(nqSubscribePrice(kExchange.c_str(), kCommodity.c_str(), "NOSUCH"), NQ_UNKNOWN_CONTRACT);
  EXPECT_EQ(nqSubscribeBroadcast("NOSUCH"), NQ_UNKNOWN_EXCHANGE);
  // StartAndDownload registers no snapshot callback, and that is what the export reports, not the
  // zero arguments.
  EXPECT_EQ(nqPriceSnapshot(0, 0, 0, 0), NQ_UNKNOWN_CALLBACK);
}

TEST_F(PriceSessionTest, DepthOfFiveAndOfTwentyFiveLevelsReachesTheSlots) {
  ASSERT_EQ(nqSubscribeToMarket(kExchange.c_str(), kCommodity.c_str(), kMarch.c_str()), NQ_SUCCESS);
  ASSERT_TRUE(WaitForCount(nqDOMUpdate, 1));
  TPriceRec record = Prices(kMarch);
  // Bids take slots 30 to 49 and offers 50 to 69. Five levels a side fill 30 to 34 and 50 to 54
  // and leave the rest blank.
  for (int slot = 30; slot < 70; ++slot) {
    const bool held = (slot >= 30 && slot <= 34) || (slot >= 50 && slot <= 54);
    EXPECT_EQ(SlotBlank(record, slot), !held) << slot;
  }
  EXPECT_EQ(+record.Prices[50].Volume, 20);

  // Twenty-five bid levels claimed: the twenty entries are all bids, no offer is read.
  ASSERT_TRUE(priceServer.SendFrame(feed.DepthMessage(MarchKey(), 25, 5)));
  ASSERT_TRUE(WaitForCount(nqDOMUpdate, 2));
  record = Prices(kMarch);
  // The five offers of the first message must go as well: slots 50 to 54 held prices before and
  // are blank now.
  for (int slot = 30; slot < 70; ++slot) EXPECT_EQ(SlotBlank(record, slot), slot >= 50) << slot;
  // Slot 49 is 30 + 19, the twentieth bid, so the message's last entry was read as a bid.
  EXPECT_EQ(+record.Prices[49].Volume, 29);
  EXPECT_EQ(Last(nqDOMUpdate).text(offsetof(nqContractCallbackRecord, ContractDate)), kMarch);
  EXPECT_EQ(Last(nqDOMUpdate).text(offsetof(nqContractCallbackRecord, Commodity)), kCommodity);

  // A commodity, then one of its contracts: one request for the commodity only.
  ASSERT_EQ(nqSubscribeToMarket(kExchange.c_str(), kCommodity.c_str(), ""), NQ_SUCCESS);
  ASSERT_EQ(nqSubscribeToMarket(kExchange.c_str(), kCommodity.c_str(), kApril.c_str()), NQ_SUCCESS);
  EXPECT_EQ(RequestsSoFar(), (std::vector<std::pair<int, std::string>>{{210, Key(kMarch)}, {210, Key("")}}));
  // Undoing all three: March ends the request it made; April, covered by the commodity, asks
  // for itself once the commodity goes.
  ASSERT_EQ(nqUnsubscribeToMarket(kExchange.c_str(), kCommodity.c_str(), kMarch.c_str()), NQ_SUCCESS);
  ASSERT_EQ(nqUnsubscribeToMarket(kExchange.c_str(), kCommodity.c_str(), ""), NQ_SUCCESS);
  ASSERT_EQ(nqUnsubscribeToMarket(kExchange.c_str(), kCommodity.c_str(), kApril.c_str()), NQ_SUCCESS);
  // The order is part of the check: the commodity's 211 goes out before April's own 210. April's
  // removal then needs a 211, because by that time it has a request of its own.
  EXPECT_EQ(RequestsSoFar(), (std::vector<std::pair<int, std::string>>{{210, Key(kMarch)},
                                                                       {210, Key("")},
                                                                       {211, Key(kMarch)},
                                                                       {211, Key("")},
                                                                       {210, Key(kApril)},
                                                                       {211, Key(kApril)}}));
  EXPECT_TRUE(feed.MarketSubscriptions().empty());
  EXPECT_EQ(nqSubscribeToMarket(kExchange.c_str(), "NOSUCH", ""), NQ_UNKNOWN_COMMODITY);
  EXPECT_EQ(nqSubscribeToMarket("NOSUCH", kCommodity.c_str(), ""), NQ_UNKNOWN_EXCHANGE);
}

TEST_F(PriceSessionTest, SettlementGenericBlankingAndConnectivityMessages) {
  ASSERT_EQ(nqSubscribePrice(kExchange.c_str(), kCommodity.c_str(), kMarch.c_str()), NQ_SUCCESS);
  ASSERT_TRUE(WaitForCount(nqPriceUpdate, 1));
  const double reference = std::stod(feed.PricesOf(MarchKey()).reference);
  // The result is not needed; the read lets the settlement below raise a price callback.
  Prices(kMarch);

  // The execution difference rounds half to even.
  for (const auto& [price, diff] : {std::pair{"2.5", 2}, std::pair{"3.5", 4}}) {
    const int before = Count(nqPriceUpdate);
    ASSERT_TRUE(priceServer.SendFrame(hostsim::SettlementMessage(MarchKey(), price, "20270115", "170000", 23)));
    ASSERT_TRUE(WaitForCount(nqPriceUpdate, before + 1));
    const TPriceRec record = Prices(kMarch);
    EXPECT_EQ(PriceOf(record, 72), reference + diff) << price;
    EXPECT_EQ(PriceOf(record, 73), reference - diff) << price;
  }
  // Type 23 shows only as a price update; the settlement callback is left for the types below.
  EXPECT_EQ(Count(nqSettlementCallback), 0);

  ASSERT_TRUE(priceServer.SendFrame(hostsim::SettlementMessage(MarchKey(), "95.5", "20270115", "170000", 7)));
  ASSERT_TRUE(WaitForCount(nqSettlementCallback, 1));
  const auto& settlement = Last(nqSettlementCallback);
  std::int32_t type = 0;
  // The payload is held as bytes, so the number is copied out from its offset rather than read
  // through a cast pointer.
  std::memcpy(&type, settlement.payload.data() + offsetof(nqSettlementCallbackRecord, PriceType), sizeof type);
  EXPECT_EQ(type, 7);
  EXPECT_EQ(settlement.text(offsetof(nqSettlementCallbackRecord, Price)), "95.5");
  EXPECT_EQ(settlement.text(offsetof(nqSettlementCallbackRecord, Date)), "20270115");
  EXPECT_EQ(PriceOf(Prices(kMarch), 75), 95.5);
  // A settlement without a type still raises the callback, but its price goes to slot 29 instead
  // of 75.
  ASSERT_TRUE(priceServer.SendFrame(hostsim::SettlementMessage(MarchKey(), "96.25", "20270115", "170000", {})));
  ASSERT_TRUE(WaitForCount(nqSettlementCallback, 2));
  EXPECT_EQ(PriceOf(Prices(kMarch), 29), 96.25);

  // The qualifier travels as the character '2' and reaches the callback as text, while the export
  // takes the number 2.
  ASSERT_TRUE(priceServer.SendFrame(hostsim::GenericPriceMessage(MarchKey(), 27, '2', "101.5", 7)));
  ASSERT_TRUE(WaitForCount(nqGenericPriceUpdate, 1));
  EXPECT_EQ(Last(nqGenericPriceUpdate).text(offsetof(nqGenericPriceCallbackRecord, Qualifier)), "2");
  TPriceDetailRec generic{};
  ASSERT_EQ(nqGetGenericPrice(kExchange.c_str(), kCommodity.c_str(), kMarch.c_str(), 27, 2, &generic), NQ_SUCCESS);
  EXPECT_STREQ(generic.Price, "101.5");
  EXPECT_EQ(+generic.Volume, 7);
  // Nothing was sent for this type and qualifier: a known contract answers with success and
  // "0.000", not with an error.
  ASSERT_EQ(nqGetGenericPrice(kExchange.c_str(), kCommodity.c_str(), kMarch.c_str(), 26, 5, &generic), NQ_SUCCESS);
  EXPECT_STREQ(generic.Price, "0.000");
  EXPECT_EQ(nqGetGenericPrice(kExchange.c_str(), kCommodity.c_str(), "NOSUCH", 26, 1, &generic), NQ_UNKNOWN_CONTRACT);

  ASSERT_TRUE(priceServer.SendFrame(hostsim::BlankPricesMessage(MarchKey())));
  ASSERT_TRUE(WaitForCount(nqBlankPricesCallback, 1));
  const TPriceRec blanked = Prices(kMarch);
  EXPECT_TRUE(SlotBlank(blanked, 0));
  EXPECT_EQ(+blanked.Prices[0].Volume, 0);
  // 0x181F covers bits 0 to 4, 11 and 12. Slot 5, the last trade, is outside it and keeps its
  // price.
  EXPECT_EQ(blanked.ChangeMask & 0x181Fu, 0x181Fu);
  EXPECT_FALSE(SlotBlank(blanked, 5));

  // LINK-A must raise no callback. It is sent first, so by the time LINK-B's has arrived a
  // callback for LINK-A would have been counted too.
  ASSERT_TRUE(priceServer.SendFrame(hostsim::ConnectivityMessage({"LINK-A", "0", "2", "3", "", "", "", "", "", ""})));
  ASSERT_TRUE(priceServer.SendFrame(hostsim::ConnectivityMessage({"LINK-B", "1", "2", "3", "up", "", "", "", "", ""})));
  ASSERT_TRUE(WaitForCount(nqConnectivityStatus, 1));
  EXPECT_EQ(Last(nqConnectivityStatus).text(offsetof(nqConnectivityCallbackRecord, Field1)), "LINK-B");
  EXPECT_EQ(Count(nqConnectivityStatus), 1);
}

TEST_F(PriceSessionTest, AfterThePriceLinkReturnsEveryItemIsAskedForAgain) {
  ASSERT_EQ(nqSubscribePrice(kExchange.c_str(), kCommodity.c_str(), kMarch.c_str()), NQ_SUCCESS);
  ASSERT_EQ(nqSubscribePrice(kExchange.c_str(), kCommodity.c_str(), kApril.c_str()), NQ_SUCCESS);
  ASSERT_EQ(nqSubscribeToMarket(kExchange.c_str(), kCommodity.c_str(), kMarch.c_str()), NQ_SUCCESS);
  // The repeated market subscription raises only the count, so it adds nothing to the three
  // requests here or to those after the link returns.
  ASSERT_EQ(nqSubscribeToMarket(kExchange.c_str(), kCommodity.c_str(), kMarch.c_str()), NQ_SUCCESS);
  ASSERT_EQ(RequestsSoFar().size(), 3u);
  // Includes the broadcast that RequestsSoFar subscribed, which is a fourth item to be asked for
  // again.
  const std::size_t before = feed.Requests().size();
  const int syncs = PriceFrames("0201");
  priceServer.Reset();
  ASSERT_TRUE(testing::WaitFor([&] { return PriceFrames("0201") > syncs && feed.Requests().size() >= before + 4; },
                               kLimit));
  auto again = Requests();
  again.erase(again.begin(), again.begin() + static_cast<std::ptrdiff_t>(before));
  // The order of the renewed requests is left open. The expected list must therefore be in sorted
  // order, by code and then by key text.
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, (std::vector<std::pair<int, std::string>>{
                       {202, Key(kMarch)}, {202, Key(kApril)}, {206, kExchange + "//"}, {210, Key(kMarch)}}));
}

}  // namespace
}  // namespace razadur
