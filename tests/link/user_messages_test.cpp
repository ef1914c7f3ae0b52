// The texts for the trader and the report data as received: user messages of both servers
// with their flags and the callback rule, the commands hidden in host texts, broadcasts,
// reports and report types; short, long and malformed forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/callback_queue.h"
#include "base/debug_switches.h"
#include "base/number_text.h"
#include "hostsim/message_desk.h"
#include "link/message_dispatch.h"
#include "link/user_messages.h"
#include "model/model_fixture.h"
#include "model/exchange_queue.h"
#include "model/report_queue.h"
#include "model/user_message_queue.h"
#include "model/uuid_objects.h"
#include "razadur.h"

namespace razadur::testing {
namespace {

// Drives ProcessMessage with raw payloads and then looks at the queues and callbacks it leaves.
// The three queues are new for each test, so counts and IDs start afresh, while the callback queue
// and debug switches are reset by hand.
class UserMessageReceiveTest : public ModelTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the lines below store into the state that S() returns.
    ModelTest::SetUp();
    ClearCallbacks();
    S().UserMessageQ = std::make_unique<TUserMessageQ>();
    S().ReportQ = std::make_unique<TReportQ>();
    S().ReportTypeQ = std::make_unique<TReportTypeQ>();
  }
  void TearDown() override {
    ClearCallbacks();
    // PurgeCommandRunsOnceWithItsMessage turns a switch on; without this reset it would stay on
    // for the tests that follow.
    ResetDebugSwitches();
    ModelTest::TearDown();
  }

  // The length is passed separately, so a payload may hold zero bytes, as the binary report below
  // does. The code that ProcessMessage hands back is not examined.
  void Process(const std::string& message, TPriceSource source) {
    std::string code;
    ProcessMessage(S(), reinterpret_cast<const std::uint8_t*>(message.data()), source,
                   static_cast<int>(message.size()), code);
  }
  void Host(const std::string& message) { Process(message, TPriceSource::psHost); }
  void Feed(const std::string& message) { Process(message, TPriceSource::psPriceFeed); }

  // The IDs of the nqMessage callbacks queued so far.
  static std::vector<std::string> Announced() {
    // Taking a record removes it, so a second call returns just what was queued since the first.
    // Callbacks of other kinds are discarded on the way.
    std::vector<std::string> ids;
    while (auto record = TakeCallback()) {
      if (record->kind != nqMessage) continue;
      nqMessageCallbackRecord payload{};
      // The payload is held as raw bytes, so it is copied into a real record before its fields are
      // read.
      std::memcpy(&payload, record->payload.data(), sizeof payload);
      ids.emplace_back(payload.MessageID);
    }
    return ids;
  }

  // Gives nullptr when no message has this ID, which the tests use to tell a dropped message from
  // a stored one.
  TUserMessage* Message(const std::string& id) { return S().UserMessageQ->FindBySequence(id); }
};

// A complete message takes 516 bytes: 4 of code, 10 of ID, 500 of text and two flag characters.
// With 515 it is dropped, while extra bytes at the end are ignored. A blank flag reads as 0, a
// digit as its value and another character as 2, so 'X' and 'Q' both give 2. In this table an
// alert value of 1 is what leads to a callback.
TEST_F(UserMessageReceiveTest, FeedUserMessageLayout) {
  struct Case {
    const char* name;
    std::string message;
    bool stored;
    std::uint8_t alert;
    std::uint8_t status;
    std::string content;
    bool announced;  // with notify-all off
  };
  using hostsim::FeedUserMessagePayload;
  const std::string full(500, 'x');
  const std::vector<Case> cases = {
      {"blank flags", FeedUserMessagePayload("1", ' ', "  hello  ", ' '), true, 0, 0, "hello", false},
      {"digit alert", FeedUserMessagePayload("2", '1', "alert", '0'), true, 1, 0, "alert", true},
      {"suppressed, cleared", FeedUserMessagePayload("3", '3', "quiet", '1'), true, 3, 1, "quiet", false},
      {"other characters give 2", FeedUserMessagePayload("4", 'X', "odd", 'Q'), true, 2, 2, "odd", false},
      {"any digit keeps its value", FeedUserMessagePayload("5", '7', "seven", '9'), true, 7, 9, "seven", false},
      {"padded ID, full text", FeedUserMessagePayload("  6 ", ' ', full, ' '), true, 0, 0, full, false},
      {"longer than the layout", FeedUserMessagePayload("7", '1', "long", ' ') + "tail", true, 1, 0, "long", true},
      {"one byte short", FeedUserMessagePayload("8", '1', "short", ' ').substr(0, 515), false, 0, 0, "", false},
      {"code alone", "0002", false, 0, 0, "", false},
      {"no ID", FeedUserMessagePayload("", '1', "anonymous", ' '), false, 0, 0, "", false},
  };
  for (const Case& c : cases) {
    Feed(c.message);
    // The expected ID is cut from the message itself, at bytes 4 to 13, and trimmed, so "  6 " is
    // looked up as "6". The min keeps the count within a short message; for "0002" it is 0 and the
    // ID comes out empty.
    const std::string id = Trim(c.message.substr(4, std::min<std::size_t>(10, c.message.size() - 4)));
    const TUserMessage* message = id.empty() ? nullptr : Message(id);
    ASSERT_EQ(message != nullptr, c.stored) << c.name;
    // This runs for dropped messages too, before the continue, so a callback for one of them would
    // show. It also empties the queue for the next case.
    EXPECT_EQ(Announced(), c.announced ? std::vector<std::string>{id} : std::vector<std::string>{}) << c.name;
    if (message == nullptr) continue;
    EXPECT_EQ(static_cast<int>(message->IsAlert), c.alert) << c.name;
    EXPECT_EQ(static_cast<int>(message->Status), c.status) << c.name;
    EXPECT_EQ(message->Content, c.content) << c.name;
  }
  // The first seven cases are stored; the short one, the bare code and the one without an ID are
  // not.
  EXPECT_EQ(S().UserMessageQ->Count(), 7);
}

// Flags beyond the enumerations stay readable in the data file.
TEST_F(UserMessageReceiveTest, OddFlagsSurviveTheDataFile) {
  Feed(hostsim::FeedUserMessagePayload("4", 'X', "odd", '7'));
  TMemoryStream stream;
  ASSERT_TRUE(S().UserMessageQ->SaveToStream(stream, SectionPlace::First));
  TUserMessageQ loaded;
  // Back to the start, so that loading reads the section just saved. The flags found afterwards
  // can come from the stream alone, since the loading queue is a new one.
  stream.SetPosition(0);
  loaded.LoadFromStream(stream, true, SectionPlace::First);
  ASSERT_NE(loaded.FindBySequence("4"), nullptr);
  EXPECT_EQ(static_cast<int>(loaded.FindBySequence("4")->IsAlert), 2);
  EXPECT_EQ(static_cast<int>(loaded.FindBySequence("4")->Status), 7);
}

// The first text under an ID wins: the second "17" neither replaces the content nor queues another
// callback, and a message without an ID is dropped.
TEST_F(UserMessageReceiveTest, HostUserMessagesAreAlertsKeptOncePerID) {
  Host(hostsim::HostUserMessagePayload("17", "Margin call"));
  Host(hostsim::HostUserMessagePayload("17", "Margin call again"));
  Host(hostsim::HostUserMessagePayload("", "no ID"));
  ASSERT_NE(Message("17"), nullptr);
  EXPECT_EQ(Message("17")->Content, "Margin call");
  EXPECT_EQ(Message("17")->IsAlert, TAlert::alAlert);
  EXPECT_EQ(Message("17")->Status, TAlertStatus::altPending);
  EXPECT_EQ(S().UserMessageQ->Count(), 1);
  // This call also drains the callback for "17", so the check after the download concerns "18"
  // alone.
  EXPECT_EQ(Announced(), std::vector<std::string>{"17"});

  S().Downloading = true;
  Host(hostsim::HostUserMessagePayload("18", ""));
  S().Downloading = false;
  EXPECT_TRUE(Announced().empty()) << "nothing is announced during the download";
  ASSERT_NE(Message("18"), nullptr) << "an empty text is stored as it is";
}

TEST_F(UserMessageReceiveTest, PurgeCommandRunsOnceWithItsMessage) {
  // The trace is how this test sees the purge command run, so the switch must be on before the
  // first message arrives.
  EnableDebugSwitches(kDebugging);
  Host(hostsim::HostUserMessagePayload("30", "purge now"));
  Host(hostsim::HostUserMessagePayload("30", "purge now"));
  Host(hostsim::HostUserMessagePayload("31", "Read this"));
  const std::string trace = TraceText();
  const std::size_t first = trace.find("Starting Purge");
  ASSERT_NE(first, std::string::npos);
  // Searching from one past the first hit finds a second run, whether caused by the repeated "30"
  // or by the ordinary text of "31".
  EXPECT_EQ(trace.find("Starting Purge", first + 1), std::string::npos) << "a repeated ID runs no command";
  EXPECT_NE(trace.find("User Message: 30: purge now"), std::string::npos);
  EXPECT_NE(Message("30"), nullptr);
}

// The object-status command of a host text and the UUID status message both reach the UUID
// message thread, which applies the action to every item of each UUID of the list.
TEST_F(UserMessageReceiveTest, ObjectStatusCommandsReachTheUUIDGroups) {
  S().UUIDObjects = std::make_unique<TUUIDObjectList>();
  TExchange* first = S().ExchangeQ->FindOrAdd("CME");
  TExchange* second = S().ExchangeQ->FindOrAdd("LME");
  first->SetUUID("{U1}");
  second->SetUUID("{U2}");
  {
    // The lock is held while the objects are registered and given up at the end of this block,
    // before a command is sent, because the lambda below and the model code share it.
    std::lock_guard lock(S().ModelLock);
    S().UUIDObjects->Register(*first);
    S().UUIDObjects->Register(*second);
  }
  // Both statuses are read under one lock, so the pair is a consistent view while another thread
  // may be changing them.
  auto statuses = [&] {
    std::lock_guard lock(S().ModelLock);
    return std::make_pair(first->Status, second->Status);
  };
  // 'z', any character, the action letter in either case, any character, the list.
  Host(hostsim::HostUserMessagePayload("50", "z-i-{U1},{U2}"));
  // The change is made on another thread, so the test waits for it instead of checking at once. In
  // "z-i-{U1},{U2}" the action is the character at index 2 and the list starts at index 4.
  ASSERT_TRUE(WaitFor([&] { return statuses() == std::pair<int, int>(kStatusInactive, kStatusInactive); }));
  ASSERT_NE(Message("50"), nullptr) << "the command is a stored message as well";
  EXPECT_EQ(Message("50")->Content, "z-i-{U1},{U2}");
  Host(hostsim::UUIDStatusPayload("A", "{U2}"));
  ASSERT_TRUE(WaitFor([&] { return statuses() == std::pair<int, int>(kStatusInactive, kStatusActive); }));
  // A text too short to name an action or a list changes nothing.
  Host(hostsim::HostUserMessagePayload("51", "Z"));
  Host(hostsim::HostUserMessagePayload("52", "ZxE"));
  Host(hostsim::UUIDStatusPayload("A", "{U1}"));
  // The last command names {U1} alone, and {U2} was already active. Reaching active for both
  // therefore also shows that the short texts left {U2} as it was.
  ASSERT_TRUE(WaitFor([&] { return statuses() == std::pair<int, int>(kStatusActive, kStatusActive); }));
}

// Local IDs count down from 0, so two equal broadcasts become messages "0" and "-1", whichever of
// the two codes they carry. The one cut to 513 bytes is dropped and uses up no ID, as the later
// broadcast gets "-2".
TEST_F(UserMessageReceiveTest, BroadcastsTakeANewLocalIDEachTime) {
  using hostsim::BroadcastPayload;
  Feed(BroadcastPayload(314, "CME", "  Market opens late  "));
  Feed(BroadcastPayload(345, "CME", "  Market opens late  "));
  Feed(BroadcastPayload(314, "CME", "short").substr(0, 513));
  ASSERT_EQ(S().UserMessageQ->Count(), 2);
  ASSERT_NE(Message("0"), nullptr);
  ASSERT_NE(Message("-1"), nullptr);
  EXPECT_EQ(Message("-1")->Content, "CME: Market opens late");
  EXPECT_EQ(Message("-1")->IsAlert, TAlert::alNormal);
  EXPECT_TRUE(Announced().empty()) << "announced only when every message is";
  // A broadcast is stored as alNormal, so it takes this setting for one to be announced.
  S().NotifyAllMessages = true;
  Feed(BroadcastPayload(314, "LME", "Copper"));
  EXPECT_EQ(Announced(), std::vector<std::string>{"-2"});
}

TEST_F(UserMessageReceiveTest, ReportsOfKnownTypesAreStoredAndReplaced) {
  using hostsim::ReportPayload;
  Feed(ReportPayload("Margin", "1", "dropped: unknown type"));
  EXPECT_EQ(S().ReportQ->Count(), 0);
  // A report is kept if its type is already known, so this message has to come before the reports
  // below. Sending it twice leaves one entry.
  Feed(hostsim::ReportTypePayload(54, "Margin"));
  Feed(hostsim::ReportTypePayload(54, "Margin"));
  EXPECT_EQ(S().ReportTypeQ->Count(), 1);

  // The length 15 counts 6 + 2 + 1 + 6 bytes; without it the text would stop at the zero byte.
  const std::string binary("line 1\r\n\0line 2", 15);
  Feed(ReportPayload("Margin", "2", binary));
  Feed(ReportPayload("Margin", "1", "old"));
  Feed(ReportPayload("Margin", "1", "new"));
  Feed(ReportPayload("Margin", "x", ""));  // exactly 34 bytes, sequence 0
  // Sequences 2, 1 and 0 remain: the second report with sequence 1 replaced the first, and "x" was
  // read as 0.
  ASSERT_EQ(S().ReportQ->Count(), 3);
  EXPECT_EQ(S().ReportQ->Find("Margin", 2)->Text, binary);
  EXPECT_EQ(S().ReportQ->Find("Margin", 1)->Text, "new");
  ASSERT_NE(S().ReportQ->Find("Margin", 0), nullptr);
  EXPECT_EQ(S().ReportQ->Find("Margin", 0)->Text, "");
  // The parts are joined by sequence, not by arrival: 0 is empty, then "new" from 1, then the
  // binary text from 2, although 2 came in first.
  EXPECT_EQ(S().ReportQ->GetReport("Margin"), "new" + binary);

  // Shorter than the header: the type and sequence as far as they go, no text.
  Feed("0048Margin");
  EXPECT_EQ(S().ReportQ->Find("Margin", 0)->Text, "");
}

// Code 54 adds a type and 55 deletes it. Deleting an unknown type, adding an empty name and a
// message cut to 23 bytes all change nothing, so "Weekly" is left and has moved up to index 0.
TEST_F(UserMessageReceiveTest, ReportTypesAreAddedAndDeleted) {
  using hostsim::ReportTypePayload;
  Feed(ReportTypePayload(54, "Daily"));
  Feed(ReportTypePayload(54, "Weekly"));
  Feed(ReportTypePayload(55, "Daily"));
  Feed(ReportTypePayload(55, "Unknown"));
  Feed(ReportTypePayload(54, ""));
  Feed(ReportTypePayload(54, "Cut").substr(0, 23));
  ASSERT_EQ(S().ReportTypeQ->Count(), 1);
  EXPECT_EQ(S().ReportTypeQ->ItemAt(0)->ReportType, "Weekly");
}

}  // namespace
}  // namespace razadur::testing
