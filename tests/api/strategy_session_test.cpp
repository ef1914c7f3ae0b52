// Strategy creation end to end against the simulated host: a strategy created and one refused,
// each announced through its callback, in the tagged form after a logon and in the fixed form
// one request per leg.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "hostsim/position_desk.h"
#include "hostsim/strategy_desk.h"
#include "hostsim/tag_value_writer.h"
#include "link/message_dispatch.h"
#include "support/simulated_session.h"

namespace razadur::testing {
namespace {

// Drives nqCreateStrategy with the same two legs in both request forms, then compares the request
// that the StrategyDesk received with the callback that came back. The second leg names a contract
// that SecondFuture adds to the reference data, so each fixture feeds that message in before a
// test starts. StrategyCallbacks is one store for the whole process, written by the registered
// callbacks and polled by the tests, and RegisterStrategyCallbacks empties it in each SetUp.
// StrategySessionTest works after a logon, while FixedFormStrategyTest switches the form and
// passes the reference messages to ProcessMessage itself.
const std::string kExchange = hostsim::ExchangeName(0);
const std::string kCommodity = hostsim::CommodityName(0);
const std::string kFirst = hostsim::FutureName(0);
// Used both in the message that adds the contract and in the second leg, so the two must stay the
// same for the leg to be found.
const std::string kSecond = "F202702";

// A second future beside the download's one.
std::string SecondFuture() {
  // The dates here are 20270215 and 20270214, while the tests expect 20270115 in the request, so a
  // request that took its expiry from the second leg would fail them.
  return hostsim::TagValueWriter("3658")
      .Add("Ex", kExchange)
      .Add("C", kCommodity)
      .Add("CD", kSecond)
      .Add("X1", "F")
      .Add("XD", "20270215")
      .Add("LT", "20270214")
      .Text();
}

// The strategy callbacks whole (the shared recorder keeps 128 of their 135 bytes).
class StrategyCallbacks {
 public:
  // The registered callbacks are static functions without a context argument, so they reach the
  // store through this one instance. Being process-wide, it keeps its entries from one test to the
  // next until Clear is called.
  static StrategyCallbacks& Instance() {
    static StrategyCallbacks instance;
    return instance;
  }
  struct Entry {
    std::int32_t kind;
    nqStrategyCallbackRecord record;
  };
  // The callback gets only the payload pointer, so the kind is built into the function as a
  // template argument: each kind registers its own instantiation. The record is copied before the
  // return, so no entry refers to the payload afterwards.
  template <std::int32_t Kind>
  static void NQ_CALL Record(const void* payload) {
    Entry entry{Kind, {}};
    // Reads the full size of the record, so this function may be registered only for callbacks
    // whose payload is an nqStrategyCallbackRecord.
    std::memcpy(&entry.record, payload, sizeof entry.record);
    std::lock_guard lock(Instance().lock_);
    Instance().entries_.push_back(entry);
  }
  // Returns a copy made under the lock, so a test can go through it while a callback adds another
  // entry.
  std::vector<Entry> Entries() {
    std::lock_guard lock(lock_);
    return entries_;
  }
  void Clear() {
    std::lock_guard lock(lock_);
    entries_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<Entry> entries_;
};

// Returns void because the ASSERT macros need it. A failed one leaves only this function, which is
// why the callers wrap it in ASSERT_NO_FATAL_FAILURE.
void RegisterStrategyCallbacks() {
  StrategyCallbacks::Instance().Clear();
  ASSERT_EQ(nqRegisterStrategyCreateSuccess(
                nqStrategyCreateSuccess,
                reinterpret_cast<nqCallbackProcedure>(&StrategyCallbacks::Record<nqStrategyCreateSuccess>)),
            NQ_SUCCESS);
  ASSERT_EQ(nqRegisterStrategyCreateFailure(
                nqStrategyCreateFailure,
                reinterpret_cast<nqCallbackProcedure>(&StrategyCallbacks::Record<nqStrategyCreateFailure>)),
            NQ_SUCCESS);
}

// Ends on the first entry of either kind, so an unexpected refusal shows up as a wrong kind and
// not as a time-out.
bool WaitForStrategyCallback(std::chrono::seconds limit) {
  return WaitFor([] { return !StrategyCallbacks::Instance().Entries().empty(); }, limit);
}

// The second leg carries its commodity inside LegContract, before the backslash, and leaves
// LegCommodity empty. The array starts zeroed, so the unused legs and fields stay empty.
std::array<TStrategyLegRec, NQ_MAX_STRATEGY_LEGS> TwoLegs() {
  std::array<TStrategyLegRec, NQ_MAX_STRATEGY_LEGS> legs{};
  std::strcpy(legs[0].LegContract, kFirst.c_str());
  std::strcpy(legs[0].LegText, "BUY");
  legs[0].Ratio = 1;
  std::strcpy(legs[1].LegContract, (kCommodity + " \\ " + kSecond).c_str());
  // The negative ratio tells the two forms apart: the tagged request is expected to carry 1 and -2
  // as "1 1" and "2 2", the fixed one as "1" and "-2".
  legs[1].Ratio = -2;
  return legs;
}

// The legs of TwoLegs as the host received them, with their ratio codes in the request's form.
void ExpectTwoLegs(const hostsim::StrategyRequest& request, const char* firstRatio, const char* secondRatio) {
  // A wrong count leaves this helper before legs[1] is read, but the calling test runs on.
  ASSERT_EQ(request.legs.size(), 2u);
  EXPECT_EQ(request.legs[0].x1, "SF");
  EXPECT_EQ(request.legs[0].x4, "BUY");
  EXPECT_EQ(request.legs[0].ratio, firstRatio);
  EXPECT_EQ(request.legs[1].x1, "F");
  EXPECT_EQ(request.legs[1].ratio, secondRatio);
}

class StrategySessionTest : public SimulatedSessionTest {
 protected:
  std::vector<std::string> Download(std::vector<std::string> reference) override {
    return hostsim::WithPayloadsBeforeComplete(std::move(reference), {SecondFuture()});
  }
  void SetUp() override {
    SimulatedSessionTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(RegisterStrategyCallbacks());
  }

  // Bound to the server held by the base class, which is constructed before this member and
  // destroyed after it.
  hostsim::StrategyDesk strategies{hostServer};
};

TEST_F(StrategySessionTest, CreatedStrategyIsAnnouncedWithItsContractDate) {
  strategies.SetCreatedName("F202701-F202702");
  const auto legs = TwoLegs();
  ASSERT_EQ(nqCreateStrategy('S', 2, kExchange.c_str(), kCommodity.c_str(), legs.data()), NQ_SUCCESS);
  ASSERT_TRUE(WaitForStrategyCallback(kLimit));

  const auto requests = strategies.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const hostsim::StrategyRequest& request = requests[0];
  EXPECT_TRUE(request.tagged);
  EXPECT_EQ(request.exchange, kExchange);
  EXPECT_EQ(request.commodity, kCommodity);
  // The leg names run together without a separator, each as the caller wrote it. The callback
  // repeats this text in ContractDate, while the name given by the host arrives in Result.
  EXPECT_EQ(request.legsText, kFirst + kCommodity + " \\ " + kSecond);
  EXPECT_EQ(request.expiry, "20270115");
  EXPECT_EQ(request.user, kUser);
  ExpectTwoLegs(request, "1 1", "2 2");

  const auto entries = StrategyCallbacks::Instance().Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, nqStrategyCreateSuccess);
  const nqStrategyCallbackRecord& record = entries[0].record;
  EXPECT_STREQ(record.User, kUser);
  EXPECT_STREQ(record.Exchange, kExchange.c_str());
  EXPECT_STREQ(record.Commodity, kCommodity.c_str());
  EXPECT_STREQ(record.ContractDate, request.legsText.c_str());
  EXPECT_STREQ(record.Result, "F202701-F202702");
}

TEST_F(StrategySessionTest, RefusedStrategyIsAnnouncedWithTheReasonCutToFiftyCharacters) {
  const std::string reason = "Strategy type not permitted for this user on this exchange today";
  strategies.SetRefusal(reason);
  const auto legs = TwoLegs();
  // The call succeeds although the host will refuse: the result covers only the sending, and the
  // refusal comes through the callback.
  ASSERT_EQ(nqCreateStrategy('S', 2, kExchange.c_str(), kCommodity.c_str(), legs.data()), NQ_SUCCESS);
  ASSERT_TRUE(WaitForStrategyCallback(kLimit));
  const auto entries = StrategyCallbacks::Instance().Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, nqStrategyCreateFailure);
  EXPECT_STREQ(entries[0].record.User, kUser);
  // The reason has 64 characters and the fiftieth is the space after the second "this", so the
  // expected text ends in a space that must not be trimmed.
  EXPECT_EQ(std::string(entries[0].record.Result), reason.substr(0, 50));
}

// The fixed form is chosen before the host link exists; it logs on nobody, so the contracts
// come in as the host would send them after a logon.
class FixedFormStrategyTest : public FrameTest {
 protected:
  static constexpr std::chrono::seconds kLimit{30};

  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartSimulatedSession(hostServer, priceServer));
    ASSERT_EQ(nqSetSuperQTV('N'), NQ_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(RegisterStrategyCallbacks());
    ASSERT_EQ(nqReady(), NQ_SUCCESS);
    // Without a host link nqCreateStrategy answers NQ_UNKNOWN_CONTRACT even for known legs, so the
    // set-up waits for the connection.
    ASSERT_TRUE(WaitFor([] { return LinkConnected(*Session(), TPriceSource::psHost); }, kLimit));
    hostsim::ReferenceDownloadConfig config;
    config.exchanges = 1;
    config.commoditiesPerExchange = 1;
    config.futuresPerCommodity = 1;
    config.optionsPerFuture = 0;
    std::vector<std::string> payloads = hostsim::BuildReferenceDownload(config);
    payloads.back() = SecondFuture();  // in place of the closing 3620
    for (const std::string& payload : payloads) {
      std::string code;
      // The tests make their request with no further wait, so they rely on the contracts being in
      // the model once this loop ends.
      ProcessMessage(*Session(), reinterpret_cast<const std::uint8_t*>(payload.data()), TPriceSource::psHost,
                     static_cast<int>(payload.size()), code);
    }
  }
  void TearDown() override {
    nqLogOff();
    // An EXPECT and not an ASSERT, so that Reset and the base tear-down still run when the client
    // does not leave in time.
    EXPECT_TRUE(hostServer.WaitForClientGone(kLimit));
    Reset();
    FrameTest::TearDown();
  }

  hostsim::SimServer hostServer{"host"};
  hostsim::SimServer priceServer{"price"};
  hostsim::StrategyDesk strategies{hostServer};
};

TEST_F(FixedFormStrategyTest, OneRequestPerLegLastLegFirst) {
  const auto legs = TwoLegs();
  ASSERT_EQ(nqCreateStrategy('S', 2, kExchange.c_str(), kCommodity.c_str(), legs.data()), NQ_SUCCESS);
  ASSERT_TRUE(WaitForStrategyCallback(kLimit));
  const auto requests = strategies.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const hostsim::StrategyRequest& request = requests[0];
  EXPECT_FALSE(request.tagged);
  // The desk gathers the requests of both legs into one StrategyRequest. legNumbers shows the
  // order of arrival, 2 then 1, while legs stays in leg order, as ExpectTwoLegs reads it.
  EXPECT_EQ(request.legNumbers, (std::vector<int>{2, 1}));
  EXPECT_EQ(request.expiry, "20270115");
  ExpectTwoLegs(request, "1", "-2");
  const auto entries = StrategyCallbacks::Instance().Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, nqStrategyCreateSuccess);
}

}  // namespace
}  // namespace razadur::testing
