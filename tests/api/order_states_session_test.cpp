// The order states that the simulated host sends back, end to end: each reaches the caller's
// order procedure with its status, the fills theirs, and the order reads back in that state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api/order_records.h"
#include "hostsim/order_desk.h"
#include "support/simulated_order.h"
#include "support/simulated_session.h"

namespace razadur::testing {
namespace {

using hostsim::DeskStep;
using namespace std::chrono_literals;

// Makes a text exactly width characters long: a shorter one is filled with blanks on the right, a
// longer one is cut.
std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The registered callbacks record what the session announces, and the helpers pick one order's
// entries out of that shared record by its ID. Tests wait on these helpers because the
// announcements arrive asynchronously.
class OrderStatesSessionTest : public SimulatedSessionTest {
 protected:
  void SetUp() override {
    SimulatedSessionTest::SetUp();
    // Registered before any order is entered, so that not even the first announcement is missed.
    ASSERT_EQ(nqRegisterOrderCallback(nqOrder, Recorder<nqOrder>()), NQ_SUCCESS);
    ASSERT_EQ(nqRegisterFillCallback(nqFill, Recorder<nqFill>()), NQ_SUCCESS);
    ASSERT_EQ(nqRegisterMsgCallback(nqMessage, Recorder<nqMessage>()), NQ_SUCCESS);
    ASSERT_EQ(nqNotifyAllMessages('Y'), NQ_SUCCESS);
  }

  // Enters a limit order of `lots` and waits for it at the host; its host ID.
  std::string Enter(int lots) {
    TNewOrderRec order = testing::SimulatedLimitOrder('B', lots, "101");
    char orderID[11] = {};
    // Counted before the order is entered, so a request left by an earlier order cannot satisfy
    // the wait. The last request is then this order's, provided orders are entered one at a time.
    const std::size_t before = desk.RequestsOf("3301").size();
    EXPECT_EQ(nqAddOrder(&order, orderID), NQ_SUCCESS);
    EXPECT_TRUE(WaitFor([&] { return desk.RequestsOf("3301").size() > before; }, kLimit));
    return desk.RequestsOf("3301").back().orderID;
  }

  // The statuses announced for the order so far, in order.
  std::vector<int> StatusesOf(const std::string& id) {
    std::vector<int> statuses;
    for (const auto& entry : Deliveries::Instance().Entries()) {
      if (entry.kind != nqOrder) continue;
      nqOrderCallbackRecord record;
      // Copies the bytes into a real record instead of casting the payload, whose storage need not
      // be aligned for one.
      std::memcpy(&record, entry.payload.data(), sizeof record);
      if (record.OrderID == id) statuses.push_back(record.Status);
    }
    return statuses;
  }
  // Searches the whole list of announcements, so a state the order has already passed through
  // still counts.
  bool WaitForStatus(const std::string& id, int status) {
    return WaitFor([&] {
      const auto statuses = StatusesOf(id);
      return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    },
                   kLimit);
  }
  std::size_t FillsOf(const std::string& id) {
    std::size_t count = 0;
    for (const auto& entry : Deliveries::Instance().Entries()) {
      if (entry.kind == nqFill && entry.text(0) == id) ++count;
    }
    return count;
  }
  // Asks the query export for the newest snapshot; -1 stands for a failed lookup, so it cannot be
  // taken for a status.
  int StatusNow(const std::string& id) {
    TOrderDetailRec record{};
    return nqGetOrderByID(id.c_str(), &record, 0) == NQ_SUCCESS ? record.Status : -1;
  }
};

TEST_F(OrderStatesSessionTest, WorkingPartFilledAndFilledReachTheCallerWithTheirFills) {
  desk.ScriptNextOrder({DeskStep::Working(), DeskStep::PartFill(2, 20ms), DeskStep::Fill(20ms, "102")});
  const std::string id = Enter(5);
  ASSERT_TRUE(WaitForStatus(id, 10));
  // Fills are announced through their own callback, so they are waited for separately: one for 2
  // lots and one for the remaining 3.
  ASSERT_TRUE(WaitFor([&] { return FillsOf(id) == 2; }, kLimit));
  const std::vector<int> statuses = StatusesOf(id);
  // Entered (queued), then each state the host sent, in order.
  const std::vector<int> fromHost(std::find(statuses.begin(), statuses.end(), 3), statuses.end());
  // Taken from the first working state onwards, the announcements must match the script exactly,
  // with nothing repeated or skipped.
  EXPECT_EQ(fromHost, (std::vector<int>{3, 7, 10}));
  // The two interfaces number states differently: the callback announces a filled order as 10,
  // while the order record carries the code from CallerOrderStatus. The two must not be compared
  // directly.
  EXPECT_EQ(StatusNow(id), CallerOrderStatus(TOrderStatus::osFilled));
  TOrderDetailRec record{};
  ASSERT_EQ(nqGetOrderByID(id.c_str(), &record, 0), NQ_SUCCESS);
  EXPECT_EQ(+record.Filled, 5);
}

TEST_F(OrderStatesSessionTest, RefusedAmendedCancelledAndPriceFeedStatesReachTheCaller) {
  desk.ScriptNextOrder({DeskStep::Refuse("Price out of range")});
  const std::string refused = Enter(1);
  ASSERT_TRUE(WaitForStatus(refused, 4));
  ASSERT_TRUE(WaitFor([] {
    const auto entries = Deliveries::Instance().Entries();
    return std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.kind == nqMessage; });
  },
                      kLimit))
      << "the refusal alert is announced";

  // Nothing is scripted for this order, and the host by default acknowledges it as working.
  const std::string id = Enter(3);
  ASSERT_TRUE(WaitForStatus(id, 3));
  TAmendOrderRec amend{};
  std::strcpy(amend.Price, "100");
  amend.Lots = 6;
  amend.OpenOrClose = 'O';
  std::strcpy(amend.TraderAccount, hostsim::AccountName(0).c_str());
  ASSERT_EQ(nqAmendOrder(id.c_str(), &amend), NQ_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return !desk.RequestsOf("3302").empty(); }, kLimit));
  // Confirmed working again, at the new lots.
  ASSERT_TRUE(WaitFor([&] {
    const auto statuses = StatusesOf(id);
    // Waiting for status 3 alone would succeed at once on the acknowledgement from entry. The
    // second 3, standing last, is the one that confirms the amendment.
    return std::count(statuses.begin(), statuses.end(), 3) == 2 && statuses.back() == 3;
  },
                      kLimit))
      << ::testing::PrintToString(StatusesOf(id));
  TOrderDetailRec record{};
  ASSERT_EQ(nqGetOrderByID(id.c_str(), &record, 0), NQ_SUCCESS);
  EXPECT_EQ(+record.Lots, 6);

  ASSERT_EQ(nqCancelOrder(id.c_str()), NQ_SUCCESS);
  ASSERT_TRUE(WaitForStatus(id, 5));
  EXPECT_EQ(StatusNow(id), CallerOrderStatus(TOrderStatus::osCancelled));

  // An order that the price feed reports in its fixed-width form (which carries no history
  // sequence): acknowledged working, then filled.
  desk.ScriptNextOrder({});
  // The host was told to leave this order unanswered, so the states below can only come from the
  // price feed.
  const std::string other = Enter(2);
  // Builds the message from fields of fixed width, so each must be padded exactly or those behind
  // it shift. The status is inserted unpadded and has to be two characters, hence " 3" with its
  // blank.
  const auto fixed = [&](const char* code, const char* status, const char* filled) {
    std::string text = code + Pad(other, 10) + Pad("EX" + other, 30) + Pad(kUser, 10) +
                       Pad(hostsim::AccountName(0), 20) + Pad("LIMIT", 10) + Pad("", 3) +
                       Pad(hostsim::ExchangeName(0), 10) + Pad(hostsim::CommodityName(0), 10) +
                       Pad(hostsim::FutureName(0), 50) + "1" + Pad("101", 10) + Pad("0", 10) + Pad("2", 10) +
                       Pad("2", 10) + status + Pad(filled, 10) + Pad("101", 10);
    // The fields add up to 220 characters, so the text must be extended before position 361 can be
    // overwritten; replace would throw beyond the end. Overwriting eight characters with eight
    // keeps the length at 400.
    text = Pad(text, 400);
    text.replace(361, 8, "00010101");
    return text;
  };
  ASSERT_TRUE(priceServer.SendFrame(fixed("0074", " 3", "0")));
  ASSERT_TRUE(WaitForStatus(other, 3));
  // Both lots are reported as filled, matching the 2 the order was entered with.
  ASSERT_TRUE(priceServer.SendFrame(fixed("0077", "10", "2")));
  ASSERT_TRUE(WaitForStatus(other, 10));
  EXPECT_EQ(StatusNow(other), CallerOrderStatus(TOrderStatus::osFilled));
}

}  // namespace
}  // namespace razadur::testing
