/*
 * Sends raw messages through ProcessMessage as if they came from the host or the price feed, and
 * checks the returned code, the error logs, the session and the queued callbacks. Each test gets a
 * fresh global session and a temporary client folder. Handlers that wait run on a worker thread,
 * while the test thread moves a manual clock, sets the ending event or holds the model lock. Those
 * tests first make sure the worker is really waiting, and then release it.
 */
#include "link/message_dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "base/callback_queue.h"
#include "base/client_path.h"
#include "base/trace.h"
#include "session/session.h"
#include "link/connection.h"
#include "link/download_complete.h"
#include "link/tag_value_fields.h"
#include "model/contract_data_thread.h"
#include "model/contract_queue.h"
#include "model/user_logon_queue.h"
#include "platform/files.h"
#include "support/manual_clock.h"
#include "support/test_support.h"

namespace razadur {
namespace {

using namespace std::chrono_literals;
using testing::WaitFor;

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path comes first, so that the log files land in the temporary folder, where ErrorLog
    // looks for them.
    SetClientPath(folder.clientPath());
    ClearCallbacks();
    ReplaceSession(std::make_unique<TClassAPI>());
    session = Session();
  }
  void TearDown() override {
    // The session goes before the queue is cleared, so a callback queued while it is torn down
    // does not reach the next test.
    ReplaceSession(nullptr);
    ClearCallbacks();
    SetClientPath("");
  }

  std::string Process(std::string_view message, TPriceSource source) {
    std::string code;
    ProcessMessage(*session, reinterpret_cast<const std::uint8_t*>(message.data()), source,
                   static_cast<int>(message.size()), code);
    return code;
  }
  std::string Host(std::string_view message) { return Process(message, TPriceSource::psHost); }
  std::string Price(std::string_view message) {
    return Process(message, TPriceSource::psPriceFeed);
  }
  std::string ErrorLog() const { return testing::ReadWholeFile(folder.file("NORQDLLerror.log")); }
  // Drains the whole queue but counts the completion callbacks alone. A second call therefore
  // counts from zero, which the tests use to tell one message's callback from the next.
  int Completions() {
    int count = 0;
    while (auto record = TakeCallback()) count += record->kind == nqDataDLComplete ? 1 : 0;
    return count;
  }

  testing::TempFolder folder;
  TClassAPI* session = nullptr;
};

TEST_F(DispatchTest, UnknownAndNotYetBuiltCodesAreLoggedAndSwallowed) {
  SetTraceRingSize(500);
  struct Case {
    TPriceSource source;
    std::string message;
    std::string code;
    std::string error;  // empty: accepted, nothing logged
  };
  // The returned code is the text as received, while the log shows it as a number: 0061 is logged
  // as 61, and a host message without Msg returns an empty code and is logged as 0.
  const Case cases[] = {
      {TPriceSource::psHost, "Msg=3671\x01OID=A7\x01", "3671", "Unhandled Host Message Code 3671"},
      {TPriceSource::psHost, "Usr=x\x01", "", "Unhandled Host Message Code 0"},
      {TPriceSource::psPriceFeed, "0061 body", "0061", "Unhandled Message Code 61"},
      {TPriceSource::psPriceFeed, "ab", "ab", "is not a valid integer value"},
      {TPriceSource::psHost, "Msg=3670\x01", "3670", ""},
      {TPriceSource::psHost, "Msg=3678\x01", "3678", ""},
      {TPriceSource::psHost, "Msg=3002\x01", "3002", ""},
      {TPriceSource::psPriceFeed, "0039", "0039", ""},
      {TPriceSource::psPriceFeed, "0041", "0041", ""},
      // A report of a type the session does not know is read and dropped.
      {TPriceSource::psPriceFeed, "0048 report", "0048", ""},
  };
  for (const Case& c : cases) {
    const std::string before = ErrorLog();
    EXPECT_EQ(Process(c.message, c.source), c.code) << c.message;
    // The log grows from case to case, so cutting off the earlier length leaves what this case
    // added.
    const std::string added = ErrorLog().substr(before.size());
    if (c.error.empty()) {
      EXPECT_EQ(added, "") << c.message;
    } else {
      EXPECT_NE(added.find("EXCEPTION error in ProcessMessage"), std::string::npos) << c.message;
      EXPECT_NE(added.find(c.error), std::string::npos) << added;
      EXPECT_NE(added.find(std::string(" Source: ") + PriceSourceName(c.source)), std::string::npos);
    }
  }
  EXPECT_NE(ErrorLog().find("Order ID: \"A7\""), std::string::npos);
  const std::string messageErrors = testing::ReadWholeFile(folder.file("MsgError.log"));
  EXPECT_NE(messageErrors.find("Unhandled Message Code 61"), std::string::npos);
  EXPECT_EQ(messageErrors.find("Unhandled Message Code 48"), std::string::npos);
}

TEST_F(DispatchTest, WhileEndingOnlyTheHandshakeRepliesAreRead) {
  session->Ending = true;
  Price("0084 prices");
  // The same code is logged as unhandled in a live session, so an empty log here means it was
  // dropped before dispatch.
  Host("Msg=3671\x01");
  EXPECT_EQ(ErrorLog(), "") << "ignored, not unhandled";
  Price("0067 reply");
  // The literal is split because a hexadecimal escape takes in every hex digit after it: written
  // in one piece, \x01 followed by the E of EnT would become a different character.
  Host(
      "Msg=3624\x01"
      "EnT=KEY\x01");
  EXPECT_EQ(ErrorLog(), "") << "both handled";
  EXPECT_EQ(session->GetEncryption(), "KEY");
}

TEST_F(DispatchTest, SequencesAreKeptOnlyForHandledMessages) {
  Host("Msg=3670\x01Seq=15\x01");
  EXPECT_EQ(session->GetRSq(), "15") << "3670 is accepted and counts as reference data";
  // Neither a zero nor a blank sequence may overwrite the 15 already stored.
  Host("Msg=3670\x01Seq=0\x01");
  Host("Msg=3670\x01Seq= \x01");
  EXPECT_EQ(session->GetRSq(), "15");
  // A handled order report counts as received, whatever became of it.
  Host(
      "Msg=3601\x01Seq=17\x01"
      "Flg=2\x01");
  EXPECT_EQ(session->Seq, "17");

  TFieldsList fields;
  fields.SetFields(
      "Msg=3601\x01"
      "Flg=4\x01");
  EXPECT_FALSE(IsTradeSeqMessage(3601, fields));
  fields.SetFields(
      "Msg=3601\x01"
      "Flg=2\x01");
  EXPECT_TRUE(IsTradeSeqMessage(3601, fields));
  fields.SetFields("Msg=3601\x01");
  EXPECT_TRUE(IsTradeSeqMessage(3601, fields));
  EXPECT_TRUE(IsTradeSeqMessage(3602, fields));
  for (int code : {3655, 3667, 3670, 3673, 3676, 3677, 3679, 3688}) EXPECT_TRUE(IsRefDataSeqMessage(code));
  // The reference data codes are not one range: 3678 is left out although 3677 and 3679 belong,
  // and 3654 and 3680 lie just outside.
  for (int code : {3654, 3668, 3671, 3678, 3680, 3601}) EXPECT_FALSE(IsRefDataSeqMessage(code));
}

TEST_F(DispatchTest, HostDownloadCompleteArmsThePriceFeedAndQueuesTheCallback) {
  session->UserLogonQ = std::make_unique<TUserLogonQ>();
  session->ContractQ = std::make_unique<TContractQ>();
  session->UserName = "bob";
  session->LogonSequence = 17;
  session->Seq = "12";
  auto price = std::make_shared<TConnection>(*session, TPriceSource::psPriceFeed);
  session->PriceConnection = price;
  session->Downloading = true;
  Host("Msg=3620\x01");
  EXPECT_TRUE(price->Trigger);
  EXPECT_FALSE(session->Downloading);
  EXPECT_TRUE(session->FirstDownloadDone);
  const TUserLogon* logon = session->UserLogonQ->GetLogon();
  ASSERT_NE(logon, nullptr) << "the logon record is kept";
  EXPECT_EQ(logon->Sequence, 17);
  EXPECT_EQ(logon->DBSequence, "12");
  ASSERT_NE(session->ContractDataThread, nullptr) << "the contract file is written";
  EXPECT_EQ(session->ContractDataThread->GetAction(), TContractDataThread::Action::Write);
  session->ContractDataThread->Finish();
  EXPECT_EQ(Completions(), 1);
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(DispatchTest, WithAClientReportTheCallbackWaitsForItsDownload) {
  session->ClientReportRequested = true;
  Host("Msg=3620\x01");
  // This call also empties the queue, so the single completion counted at the end belongs to 3621.
  EXPECT_EQ(Completions(), 0);
  EXPECT_TRUE(session->ReportDownloadPending) << "the report download was asked for";
  Host("Msg=3621\x01");
  EXPECT_FALSE(session->ReportDownloadPending);
  EXPECT_EQ(Completions(), 1);
}

TEST_F(DispatchTest, ContractFileWaitsEndWithTheSessionOrAfterTenMinutes) {
  testing::ManualClock clock;
  // A read in progress with its event unset is what makes both download-complete handlers wait.
  session->ContractsReading = true;
  session->ContractsRead.Reset();
  for (const char* code : {"Msg=3620\x01", "Msg=3621\x01"}) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      Host(code);
      done = true;
    });
    EXPECT_FALSE(WaitFor([&] { return done.load(); }, 50ms)) << "waits while the file is read";
    // Half a minute of the session's clock at a time: it gives up after ten minutes of them.
    std::chrono::milliseconds advanced{0};
    // Twenty steps of 30 s reach the 600 s limit. The worker needs some real time to notice, so
    // one more step may slip in, which is why 630 s still passes. The 700 s bound stops the loop
    // if the handler does not give up.
    while (!done && advanced < 700s) {
      clock.Advance(30s);
      advanced += 30s;
      WaitFor([&] { return done.load(); }, 30ms);
    }
    worker.join();
    EXPECT_GE(advanced, 600s) << code;
    EXPECT_LE(advanced, 630s) << code;
    EXPECT_EQ(Completions(), 1);
  }
  std::atomic<bool> done{false};
  std::thread worker([&] {
    Host("Msg=3621\x01");
    done = true;
  });
  EXPECT_FALSE(WaitFor([&] { return done.load(); }, 50ms));
  // The flag is set before the event, so a handler woken by the event already finds the session
  // ending. The clock is not moved here, so a timeout can't be what releases it.
  session->Ending = true;
  session->EndingEvent.Set();
  EXPECT_TRUE(WaitFor([&] { return done.load(); }, 5s)) << "the end of the session wakes it";
  worker.join();
}

TEST_F(DispatchTest, OlderDownloadCompletePausesASecondUnlessTheSessionEnds) {
  testing::ManualClock clock;
  std::ofstream(ClientFile("NorqInfo.dat")) << "old";
  ASSERT_TRUE(platform::FileExists(ClientFile("NorqInfo.dat")));
  session->Downloading = true;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    Price("0040  12345   ");
    done = true;
  });
  // The clock may move only once the worker is asleep; an earlier advance would not count towards
  // its pause.
  ASSERT_TRUE(WaitFor([&] { return clock.Sleepers() == 1; }));
  EXPECT_FALSE(platform::FileExists(ClientFile("NorqInfo.dat")));
  clock.Advance(999ms);
  EXPECT_FALSE(WaitFor([&] { return done.load(); }, 50ms));
  clock.Advance(1ms);
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(session->LogonSequence, 12345);
  EXPECT_FALSE(session->Downloading);
  EXPECT_EQ(Completions(), 1);

  done = false;
  std::thread ending([&] {
    Price("0040xyz");
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return clock.Sleepers() == 1; }));
  // With the clock standing still, the ending event alone can cut this pause short.
  session->EndingEvent.Set();
  EXPECT_TRUE(WaitFor([&] { return done.load(); }));
  ending.join();
  EXPECT_EQ(session->LogonSequence, 0) << "not a number";
}

TEST_F(DispatchTest, DownloadCompleteKeepsTheLogonRecordOnlyUnderTheModelLock) {
  testing::ManualClock clock;
  struct Case {
    const char* what;
    TPriceSource source;
    std::string message;
    std::int32_t sequence;
  };
  const Case cases[] = {
      {"host 3620", TPriceSource::psHost, "Msg=3620\x01", 7},
      {"price feed 0040", TPriceSource::psPriceFeed, "0040  12345   ", 12345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session->UserLogonQ = std::make_unique<TUserLogonQ>();
    session->UserName = "bob";
    session->LogonSequence = 7;
    // The test holds the lock before the worker starts, so the handler can't store the logon
    // record until it is released. A new queue for each case makes the null check below
    // meaningful.
    std::unique_lock model(session->ModelLock);
    std::atomic<bool> done{false};
    std::thread worker([&] {
      Process(c.message, c.source);
      done = true;
    });
    if (c.source == TPriceSource::psPriceFeed) {
      // The price feed handler pauses for a second before it needs the lock, so it has to be let
      // through that pause first; the host handler has none.
      ASSERT_TRUE(WaitFor([&] { return clock.Sleepers() == 1; }));
      clock.Advance(1s);
    }
    EXPECT_FALSE(WaitFor([&] { return done.load(); }, 100ms)) << "waits for the model lock";
    EXPECT_EQ(session->UserLogonQ->GetLogon(), nullptr);
    // For 0040 the sequence from the message must wait for the lock as well, so the old 7 is still
    // there.
    EXPECT_EQ(session->LogonSequence, 7);
    model.unlock();
    ASSERT_TRUE(WaitFor([&] { return done.load(); }));
    worker.join();
    std::lock_guard lock(session->ModelLock);
    ASSERT_NE(session->UserLogonQ->GetLogon(), nullptr);
    EXPECT_EQ(session->UserLogonQ->GetLogon()->Sequence, c.sequence);
    EXPECT_EQ(Completions(), 1);
  }
}

}  // namespace
}  // namespace razadur
