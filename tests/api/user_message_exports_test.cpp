// The user message and report exports over a model filled by hand: result codes, what each
// leaves in the caller's record or buffer, the record's flag characters and widths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/model_fixture.h"
#include "model/report_queue.h"
#include "model/user_message_queue.h"
#include "razadur.h"
#include "support/caller_records.h"

namespace razadur::testing {
namespace {

// Fills the user message and report queues by hand, calls the exports that read them and checks
// both the code and what is left in the caller's memory. Records start out filled with a marker
// byte, so a test can tell one that was left alone from one that was zeroed or filled. The two
// outcomes vary separately: an empty queue leaves the record untouched, an unknown index or ID
// zeroes it, and a read by index without logon fills it and still answers NQ_NOT_LOGGED_ON.
class UserMessageExportsTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    S().LoggedOn = true;
    S().UserMessageQ = std::make_unique<TUserMessageQ>();
    S().ReportQ = std::make_unique<TReportQ>();
    S().ReportTypeQ = std::make_unique<TReportTypeQ>();
  }

  // The queue owns the message, so the returned pointer is good only while the message stays
  // queued. Alert and status are plain numbers so that a test can store values such as 7 and 9,
  // for which the record has no letter.
  TUserMessage* Add(const std::string& id, const std::string& text, std::uint8_t alert = 0, std::uint8_t status = 0) {
    auto message = std::make_unique<TUserMessage>();
    message->Sequence = id;
    message->Content = text;
    message->IsAlert = static_cast<TAlert>(alert);
    message->Status = static_cast<TAlertStatus>(status);
    TUserMessage* added = message.get();
    // An ID that the queue does not take is reported here and not as a puzzling look-up later on.
    EXPECT_TRUE(S().UserMessageQ->AddItem(std::move(message)).inserted);
    return added;
  }

  void AddReport(const std::string& type, std::int32_t sequence, const std::string& text) {
    auto report = std::make_unique<TReportItem>();
    report->ReportType = type;
    report->Sequence = sequence;
    report->Text = text;
    S().ReportQ->AddItem(std::move(report));
  }
};

// A plain TEST without the fixture, so no session is set up.
TEST(UserMessageExportsWithoutSession, AnswerNotInitialised) {
  std::int32_t count = 7;
  EXPECT_EQ(nqCountUsrMsgs(&count), NQ_NOT_INITIALISED);
  // The count is zeroed even without a session, whereas the record below keeps its marker.
  EXPECT_EQ(count, 0);
  TUserMessageRec record = Filled<TUserMessageRec>();
  EXPECT_EQ(nqGetUsrMsg(0, &record), NQ_NOT_INITIALISED);
  EXPECT_EQ(record.MsgType, 0x5A) << "not written";
  EXPECT_EQ(nqGetUsrMsgByID("1", &record), NQ_NOT_INITIALISED);
  EXPECT_EQ(nqAcknowledgeUsrMsg("1"), NQ_NOT_INITIALISED);
  EXPECT_EQ(nqGetReport("X", 10, nullptr), NQ_NOT_INITIALISED);
}

TEST_F(UserMessageExportsTest, RecordFieldsAndFlagCharacters) {
  struct Case {
    std::uint8_t alert;
    std::uint8_t status;
    char type;
    char state;
  };
  // Alerts 0, 1 and 3 give N, A and S, and states 0 and 1 give P and C. The other values give a
  // space, so the caller gets a blank for them and not a stale character.
  const Case cases[] = {{0, 0, 'N', 'P'}, {1, 1, 'A', 'C'}, {2, 0, ' ', 'P'}, {3, 2, 'S', ' '}, {7, 9, ' ', ' '}};
  int id = 1;
  for (const Case& c : cases) Add(std::to_string(id++), "text", c.alert, c.status);
  // Eleven characters of ID and 700 of text, both longer than the record holds. The look-up below
  // uses the full ID, so the cut affects only the caller's copy.
  Add("12345678901", std::string(700, 'y'));
  for (int i = 0; i < 5; ++i) {
    TUserMessageRec record = Filled<TUserMessageRec>();
    ASSERT_EQ(nqGetUsrMsgByID(std::to_string(i + 1).c_str(), &record), NQ_SUCCESS);
    EXPECT_EQ(record.MsgType, cases[i].type) << i;
    EXPECT_EQ(record.Status, cases[i].state) << i;
    EXPECT_STREQ(record.MsgText, "text");
  }
  TUserMessageRec record = Filled<TUserMessageRec>();
  ASSERT_EQ(nqGetUsrMsgByID("12345678901", &record), NQ_SUCCESS);
  EXPECT_STREQ(record.MsgID, "1234567890") << "cut to ten characters";
  EXPECT_EQ(std::strlen(record.MsgText), 500u);
}

TEST_F(UserMessageExportsTest, IndexAndIDLookUps) {
  TUserMessageRec record = Filled<TUserMessageRec>();
  EXPECT_EQ(nqGetUsrMsgByID("1", &record), NQ_NO_DATA);
  EXPECT_EQ(record.MsgType, 0x5A) << "an empty queue leaves the record as it was";
  // Added out of order on purpose. Compared as text, "10" would come before "9" and index 1 would
  // give "10"; the expected "9" needs a numeric order.
  Add("10", "ten");
  Add("9", "nine");
  Add("-1", "local");
  std::int32_t count = 0;
  ASSERT_EQ(nqCountUsrMsgs(&count), NQ_SUCCESS);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(nqGetUsrMsg(1, &record), NQ_SUCCESS);
  EXPECT_STREQ(record.MsgID, "9") << "in key order: -1, 9, 10";
  // The valid indexes are 0 to 2, so these are the nearest ones on either side.
  for (std::int32_t bad : {-1, 3}) {
    record = Filled<TUserMessageRec>();
    EXPECT_EQ(nqGetUsrMsg(bad, &record), NQ_INVALID_INDEX);
    EXPECT_TRUE(AllZero(record));
  }
  record = Filled<TUserMessageRec>();
  EXPECT_EQ(nqGetUsrMsgByID("11", &record), NQ_MESSAGE_ID_NOT_FOUND);
  EXPECT_TRUE(AllZero(record));
  // Not logged on: the record by index is filled all the same.
  S().LoggedOn = false;
  record = Filled<TUserMessageRec>();
  EXPECT_EQ(nqGetUsrMsg(2, &record), NQ_NOT_LOGGED_ON);
  EXPECT_STREQ(record.MsgID, "10");
  EXPECT_EQ(nqCountUsrMsgs(&count), NQ_NOT_LOGGED_ON);
  EXPECT_EQ(count, 0);
  // The logon is still off, so the null record is answered ahead of NQ_NOT_LOGGED_ON.
  EXPECT_EQ(nqGetUsrMsg(0, nullptr), NQ_UNEXPECTED_ERROR);
}

// A host message whose acknowledgement cannot reach the host stays pending and says so; a
// local one is only cleared.
TEST_F(UserMessageExportsTest, AcknowledgementWithoutTheHost) {
  Add("17", "host");
  Add("-2", "local");
  Add("abc", "not a number");
  EXPECT_EQ(nqAcknowledgeUsrMsg("17"), NQ_TRANSACTION_SERVER_DOWN);
  EXPECT_EQ(S().UserMessageQ->FindBySequence("17")->Status, TAlertStatus::altPending);
  EXPECT_EQ(nqAcknowledgeUsrMsg("-2"), NQ_SUCCESS);
  EXPECT_EQ(S().UserMessageQ->FindBySequence("-2")->Status, TAlertStatus::altCleared);
  // An ID that is not a number succeeds without the host, as the negative one does.
  EXPECT_EQ(nqAcknowledgeUsrMsg("abc"), NQ_SUCCESS);
  EXPECT_EQ(nqAcknowledgeUsrMsg("18"), NQ_MESSAGE_ID_NOT_FOUND);
}

TEST_F(UserMessageExportsTest, ReportExportsResults) {
  std::int32_t size = 5;
  EXPECT_EQ(nqGetReportSize("R", &size), NQ_NO_DATA);
  EXPECT_EQ(size, 0);
  char buffer[16] = "unchanged";
  EXPECT_EQ(nqGetReport("R", sizeof buffer, buffer), NQ_NO_DATA);
  EXPECT_EQ(nqReportTypeExists("R"), NQ_NO_DATA);
  S().ReportTypeQ->AddType("R");
  S().ReportTypeQ->AddType("Empty");
  // The parts go in with sequence 2 first, yet the text must read "hello world", so they are
  // joined by sequence and not by arrival.
  AddReport("R", 2, "world");
  AddReport("R", 1, "hello ");
  AddReport("Empty", 1, "");
  EXPECT_EQ(nqReportTypeExists("R"), NQ_SUCCESS);
  EXPECT_EQ(nqReportTypeExists(" R"), NQ_GENERIC_ERROR) << "not trimmed";
  ASSERT_EQ(nqGetReportSize(" R ", &size), NQ_SUCCESS);
  // Eleven characters and the closing NUL: a room of 11 is refused below, and 12 is enough.
  EXPECT_EQ(size, 12);
  EXPECT_EQ(nqGetReport("R", 0, buffer), NQ_NO_ROOM_FOR_REPORT);
  EXPECT_EQ(nqGetReport("R", 11, buffer), NQ_NO_ROOM_FOR_REPORT);
  // A refusal for want of room writes nothing, not even a cut text.
  EXPECT_STREQ(buffer, "unchanged");
  ASSERT_EQ(nqGetReport("R", 12, buffer), NQ_SUCCESS);
  EXPECT_STREQ(buffer, "hello world");
  EXPECT_EQ(nqGetReport("Empty", 0, buffer), NQ_NO_MATCHING_REPORT) << "an empty text wins over the room";
  EXPECT_EQ(nqGetReportSize("Empty", &size), NQ_NO_MATCHING_REPORT);
  std::int32_t count = 0;
  ASSERT_EQ(nqCountReportTypes(&count), NQ_SUCCESS);
  EXPECT_EQ(count, 2);
  char type[21];
  std::memset(type, 'x', sizeof type);
  EXPECT_EQ(nqGetReportType(-1, type), NQ_INVALID_INDEX);
  // Only the first four bytes are cleared and the fifth keeps its x. The length is given to both
  // strings because they contain NULs.
  EXPECT_EQ(std::string(type, 5), std::string("\0\0\0\0x", 5));
  ASSERT_EQ(nqGetReportType(1, type), NQ_SUCCESS);
  // "Empty" was added later but takes index 0, so the types are listed by name.
  EXPECT_STREQ(type, "R");
}

}  // namespace
}  // namespace razadur::testing
