// User messages, broadcasts and reports end to end: the simulated host and price feed send
// them, the caller hears of them through nqMessage and reads them through the exports; an
// acknowledgement goes back to the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hostsim/message_desk.h"
#include "hostsim/price_feed.h"
#include "hostsim/reference_download.h"
#include "hostsim/tag_value_writer.h"
#include "razadur.h"
#include "support/callback_fixture.h"
#include "support/simulated_session.h"

namespace razadur {
namespace {

// Sends messages, broadcasts and reports from the simulated host and price feed, and follows each
// through the recorded callback, the exports that read it and, for a host message, the
// acknowledgement that returns. All of this arrives in its own time, so the tests poll with
// WaitFor on a callback, an export or the desk's list before they check a result. Deliveries is
// shared between tests, and SetUp empties it before the session starts. Where a message must have
// no effect, a later one that does have an effect is waited for first.
class UserMessageSessionTest : public testing::SimulatedSessionTest {
 protected:
  void SetUp() override {
    testing::Deliveries::Instance().Clear();
    SimulatedSessionTest::SetUp();
    ASSERT_EQ(nqRegisterMsgCallback(nqMessage, testing::Recorder<nqMessage>()), NQ_SUCCESS);
  }

  // Waits for the nqMessage callback of the ID.
  bool Announced(const std::string& id) {
    return testing::WaitFor(
        [&] {
          // A local copy for each poll, so that begin and end belong to the same container while
          // callbacks go on adding entries.
          const auto entries = testing::Deliveries::Instance().Entries();
          return std::any_of(entries.begin(), entries.end(),
                             [&](const auto& entry) { return entry.kind == nqMessage && entry.text(0) == id; });
        },
        kLimit);
  }
  // The IDs announced so far.
  std::vector<std::string> AnnouncedIDs() {
    std::vector<std::string> ids;
    for (const auto& entry : testing::Deliveries::Instance().Entries()) {
      if (entry.kind == nqMessage) ids.push_back(entry.text(0));
    }
    return ids;
  }

  // Uses EXPECT because the ASSERT macros cannot stand in a function that returns a value. After a
  // failed look-up the test therefore goes on with whatever the export left in the record.
  TUserMessageRec ByID(const char* id, int expected = NQ_SUCCESS) {
    TUserMessageRec record{};
    EXPECT_EQ(nqGetUsrMsgByID(id, &record), expected) << id;
    return record;
  }

  // Declared before messages, which takes a reference to it and so needs it constructed first.
  hostsim::PriceFeed feed{priceServer};
  hostsim::MessageDesk messages{hostServer, priceServer, feed};
};

TEST_F(UserMessageSessionTest, HostMessageIsAnnouncedReadAndAcknowledged) {
  ASSERT_TRUE(messages.SendHostUserMessage("17", "Margin call on ACCOUNT0"));
  ASSERT_TRUE(Announced("17"));
  std::int32_t count = 0;
  ASSERT_EQ(nqCountUsrMsgs(&count), NQ_SUCCESS);
  // At least one and not exactly one, since the session may hold other messages; the loop below
  // then searches every index for this ID.
  EXPECT_GE(count, 1);
  // The spaces are there to show that the ID is trimmed before the look-up.
  TUserMessageRec record = ByID(" 17 ");
  EXPECT_STREQ(record.MsgID, "17");
  EXPECT_STREQ(record.MsgText, "Margin call on ACCOUNT0");
  EXPECT_EQ(record.MsgType, 'A');
  EXPECT_EQ(record.Status, 'P');
  bool listed = false;
  for (std::int32_t i = 0; i < count; ++i) {
    TUserMessageRec indexed{};
    ASSERT_EQ(nqGetUsrMsg(i, &indexed), NQ_SUCCESS);
    listed = listed || std::string(indexed.MsgID) == "17";
  }
  EXPECT_TRUE(listed);

  ASSERT_EQ(nqAcknowledgeUsrMsg("17"), NQ_SUCCESS);
  // NQ_SUCCESS does not mean that the host has the acknowledgement yet, so the test waits for it
  // at the desk. The frames are copied only after that and must then include it.
  ASSERT_TRUE(testing::WaitFor([&] { return !messages.Acknowledgements().empty(); }, kLimit));
  EXPECT_EQ(messages.Acknowledgements(), std::vector<std::string>{"17"});
  const auto frames = hostServer.Frames();
  const auto ack = std::find_if(frames.begin(), frames.end(), [](const auto& f) { return f.code == "3306"; });
  // Has to stop the test, because the next check dereferences the iterator.
  ASSERT_NE(ack, frames.end());
  EXPECT_EQ(hostsim::FieldValue(ack->payload, "Usr"), kUser);
  EXPECT_EQ(ByID("17").Status, 'C');
  EXPECT_EQ(nqAcknowledgeUsrMsg("99"), NQ_MESSAGE_ID_NOT_FOUND);
}

TEST_F(UserMessageSessionTest, BroadcastAfterSubscribingIsStoredAndAcknowledgedLocally) {
  const std::string exchange = hostsim::ExchangeName(0);
  // The broadcast is stored with type N, and such a message is not announced by default, as the
  // test of the alert flag shows. Without this call the wait for an announced ID would run out.
  ASSERT_EQ(nqNotifyAllMessages('Y'), NQ_SUCCESS);
  EXPECT_FALSE(messages.SendBroadcast(exchange, "not subscribed yet"));
  ASSERT_EQ(nqSubscribeBroadcast(exchange.c_str()), NQ_SUCCESS);
  // The export only queues the request. The desk refuses a broadcast for an exchange without a
  // subscription, as just seen, so the feed must have the subscription before the next one is
  // sent.
  ASSERT_TRUE(testing::WaitFor([&] { return feed.Broadcasts().count(exchange) == 1; }, kLimit));
  ASSERT_TRUE(messages.SendBroadcast(exchange, "Trading halted", 345));
  ASSERT_TRUE(testing::WaitFor([&] { return !AnnouncedIDs().empty(); }, kLimit));
  // The ID is given on this side and is not known beforehand, so it is taken from the callback.
  const std::string id = AnnouncedIDs().back();
  EXPECT_LE(std::stoi(id), 0) << "a local ID";
  TUserMessageRec record = ByID(id.c_str());
  EXPECT_EQ(std::string(record.MsgText), exchange + ": Trading halted");
  EXPECT_EQ(record.MsgType, 'N');

  // Counted before the acknowledgement, so that the last check can limit what the call sent to the
  // host.
  const std::size_t hostFrames = hostServer.Frames().size();
  ASSERT_EQ(nqAcknowledgeUsrMsg(id.c_str()), NQ_SUCCESS);
  EXPECT_EQ(ByID(id.c_str()).Status, 'C');
  EXPECT_TRUE(messages.Acknowledgements().empty()) << "a local message is only cleared";
  EXPECT_LE(hostServer.Frames().size(), hostFrames + 1) << "at most a handshake went to the host";
}

TEST_F(UserMessageSessionTest, FeedMessageAlertFlagDecidesTheCallback) {
  ASSERT_TRUE(messages.SendFeedUserMessage("40", ' ', "Plain text"));
  ASSERT_TRUE(messages.SendFeedUserMessage("41", '1', "Alert text"));
  // Message 40 was sent first, so once 41 is announced, 40 has been handled too. Only then does
  // its count of zero below mean that it was held back and not merely late.
  ASSERT_TRUE(Announced("41"));
  EXPECT_EQ(ByID("41").MsgType, 'A');
  EXPECT_EQ(ByID("40").MsgType, 'N') << "stored before the alert behind it";
  const auto ids = AnnouncedIDs();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "40"), 0);
  TUserMessageRec untouched{};
  // Set so that the check below proves that the failed look-up wiped the record.
  untouched.MsgType = 'Z';
  EXPECT_EQ(nqGetUsrMsgByID("12345", &untouched), NQ_MESSAGE_ID_NOT_FOUND);
  EXPECT_EQ(untouched.MsgType, '\0');
}

TEST_F(UserMessageSessionTest, ReportsAndTradeReportsReachTheExports) {
  ASSERT_TRUE(messages.SendReportType("Margin"));
  ASSERT_TRUE(messages.SendReport("Margin", "1", "Margin report text"));
  hostsim::DeskOrderDetail detail;
  detail.orderID = "7001";
  detail.exchange = hostsim::ExchangeName(0);
  detail.commodity = hostsim::CommodityName(0);
  detail.contractDate = hostsim::FutureName(0);
  detail.account = hostsim::AccountName(0);
  detail.filled = 2;
  detail.lots = 2;
  detail.averagePrice = "101.5";
  detail.tradeDate = "20261226";
  detail.filledAt = "20261226101530";
  ASSERT_TRUE(messages.SendOrderDetail(detail));
  ASSERT_TRUE(hostServer.SendFrame(hostsim::TagValueWriter("3621").Text()));

  std::int32_t count = 0;
  // The filled order brings a report type of its own, named after its trade date, beside the
  // "Margin" type sent by the host, which makes two.
  ASSERT_TRUE(testing::WaitFor([&] { return nqCountReportTypes(&count) == NQ_SUCCESS && count == 2; }, kLimit));
  ASSERT_TRUE(testing::WaitFor([] { return nqReportTypeExists("Margin") == NQ_SUCCESS; }, kLimit));
  std::vector<std::string> types;
  for (std::int32_t i = 0; i < count; ++i) {
    char type[21] = {};
    ASSERT_EQ(nqGetReportType(i, type), NQ_SUCCESS);
    types.emplace_back(type);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"Margin", "Sat 26-DEC-2026"}));
  char bad[21] = "xxxxxxx";
  // The index equal to the count is the first one past the end.
  EXPECT_EQ(nqGetReportType(count, bad), NQ_INVALID_INDEX);
  EXPECT_EQ(bad[0], '\0');

  std::int32_t size = -1;
  // The type and the text come in separate messages, so a known type does not mean that the report
  // can be read yet.
  ASSERT_TRUE(testing::WaitFor([&] { return nqGetReportSize("Margin", &size) == NQ_SUCCESS; }, kLimit));
  // "Margin report text" has 18 characters, and the closing NUL makes 19; one byte less is refused
  // below.
  EXPECT_EQ(size, 19);
  std::vector<char> buffer(size);
  EXPECT_EQ(nqGetReport("Margin", size - 1, buffer.data()), NQ_NO_ROOM_FOR_REPORT);
  ASSERT_EQ(nqGetReport("Margin", size, buffer.data()), NQ_SUCCESS);
  EXPECT_STREQ(buffer.data(), "Margin report text");
  EXPECT_EQ(nqGetReportSize("Weekly", &size), NQ_NO_MATCHING_REPORT);
  // The failed call has set size to 0, so it must be fetched again before the next buffer is made
  // from it.
  EXPECT_EQ(size, 0);

  ASSERT_EQ(nqGetReportSize("Sat 26-DEC-2026", &size), NQ_SUCCESS);
  std::vector<char> trade(size);
  ASSERT_EQ(nqGetReport("Sat 26-DEC-2026", size, trade.data()), NQ_SUCCESS);
  const std::string text(trade.data());
  EXPECT_NE(text.find("Trade Report for Sat 26-DEC-2026 26-DEC-2026"), std::string::npos);
  EXPECT_NE(text.find("TRADER ACCOUNT: " + hostsim::AccountName(0)), std::string::npos);
  // The order ID is padded to ten characters, four digits and six spaces, before the exchange
  // follows.
  EXPECT_NE(text.find("7001      " + detail.exchange), std::string::npos) << text;
  EXPECT_NE(text.find("Total Bought = 2  Total Sold = 0  Todays Position = 2"), std::string::npos);

  ASSERT_TRUE(messages.SendReportType("Margin", false));
  // The trade report's type is still listed, so the answer is NQ_GENERIC_ERROR; with no types at
  // all it would be NQ_NO_DATA.
  ASSERT_TRUE(testing::WaitFor([] { return nqReportTypeExists("Margin") == NQ_GENERIC_ERROR; }, kLimit));
}

// The host's object-status news reach what the download registered under a UUID: a 3701
// and the object-status command of a user message each change the exchange for the caller,
// with its callback, on the UUID message thread.
TEST_F(UserMessageSessionTest, ObjectStatusNewsChangeTheDownloadedExchange) {
  ASSERT_EQ(nqRegisterExchangeCallback(nqExchangeUpdated, testing::Recorder<nqExchangeUpdated>()), NQ_SUCCESS);
  const std::string exchange = hostsim::ExchangeName(0);
  // Polls through the export, so a status counts as reached only when a caller could read it.
  const auto statusIs = [&](std::int32_t status) {
    return testing::WaitFor(
        [&] {
          TExchangeRec record{};
          return nqGetExchangeByName(exchange.c_str(), &record) == NQ_SUCCESS && record.Status == status;
        },
        kLimit);
  };
  // Counts from the start of the test, so the expected numbers below add up: 2, then 4, then 5.
  const auto updates = [&] {
    const auto entries = testing::Deliveries::Instance().Entries();
    return std::count_if(entries.begin(), entries.end(),
                         [&](const auto& entry) { return entry.kind == nqExchangeUpdated && entry.text(0) == exchange; });
  };
  // The starting value matters: the first news has to move the exchange away from 1 for the change
  // to be visible.
  ASSERT_TRUE(statusIs(1));

  ASSERT_TRUE(messages.SendUUIDStatus("I", "{EX-0}"));
  ASSERT_TRUE(statusIs(2));
  // The commodity's exchange check announces the exchange as well.
  ASSERT_TRUE(testing::WaitFor([&] { return updates() == 2; }, kLimit)) << updates();

  // 'z', any character, the action in either case, any character, then the list; the message
  // is stored as well.
  ASSERT_TRUE(messages.SendHostUserMessage("18", "z-a-{NONE},{EX-0}"));
  // The action "a" brings the status back from 2 to 1. {NONE} stands first in the list and names
  // nothing in the download, so an unknown UUID must not stop the ones after it.
  ASSERT_TRUE(statusIs(1));
  ASSERT_TRUE(Announced("18"));
  EXPECT_STREQ(ByID("18").MsgText, "z-a-{NONE},{EX-0}");
  ASSERT_TRUE(testing::WaitFor([&] { return updates() == 4; }, kLimit)) << updates();

  // An unknown action changes nothing.
  ASSERT_TRUE(messages.SendUUIDStatus("D", "{EX-0}"));
  // Sent right behind the unknown action, so that reaching status 3 with 5 updates shows that "D"
  // added none: 4 and 0 and 1.
  ASSERT_TRUE(messages.SendUUIDStatus("E", "{EX-0}"));
  ASSERT_TRUE(statusIs(3));
  ASSERT_TRUE(testing::WaitFor([&] { return updates() == 5; }, kLimit)) << updates();

  // The end-of-session purge command drops the expired exchange's commodities; the exchange
  // stays.
  ASSERT_EQ(nqRegisterExchangeCallback(nqPurgeCompleted, testing::Recorder<nqPurgeCompleted>()), NQ_SUCCESS);
  const std::string commodity = hostsim::CommodityName(0);
  // Checked before the purge, so that the missing commodity afterwards is known to be the purge's
  // doing.
  EXPECT_EQ(nqCommodityExists(exchange.c_str(), commodity.c_str()), NQ_SUCCESS);
  ASSERT_TRUE(messages.SendHostUserMessage("19", "P"));
  ASSERT_TRUE(testing::WaitFor(
      [&] {
        // The look-up after this waits for the completion callback of this very exchange, since a
        // commodity still present earlier would prove nothing.
        const auto entries = testing::Deliveries::Instance().Entries();
        return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
          return entry.kind == nqPurgeCompleted && entry.text(0) == exchange;
        });
      },
      kLimit));
  EXPECT_EQ(nqCommodityExists(exchange.c_str(), commodity.c_str()), NQ_NO_DATA) << "its only commodity went";
  EXPECT_TRUE(statusIs(3));
  // The command is kept as an ordinary message too, as the object-status command was.
  EXPECT_STREQ(ByID("19").MsgText, "P");
}

}  // namespace
}  // namespace razadur
